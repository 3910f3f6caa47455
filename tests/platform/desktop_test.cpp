#include "platform/desktop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 200; ++i) {
        if (std::filesystem::exists(path)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

// The file reaches the program as one argument, untouched: quotes, blanks,
// "$" and a leading dash-free name that a shell would have split or expanded.
TEST(Desktop, StartProgramPassesTheNameAsOneArgumentWithoutAShell) {
    TempDir dir;
    const std::string name = dir.Path() + "/it's \"quoted\" $HOME `x` ; y.txt";
    ASSERT_TRUE(Desktop::StartProgram("/usr/bin/touch", name));
    EXPECT_TRUE(WaitForFile(name));
    // Nothing else appeared: the name was not split at the blanks.
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        ++count;
    }
    EXPECT_EQ(count, 1);
}

TEST(Desktop, StartProgramFindsNamesInPathAndReportsWhatCannotStart) {
    TempDir dir;
    const std::string name = dir.Path() + "/by name";
    ASSERT_TRUE(Desktop::StartProgram("touch", name));
    EXPECT_TRUE(WaitForFile(name));
    EXPECT_FALSE(Desktop::StartProgram(dir.Path() + "/no-such-tool", "x"));
    EXPECT_FALSE(Desktop::StartProgram("", "x"));
    // A file that exists but cannot be executed fails at exec.
    const std::string plain = dir.Path() + "/plain";
    std::filesystem::copy_file("/usr/bin/touch", plain);
    ::chmod(plain.c_str(), 0644);
    EXPECT_FALSE(Desktop::StartProgram(plain, "x"));
}

TEST(Desktop, StartedProgramsLeaveNoZombie) {
    TempDir dir;
    ASSERT_TRUE(Desktop::StartProgram("/usr/bin/touch", dir.Path() + "/z"));
    ASSERT_TRUE(WaitForFile(dir.Path() + "/z"));
    // Every child of ours has been reaped already.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(Desktop, RunAndCaptureReturnsStandardOutputOnSuccessOnly) {
    const auto out = RunAndCapture({"printf", "%s|", "a b", "c"}, 5000);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, "a b|c|");
    EXPECT_FALSE(RunAndCapture({"false"}, 5000).has_value());
    EXPECT_FALSE(RunAndCapture({"no-such-program-of-mirle"}, 5000).has_value());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunAndCapture({"sleep", "10"}, 200).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Desktop, TestHooksRecordLaunchesAndFixTheDefaultApplication) {
    Desktop::RecordLaunches(true);
    Desktop::ClearRecordedLaunches();
    EXPECT_TRUE(Desktop::Open("/tmp/a b.txt"));
    EXPECT_TRUE(Desktop::StartProgram("/opt/tool", "/tmp/\"q\".txt"));
    const auto launches = Desktop::RecordedLaunches();
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].program, "xdg-open");
    EXPECT_EQ(launches[0].arguments, std::vector<std::string>{"/tmp/a b.txt"});
    EXPECT_EQ(launches[1].program, "/opt/tool");
    EXPECT_EQ(launches[1].arguments, std::vector<std::string>{"/tmp/\"q\".txt"});
    Desktop::RecordLaunches(false);
    Desktop::ClearRecordedLaunches();

    Desktop::SetDefaultApplicationAnswer(true);
    EXPECT_TRUE(Desktop::HasDefaultApplication("/nonexistent"));
    Desktop::SetDefaultApplicationAnswer(false);
    EXPECT_FALSE(Desktop::HasDefaultApplication("/nonexistent"));
    Desktop::SetDefaultApplicationAnswer(std::nullopt);
}

// xdg-mime answering nothing, or missing altogether, means no default
// application. A fake xdg-mime in PATH stands in for the desktop.
TEST(Desktop, HasDefaultApplicationAsksXdgMimeForTypeThenDefault) {
    TempDir dir;
    const std::string script = dir.Path() + "/xdg-mime";
    {
        FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(
            "#!/bin/sh\n"
            "if [ \"$2\" = filetype ]; then\n"
            "  case \"$3\" in *.txt) echo text/plain;; *.none) echo application/x-none;; esac\n"
            "elif [ \"$2\" = default ] && [ \"$3\" = text/plain ]; then echo editor.desktop; fi\n",
            f);
        std::fclose(f);
        ::chmod(script.c_str(), 0755);
    }
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    setenv("PATH", (dir.Path() + ":" + saved).c_str(), 1);
    EXPECT_TRUE(Desktop::HasDefaultApplication("/x/a \"b\".txt"));
    EXPECT_FALSE(Desktop::HasDefaultApplication("/x/a.none"));
    EXPECT_FALSE(Desktop::HasDefaultApplication("/x/a.unknown"));
    setenv("PATH", dir.Path().c_str(), 1);
    std::filesystem::remove(script);
    EXPECT_FALSE(Desktop::HasDefaultApplication("/x/a.txt"));
    setenv("PATH", saved.c_str(), 1);
}
