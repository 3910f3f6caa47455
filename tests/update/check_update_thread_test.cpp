/*
 * Tests CheckUpdateThread against local HTTP servers by routing the log to CollectingSink,
 * starting a check, closing it within a time limit and comparing the lines it logged. Only a 2xx
 * reply is logged: its body is cut to 1023 bytes and converted to the program's code page, and
 * failures log nothing. When a server stays silent, Close gives up after about one second and
 * leaves the thread running. A reply that arrives after that must not be logged.
 */
#include "update/check_update_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "log/log.h"
#include "platform/code_page.h"
#include "update/holding_http_server.h"
#include "webdav/canned_http_server.h"

namespace {

const HttpProxyFinder kDirect = [](const std::string&) { return std::string(); };

// Guards g_lines, because the sink may be called on the check's own thread while the test reads
// the lines on the main thread.
std::mutex g_linesMutex;
std::vector<std::string> g_lines;

void CollectingSink(std::int64_t, const char* text, void*) {
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines.push_back(text);
}

// Returns a copy taken under the lock, so callers compare a stable snapshot even if a late line is
// still being added.
std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(g_linesMutex);
    return g_lines;
}

class CheckUpdateThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            // Clears lines left by an earlier test before the sink is installed for this one.
            std::lock_guard<std::mutex> lock(g_linesMutex);
            g_lines.clear();
        }
        Log::SetSink(&CollectingSink, nullptr);
    }
    void TearDown() override { Log::Destroy(); }
};

// Runs one check against a canned reply and returns what it logged.
std::vector<std::string> CheckAgainst(const std::string& reply, std::string* head = nullptr) {
    {
        // Cleared on each call as well, because one test runs many cases in a loop and SetUp
        // clears only once.
        std::lock_guard<std::mutex> lock(g_linesMutex);
        g_lines.clear();
    }
    CannedHttpServer server([&](const std::string&, const std::string&) { return reply; });
    CheckUpdateThread check(server.Url("/program/mirle/checkversion.php"), kDirect);
    check.Start();
    // When Close returns true the thread has finished, so all of its lines are in g_lines before
    // Lines() reads them.
    EXPECT_TRUE(check.Close(std::chrono::seconds(10)));
    // Only the first recorded request head is copied, and only if the server recorded any.
    if (head != nullptr && !server.Heads().empty()) {
        *head = server.Heads()[0];
    }
    return Lines();
}

TEST_F(CheckUpdateThreadTest, LogsTheReplyOfA2xxAnswerOnly) {
    const std::string japanese = "新しいバージョン 1.0.1 があります http://mirle.invalid/dl";
    struct Case {
        const char* name;
        std::string reply;
        std::vector<std::string> expected;
    };
    // A 2xx reply always gives one line, so an empty body or a 204 gives one empty line. 3000
    // bytes are cut to 1023. A reply with no length is read until the server closes. The 404, 500
    // and 301 cases give no line; the 301's Location points at port 1 on the local host.
    const std::vector<Case> cases = {
        {"200 with text",
         CannedReply(200, "OK", "text/plain", "最新版です"),
         {FromUtf8("最新版です")}},
        {"200 with an empty body still logs a line",
         CannedReply(200, "OK", "text/plain", ""),
         {""}},
        {"204 counts as success", CannedReply(204, "No Content", "", ""), {""}},
        {"3000 bytes: the first 1023",
         CannedReply(200, "OK", "text/plain", std::string(3000, 'a')),
         {std::string(1023, 'a')}},
        {"UTF-8 Japanese in the program's code page",
         CannedReply(200, "OK", "text/plain; charset=utf-8", japanese),
         {FromUtf8(japanese)}},
        {"a reply without a length, ended by closing",
         "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nno length",
         {"no length"}},
        {"404", CannedReply(404, "Not Found", "text/html", "<h1>not found</h1>"), {}},
        {"500", CannedReply(500, "Internal Server Error", "text/plain", "oops"), {}},
        {"301", CannedReply(301, "Moved", "", "", "Location: http://127.0.0.1:1/\r\n"), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckAgainst(c.reply), c.expected) << c.name;
    }
}

TEST_F(CheckUpdateThreadTest, SendsTheProductVersionAsUserAgent) {
    std::string head;
    CheckAgainst(CannedReply(200, "OK", "text/plain", "ok"), &head);
    EXPECT_NE(head.find("GET /program/mirle/checkversion.php HTTP/1.1\r\n"), std::string::npos)
        << head;
    // Appending CRLF lets the search demand a line break after the value even when User-Agent is
    // the head's last line, so any extra text after the version fails the match.
    EXPECT_NE((head + "\r\n").find("\r\nUser-Agent: mirle 1.0.0.0\r\n"), std::string::npos) << head;
}

TEST_F(CheckUpdateThreadTest, AnUnreachableServerLogsNothing) {
    int closedPort;
    {
        // The server is destroyed at the end of this block, so its port had a listener and now has
        // none, and the connection is refused.
        CannedHttpServer gone([](const std::string&, const std::string&) { return ""; });
        closedPort = gone.Port();
    }
    CheckUpdateThread check("http://127.0.0.1:" + std::to_string(closedPort) + "/", kDirect);
    check.Start();
    EXPECT_TRUE(check.Close(std::chrono::seconds(10)));
    EXPECT_TRUE(Lines().empty());
    // A check that never started ends at once too.
    CheckUpdateThread never("http://127.0.0.1:1/", kDirect);
    EXPECT_TRUE(never.Close());
}

TEST_F(CheckUpdateThreadTest, ClosingDoesNotWaitForASilentServerAndTheLateReplyIsDropped) {
    HoldingHttpServer server;
    CheckUpdateThread check(server.Url("/program/mirle/checkversion.php"), kDirect);
    check.Start();
    ASSERT_TRUE(server.WaitForRequest());

    const auto before = std::chrono::steady_clock::now();
    // Close returns false because the check is still blocked on the reply. The 900 and 1500 ms
    // bounds hold its wait near one second.
    EXPECT_FALSE(check.Close());
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
    // The thread is left running, not stopped, which is why the late answer can still reach it.
    EXPECT_FALSE(check.HasEnded());

    // The server answers after all: the abandoned check ends without writing.
    server.Answer(CannedReply(200, "OK", "text/plain", "too late"));
    // Polls up to 500 times at 10 ms, about five seconds, for the abandoned thread to finish after
    // the late answer.
    for (int i = 0; i < 500 && !check.HasEnded(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(check.HasEnded());
    EXPECT_TRUE(Lines().empty());
}

}  // namespace
