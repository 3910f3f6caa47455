#pragma once

#include "ui/splitter.h"

// How the main window shares its client area between the panes: the local
// side's part of the width both panes have together, and the log pane's
// height. The window keeps these when it is resized, so both panes grow and
// shrink in the proportion last set with the splitter.
struct PaneSplit {
    double localShare = 0.5;  // 0 to 1
    int logHeight = 0;        // pixels

    bool operator==(const PaneSplit&) const = default;
};

// What the layout keeps whatever the window size: each pane this wide and
// the panes this high, as far as the client area allows; the log's visible
// rows whole.
struct PaneMinimums {
    int paneWidth = 0;
    int paneHeight = 0;
    // The log pane's height other than its rows (header, frame) and the
    // height of one row; a row height of 0 leaves the log height as asked.
    int logChrome = 0;
    int logRowHeight = 0;
};

// The split the controls show now.
PaneSplit SplitOf(const SplitterControls& controls);

// The log height rounded to whole rows: the nearest height that holds the
// chrome and a whole number of rows, at least one.
int WholeRowLogHeight(int height, const PaneMinimums& minimums);

// Places the controls for a client area that changes from `fromWidth` x
// `fromHeight` to `toWidth` x `toHeight`: the right and bottom margins, the
// gaps between the controls and the offsets of the path boxes and buttons
// from their panes stay as they are; the panes share the width by
// `split.localShare`, each at least `minimums.paneWidth` wide while the
// width allows both; the log gets `split.logHeight`, less what the panes
// need to keep `minimums.paneHeight`.
void LayOutPanes(SplitterControls& controls, int fromWidth, int fromHeight, int toWidth,
                 int toHeight, const PaneSplit& split, const PaneMinimums& minimums);

// The smallest client area in which the controls keep the minimums, with the
// log pane closed.
void MinimumClientSize(const SplitterControls& controls, int clientWidth, int clientHeight,
                       const PaneMinimums& minimums, int& minWidth, int& minHeight);
