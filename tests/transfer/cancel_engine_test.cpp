// Cancelling workers whose server is slow on purpose.

#include <chrono>
#include <string>
#include <thread>

#include "transfer/engine_fixture.h"
#include "webdav/canned_http_server.h"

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

}  // namespace
}  // namespace enginetest
