/*
 * Tests LogStore, the bounded buffer between log writers and the window. It keeps the newest 1000
 * entries with the time and text given to AddEntry, and indexes them from the oldest kept.
 * TakeRefresh returns a value once after writes (2 after two writes from empty), then nothing
 * until the next write. A reader thread that takes the flag and reads entries may run alongside
 * several writer threads.
 */
#include "log/log_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

TEST(LogStore, KeepsTheNewestThousandLines) {
    LogStore store;
    for (int i = 0; i < 1001; ++i) {
        store.AddEntry(i, ("line " + std::to_string(i)).c_str());
    }
    EXPECT_EQ(store.Count(), 1000u);
    EXPECT_EQ(store.EntryAt(0)->message, "line 1");
    EXPECT_EQ(store.EntryAt(0)->time, 1);
    EXPECT_EQ(store.EntryAt(999)->message, "line 1000");
    EXPECT_FALSE(store.EntryAt(1000).has_value());
}

TEST(LogStore, RefreshFlagIsRaisedByWritesAndClearedByTheTimer) {
    LogStore store;
    // TakeRefresh reads and clears in one call, so the second call right after the writes returns
    // nothing.
    EXPECT_FALSE(store.TakeRefresh().has_value());
    store.AddEntry(1, "a");
    store.AddEntry(2, "b");
    EXPECT_EQ(store.TakeRefresh(), std::optional<std::size_t>(2));
    EXPECT_FALSE(store.TakeRefresh().has_value());
}

// Writers from several threads while the window thread reads: every line
// arrives whole, none is lost below the capacity, and the order per writer holds.
TEST(LogStore, ManyWritersAndAReader) {
    LogStore store;
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 200;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            // Clearing the flag while writers add lines exercises the store's locking; the
            // returned value is not needed.
            store.TakeRefresh();
            const std::size_t n = store.Count();
            if (n > 0) {
                auto last = store.EntryAt(n - 1);
                ASSERT_TRUE(last.has_value());
                // Every written text is six characters ("w", digit, "-", three digits) because i
                // stays below 200, so any other length means a torn entry.
                ASSERT_EQ(last->message.size(), std::string("w0-000").size());
            }
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&store, t] {
            for (int i = 0; i < kLinesEach; ++i) {
                char text[16];
                std::snprintf(text, sizeof text, "w%d-%03d", t, i);
                store.AddEntry(i, text);
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    done.store(true);
    reader.join();

    // 4 × 200 = 800 lines stay below the 1000-line capacity, so no line may have been dropped.
    ASSERT_EQ(store.Count(), static_cast<std::size_t>(kThreads * kLinesEach));
    std::vector<int> next(kThreads, 0);
    for (std::size_t i = 0; i < store.Count(); ++i) {
        const auto entry = store.EntryAt(i);
        // Character 1 is the writer's digit and the text from character 3 is its counter, which
        // must rise by one per entry within each writer.
        const int writer = entry->message[1] - '0';
        EXPECT_EQ(std::stoi(entry->message.substr(3)), next[writer]++);
    }
}
