// How typed URLs are cut into user information, host and path. The cut is
// the same for every use: the window title, the certificate key, the
// credentials taken from the URL and the path the session starts in.
#include "webdav/server_url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SplitUrl, CutsTypedUrlsAtTheLastAtSignOfTheAuthority) {
    struct Case {
        const char* url;
        const char* scheme;
        const char* userInfo;  // null: none
        const char* hostPort;
        const char* rest;
        const char* host;  // null: the host part does not split
        const char* afterHost;
        const char* path;
    };
    const Case cases[] = {
        // No path at all, and a bare trailing slash.
        {"http://example.com", "http", nullptr, "example.com", "", "example.com", "", ""},
        {"https://example.com/", "https", nullptr, "example.com", "/", "example.com", "", "/"},
        {"http://user:pass@h:8080/dav/", "http", "user:pass", "h:8080", "/dav/", "h", ":8080",
         "/dav/"},
        // A password typed unescaped with "@" and ":" in it.
        {"http://u:p@s:s@h/x", "http", "u:p@s:s", "h", "/x", "h", "", "/x"},
        // An "@" in the path is no user information.
        {"http://a@b/c@d", "http", "a", "b", "/c@d", "b", "", "/c@d"},
        {"http://h/c@d", "http", nullptr, "h", "/c@d", "h", "", "/c@d"},
        // An IPv6 literal keeps its colons inside the brackets.
        {"http://[::1]:8443/a%20b/?q=1#f", "http", nullptr, "[::1]:8443", "/a%20b/?q=1#f", "::1",
         ":8443", "/a%20b/"},
        {"https://u@[fe80::1]/", "https", "u", "[fe80::1]", "/", "fe80::1", "", "/"},
        {"http://[::1", "http", nullptr, "[::1", "", nullptr, "", ""},
        // The scheme as typed; query and fragment end the authority too.
        {"HTTP://H?x=/y", "HTTP", nullptr, "H", "?x=/y", "H", "", ""},
        {"http://h#/frag", "http", nullptr, "h", "#/frag", "h", "", ""},
        {"http://h:/", "http", nullptr, "h:", "/", "h", ":", "/"},
        // Escapes stay as typed.
        {"http://u%40x:p%3A@h/%E3%81%82/", "http", "u%40x:p%3A", "h", "/%E3%81%82/", "h", "",
         "/%E3%81%82/"},
        {"://h/p", "", nullptr, "h", "/p", "h", "", "/p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        webdav::UrlParts parts;
        ASSERT_TRUE(webdav::SplitUrl(c.url, &parts));
        EXPECT_EQ(parts.scheme, c.scheme);
        EXPECT_EQ(parts.hasUserInfo, c.userInfo != nullptr);
        EXPECT_EQ(parts.userInfo, c.userInfo != nullptr ? c.userInfo : "");
        EXPECT_EQ(parts.hostPort, c.hostPort);
        EXPECT_EQ(parts.rest, c.rest);
        EXPECT_EQ(webdav::UrlPathPart(parts), c.path);
        std::string host;
        std::string afterHost;
        EXPECT_EQ(webdav::SplitHostPort(parts.hostPort, &host, &afterHost), c.host != nullptr);
        if (c.host != nullptr) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(afterHost, c.afterHost);
        }
    }
}

TEST(SplitUrl, NeedsTheSchemeSeparator) {
    webdav::UrlParts parts;
    for (const char* url : {"", "example.com", "host:80/path", "http:/h/", "/dav/"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(webdav::SplitUrl(url, &parts));
    }
}

}  // namespace
