/*
 * SnapshotFile and FileWatcher are tested together here. SnapshotFile gives a regular file's size
 * and SHA-256 digest, which is compared with the digest printed by the openssl command.
 * FileWatcher calls its handler from its own thread with the path and a fresh snapshot. Reports
 * gathers those calls under a mutex and lets the test thread wait for a given count. The watcher
 * test runs three save styles in order, and each must add exactly one report. Identical bytes, a
 * file beside the watched one, and a file after Unwatch must add none.
 */
#include "platform/file_watcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Settle time given to the watcher. The saves sleep a third of it between the parts of one save,
// and the test still expects those parts to come out as a single report.
constexpr auto kSettle = 150ms;

void WriteFile(const std::string& path, const std::string& text,
               std::ios::openmode mode = std::ios::trunc) {
    std::ofstream out(path, std::ios::binary | mode);
    out << text;
}

// Collects the watcher's reports from its thread.
class Reports {
public:
    // The lambda captures this, so Reports must outlive any watcher holding the handler. In the
    // test, reports is declared before watcher, so the watcher is destroyed first.
    FileWatcher::ChangeHandler Handler() {
        return [this](const std::string& path, const FileSnapshot& now) {
            std::lock_guard lock(m_mutex);
            m_seen.push_back({path, now});
            // Wakes WaitFor, whose predicate re-checks the count under the same mutex.
            m_arrived.notify_all();
        };
    }
    // Waits until `count` reports came, or a generous time passed.
    std::vector<std::pair<std::string, FileSnapshot>> WaitFor(
        std::size_t count, std::chrono::milliseconds longest = 5s) {
        std::unique_lock lock(m_mutex);
        // Returns a copy of all reports so far, even after a timeout. Callers compare its size
        // with the count they asked for, which is also how the absence of a report is tested.
        m_arrived.wait_for(lock, longest, [&] { return m_seen.size() >= count; });
        return m_seen;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<std::pair<std::string, FileSnapshot>> m_seen;
};

TEST(FileDigest, MatchesTheOpensslCommand) {
    testsupport::TempDir dir;
    const std::string path = dir.Path() + "/a b.txt";
    // The length 12 is given so that the NUL and the bytes after it are written: "line\n" is 5
    // bytes, NUL is 1 and "binary" is 6.
    WriteFile(path, std::string("line\n\0binary", 12));
    const auto snapshot = SnapshotFile(path);
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->size, 12);
    // With -r, openssl prints the hex digest first and then the name, so the first 64 characters
    // are the 32-byte digest in hex.
    const auto out = RunAndCapture({"openssl", "dgst", "-sha256", "-r", path}, 10000);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->substr(0, 64), snapshot->sha256);
    // A folder and a missing path give no snapshot.
    EXPECT_FALSE(SnapshotFile(dir.Path()).has_value());
    EXPECT_FALSE(SnapshotFile(dir.Path() + "/missing").has_value());
}

// Each way an editor saves is one report with the new content; writing the
// same bytes again reports nothing; neighbours of the file are not reported.
TEST(FileWatcher, SeesEverySaveStyleOnceAndIgnoresUnchangedSaves) {
    testsupport::TempDir dir;
    const std::string path = dir.Path() + "/note.txt";
    WriteFile(path, "one\n");
    Reports reports;
    FileWatcher watcher(reports.Handler(), kSettle);
    ASSERT_TRUE(watcher.IsRunning());
    // Watch gets the starting digest along with the path. Later saves of identical bytes are
    // expected to report nothing.
    ASSERT_TRUE(watcher.Watch(path, SnapshotFile(path)->sha256));

    struct Save {
        const char* style;
        std::function<void()> save;
        std::string content;
    };
    // The temporary name is in the same folder, so rename replaces note.txt in one step on one
    // file system.
    const std::string fresh = dir.Path() + "/.note.txt.swp";
    const std::vector<Save> saves = {
        {"in place, in several writes",
         [&] {
             // Appending "one\n" to the existing "one\n" and then "two\n" gives the 12-byte
             // content this case expects.
             WriteFile(path, "one\n", std::ios::app);
             std::this_thread::sleep_for(kSettle / 3);
             WriteFile(path, "two\n", std::ios::app);
         },
         "one\none\ntwo\n"},
        {"new file renamed over",
         [&] {
             WriteFile(fresh, "renamed\n");
             ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
         },
         "renamed\n"},
        {"deleted and made again",
         [&] {
             // For a third of kSettle the file does not exist at all. Only the recreated file's
             // content is expected in the report.
             ASSERT_EQ(::unlink(path.c_str()), 0);
             std::this_thread::sleep_for(kSettle / 3);
             WriteFile(path, "again\n");
         },
         "again\n"},
    };
    std::size_t expected = 0;
    for (const Save& save : saves) {
        SCOPED_TRACE(save.style);
        save.save();
        ++expected;
        // expected grows by one per save, so each step waits for exactly one new report on top of
        // the earlier ones.
        const auto seen = reports.WaitFor(expected);
        ASSERT_EQ(seen.size(), expected);
        EXPECT_EQ(seen.back().first, path);
        // Compared with a snapshot taken now, so the report must carry the final content rather
        // than an intermediate one.
        EXPECT_EQ(seen.back().second.sha256, SnapshotFile(path)->sha256);
        EXPECT_EQ(seen.back().second.size, static_cast<std::int64_t>(save.content.size()));
    }

    // The same bytes written again, and a file beside it: nothing.
    WriteFile(path, "again\n");
    WriteFile(dir.Path() + "/other.txt", "x");
    // Waits 600 ms (kSettle times 4); any report here would make the size expected + 1.
    EXPECT_EQ(reports.WaitFor(expected + 1, kSettle * 4).size(), expected);

    // After Unwatch a change is not reported.
    watcher.Unwatch(path);
    WriteFile(path, "after\n");
    EXPECT_EQ(reports.WaitFor(expected + 1, kSettle * 4).size(), expected);
}

}  // namespace
