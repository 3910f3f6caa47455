#pragma once

// Waiting in widget tests. QTest's own QTRY_/QCOMPARE/QVERIFY macros report
// to QTest's log and merely return inside a GoogleTest body, so a failure
// would pass unseen; these wait the same way and fail the GoogleTest test.
#include <gtest/gtest.h>

#include <QTest>

// Processes events until `condition` holds, failing the test after `ms`.
#define MIRLE_WAIT_UNTIL_MS(condition, ms)                                                   \
    ASSERT_TRUE(QTest::qWaitFor([&]() -> bool { return static_cast<bool>(condition); }, ms)) \
        << "timed out after " << (ms) << " ms waiting for: " #condition

#define MIRLE_WAIT_UNTIL(condition) MIRLE_WAIT_UNTIL_MS(condition, 10000)
