/*
 * Keeps the main window's panes in proportion across resizes. SplitOf reads the split from the
 * controls as they stand, and LayOutPanes rebuilds their edges for a new client size from that
 * split. MinimumClientSize gives the size below which the minimums cannot hold. The log height is
 * held to whole rows through WholeRowLogHeight, and all work is in the client coordinates of the
 * SplitterControls rectangles.
 */
#include "ui/pane_layout.h"

#include <algorithm>
#include <cmath>

PaneSplit SplitOf(const SplitterControls& controls) {
    const int local = std::max(0, controls.localPane.Width());
    const int remote = std::max(0, controls.remotePane.Width());
    PaneSplit split;
    // Panes with a combined width of zero get an even split; widths of 300 and 100 give 0.75.
    split.localShare = local + remote > 0 ? static_cast<double>(local) / (local + remote) : 0.5;
    split.logHeight = std::max(0, controls.logPane.Height());
    return split;
}

int WholeRowLogHeight(int height, const PaneMinimums& minimums) {
    // A row height of 0 or less leaves the height as asked, with negatives raised to 0.
    if (minimums.logRowHeight <= 0) {
        return std::max(0, height);
    }
    // With chrome 20 and rows of 16, a height of 70 gives 3.125 rows, which rounds to 3 for a
    // height of 68; a height below the chrome still gets one row, 36.
    const double rows = static_cast<double>(height - minimums.logChrome) /
                        static_cast<double>(minimums.logRowHeight);
    const int whole = std::max(1, static_cast<int>(std::lround(rows)));
    return minimums.logChrome + whole * minimums.logRowHeight;
}

void LayOutPanes(SplitterControls& c, int fromWidth, int fromHeight, int toWidth, int toHeight,
                 const PaneSplit& split, const PaneMinimums& minimums) {
    // Horizontal: the distances that stay.
    const int gap = c.remotePane.left - c.localPane.right;
    // Every distance is measured from the old positions before any edge moves.
    const int boxOverhang = c.localPathBox.right - c.localPane.right;
    const int upOffset = c.remoteUpButton.left - c.remotePane.left;
    const int upWidth = c.remoteUpButton.Width();
    const int boxOffset = c.remotePathBox.left - c.remotePane.left;
    // Right margins come from the old width: with fromWidth 800 and a pane right edge at 790, a
    // toWidth of 1000 puts that edge at 990.
    const int paneRight = toWidth - (fromWidth - c.remotePane.right);
    const int boxRight = toWidth - (fromWidth - c.remotePathBox.right);
    const int logRight = toWidth - (fromWidth - c.logPane.right);

    const int available = std::max(0, paneRight - c.localPane.left - gap);
    // Least is capped at half of available, so the clamp's bounds never cross; with available 100
    // and a paneWidth of 80, each pane may go down to 50.
    const int least = std::min(minimums.paneWidth, available / 2);
    const double share = std::clamp(split.localShare, 0.0, 1.0);
    const int localWidth =
        std::clamp(static_cast<int>(std::lround(share * available)), least, available - least);
    c.localPane.right = c.localPane.left + localWidth;
    c.localPathBox.right = c.localPane.right + boxOverhang;
    c.remotePane.left = c.localPane.right + gap;
    c.remotePane.right = paneRight;
    c.remoteUpButton.left = c.remotePane.left + upOffset;
    c.remoteUpButton.right = c.remoteUpButton.left + upWidth;
    c.remotePathBox.left = c.remotePane.left + boxOffset;
    // The remote path box is never turned inside out when the width shrinks past its offset.
    c.remotePathBox.right = std::max(c.remotePathBox.left, boxRight);
    c.logPane.right = logRight;

    // Vertical: the log keeps its height at the bottom while the panes above
    // keep theirs; past that it gives way, down to closed.
    const int vgap = c.logPane.top - c.remotePane.bottom;
    const int logBottom = toHeight - (fromHeight - c.logPane.bottom);
    const int paneTop = std::min(c.localPane.top, c.remotePane.top);
    // The room is what is left below the panes' minimum height and the gap, down to the log's
    // bottom.
    const int room = std::max(0, logBottom - paneTop - vgap - minimums.paneHeight);
    // A closed log stays closed; an open one is rounded to whole rows first.
    int logHeight = split.logHeight > 0 ? WholeRowLogHeight(split.logHeight, minimums) : 0;
    if (logHeight > room) {
        if (minimums.logRowHeight > 0) {
            // As many whole rows as fit; a header without a row closes.
            const int rows = std::max(0, room - minimums.logChrome) / minimums.logRowHeight;
            logHeight = rows > 0 ? minimums.logChrome + rows * minimums.logRowHeight : 0;
        } else {
            logHeight = room;
        }
    }
    c.logPane.bottom = logBottom;
    c.logPane.top = logBottom - logHeight;
    // Both panes end the gap above the log's top, so their bottoms stay level.
    c.localPane.bottom = c.logPane.top - vgap;
    c.remotePane.bottom = c.logPane.top - vgap;
}

void MinimumClientSize(const SplitterControls& c, int clientWidth, int clientHeight,
                       const PaneMinimums& minimums, int& minWidth, int& minHeight) {
    const int gap = c.remotePane.left - c.localPane.right;
    // The left margin, two minimum panes, the gap and the current right margin.
    minWidth = c.localPane.left + 2 * minimums.paneWidth + gap + (clientWidth - c.remotePane.right);
    const int vgap = c.logPane.top - c.remotePane.bottom;
    const int paneTop = std::min(c.localPane.top, c.remotePane.top);
    // No log height is counted, which matches a closed log.
    minHeight = paneTop + minimums.paneHeight + vgap + (clientHeight - c.logPane.bottom);
}
