/*
 * Checks Log's front end with a LogStore as sink. StoreSink forwards each line and its time to the
 * store given as context. Lines written before SetSink or after Disable are lost, and TearDown
 * calls Log::Destroy so each test starts from Log's fresh state.
 */
#include "log/log.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>
#include <vector>

#include "log/log_store.h"

namespace {

void StoreSink(std::int64_t time, const char* text, void* context) {
    static_cast<LogStore*>(context)->AddEntry(time, text);
}

class LogTest : public ::testing::Test {
protected:
    void TearDown() override { Log::Destroy(); }
    LogStore store;
};

}  // namespace

TEST_F(LogTest, LinesBeforeTheSinkAreDropped) {
    Log::Write("early");
    Log::SetSink(&StoreSink, &store);
    // The stamped time must fall between the clock read before the write and the clock read after
    // it.
    const std::int64_t before = std::time(nullptr);
    Log::Write(std::string("SUCCESS DELETE \"/a\""));
    ASSERT_EQ(store.Count(), 1u);
    EXPECT_EQ(store.EntryAt(0)->message, "SUCCESS DELETE \"/a\"");
    EXPECT_GE(store.EntryAt(0)->time, before);
    EXPECT_LE(store.EntryAt(0)->time, std::time(nullptr));
}

TEST_F(LogTest, DisableDropsEverythingAfter) {
    Log::SetSink(&StoreSink, &store);
    Log::Write("kept");
    Log::Disable();
    Log::Write("dropped");
    // Disable is final: a later SetSink does not bring logging back.
    Log::SetSink(&StoreSink, &store);
    Log::Write("still dropped");
    EXPECT_EQ(store.Count(), 1u);
}

TEST_F(LogTest, WritersOnSeveralThreadsReachTheSink) {
    Log::SetSink(&StoreSink, &store);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i) {
                Log::Write("line");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(store.Count(), 400u);
}
