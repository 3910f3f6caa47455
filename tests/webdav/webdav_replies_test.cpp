// What a server may send: bad listings, sizes and dates, short downloads
// and the headers of our requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/canned_http_server.h"
#include "webdav/utils.h"
#include "webdav/webdav_fixture.h"

namespace webdavtest {
namespace {

// --- Bad input from a server --------------------------------------------------

struct BadListing {
    const char* name;
    std::string reply;  // the whole PROPFIND reply
    bool ok;            // what GetList returns
    // The members' escaped paths, with " unsafe" appended when the caller
    // must refuse the name as a local file name.
    std::vector<std::string> members;
};

std::string Multi(const std::string& body) {
    return CannedReply(207, "Multi-Status", "application/xml; charset=utf-8", MultiStatus(body));
}

TEST(WebDavCanned, BadListingsNeitherCrashNorSmuggleNames) {
    const std::string self = Response("/f/", true, "");
    const std::string xml = MultiStatus(self + Response("/f/a.txt", false, ""));
    const std::vector<BadListing> cases = {
        {"a 200 with a web page",
         CannedReply(200, "OK", "text/html", "<html>hi</html>"),
         false,
         {}},
        {"a 200 with a valid multistatus body",
         CannedReply(200, "OK", "application/xml", xml),
         false,
         {}},
        {"an error status", CannedReply(500, "Oops", "text/plain", "no"), false, {}},
        {"malformed XML", Multi(self + "<D:response><D:href>/f/a</D:hre></D:response>"), false, {}},
        {"not XML at all",
         CannedReply(207, "Multi-Status", "application/xml", "this is not xml <<<"),
         false,
         {}},
        {"XML that ends early",
         CannedReply(207, "Multi-Status", "application/xml", xml.substr(0, xml.size() / 2)),
         false,
         {}},
        {"a body cut short of its length",
         "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nContent-Length: " +
             std::to_string(xml.size() + 100) + "\r\nConnection: close\r\n\r\n" + xml,
         false,
         {}},
        {"an empty folder", Multi(self), true, {}},
        {"the folder itself in other spellings",
         Multi(Response("/f", true, "") + Response("http://127.0.0.1:1/%66/", true, "") +
               Response("/./f//", true, "") + Response("/f/b", false, "")),
         true,
         {"/f/b"}},
        {"hrefs outside the folder",
         Multi(self + Response("/f/../etc/passwd", false, "") + Response("/g/x", false, "") +
               Response("/f/sub/deeper", false, "") + Response("/", true, "") +
               Response("", false, "")),
         true,
         {}},
        {"absolute hrefs: only their path counts, whatever the host",
         Multi(self + Response("http://other.invalid/f/x", false, "") +
               Response("https://127.0.0.1:9/g/y", false, "")),
         true,
         {"/f/x"}},
        {"a relative href, resolved against the folder as any URI reference",
         Multi(self + Response("relative", false, "") + Response("../up", false, "")),
         true,
         {"/f/relative"}},
        {"escaped slash, NUL and dot names",
         Multi(self + Response("/f/a%2Fb", false, "") + Response("/f/a%00b", false, "") +
               Response("/f/%2E%2E", false, "") + Response("/f/ok%20name", false, "")),
         true,
         {"/f/a%00b unsafe", "/f/a%2Fb unsafe", "/f/ok%20name"}},
        {"sizes and dates",
         Multi(self +
               Response("/f/huge", false,
                        "<D:getcontentlength>18446744073709551616</D:getcontentlength>") +
               Response("/f/negative", false, "<D:getcontentlength>-5</D:getcontentlength>") +
               Response("/f/rfc850", false,
                        "<D:getcontentlength>9223372036854775807</D:getcontentlength>"
                        "<D:getlastmodified>Sunday, 06-Nov-94 08:49:37 GMT</D:getlastmodified>") +
               Response("/f/asctime", false,
                        "<D:getlastmodified>Sun Nov  6 08:49:37 1994</D:getlastmodified>") +
               Response("/f/garbage", false, "<D:getlastmodified>soon</D:getlastmodified>")),
         true,
         {"/f/asctime", "/f/garbage", "/f/huge", "/f/negative", "/f/rfc850"}},
        {"hrefs that are no URI as sent (nginx sends \"[\" and \"]\" raw): escaped, then "
         "checked like the rest",
         Multi(self + Response("/f/a[1].txt", false, "") +
               Response("http://[::1]:80/f/b[2]", true, "") + Response("/f/c d", false, "") +
               Response("/f/../x[3]", false, "") + Response("/f/e%5B4]", false, "")),
         true,
         {"/f/a%5B1%5D.txt", "/f/b%5B2%5D/", "/f/c%20d", "/f/e%5B4%5D"}},
        {"missing properties and a foreign namespace",
         Multi(self +
               "<D:response><D:href>/f/bare</D:href><D:propstat><D:prop/>"
               "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>" +
               Response("/f/x-collection", false, "<X:collection xmlns:X=\"urn:x\"/>")),
         true,
         {"/f/bare", "/f/x-collection"}},
    };
    for (const BadListing& c : cases) {
        SCOPED_TRACE(c.name);
        CannedHttpServer server([&](const std::string& method, const std::string&) {
            return method == "OPTIONS" ? CannedReply(200, "OK", "", "") : c.reply;
        });
        ASSERT_TRUE(server.IsRunning());
        webdav::WebDAV dav;
        ASSERT_TRUE(dav.Connect(server.Url("/f/")));
        bool ok = !c.ok;
        std::vector<std::string> got;
        for (const webdav::Resource& r : List(dav, "/f/", &ok)) {
            got.push_back(r.GetPath() + (webdav::HasUnsafeBaseName(r.GetPath()) ? " unsafe" : ""));
        }
        std::sort(got.begin(), got.end());
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(got, c.members);
    }
}

TEST(WebDavCanned, SizesDatesAndTypesOfAListing) {
    CannedHttpServer server([&](const std::string& method, const std::string&) {
        if (method == "OPTIONS") {
            return CannedReply(200, "OK", "", "");
        }
        return Multi(
            Response("/f/", true, "") +
            Response("/f/big", false,
                     "<D:getcontentlength>5000000000</D:getcontentlength>"
                     "<D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified>") +
            Response("/f/rfc850", false,
                     "<D:getlastmodified>Sunday, 06-Nov-94 08:49:37 GMT</D:getlastmodified>") +
            Response("/f/huge", false,
                     "<D:getcontentlength>18446744073709551616</D:getcontentlength>") +
            Response("/f/sub", true, "<D:getcontentlength>77</D:getcontentlength>"));
    });
    webdav::WebDAV dav;
    ASSERT_TRUE(dav.Connect(server.Url("/f/")));
    bool ok = false;
    auto members = List(dav, "/f/", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(members.size(), 4u);
    std::sort(members.begin(), members.end(),
              [](const auto& a, const auto& b) { return a.GetPath() < b.GetPath(); });
    EXPECT_EQ(members[0].GetPath(), "/f/big");
    EXPECT_EQ(members[0].GetSize(), 5000000000);
    EXPECT_EQ(members[0].GetModifiedTime(), 784111777);
    EXPECT_EQ(members[1].GetPath(), "/f/huge");
    EXPECT_EQ(members[1].GetSize(), 0) << "a size beyond 2^63 is unknown";
    EXPECT_EQ(members[2].GetPath(), "/f/rfc850");
    EXPECT_EQ(members[2].GetModifiedTime(), 784111777);
    EXPECT_EQ(members[3].GetPath(), "/f/sub/");
    EXPECT_EQ(members[3].GetType(), webdav::Resource::Collection);
    EXPECT_EQ(members[3].GetSize(), 0);
}

TEST(WebDavCanned, ShortOrFailedDownloadLeavesNoFile) {
    const std::string body = Pattern(100000);
    CannedHttpServer server([&](const std::string& method, const std::string& path) {
        if (method == "OPTIONS") {
            return CannedReply(200, "OK", "", "");
        }
        if (path == "/short") {
            return "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\nConnection: close\r\n\r\n" + body;
        }
        return CannedReply(403, "Forbidden", "text/plain", "go away");
    });
    TempFolder local;
    WriteFile(local.Path("t"), "earlier");
    webdav::WebDAV dav;
    ASSERT_TRUE(dav.Connect(server.Url("/")));
    EXPECT_FALSE(dav.Get("/short", local.Path("t")));
    EXPECT_FALSE(dav.Get("/forbidden", local.Path("t")));
    EXPECT_FALSE(dav.Get("/short", local.Path("no-such-folder/t")));
    EXPECT_EQ(ReadFile(local.Path("t")), "earlier");
    EXPECT_EQ(local.Names(), std::vector<std::string>{"t"});
}

TEST(WebDavCanned, UserAgentIsSentAsGivenAndDestinationIsAbsolute) {
    CannedHttpServer server([&](const std::string&, const std::string&) {
        return CannedReply(201, "Created", "", "");
    });
    MyWebDAV dav;
    ASSERT_TRUE(dav.Connect(server.Url("/")));
    dav.SetUserAgent("mirle 1.0.0.0");
    EXPECT_TRUE(dav.Move("/a b", "/c#d", false));
    EXPECT_TRUE(dav.Copy("/a b", "/c#d", true));
    auto heads = server.Heads();
    ASSERT_EQ(heads.size(), 3u);
    EXPECT_EQ(heads[0].find("User-Agent"), std::string::npos) << "not before it is set";
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    EXPECT_NE(heads[1].find("MOVE /a%20b HTTP/1.1\r\n"), std::string::npos) << heads[1];
    EXPECT_NE(heads[1].find("\r\nUser-Agent: mirle 1.0.0.0\r\n"), std::string::npos) << heads[1];
    EXPECT_NE(heads[1].find("\r\nDestination: " + base + "/c%23d\r\n"), std::string::npos);
    EXPECT_NE(heads[1].find("\r\nOverwrite: F"), std::string::npos);
    EXPECT_NE(heads[2].find("\r\nOverwrite: T"), std::string::npos);
}

}  // namespace
}  // namespace webdavtest
