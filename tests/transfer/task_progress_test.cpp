/*
 * Checks the helpers a transfer task uses to report progress: the text formatters for sizes,
 * rates, durations and counts, the rate meter and its time-left estimate, the counters that worker
 * threads add to and a window reads as a snapshot, and the file and byte totals counted over a
 * resource tree. The counters are set up with SetTotals and then fed by AddBytes, Rewind and
 * FinishFile for each file. Most checks read them through ReadProgress. Only the threaded test
 * reads the atomic fields directly.
 */
#include "transfer/task_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "transfer/transfer_tree.h"

TEST(TaskProgressTest, HumanForms) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // Each step of 1024 moves to the next unit and the text keeps three significant digits: 1536
    // reads 1.50 KB, 10752 reads 10.5 KB and 999×1024 reads 999 KB. A negative size reads as zero
    // bytes.
    const Case sizes[] = {
        {-5, "0 B"},
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {10 * 1024 + 512, "10.5 KB"},
        {999 * 1024, "999 KB"},
        // Four digits of KB read as MB.
        {1000 * 1024, "0.98 MB"},
        {12LL * 1024 * 1024, "12.0 MB"},
        {1536LL * 1024 * 1024, "1.50 GB"},
        {3LL * 1024 * 1024 * 1024 * 1024, "3.00 TB"},
    };
    for (const Case& c : sizes) {
        EXPECT_EQ(FormatByteSize(c.bytes), c.text) << c.bytes;
    }
    // A negative rate means the rate is unknown and prints a dash. A known rate uses the size
    // units, so 1536×1024 bytes a second reads 1.50 MB/s.
    EXPECT_EQ(FormatRate(-1.0), "-");
    EXPECT_EQ(FormatRate(1536.0 * 1024), "1.50 MB/s");
    EXPECT_EQ(FormatRate(0.0), "0 B/s");

    struct Time {
        std::int64_t seconds;
        const char* text;
    };
    // A negative time is unknown. Under an hour the text is minutes and two-digit seconds (754 s
    // is 12:34). From an hour on the hours lead (3723 s is 1:02:03), and hours are not capped at
    // two digits.
    const Time times[] = {{-1, "--:--"},  {0, "0:00"},       {7, "0:07"},
                          {754, "12:34"}, {3723, "1:02:03"}, {100 * 3600, "100:00:00"}};
    for (const Time& t : times) {
        EXPECT_EQ(FormatDuration(t.seconds), t.text) << t.seconds;
    }
    EXPECT_EQ(FormatFileCount(3, 10), "3 / 10 ファイル");
    EXPECT_EQ(FormatByteCount(512, 2048), "512 B / 2.00 KB");
}

TEST(TaskProgressTest, RateAndTimeLeft) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::int64_t, std::int64_t>> samples;  // ms, bytes
        double rate;
    };
    // The rate is the byte change over the time between the kept samples, and it needs a long
    // enough span: 1000 bytes over 200 ms still reads -1. In the old-burst case only the samples
    // at 2000 and 7000 ms remain, which gives 500 bytes over 5 s, or 100.
    const Case cases[] = {
        {"no samples", {}, -1.0},
        {"one sample", {{0, 100}}, -1.0},
        {"too short a span to tell", {{0, 0}, {200, 1000}}, -1.0},
        {"steady", {{0, 0}, {1000, 1000}, {2000, 2000}}, 1000.0},
        {"stalled", {{0, 500}, {1000, 500}}, 0.0},
        // Only the last five seconds count: the burst at the start is gone.
        {"old burst forgotten", {{0, 0}, {1000, 1000000}, {2000, 1000100}, {7000, 1000600}}, 100.0},
        // A sample at the same moment replaces the last.
        {"same moment", {{0, 0}, {1000, 500}, {1000, 1000}}, 1000.0},
    };
    for (const Case& c : cases) {
        // A fresh meter for each case keeps samples from leaking between cases.
        RateMeter meter;
        for (const auto& [ms, bytes] : c.samples) {
            meter.AddSample(ms, bytes);
        }
        EXPECT_DOUBLE_EQ(meter.BytesPerSecond(), c.rate) << c.what;
    }

    // Nothing left gives 0 even when the rate is unknown, and an unknown or zero rate gives -1.
    // The result rounds up, so 1001 bytes at 1000 B/s is 2 s. An estimate as large as 2^40 seconds
    // reads as unknown.
    EXPECT_EQ(SecondsLeft(0, -1.0), 0);
    EXPECT_EQ(SecondsLeft(1000, -1.0), -1);
    EXPECT_EQ(SecondsLeft(1000, 0.0), -1);
    EXPECT_EQ(SecondsLeft(1000, 1000.0), 1);
    EXPECT_EQ(SecondsLeft(1001, 1000.0), 2);
    EXPECT_EQ(SecondsLeft(1LL << 40, 1.0), -1);
}

TEST(TaskProgressTest, CountersAndStatusLine) {
    TaskProgress progress;
    progress.SetTotals(3, 3000);
    // The status line holds the percent, the rate and the time left. With no bytes and no rate
    // these read 0%, a dash and --:--.
    EXPECT_EQ(FormatTaskStatus(ReadProgress(progress), -1.0), "0%  -  残り --:--");

    // First file: half arrives, the connection breaks, it starts again from
    // zero and arrives whole.
    progress.AddBytes(500);
    // The broken attempt is taken back so the file can restart from byte 0.
    progress.Rewind(500, 0);
    progress.AddBytes(1000);
    progress.FinishFile(1000, 1000);
    // Second file skipped, third failed after 200 bytes: both count as done.
    progress.FinishFile(1000, 0);
    ProgressSnapshot mid = ReadProgress(progress);
    EXPECT_EQ(mid.filesDone, 2);
    EXPECT_EQ(mid.bytesDone, 2000);
    // bytesMoved keeps the 500 bytes of the broken attempt and counts every byte sent (500 +
    // 1000). bytesDone counts the first file once and the skipped second file whole.
    EXPECT_EQ(mid.bytesMoved, 1500);
    // 2000 of 3000 bytes truncates to 66%, and the 1000 bytes left at 500 B/s give 0:02.
    EXPECT_EQ(FormatTaskStatus(mid, 500.0), "66%  500 B/s  残り 0:02");
    progress.AddBytes(200);
    // Finishing after 200 of 1000 bytes fills in the 800 unsent bytes, so bytesDone reaches the
    // 3000 total.
    progress.FinishFile(1000, 200);
    const ProgressSnapshot end = ReadProgress(progress);
    EXPECT_EQ(end.filesDone, 3);
    EXPECT_EQ(end.bytesDone, 3000);
    EXPECT_EQ(TaskPercent(end), 100);

    // A file larger than listed never shows more than all.
    TaskProgress over;
    over.SetTotals(1, 100);
    over.AddBytes(150);
    // bytesDone is clamped to the listed total of 100 even though 150 bytes arrived.
    EXPECT_EQ(ReadProgress(over).bytesDone, 100);
    // Empty files move no bytes; the files tell the percent.
    TaskProgress empty;
    empty.SetTotals(4, 0);
    empty.FinishFile(0, 0);
    // With a zero byte total, 1 of 4 files done gives 25%.
    EXPECT_EQ(TaskPercent(ReadProgress(empty)), 25);
}

// Four threads each add 30000 bytes in 3-byte steps and finish one file. The exact totals after
// join show that no concurrent update is lost.
TEST(TaskProgressTest, SeveralWritersLoseNothing) {
    TaskProgress progress;
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back([&progress] {
            for (int block = 0; block < 10000; ++block) {
                progress.AddBytes(3);
            }
            progress.FinishFile(30000, 30000);
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(progress.bytesDone.load(), 120000);
    EXPECT_EQ(progress.bytesMoved.load(), 120000);
    EXPECT_EQ(progress.filesDone.load(), 4);
}

TEST(TaskProgressTest, TreeTotals) {
    auto file = [](const std::string& path, std::int64_t size) {
        webdav::Resource resource;
        resource.SetPath(path);
        resource.SetType(webdav::Resource::File);
        resource.SetSize(size);
        return Node(resource);
    };
    auto folder = [](const std::string& path, std::vector<Node> children) {
        webdav::Resource resource;
        resource.SetPath(path);
        resource.SetType(webdav::Resource::Collection);
        Node node(resource);
        node.children = std::move(children);
        return node;
    };
    const std::vector<Node> tree = {
        file("/a", 10),
        folder("/d", {file("/d/b", 20), folder("/d/e", {}), folder("/d/f", {file("/d/f/c", 5)})}),
        file("/empty", 0),
    };
    // Only files count. The sizes add up to 10 + 20 + 5 + 0 = 35 over four files, the zero-size
    // file included, and folders add nothing even when empty.
    const TreeTotals totals = CountTree(tree);
    EXPECT_EQ(totals.files, 4);
    EXPECT_EQ(totals.bytes, 35);
    // An empty tree counts zero files.
    EXPECT_EQ(CountTree({}).files, 0);
}
