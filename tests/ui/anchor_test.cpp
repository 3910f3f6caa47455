#include "ui/anchor.h"

#include <gtest/gtest.h>

#include "ui/task_list_text.h"

namespace {

struct PlaceCase {
    const char* name;
    int flags;
    AnchorRect expected;  // in a client area grown from 400x300 to 500x360
};

// A control at (10, 20)-(110, 70) of a 400 x 300 client area: offsets 10, 20,
// 290, 230.
constexpr AnchorRect kControl{10, 20, 110, 70};
constexpr AnchorRect kGrown{0, 0, 500, 360};

TEST(AnchorPlace, EachFlagSetMovesTheEdgesItNames) {
    const AnchorRect offsets = AnchorOffsetsFrom(kControl, 400, 300);
    ASSERT_EQ(offsets, (AnchorRect{10, 20, 290, 230}));
    const PlaceCase cases[] = {
        // bottom: taller, width unchanged (the local pane)
        {"8", kAnchorBottom, {10, 20, 110, 130}},
        // right and bottom: grows with the window (the remote pane)
        {"10", kAnchorRight | kAnchorBottom, {10, 20, 210, 130}},
        // right, bottom, keep height: wider and moves down (the log pane)
        {"42", 42, {10, 80, 210, 130}},
        // right: wider only (the remote path box)
        {"2", kAnchorRight, {10, 20, 210, 70}},
        // right, keep size: moves sideways
        {"50", 50, {110, 20, 210, 70}},
        // right, bottom, keep size: follows the bottom right corner
        {"58", 58, {110, 80, 210, 130}},
        // left and top only: where it was
        {"5", kAnchorLeft | kAnchorTop, kControl},
        // all four edges: grows like 10
        {"15", 15, {10, 20, 210, 130}},
        // no bits: nothing moves
        {"0", 0, kControl},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnchorPlace(kControl, offsets, c.flags, kGrown), c.expected) << c.name;
    }
}

TEST(AnchorPlace, ShrinkingPastAFixedEdgeLeavesAnEmptyControlThere) {
    const AnchorRect offsets = AnchorOffsetsFrom(kControl, 400, 300);
    // 10: the right edge would land left of the fixed left edge.
    EXPECT_EQ(AnchorPlace(kControl, offsets, 10, AnchorRect{0, 0, 250, 200}),
              (AnchorRect{10, 20, 10, 20}));
    // Growing again restores the registered distances.
    EXPECT_EQ(AnchorPlace(AnchorRect{10, 20, 10, 20}, offsets, 10, AnchorRect{0, 0, 400, 300}),
              kControl);
    // A kept size is never lost: 58 moves off the top left instead.
    EXPECT_EQ(AnchorPlace(kControl, offsets, 58, AnchorRect{0, 0, 300, 200}),
              (AnchorRect{-90, -80, 10, -30}));
}

TEST(AnchorPlace, ATurnedRectangleIsNormalisedFirst) {
    const AnchorRect offsets{10, 20, 290, 230};
    EXPECT_EQ(AnchorPlace(AnchorRect{110, 70, 10, 20}, offsets, 50, kGrown),
              (AnchorRect{110, 20, 210, 70}));
}

TEST(AnchorFlags, BothEdgesWithAFixedSizeAreRefused) {
    EXPECT_FALSE(AnchorFlagsConsistent(kAnchorLeft | kAnchorRight | kAnchorKeepWidth));
    EXPECT_FALSE(AnchorFlagsConsistent(kAnchorTop | kAnchorBottom | kAnchorKeepHeight | 1));
    for (int flags : {0, 2, 8, 10, 42, 50, 58, 15, kAnchorLeft | kAnchorKeepWidth}) {
        EXPECT_TRUE(AnchorFlagsConsistent(flags)) << flags;
    }
    EXPECT_TRUE(IsAnchorMarker(kAnchorMarker));
    EXPECT_FALSE(IsAnchorMarker(AnchorRect{INT_MIN, INT_MIN, INT_MIN, 0}));
}

TEST(MapDialogUnits, QuartersAndEighthsOfTheBaseUnitsRounded) {
    // A base of 6 x 13 pixels: 4 units are 6 pixels across, 8 units 13 down.
    EXPECT_EQ(MapDialogUnits(AnchorRect{4, 8, 322, 179}, 6, 13), (AnchorRect{6, 13, 483, 291}));
    // 1 x 1 unit: 1.5 and 1.625 pixels, rounded.
    EXPECT_EQ(MapDialogUnits(AnchorRect{1, 1, 3, 3}, 6, 13), (AnchorRect{2, 2, 5, 5}));
}

TEST(TaskListText, StatusOfWaitingAndRunningTasks) {
    EXPECT_EQ(TaskStatusText(false, nullptr, -1.0), "待機中");
    EXPECT_EQ(TaskStatusText(true, nullptr, -1.0), "実行中");
    TaskProgress progress;
    // A transfer still listing its tree knows no totals yet.
    EXPECT_EQ(TaskStatusText(true, &progress, -1.0), "実行中");
    progress.SetTotals(2, 4096);
    progress.AddBytes(1024);
    EXPECT_EQ(TaskStatusText(true, &progress, 1024.0), "25%  1.00 KB/s  残り 0:03");
    // The widest status fits the room kept for it.
    EXPECT_LE(TaskStatusText(true, &progress, 1000.0 * 1024 * 1024).size(),
              std::string(TaskListWidestText(3)).size());
}

TEST(TaskListText, CellsShowKindFirstSourceAndFirstDestination) {
    Task task;
    task.kind = TaskKind::Download;
    webdav::Resource a, b, local;
    a.SetPath("/docs/a.txt");
    b.SetPath("/docs/b.txt");
    local.SetPath("/home/u/dl/");
    task.sources = {a, b};
    task.destinations = {local};
    EXPECT_EQ(TaskListCellText(task, 0), "ダウンロード");
    EXPECT_EQ(TaskListCellText(task, 1), "/docs/a.txt");
    EXPECT_EQ(TaskListCellText(task, 2), "/home/u/dl/");
    EXPECT_EQ(TaskListCellText(task, 3), "");
    EXPECT_EQ(TaskListCellText(task, 4), "");

    // A listing has no destination until its worker fills one in.
    Task listing;
    listing.kind = TaskKind::ChangeFolder;
    listing.sources = {a};
    EXPECT_EQ(TaskListCellText(listing, 0), "フォルダ移動");
    EXPECT_EQ(TaskListCellText(listing, 2), "");

    Task odd;
    odd.kind = TaskKind::Unknown;
    EXPECT_EQ(TaskListCellText(odd, 0), "不明");
    EXPECT_EQ(TaskListCellText(odd, 1), "");
    odd.kind = static_cast<TaskKind>(9);
    EXPECT_EQ(TaskListCellText(odd, 0), "");
    odd.kind = static_cast<TaskKind>(-1);
    EXPECT_EQ(TaskListCellText(odd, 0), "");

    EXPECT_STREQ(TaskListHeading(0), "タスク");
    EXPECT_STREQ(TaskListHeading(3), "状況");
    EXPECT_EQ(TaskListColumnWidth(1), 300);
}

}  // namespace
