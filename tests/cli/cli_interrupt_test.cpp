// Ctrl-C and SIGTERM end a run promptly, whatever the server is doing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/canned_http_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// True once any recorded request begins with the method and a space; rfind at position 0 is a
// prefix test, so "GET" does not match a request that merely contains it later.
bool SawRequest(const CannedHttpServer& server, const std::string& method) {
    for (const std::string& request : server.Requests()) {
        if (request.rfind(method + " ", 0) == 0) {
            return true;
        }
    }
    return false;
}

TEST(CliInterrupt, SignalEndsADownloadPromptly) {
    struct Case {
        const char* name;
        int signal;
        const char* slowMethod;
        CannedPace pace;
    };
    // Each case holds back a different request, so the signal lands during a download body, the
    // first connect and a listing.
    const Case cases[] = {
        // The worker's download, its body dripped a byte every 5 s.
        {"SIGTERM while the file drips", SIGTERM, "GET", CannedPace{0ms, 100, 5s}},
        // The program's own first look at the server, never answered.
        {"SIGINT while the connect waits", SIGINT, "OPTIONS", CannedPace{10h}},
        {"SIGTERM while the listing waits", SIGTERM, "PROPFIND", CannedPace{10h}},
    };
    // The pid in the folder name keeps test processes running at the same time apart.
    const fs::path work =
        fs::temp_directory_path() / ("mirle-cli-interrupt-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work);
        fs::create_directories(work / "dl");
        CannedHttpServer server([&](const std::string& method, const std::string&) {
            return OneFileFolderAnswer(method, c.slowMethod, c.pace);
        });
        ASSERT_TRUE(server.IsRunning());

        const std::string url = server.Url("/dav/");
        const std::string target = (work / "dl").string();
        const std::string log = (work / "err.txt").string();
        std::vector<const char*> argv = {MIRLE_CLI_PATH, url.c_str(),    "download",
                                         "/dav/a.txt",   target.c_str(), nullptr};
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // In the child, stdout and stderr both go to err.txt so the program's output stays out of
        // the test's; exit code 127 marks an exec that failed.
        if (child == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::execv(argv[0], const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }

        const auto deadline = Clock::now() + 20s;
        // Polls for up to 20 s until the slow request has arrived, so the signal hits while it is
        // in flight; the extra 300 ms lets the program settle into that wait.
        while (!SawRequest(server, c.slowMethod) && Clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_TRUE(SawRequest(server, c.slowMethod));
        std::this_thread::sleep_for(300ms);
        ::kill(child, c.signal);
        const auto signalled = Clock::now();
        int status = 0;
        pid_t ended = 0;
        // The design aims at well under a second; the margin is for sanitizers.
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && Clock::now() - signalled < 3s) {
            std::this_thread::sleep_for(10ms);
        }
        // Still running after 3 s: killed hard and reaped so no process outlives the case, then
        // the loop moves on to the next case.
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "still running 3 s after the signal";
            continue;
        }
        // Only a normal exit with status 130 passes; a process ended by the signal itself fails
        // WIFEXITED.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself, not cleanly";
        EXPECT_EQ(WEXITSTATUS(status), 130);
        EXPECT_TRUE(fs::is_empty(work / "dl")) << "no partial file is left";
    }
    fs::remove_all(work);
}

}  // namespace
