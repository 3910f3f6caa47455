// The main window's bookkeeping and splitter arithmetic, without a window.
#include "ui/main_window_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "ui/pane_layout.h"
#include "ui/splitter.h"

namespace {

Profile WithPlacement(int x, int y, int width, int height) {
    Profile profile;
    profile.windowPosX = x;
    profile.windowPosY = y;
    profile.windowWidth = width;
    profile.windowHeight = height;
    return profile;
}

TEST(MainWindowRules, StoredRectangleIsUsedOnlyWhenItCanBePlaced) {
    struct Case {
        int x, y, width, height;
        bool used;
    } cases[] = {
        {0, 0, 640, 480, true},
        {100, 50, 1, 1, true},
        {-1, 50, 640, 480, false},
        {100, -8, 640, 480, false},
        {100, 50, 0, 480, false},
        {100, 50, 640, 0, false},
        {100, 50, -640, 480, false},
        {-1, -1, -1, -1, false},             // the defaults of a new file
        {INT_MAX - 10, 0, 640, 480, false},  // would wrap past INT_MAX
    };
    for (const Case& c : cases) {
        const std::optional<AnchorRect> rect =
            StoredNormalRect(WithPlacement(c.x, c.y, c.width, c.height));
        EXPECT_EQ(rect.has_value(), c.used)
            << c.x << "," << c.y << " " << c.width << "x" << c.height;
        if (rect && c.used) {
            EXPECT_EQ(*rect, (AnchorRect{c.x, c.y, c.x + c.width, c.y + c.height}));
        }
    }
}

TEST(MainWindowRules, PlacementAtCloseKeepsTheNormalRectangleAndMaximisedState) {
    Profile profile;
    StoreWindowPlacement(profile, AnchorRect{30, 40, 830, 640}, true, false);
    EXPECT_EQ(profile.windowPosX, 30);
    EXPECT_EQ(profile.windowPosY, 40);
    EXPECT_EQ(profile.windowWidth, 800);
    EXPECT_EQ(profile.windowHeight, 600);
    EXPECT_TRUE(profile.windowMaximum);
    // And it comes back as it was stored.
    EXPECT_EQ(StoredNormalRect(profile), (AnchorRect{30, 40, 830, 640}));

    // Minimised from maximised reopens as a normal window.
    StoreWindowPlacement(profile, AnchorRect{30, 40, 830, 640}, true, true);
    EXPECT_FALSE(profile.windowMaximum);
    StoreWindowPlacement(profile, AnchorRect{30, 40, 830, 640}, false, false);
    EXPECT_FALSE(profile.windowMaximum);
}

TEST(MainWindowRules, AutoConnectNeedsAnIndexInsideTheHostList) {
    Profile profile;
    profile.hosts.resize(2);
    for (const auto& [index, expected] :
         {std::pair{-1, -1}, {0, 0}, {1, 1}, {2, -1}, {7, -1}, {INT_MIN, -1}}) {
        profile.autoConnect = index;
        EXPECT_EQ(AutoConnectIndex(profile), expected) << index;
    }
    profile.hosts.clear();
    profile.autoConnect = 0;
    EXPECT_EQ(AutoConnectIndex(profile), -1);
}

TEST(MainWindowRules, RememberedFoldersGoOnlyToAnExistingHostThatWantsThem) {
    Profile profile;
    profile.hosts.resize(2);
    profile.hosts[0].localDir = "/home/a/";
    profile.hosts[0].remoteDir = "/dav/a/";
    profile.hosts[1].rememberDir = false;
    profile.hosts[1].localDir = "/home/b/";
    const Profile before = profile;

    // A quick connect, a host that does not remember, and an index left
    // behind after hosts were deleted in the host list.
    for (int index : {-1, 1, 2, 5}) {
        EXPECT_FALSE(RememberHostFolders(profile, index, "/tmp/", "/dav/x/")) << index;
    }
    for (std::size_t i = 0; i < profile.hosts.size(); ++i) {
        EXPECT_EQ(profile.hosts[i].localDir, before.hosts[i].localDir);
        EXPECT_EQ(profile.hosts[i].remoteDir, before.hosts[i].remoteDir);
    }

    EXPECT_TRUE(RememberHostFolders(profile, 0, "/tmp/", "/dav/x/"));
    EXPECT_EQ(profile.hosts[0].localDir, "/tmp/");
    EXPECT_EQ(profile.hosts[0].remoteDir, "/dav/x/");
    EXPECT_EQ(profile.hosts[1].localDir, "/home/b/");
}

TEST(MainWindowRules, TitleShowsTheHostNameOfTheUrl) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://example.com/dav/", "example.com - mirle"},
        {"https://Files.Example.COM:8443", "Files.Example.COM - mirle"},
        {"http://user:pa@ss@host.local:81/a?b#c", "host.local - mirle"},
        {"http://[::1]:8080/dav/", "::1 - mirle"},
        {"http://127.0.0.1?x", "127.0.0.1 - mirle"},
        {"example.com/dav/", " - mirle"},
        {"://example.com/", " - mirle"},
        {"http://[::1/dav/", " - mirle"},
        {"", " - mirle"},
    };
    for (const auto& [url, title] : cases) {
        EXPECT_EQ(MainWindowTitle(url), title) << url;
    }
}

// Controls in the template's arrangement, in pixels: the vertical gap is
// x 326..328 between the local path box and the remote pane, the horizontal
// gap y 258..262 between the panes and the log.
SplitterControls Template() {
    SplitterControls c;
    c.localPathBox = {68, 0, 326, 24};
    c.localPane = {0, 28, 324, 258};
    c.remoteUpButton = {328, 0, 358, 24};
    c.remotePathBox = {364, 0, 644, 24};
    c.remotePane = {328, 28, 644, 258};
    c.logPane = {0, 262, 644, 356};
    return c;
}

using Phase = SplitterTracker::Phase;
using Cursor = SplitterTracker::Cursor;

TEST(Splitter, PointerOverAGapCatchesItAndLeavingReleasesIt) {
    SplitterControls c = Template();
    SplitterTracker tracker;

    // Over a pane, or with a button or modifier held, nothing happens.
    EXPECT_FALSE(tracker.MouseMove(c, 100, 100, false, false).grab);
    EXPECT_FALSE(tracker.MouseMove(c, 327, 100, true, false).grab);
    EXPECT_FALSE(tracker.MouseMove(c, 327, 100, false, true).grab);
    // The vertical gap ends above the remote pane's bottom and below the path box's top.
    EXPECT_FALSE(tracker.MouseMove(c, 327, 0, false, false).grab);
    EXPECT_EQ(tracker.GetPhase(), Phase::Idle);

    SplitterTracker::Step step = tracker.MouseMove(c, 327, 100, false, false);
    EXPECT_TRUE(step.grab);
    EXPECT_EQ(step.cursor, Cursor::SizeWestEast);
    EXPECT_EQ(tracker.GetPhase(), Phase::Over);
    EXPECT_EQ(tracker.GetKind(), SplitterTracker::Kind::Vertical);
    // Moving within the gap keeps it; leaving to the left lets it go.
    EXPECT_FALSE(tracker.MouseMove(c, 328, 200, false, false).release);
    step = tracker.MouseMove(c, 325, 200, false, false);
    EXPECT_TRUE(step.release);
    EXPECT_EQ(step.cursor, Cursor::Arrow);
    EXPECT_EQ(tracker.GetPhase(), Phase::Idle);

    step = tracker.MouseMove(c, 500, 260, false, false);
    EXPECT_TRUE(step.grab);
    EXPECT_EQ(step.cursor, Cursor::SizeNorthSouth);
    EXPECT_EQ(tracker.GetKind(), SplitterTracker::Kind::Horizontal);
    EXPECT_TRUE(tracker.MouseMove(c, 500, 262, false, false).release);
    EXPECT_EQ(c, Template());
}

TEST(Splitter, VerticalDragMovesThePaneEdgesAndStopsAtItsLimits) {
    SplitterControls c = Template();
    SplitterTracker tracker;
    tracker.MouseMove(c, 327, 100, false, false);
    SplitterTracker::Step step = tracker.MouseMove(c, 327, 100, true, false);
    EXPECT_EQ(tracker.GetPhase(), Phase::Dragging);
    EXPECT_FALSE(step.moved);
    EXPECT_EQ(tracker.DragLimits(), (AnchorRect{68 + 24, 28 + 24, 644 - 64, 356 - 4}));

    step = tracker.MouseMove(c, 200, 100, true, false);
    EXPECT_TRUE(step.moved);
    EXPECT_FALSE(step.relayout);
    EXPECT_EQ(c.localPathBox, (AnchorRect{68, 0, 200, 24}));
    EXPECT_EQ(c.localPane, (AnchorRect{0, 28, 198, 258}));
    EXPECT_EQ(c.remoteUpButton, (AnchorRect{202, 0, 232, 24}));
    EXPECT_EQ(c.remotePathBox, (AnchorRect{238, 0, 644, 24}));
    EXPECT_EQ(c.remotePane, (AnchorRect{202, 28, 644, 258}));
    EXPECT_EQ(c.logPane, Template().logPane);

    // Far to the left: the local path box keeps 24 pixels.
    tracker.MouseMove(c, -500, 100, true, false);
    EXPECT_EQ(c.localPathBox.Width(), 24);
    // Far to the right: the pointer stops 64 pixels before the remote pane's right edge.
    tracker.MouseMove(c, 5000, 100, true, false);
    EXPECT_EQ(c.localPathBox.right, 644 - 64);
    EXPECT_EQ(c.remotePane.left, 644 - 64 + 2);
    EXPECT_GT(c.remotePathBox.Width(), 0);

    // The button comes up: the last move still counts and the layout is
    // registered again.
    step = tracker.MouseMove(c, 400, 100, false, false);
    EXPECT_TRUE(step.moved);
    EXPECT_TRUE(step.release);
    EXPECT_TRUE(step.relayout);
    EXPECT_EQ(c.localPathBox.right, 400);
    EXPECT_EQ(tracker.GetPhase(), Phase::Idle);
}

TEST(Splitter, HorizontalDragStopsBelowThePaneTopAndAtTheLogBottom) {
    SplitterControls c = Template();
    SplitterTracker tracker;
    tracker.MouseMove(c, 500, 260, false, false);
    tracker.MouseMove(c, 500, 260, true, false);

    tracker.MouseMove(c, 500, 150, true, false);
    EXPECT_EQ(c.remotePane.bottom, 150);
    EXPECT_EQ(c.localPane.bottom, 150);
    EXPECT_EQ(c.logPane, (AnchorRect{0, 154, 644, 356}));
    EXPECT_EQ(c.localPathBox, Template().localPathBox);

    tracker.MouseMove(c, 500, -100, true, false);
    EXPECT_EQ(c.remotePane.Height(), 24);

    // Down to the bottom the log pane closes but is never turned inside out.
    tracker.MouseMove(c, 500, 1000, true, false);
    EXPECT_EQ(c.logPane.Height(), 0);
    EXPECT_EQ(c.logPane.bottom, 356);
    EXPECT_EQ(c.remotePane.bottom, 352);
}

TEST(Splitter, LostCaptureEndsADragAndTinyWindowsKeepThePointerInPlace) {
    SplitterControls c = Template();
    SplitterTracker tracker;
    EXPECT_FALSE(tracker.Cancel().release);
    tracker.MouseMove(c, 327, 100, false, false);
    tracker.MouseMove(c, 327, 100, true, false);
    const SplitterTracker::Step step = tracker.Cancel();
    EXPECT_TRUE(step.release);
    EXPECT_TRUE(step.relayout);
    EXPECT_EQ(tracker.GetPhase(), Phase::Idle);

    // A window narrower than both limits together: the limits collapse to a
    // point instead of crossing.
    SplitterControls narrow = Template();
    narrow.remotePane.right = 100;
    const AnchorRect limits = SplitterDragLimits(narrow);
    EXPECT_EQ(limits.left, limits.right);
    EXPECT_LE(limits.top, limits.bottom);
}

}  // namespace

namespace {

// The template above sits in a client area of 644 x 358.
constexpr int kClientWidth = 644;
constexpr int kClientHeight = 358;

}  // namespace

TEST(PaneLayout, PanesShareTheWidthByTheSplitAndKeepTheirMinimum) {
    const PaneMinimums minimums{80, 24, 0, 0};
    struct Case {
        const char* what;
        double share;
        int width;
        int localWidth;
    };
    // Both panes have width - 4 (the gap) together.
    const Case cases[] = {
        {"half, wider", 0.5, 1004, 500},
        {"a third, wider", 1.0 / 3, 1004, 333},
        {"a third, narrower", 1.0 / 3, 484, 160},
        {"nearly all: the remote pane keeps its minimum", 0.95, 484, 400},
        {"nearly nothing: the local pane keeps its minimum", 0.05, 484, 80},
        {"too narrow for both minimums: half each", 0.2, 104, 50},
        {"a share out of range counts as all", 7.0, 484, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SplitterControls controls = Template();
        LayOutPanes(controls, kClientWidth, kClientHeight, c.width, kClientHeight,
                    PaneSplit{c.share, 94}, minimums);
        EXPECT_EQ(controls.localPane.Width(), c.localWidth);
        EXPECT_EQ(controls.localPane.left, 0);
        EXPECT_EQ(controls.remotePane.left, controls.localPane.right + 4);
        EXPECT_EQ(controls.remotePane.right, c.width);
        EXPECT_EQ(controls.localPathBox.right, controls.localPane.right + 2);
        EXPECT_EQ(controls.remoteUpButton.left, controls.remotePane.left);
        EXPECT_EQ(controls.remoteUpButton.Width(), 30);
        EXPECT_EQ(controls.remotePathBox.left, controls.remotePane.left + 36);
        EXPECT_EQ(controls.remotePathBox.right, c.width);
        EXPECT_EQ(controls.logPane.right, c.width);
        // Heights untouched by a change of width.
        EXPECT_EQ(controls.logPane, (AnchorRect{0, 262, c.width, 356}));
        EXPECT_EQ(controls.remotePane.bottom, 258);
    }
}

TEST(PaneLayout, TheLogKeepsItsHeightInWholeRowsAndGivesWayToThePanes) {
    // 20 pixels of header and frame, rows of 18.
    const PaneMinimums minimums{80, 24, 20, 18};
    EXPECT_EQ(WholeRowLogHeight(94, minimums), 92);    // 4.1 rows
    EXPECT_EQ(WholeRowLogHeight(105, minimums), 110);  // 4.7 rows
    EXPECT_EQ(WholeRowLogHeight(5, minimums), 38);     // at least one row
    EXPECT_EQ(WholeRowLogHeight(94, PaneMinimums{80, 24, 0, 0}), 94);

    struct Case {
        const char* what;
        int logHeight;
        int height;
        int expectedLog;
    };
    const Case cases[] = {
        {"taller: the log keeps its rows", 94, 558, 92},
        {"shorter: still room", 94, 300, 92},
        // Panes from y 28 need 24 + the gap of 4: 56; the log bottom lies 2 above the client's.
        {"too short: a row goes", 94, 140, 74},
        {"far too short: the log closes", 94, 80, 0},
        {"closed stays closed", 0, 558, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SplitterControls controls = Template();
        LayOutPanes(controls, kClientWidth, kClientHeight, kClientWidth, c.height,
                    PaneSplit{0.5, c.logHeight}, minimums);
        EXPECT_EQ(controls.logPane.bottom, c.height - 2);
        EXPECT_EQ(controls.logPane.Height(), c.expectedLog);
        EXPECT_EQ(controls.remotePane.bottom, controls.logPane.top - 4);
        EXPECT_EQ(controls.localPane.bottom, controls.remotePane.bottom);
        EXPECT_GE(controls.remotePane.Height(), 24);
    }
}

TEST(PaneLayout, SplitMinimumSizeAndDragLimitsFollowTheControls) {
    const SplitterControls c = Template();
    const PaneSplit split = SplitOf(c);
    EXPECT_NEAR(split.localShare, 324.0 / (324 + 316), 1e-9);
    EXPECT_EQ(split.logHeight, 94);

    int width = 0;
    int height = 0;
    MinimumClientSize(c, kClientWidth, kClientHeight, PaneMinimums{80, 24, 0, 0}, width, height);
    EXPECT_EQ(width, 80 + 4 + 80);
    EXPECT_EQ(height, 28 + 24 + 4 + 2);

    // Without a minimum the fixed 24 / 64 pixels; with one, the pane's width.
    EXPECT_EQ(SplitterDragLimits(c).left, 68 + 24);
    EXPECT_EQ(SplitterDragLimits(c).right, 644 - 64);
    const AnchorRect limits = SplitterDragLimits(c, 120);
    EXPECT_EQ(limits.left, 0 + 120 + 2);     // local pane 120 wide
    EXPECT_EQ(limits.right, 644 - 120 - 2);  // remote pane 120 wide
    EXPECT_EQ(limits.top, SplitterDragLimits(c).top);
}

TEST(MainWindowRules, ATypedFolderIsAbsoluteOrInsideTheCurrentOneAndEndsWithASlashOnTheServer) {
    struct Case {
        const char* current;
        const char* typed;
        bool remote;
        const char* expected;
    };
    const Case cases[] = {
        {"/home/u/", "/tmp", false, "/tmp"},          {"/home/u/", "docs", false, "/home/u/docs"},
        {"/home/u", "docs/", false, "/home/u/docs/"}, {"/dav/", "/dav/sub", true, "/dav/sub/"},
        {"/dav/", "sub", true, "/dav/sub/"},          {"/dav/", "/", true, "/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TypedFolderPath(c.current, c.typed, c.remote), c.expected) << c.typed;
    }
}
