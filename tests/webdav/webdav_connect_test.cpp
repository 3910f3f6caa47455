// Authentication, HTTPS, proxies, connect failures and the server URL.
#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <string>
#include <vector>

#include "support/canned_http_server.h"
#include "webdav/operation_line.h"
#include "webdav/server_url.h"
#include "webdav/webdav_fixture.h"

namespace webdavtest {
namespace {

// --- Authentication, HTTPS, connect failures -----------------------------------

TEST_F(ApacheTest, BasicAndDigestAcceptOnlyTheRightPassword) {
    for (const char* location : {"/basic/", "/digest/"}) {
        SCOPED_TRACE(location);
        const std::string url = m_server->HttpUrl(location);
        MyWebDAV right;
        right.SetUserName(ApacheServer::kUser);
        right.SetPassword(ApacheServer::kPassword);
        EXPECT_TRUE(right.Connect(url));

        MyWebDAV wrong;
        wrong.SetUserName(ApacheServer::kUser);
        wrong.SetPassword(ApacheServer::kWrongPassword);
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(wrong.Connect(url));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

        MyWebDAV nobody;
        EXPECT_FALSE(nobody.Connect(url));

        // Every later request authenticates too, body and all.
        const std::string data = Pattern(2 * 1024 * 1024 + 13);
        WriteFile(m_local.Path("up.bin"), data);
        ASSERT_TRUE(right.Put(std::string(location) + "a.bin", m_local.Path("up.bin")));
        EXPECT_EQ(ReadFile(m_server->LocalPath(std::string(location) + "a.bin")), data);
        EXPECT_EQ(right.bytesDone, static_cast<std::int64_t>(data.size()))
            << "a body sent twice is counted once";
        ASSERT_TRUE(right.Get(std::string(location) + "a.bin", m_local.Path("down.bin")));
        EXPECT_EQ(ReadFile(m_local.Path("down.bin")), data);
        bool ok = false;
        EXPECT_EQ(List(right, location, &ok).size(), 1u);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(right.Delete(std::string(location) + "a.bin"));
    }
}

TEST_F(ApacheTest, HttpsTakesTheSelfSignedCertificateOnceAcceptedAndKeepsIt) {
    CertificateTrust::Instance().Reset();
    MyWebDAV refusing;
    EXPECT_FALSE(refusing.Connect(m_server->HttpsUrl("/dav/")));
    EXPECT_TRUE(refusing.WasCertificateRefused());
    EXPECT_NE(refusing.GetSslServerCert(), nullptr) << "kept to tell the user what was refused";

    MyWebDAV dav;
    int asked = 0;
    dav.SetCertificateAsker([&](const ServerCertificateFacts& facts) {
        ++asked;
        EXPECT_EQ(facts.problems, static_cast<unsigned>(kCertSelfSigned));
        return CertificateAnswer::ConnectOnce;
    });
    EXPECT_EQ(dav.GetSslServerCert(), nullptr);
    ASSERT_TRUE(dav.Connect(m_server->HttpsUrl("/dav/")));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(dav.WasCertificateRefused());
    X509* presented = dav.GetSslServerCert();
    ASSERT_NE(presented, nullptr);
    ASSERT_NE(dav.GetSslServerChain(), nullptr);
    EXPECT_GE(sk_X509_num(dav.GetSslServerChain()), 1);

    FILE* pem = std::fopen(m_server->CertificatePath().c_str(), "r");
    ASSERT_NE(pem, nullptr);
    X509* expected = PEM_read_X509(pem, nullptr, nullptr, nullptr);
    std::fclose(pem);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(X509_cmp(presented, expected), 0);
    X509_free(expected);

    WriteFile(m_local.Path("a"), "over TLS");
    EXPECT_TRUE(dav.Put("/dav/a.txt", m_local.Path("a")));
    EXPECT_TRUE(dav.Get("/dav/a.txt", m_local.Path("b")));
    EXPECT_EQ(ReadFile(m_local.Path("b")), "over TLS");
    dav.ExitThread();
    EXPECT_NE(dav.GetSslServerCert(), nullptr) << "still there for the check after the work";

    MyWebDAV digest;
    digest.SetUserName(ApacheServer::kUser);
    digest.SetPassword(ApacheServer::kPassword);
    // Accepted for this run: the next session takes it without asking.
    EXPECT_TRUE(digest.Connect(m_server->HttpsUrl("/digest/")));
    EXPECT_EQ(asked, 1);
    CertificateTrust::Instance().Reset();
}

TEST(WebDavConnect, FailsFastWithoutAServer) {
    const std::string port = std::to_string(ClosedPort());
    const std::vector<std::string> urls = {
        "http://127.0.0.1:" + port + "/dav/",
        "https://127.0.0.1:" + port + "/",
        "http://no-such-host.invalid/",
        "ftp://127.0.0.1/",
        "not a url",
        "",
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        MyWebDAV dav;
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(dav.Connect(url));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_FALSE(dav.IsConnected());
        // Nothing may crash after a failed connect.
        bool ok = true;
        List(dav, "/", &ok);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(dav.Get("/a", "/tmp/never-written-by-mirle"));
        EXPECT_FALSE(dav.Delete("/a"));
        dav.ExitThread();
    }
}

TEST_F(ApacheTest, StoppedServerRefusesAConnectWithoutHanging) {
    std::string error;
    std::unique_ptr<ApacheServer> second = ApacheServer::Start(&error);
    ASSERT_NE(second, nullptr) << error;
    const std::string url = second->HttpUrl("/dav/");
    MyWebDAV dav;
    ASSERT_TRUE(dav.Connect(url));
    second->Stop();
    MyWebDAV late;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(late.Connect(url));
    bool ok = true;
    List(dav, "/dav/", &ok);
    EXPECT_FALSE(ok) << "the open session notices too";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(WebDavCanned, ConnectSucceedsOnlyWhenTheServerAccepts) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {CannedReply(200, "OK", "", ""), true},
        {CannedReply(404, "Not Found", "text/plain", "no such folder"), true},
        {CannedReply(401, "Unauthorized", "text/plain", "who?",
                     "WWW-Authenticate: Basic realm=\"r\"\r\n"),
         false},
        {CannedReply(403, "Forbidden", "text/plain", "no"), false},
        {CannedReply(407, "Proxy Authentication Required", "text/plain", "proxy?",
                     "Proxy-Authenticate: Basic realm=\"p\"\r\n"),
         false},
        {"garbage that is not HTTP\r\n\r\n", false},
        {"", false},
    };
    for (const auto& [reply, expected] : cases) {
        SCOPED_TRACE(reply);
        CannedHttpServer server([&](const std::string&, const std::string&) { return reply; });
        MyWebDAV dav;
        dav.SetUserName("u");
        dav.SetPassword("p");
        EXPECT_EQ(dav.Connect(server.Url("/x/")), expected);
        EXPECT_EQ(dav.IsConnected(), expected);
    }
}

TEST(WebDavCanned, ProxyWithAuthentication) {
    CannedHttpServer* self = nullptr;
    CannedHttpServer proxy([&](const std::string&, const std::string&) {
        // "pu:pp" in Base64.
        if ((self->Heads().back() + "\r\n").find("\r\nProxy-Authorization: Basic cHU6cHA=\r\n") ==
            std::string::npos) {
            return CannedReply(407, "Proxy Authentication Required", "", "",
                               "Proxy-Authenticate: Basic realm=\"proxy\"\r\n");
        }
        return CannedReply(200, "OK", "", "");
    });
    self = &proxy;
    MyWebDAV dav;
    dav.SetProxy("127.0.0.1", proxy.Port(), "pu", "pp");
    ASSERT_TRUE(dav.Connect("http://dav.invalid:8080/x/")) << dav.GetLastError();
    EXPECT_EQ(proxy.Requests().back(), "OPTIONS http://dav.invalid:8080/x/");

    MyWebDAV wrong;
    wrong.SetProxy("127.0.0.1", proxy.Port(), "pu", "wrong");
    EXPECT_FALSE(wrong.Connect("http://dav.invalid:8080/x/"));
    // An empty proxy host means a direct connection.
    MyWebDAV direct;
    direct.SetProxy("", 0, "", "");
    EXPECT_FALSE(direct.Connect("http://dav.invalid:8080/x/"));
}

TEST(WebDavCanned, LoginIsJudgedAtTheFirstRequestThatAsksForIt) {
    // Some servers let OPTIONS through without credentials and ask only for
    // the listing.
    CannedHttpServer server([&](const std::string& method, const std::string&) {
        if (method == "OPTIONS") {
            return CannedReply(200, "OK", "", "");
        }
        return CannedReply(401, "Unauthorized", "text/plain", "who?",
                           "WWW-Authenticate: Basic realm=\"r\"\r\n");
    });
    MyWebDAV dav;
    dav.SetUserName("u");
    dav.SetPassword("wrong");
    ASSERT_TRUE(dav.Connect(server.Url("/f/")));
    bool ok = true;
    List(dav, "/f/", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(FormatOperationLine(ok, "PROPFIND", "/f/", dav.GetLastFailure()),
              "ERROR PROPFIND \"/f/\" (401 Unauthorized)");
    EXPECT_EQ(webdav::GroupOf(dav.GetLastFailure()), webdav::FailureGroup::Login);
}

TEST_F(ApacheTest, CredentialsInTheUrlAreUsedAsCurlDoes) {
    // "s3cret-パス" percent-encoded, as a URL must carry it.
    const std::string encoded = "s3cret-%E3%83%91%E3%82%B9";
    const std::string port = std::to_string(m_server->HttpPort());
    const std::string url = "http://mirle:" + encoded + "@127.0.0.1:" + port + "/basic/";
    MyWebDAV dav;
    ASSERT_TRUE(dav.Connect(url)) << dav.GetLastError();
    WriteFile(m_local.Path("a"), "x");
    EXPECT_TRUE(dav.Put("/basic/a.txt", m_local.Path("a")));

    MyWebDAV wrong;
    EXPECT_FALSE(wrong.Connect("http://mirle:wrong@127.0.0.1:" + port + "/basic/"));
    // A user name set explicitly wins over the URL's.
    MyWebDAV explicitUser;
    explicitUser.SetUserName(ApacheServer::kUser);
    explicitUser.SetPassword(ApacheServer::kPassword);
    EXPECT_TRUE(explicitUser.Connect("http://x:y@127.0.0.1:" + port + "/basic/"));
}

TEST(ServerUrl, WhatNamesAServerAndHowItIsShown) {
    struct Case {
        std::string url;
        bool server;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"http://example.com/dav/", true, "http://example.com/dav/"},
        {"HTTPS://example.com:8443", true, "HTTPS://example.com:8443"},
        {"http://[::1]:8080/x", true, "http://[::1]:8080/x"},
        {"https://u:p%40ss@host/a@b/", true, "https://host/a@b/"},
        {"http://u:p@ss@host/", true, "http://host/"},
        {"http://user@host/", true, "http://host/"},
        {"ftp://example.com/", false, "ftp://example.com/"},
        {"example.com/dav/", false, "example.com/dav/"},
        {"http://", false, "http://"},
        {"http:///dav/", false, "http:///dav/"},
        {"http://u:p@/dav/", false, "http:///dav/"},
        {"http://exa mple.com/", false, "http://exa mple.com/"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(webdav::IsServerUrl(c.url), c.server);
        EXPECT_EQ(webdav::UrlWithoutUserInfo(c.url), c.shown);
    }
    std::string user;
    std::string password;
    ASSERT_TRUE(webdav::UrlUserInfo("https://u%20x:p%40ss:w@host/", &user, &password));
    EXPECT_EQ(user, "u x");
    EXPECT_EQ(password, "p@ss:w");
    ASSERT_TRUE(webdav::UrlUserInfo("https://only@host/", &user, &password));
    EXPECT_EQ(user, "only");
    EXPECT_EQ(password, "");
    EXPECT_FALSE(webdav::UrlUserInfo("https://host/a@b", &user, &password));
}

}  // namespace
}  // namespace webdavtest
