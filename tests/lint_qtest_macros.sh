#!/bin/sh
# QTest's checking macros only report to QTest's own log inside a GoogleTest
# body, so a failing check would pass unseen. Widget tests use the waits of
# tests/support/gui_wait.h and GoogleTest's assertions instead.
if grep -rnE '\b(QTRY_[A-Z_]+|QCOMPARE|QVERIFY[A-Z_]*)\(' "$1" --include='*.cpp' --include='*.h' \
    | grep -v '^[^:]*:[0-9]*: *//'; then
    echo "QTest checking macros found (use tests/support/gui_wait.h)" >&2
    exit 1
fi
exit 0
