// Abort ends a request whatever the server does, and the long read time-out
// of server-side work lets a slow DELETE, MOVE or COPY finish.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "webdav/canned_http_server.h"
#include "webdav/webdav.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Environment : public ::testing::Environment {
public:
    void SetUp() override { webdav::WebDAV::Init(); }
    void TearDown() override { webdav::WebDAV::Exit(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

std::string TempFile() {
    return (std::filesystem::temp_directory_path() /
            ("mirle-cancel-" + std::to_string(::getpid()) + ".txt"))
        .string();
}

TEST(WebDavAbort, EndsARequestWhileTheServerDripsOrIsSilent) {
    const CannedPace silent{10h, 0, 0ms};
    // Enough at once to be inside the headers or the body; then a byte every
    // 5 s, longer than the test allows, so only the abort can end the wait.
    const auto drip = [](std::size_t atOnce) { return CannedPace{0ms, atOnce, 5s}; };
    const std::string local = TempFile();
    struct Case {
        const char* name;
        const char* slowMethod;
        CannedPace pace;
        std::function<bool(webdav::WebDAV&)> call;
    };
    const auto list = [](webdav::WebDAV& dav) {
        std::vector<webdav::Resource> members;
        return dav.GetList("/dav/", &members);
    };
    const auto get = [&local](webdav::WebDAV& dav) { return dav.Get("/dav/a.txt", local); };
    const std::string upload = local + ".up";
    std::ofstream(upload) << std::string(1000, 'u');
    const auto put = [&upload](webdav::WebDAV& dav) { return dav.Put("/dav/u.txt", upload); };
    const Case cases[] = {
        {"listing, silent", "PROPFIND", silent, list},
        {"listing, headers dripped", "PROPFIND", drip(20), list},
        {"listing, body dripped", "PROPFIND", drip(150), list},
        {"download, silent", "GET", silent, get},
        {"download, body dripped", "GET", drip(100), get},
        {"upload, silent", "PUT", silent, put},
        {"delete, silent", "DELETE", silent,
         [](webdav::WebDAV& dav) { return dav.Delete("/dav/big/"); }},
        {"copy, silent", "COPY", silent,
         [](webdav::WebDAV& dav) { return dav.Copy("/dav/big/", "/dav/big2/", true); }},
        {"connect, silent", "OPTIONS", silent,
         [](webdav::WebDAV& dav) { return dav.Connect("http://127.0.0.1:1/dav/"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CannedHttpServer server([&](const std::string& method, const std::string&) {
            return OneFileFolderAnswer(method, c.slowMethod, c.pace);
        });
        webdav::WebDAV dav;
        const std::string url = server.Url("/dav/");
        std::function<bool(webdav::WebDAV&)> call = c.call;
        if (std::string(c.slowMethod) == "OPTIONS") {
            call = [url](webdav::WebDAV& fresh) { return fresh.Connect(url); };
        } else {
            ASSERT_TRUE(dav.Connect(url));
        }
        auto result = std::async(std::launch::async, [&] { return call(dav); });
        // Let the request reach its wait.
        ASSERT_EQ(result.wait_for(500ms), std::future_status::timeout);
        const auto aborted = Clock::now();
        dav.Abort();
        // The design aims at well under a second; the margin is for slow
        // sanitizer builds.
        ASSERT_EQ(result.wait_for(3s), std::future_status::ready);
        EXPECT_FALSE(result.get());
        EXPECT_LT(Clock::now() - aborted, 3s);
        EXPECT_EQ(dav.GetLastError(), "cancelled");
        EXPECT_TRUE(dav.IsAborted());
        EXPECT_FALSE(std::filesystem::exists(local));

        // An aborted object stays so: the next request fails at once.
        const auto again = Clock::now();
        EXPECT_FALSE(dav.Delete("/dav/x"));
        EXPECT_LT(Clock::now() - again, 3s);
    }
    std::filesystem::remove(upload);
    EXPECT_EQ(
        std::count_if(std::filesystem::directory_iterator(std::filesystem::temp_directory_path()),
                      std::filesystem::directory_iterator(),
                      [](const auto& entry) {
                          return entry.path().filename().string().rfind(".mirle-cancel-", 0) == 0;
                      }),
        0)
        << "a cancelled download leaves no temporary file";
}

TEST(WebDavAbort, EndsAConnectToAListenerThatNeverAccepts) {
    // The kernel completes the TCP handshake for the backlog, so the client
    // is connected and waits: for the TLS handshake, or for the answer.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    for (const std::string origin : {"http://127.0.0.1", "https://127.0.0.1"}) {
        SCOPED_TRACE(origin);
        webdav::WebDAV dav;
        auto result = std::async(std::launch::async,
                                 [&] { return dav.Connect(origin + ":" + port + "/dav/"); });
        ASSERT_EQ(result.wait_for(500ms), std::future_status::timeout);
        dav.Abort();
        ASSERT_EQ(result.wait_for(3s), std::future_status::ready);
        EXPECT_FALSE(result.get());
    }
    ::close(listener);
}

TEST(WebDavAbort, AbortBeforeTheConnectionFailsWithoutSendingAnything) {
    CannedHttpServer server([](const std::string& method, const std::string&) {
        return OneFileFolderAnswer(method, "", CannedPace{});
    });
    webdav::WebDAV dav;
    dav.Abort();
    EXPECT_FALSE(dav.Connect(server.Url("/dav/")));
    EXPECT_EQ(dav.GetLastError(), "cancelled");
    EXPECT_TRUE(server.Requests().empty());
}

TEST(WebDavTimeouts, ServerSideWorkOutlastsTheReadTimeoutOtherRequestsDoNot) {
    // Every request is answered after 1.5 s; the read time-out is 1 s, that of
    // server-side work 30 s.
    CannedHttpServer server([](const std::string& method, const std::string&) {
        CannedAnswer answer = OneFileFolderAnswer(method, method, CannedPace{1500ms});
        if (method == "OPTIONS") {
            answer.pace = CannedPace{};
        }
        return answer;
    });
    webdav::WebDAV dav;
    dav.SetReadTimeouts(1, 30);
    ASSERT_TRUE(dav.Connect(server.Url("/dav/")));
    EXPECT_TRUE(dav.Delete("/dav/big/")) << dav.GetLastError();
    EXPECT_TRUE(dav.Move("/dav/big/", "/dav/moved/", true)) << dav.GetLastError();
    EXPECT_TRUE(dav.Copy("/dav/moved/", "/dav/copy/", false)) << dav.GetLastError();
    // After them the short time-out holds again.
    std::vector<webdav::Resource> members;
    EXPECT_FALSE(dav.GetList("/dav/", &members)) << "cut off by the read time-out";
    EXPECT_FALSE(dav.IsAborted());
}

}  // namespace
