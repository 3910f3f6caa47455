#include "transfer/transfer_progress.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct PercentCase {
    std::int64_t done;
    std::int64_t total;
    int percent;
};

TEST(TransferPercentTest, CutsTowardsZeroOverTheFull64BitRange) {
    constexpr std::int64_t kGiB = std::int64_t{1} << 30;
    const PercentCase cases[] = {
        {0, 0, 0},      // nothing reported yet
        {12345, 0, 0},  // bytes before the size: no division by zero
        {0, 100, 0},
        {50, 100, 50},
        {2, 3, 66},  // cut, not rounded
        {99, 100, 99},
        {100, 100, 100},
        {2'500'000'000, 5'000'000'000, 50},  // a 5 GB file, beyond 32 bits
        {4 * kGiB + 1, 5 * kGiB, 80},        // past 4 GiB done
        {9 * kGiB / 2, 5 * kGiB, 90},
        {5'000'000'000 - 1, 5'000'000'000, 99},  // one byte short is not yet 100
        {6 * kGiB, 5 * kGiB, 100},               // more than announced stays in range
        {50, -1, 0},                             // a size the server got wrong
    };
    for (const PercentCase& c : cases) {
        EXPECT_EQ(TransferPercent(c.done, c.total), c.percent) << c.done << " of " << c.total;
    }
}

}  // namespace
