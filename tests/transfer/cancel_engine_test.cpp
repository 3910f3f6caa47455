// Cancelling workers: at a chosen point of a walk, and while the server is
// slow on purpose.

#include <chrono>
#include <string>
#include <thread>

#include "support/canned_http_server.h"
#include "transfer/engine_fixture.h"
#include "transfer/transfer_thread.h"

namespace enginetest {
namespace {

TEST_F(EngineTest, StopAllEndsEveryWorkerWhileTheServerDripsOrIsSilent) {
    // A download whose body comes a byte every 5 s, and two listings that
    // are never answered.
    CannedHttpServer server([](const std::string& method, const std::string&) {
        CannedAnswer answer;
        if (method == "OPTIONS") {
            answer.bytes = CannedReply(200, "OK", "", "");
        } else if (method == "GET") {
            answer.bytes = CannedReply(200, "OK", "text/plain", std::string(1000, 'x'));
            answer.pace = CannedPace{0ms, 100, 5s};
        } else {
            answer.bytes = MultiStatus(Member("/f/", true));
            answer.pace = CannedPace{10h};
        }
        return answer;
    });
    ASSERT_TRUE(server.IsRunning());
    const std::string local = m_local.Path("dl");
    fs::create_directory(local);
    m_dispatcher.AddTask(MakeTask(TaskKind::Download, server.Url("/f/"), {Entry("/f/a.txt", false)},
                                  {Entry(local, true)}));
    // Listings start beside a running task.
    m_dispatcher.AddTask(MakeTask(TaskKind::ChangeFolder, server.Url("/f/"), {Entry("/f/", true)}));
    m_dispatcher.AddTask(MakeTask(TaskKind::ChangeFolder, server.Url("/f/"), {Entry("/g/", true)}));

    // Until every worker waits on its reply.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    auto waiting = [&] {
        std::size_t count = 0;
        for (const std::string& request : server.Requests()) {
            count += request.rfind("OPTIONS", 0) != 0 ? 1 : 0;
        }
        return count;
    };
    while (waiting() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(waiting(), 3u);
    std::this_thread::sleep_for(300ms);

    const auto start = std::chrono::steady_clock::now();
    m_dispatcher.StopAll();
    // The design aims at well under a second; the margin is for sanitizers.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_FALSE(m_dispatcher.IsBusy());
    EXPECT_TRUE(fs::is_empty(local)) << "no partial download is left";
}

// Presses cancel from the log: a worker writes its line for a request on its
// own thread just after the request, so the cancel falls exactly between that
// request and the next one.
struct CancelOnLine {
    std::string prefix;
    const Windows* windows = nullptr;  // holds the worker before it starts
    std::atomic<bool> pressed{false};
    std::string line;  // written before `pressed` is set

    void OnLine(const std::string& text) {
        if (!pressed.load() && StartsWith(text, prefix)) {
            line = text;
            pressed = true;
            windows->workers.at(0)->RequestCancel();
        }
    }
};

// The n-th quoted text of a log line.
std::string Quoted(const std::string& line, int n) {
    std::size_t open = line.find('"');
    for (int i = 0; i < n; ++i) {
        open = line.find('"', line.find('"', open + 1) + 1);
    }
    return line.substr(open + 1, line.find('"', open + 1) - open - 1);
}

TEST_F(ApacheEngineTest, ACancelBetweenTwoRequestsOfAWalkSendsNothingMore) {
    // Both trees: folders two deep, and two files in every folder, so that
    // whatever order the server or the local folder gives, another file
    // follows the first one of any folder.
    for (const char* folder : {"/dav/t/", "/dav/t/d1/", "/dav/t/d1/e/", "/dav/t/d2/", "/dav/up/"}) {
        RemoteFolder(folder);
    }
    for (const char* file :
         {"/dav/t/h1.txt", "/dav/t/h2.txt", "/dav/t/d1/f1.txt", "/dav/t/d1/f2.txt",
          "/dav/t/d1/e/g1.txt", "/dav/t/d1/e/g2.txt", "/dav/t/d2/f3.txt", "/dav/t/d2/f4.txt"}) {
        RemoteFile(file, file);
    }
    const std::string upload = m_local.Path("src");
    fs::create_directories(upload + "/d1/e");
    fs::create_directories(upload + "/d2");
    for (const char* file : {"a.txt", "b.txt", "d1/c1.txt", "d1/c2.txt", "d1/e/f1.txt",
                             "d1/e/f2.txt", "d2/g1.txt", "d2/g2.txt"}) {
        WriteFile(upload + "/" + file, file);
    }

    struct Case {
        const char* when;
        TaskKind kind;
        const char* linePrefix;  // of the line that presses cancel
        const char* method;      // of the request that line is about
        int remoteQuote;         // which quoted path of the line is the remote one
    };
    const Case cases[] = {
        {"at the first GET", TaskKind::Download, "SUCCESS GET ", "GET", 0},
        {"at the first sub-folder listing", TaskKind::Download, "SUCCESS PROPFIND \"/dav/t/d",
         "PROPFIND", 0},
        {"at the first PUT", TaskKind::Upload, "SUCCESS PUT ", "PUT", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        ClearLog();
        const std::string target = m_local.Path("dl");
        fs::remove_all(target);
        fs::create_directory(target);
        m_windows.workers.clear();
        CancelOnLine cancel;
        cancel.prefix = c.linePrefix;
        cancel.windows = &m_windows;
        m_log.SetHook([&cancel](const std::string& text) { cancel.OnLine(text); });
        const std::size_t logBefore = SettledAccessLog(*m_server).size();

        const bool download = c.kind == TaskKind::Download;
        Finished done =
            Run(MakeTask(c.kind, m_url, {download ? Entry("/dav/t/", true) : Entry(upload, true)},
                         {download ? Entry(target, true) : Entry("/dav/up/", true)}));
        m_log.SetHook(nullptr);
        ASSERT_TRUE(cancel.pressed.load());
        EXPECT_TRUE(done.cancelled);

        // The request the cancel followed is the last one the server saw, and
        // its line the last one in the log: nothing was tried after it.
        const std::vector<std::string> requests =
            AccessLogRequests(SettledAccessLog(*m_server).substr(logBefore));
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back(), std::string(c.method) + " " + Quoted(cancel.line, c.remoteQuote))
            << ::testing::PrintToString(requests);
        const std::vector<std::string> lines = LogLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), cancel.line) << ::testing::PrintToString(lines);

        const std::set<std::string> written =
            LocalEntries(download ? target : m_remote->LocalPath("/dav/up/"));
        const auto files = std::count_if(written.begin(), written.end(),
                                         [](const std::string& e) { return e.back() != '/'; });
        EXPECT_EQ(files, std::string(c.method) == "PROPFIND" ? 0 : 1)
            << ::testing::PrintToString(written);
    }
}

}  // namespace
}  // namespace enginetest
