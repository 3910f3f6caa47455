/*
 * Tests HttpRequest through RunExchange. RunExchange calls Send with a completion callback and
 * waits, reads the status, then calls RequestData and waits again until a read returns zero bytes
 * or the request reports an error. Local canned servers record each request line and head, so the
 * tests check both what was sent and what came back: method, path, User-Agent, Content-Length,
 * extra headers and the proxy form of the URL. A failure shows either as Send returning false or
 * as the Error flag after a wait.
 */
#include "update/http_request.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/apache_server.h"
#include "support/canned_http_server.h"

namespace {

// Returns an empty proxy string for every URL, which means connect directly.
const HttpProxyFinder kDirect = [](const std::string&) { return std::string(); };

// The whole exchange the way its one user drives it: send, wait, read in
// steps of `step` bytes until the end.
struct Exchange {
    // Send's result. When it is false, the other fields keep their defaults.
    bool sent = false;
    bool error = false;
    // Stays zero when no reply arrives, as the refused and HTTPS cases expect.
    std::uint32_t status = 0;
    std::string body;
};

Exchange RunExchange(const HttpRequestSpec& spec, std::uint32_t step = 4096,
                     const HttpProxyFinder& findProxy = kDirect) {
    Exchange result;
    DefaultHttpCompletionCallback callback;
    HttpRequest request(findProxy);
    result.sent = request.Send(spec, &callback);
    if (!result.sent) {
        return result;
    }
    // The first wait must end before StatusCode is read.
    callback.Wait();
    result.status = request.StatusCode();
    while (!request.Error()) {
        // A fresh buffer is made for each read, and only BytesRead bytes are appended. With a step
        // of 7 over 5000 bytes this takes 714 full reads, one read of 2 bytes, then a read of zero
        // that ends the loop.
        std::string buffer(step, '\0');
        request.RequestData(buffer.data(), step);
        callback.Wait();
        // A zero-byte read ends the body. An error mid-body keeps what was read so far and sets
        // result.error.
        if (request.Error() || request.BytesRead() == 0) {
            break;
        }
        result.body.append(buffer.data(), static_cast<std::size_t>(request.BytesRead()));
    }
    result.error = request.Error();
    return result;
}

std::string HeaderValue(const std::string& head, const std::string& name) {
    // Searching from a preceding CRLF means the request line cannot match and the name must match
    // whole.
    std::size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) {
        return "<none>";
    }
    // Skips the CRLF, the name, the colon and the space. For User-Agent that is 2 + 10 + 2 = 14
    // characters, and the value runs to the next CRLF.
    at += name.size() + 4;
    return head.substr(at, head.find("\r\n", at) - at);
}

TEST(HttpRequest, GetWithoutBodyReadsTheReplyInSteps) {
    const std::string text(5000, 'z');
    CannedHttpServer server([&](const std::string&, const std::string&) {
        return CannedReply(201, "Created", "text/plain", text);
    });
    ASSERT_TRUE(server.IsRunning());
    HttpRequestSpec spec;
    spec.url = server.Url("/program/check.php?x=1");
    spec.method = "GET";
    spec.userAgent = "mirle 1.0.0.0";
    // Extra headers are set here but must not be sent on a GET without a body, as the X-Extra
    // check below shows.
    spec.extraHeaders = "X-Extra: only-with-a-body\r\n";
    Exchange exchange = RunExchange(spec, 7);
    ASSERT_TRUE(exchange.sent);
    EXPECT_FALSE(exchange.error);
    EXPECT_EQ(exchange.status, 201u);
    EXPECT_EQ(exchange.body, text);

    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], "GET /program/check.php?x=1");
    const std::string head = server.Heads()[0];
    EXPECT_EQ(HeaderValue(head, "User-Agent"), "mirle 1.0.0.0");
    EXPECT_EQ(HeaderValue(head, "Content-Length"), "<none>");
    EXPECT_EQ(HeaderValue(head, "X-Extra"), "<none>");
}

TEST(HttpRequest, BodyPartsGoOutWithTheirLengthAndTheExtraHeaders) {
    CannedHttpServer server([](const std::string&, const std::string&) {
        return CannedReply(200, "OK", "text/plain", "");
    });
    HttpRequestSpec spec;
    spec.url = server.Url("/post");
    spec.method = "POST";
    spec.extraHeaders = "Content-Type: text/plain\r\nX-Extra: yes\r\n";
    // Two parts of 6 and 5 bytes are sent with a single Content-Length of 11.
    spec.body = {{0, "hello "}, {0, "world"}};
    Exchange exchange = RunExchange(spec);
    EXPECT_FALSE(exchange.error);
    EXPECT_EQ(exchange.status, 200u);
    EXPECT_EQ(exchange.body, "");
    ASSERT_EQ(server.Heads().size(), 1u);
    EXPECT_EQ(HeaderValue(server.Heads()[0], "Content-Length"), "11");
    EXPECT_EQ(HeaderValue(server.Heads()[0], "X-Extra"), "yes");
    // A spec with no userAgent sends no User-Agent header at all.
    EXPECT_EQ(HeaderValue(server.Heads()[0], "User-Agent"), "<none>");
}

TEST(HttpRequest, GoesThroughTheProxyTheFinderNames) {
    CannedHttpServer proxy([](const std::string&, const std::string&) {
        return CannedReply(200, "OK", "text/plain", "via proxy");
    });
    std::string askedFor;
    HttpRequestSpec spec;
    // Never resolved: only the proxy's address is looked up.
    spec.url = "http://update.mirle.invalid/check";
    spec.method = "GET";
    Exchange exchange = RunExchange(spec, 4096, [&](const std::string& url) {
        askedFor = url;
        // The finder returns the proxy's host and port, and the request line then carries the full
        // URL, as a proxy expects.
        return "127.0.0.1:" + std::to_string(proxy.Port());
    });
    EXPECT_EQ(askedFor, spec.url);
    EXPECT_FALSE(exchange.error);
    EXPECT_EQ(exchange.body, "via proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0], "GET http://update.mirle.invalid/check");
}

TEST(HttpRequest, FailuresAreReportedThroughTheErrorFlag) {
    int closedPort;
    {
        CannedHttpServer gone([](const std::string&, const std::string&) { return ""; });
        closedPort = gone.Port();
    }
    HttpRequestSpec refused;
    refused.url = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
    refused.method = "GET";
    Exchange exchange = RunExchange(refused);
    // A refused connection still lets Send succeed; the failure only shows after the wait.
    EXPECT_TRUE(exchange.sent);
    EXPECT_TRUE(exchange.error);
    EXPECT_EQ(exchange.status, 0u);

    HttpRequestSpec unusable;
    unusable.method = "GET";
    // An unsupported scheme, unparsable text or an empty URL makes Send itself fail, so
    // RunExchange returns before any wait.
    for (const char* url : {"ftp://127.0.0.1/", "not a url", ""}) {
        unusable.url = url;
        EXPECT_FALSE(RunExchange(unusable).sent) << url;
    }

    // Reading before anything was sent fails at once.
    HttpRequest idle(kDirect);
    char buffer[8];
    idle.RequestData(buffer, sizeof buffer);
    EXPECT_TRUE(idle.Error());
}

TEST(HttpRequest, HttpsVerifiesTheServerCertificate) {
    std::string why;
    testsupport::ApacheServer* apache = testsupport::SharedApacheServer(&why);
    if (apache == nullptr) {
        // Skips the test, with the reason given, when no shared server is available.
        GTEST_SKIP() << why;
    }
    {
        std::ofstream file(apache->LocalPath("/dav/version.txt"), std::ios::binary);
        file << "1.0.0.0";
    }
    // The server's certificate is self-signed: the request must not go through.
    HttpRequestSpec spec;
    spec.url = apache->HttpsUrl("/dav/version.txt");
    spec.method = "GET";
    Exchange secure = RunExchange(spec);
    EXPECT_TRUE(secure.sent);
    // Only the error flag and a zero status are checked, because a rejected certificate yields no
    // reply to inspect.
    EXPECT_TRUE(secure.error);
    EXPECT_EQ(secure.status, 0u);

    // The same server over plain HTTP on its own port answers.
    spec.url = apache->HttpUrl("/dav/version.txt");
    Exchange plain = RunExchange(spec);
    EXPECT_FALSE(plain.error);
    EXPECT_EQ(plain.status, 200u);
    EXPECT_EQ(plain.body, "1.0.0.0");
    // The server is shared with other tests, so it is cleared after use.
    apache->Clear();
}

}  // namespace
