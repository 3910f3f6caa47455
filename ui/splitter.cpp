/*
 * Drives the two splitters from pointer moves. SplitterTracker walks from Idle through Over to
 * Dragging, and each Step tells the window to grab or release the pointer, set the cursor or place
 * the controls anew. The drag limits are taken once, when the left button goes down over a gap.
 * SplitterDragTo then shifts every edge next to that gap by the pointer's distance from the
 * current edge. Cancel returns to Idle after the capture is lost.
 */
#include "ui/splitter.h"

#include <algorithm>

AnchorRect SplitterDragLimits(const SplitterControls& controls, int minPaneWidth) {
    const AnchorRect& box = controls.localPathBox;
    const AnchorRect& remote = controls.remotePane;
    const AnchorRect& log = controls.logPane;
    // The gap is counted as at least 0: with the remote pane's bottom at 392, the log's top at 400
    // and its bottom at 600, the limit is 592. A drag there puts the log's top at 600 and closes
    // the log.
    AnchorRect limits{box.left + kSplitterMinLeft, remote.top + kSplitterMinTop,
                      remote.right - kSplitterMinRight,
                      log.bottom - std::max(0, log.top - remote.bottom)};
    if (minPaneWidth > 0) {
        // The pointer stands at the path box's right edge, which lies a fixed
        // distance from both panes' inner edges.
        const AnchorRect& local = controls.localPane;
        // With the local pane's left edge at 10, a minimum of 100 and the path box reaching 4 px
        // past the pane, the pointer stays at 114 or more.
        limits.left = std::max(limits.left, local.left + minPaneWidth + (box.right - local.right));
        limits.right =
            std::min(limits.right, remote.right - minPaneWidth - (remote.left - box.right));
    }
    // A window too small for both limits keeps the pointer where the gap is.
    limits.right = std::max(limits.right, limits.left);
    limits.bottom = std::max(limits.bottom, limits.top);
    return limits;
}

void SplitterDragTo(SplitterControls& controls, SplitterTracker::Kind kind, int x, int y) {
    if (kind == SplitterTracker::Kind::Vertical) {
        // A positive d moves everything left. The up button moves as a whole, while each pane and
        // path box moves only its edge at the gap, so the gap widths stay.
        const int d = controls.localPathBox.right - x;
        controls.localPathBox.right = x;
        controls.remotePane.left -= d;
        controls.remotePathBox.left -= d;
        controls.remoteUpButton.left -= d;
        controls.remoteUpButton.right -= d;
        controls.localPane.right -= d;
    } else {
        // The pointer's y becomes the panes' new bottom, and the log's top follows by the same
        // amount, keeping the gap.
        const int d = controls.remotePane.bottom - y;
        controls.logPane.top -= d;
        controls.remotePane.bottom -= d;
        controls.localPane.bottom -= d;
    }
}

bool SplitterTracker::HasLeftGap(const SplitterControls& controls, int x, int y) const {
    const AnchorRect& box = controls.localPathBox;
    const AnchorRect& remote = controls.remotePane;
    if (m_kind == Kind::Vertical) {
        // For the vertical gap this is exactly the opposite of the test that caught it in Idle.
        return x < box.right || x > remote.left || y <= box.top || y >= remote.bottom;
    }
    // Only y is tested, so the pointer may run along the whole gap; standing on either edge counts
    // as leaving.
    return y <= remote.bottom || y >= controls.logPane.top;
}

SplitterTracker::Step SplitterTracker::MouseMove(SplitterControls& controls, int x, int y,
                                                 bool leftDown, bool otherDown) {
    Step step;
    const AnchorRect& box = controls.localPathBox;
    const AnchorRect& remote = controls.remotePane;
    switch (m_phase) {
        case Phase::Idle:
            // While a button is down the pointer is not caught, so a drag begun elsewhere passes
            // over the gaps.
            if (leftDown || otherDown) {
                break;
            }
            // The vertical gap is tested first and wins for a point that lies in both.
            if (box.right <= x && x <= remote.left && box.top < y && y < remote.bottom) {
                m_kind = Kind::Vertical;
                step.cursor = Cursor::SizeWestEast;
            } else if (remote.bottom <= y && y <= controls.logPane.top) {
                m_kind = Kind::Horizontal;
                step.cursor = Cursor::SizeNorthSouth;
            } else {
                break;
            }
            step.grab = true;
            m_phase = Phase::Over;
            break;
        case Phase::Over:
            if (leftDown) {
                // The limits are fixed at the press and used for the whole drag, even though the
                // controls move.
                m_limits = SplitterDragLimits(controls, m_minPaneWidth);
                m_phase = Phase::Dragging;
            } else if (HasLeftGap(controls, x, y)) {
                step.release = true;
                step.cursor = Cursor::Arrow;
                m_phase = Phase::Idle;
            }
            break;
        case Phase::Dragging:
            // The controls move on the first move after the press, not on the press itself.
            SplitterDragTo(controls, m_kind, std::clamp(x, m_limits.left, m_limits.right),
                           std::clamp(y, m_limits.top, m_limits.bottom));
            step.moved = true;
            // The move that finds the button up still places the controls at its point before the
            // drag ends.
            if (!leftDown) {
                step.release = true;
                step.cursor = Cursor::Arrow;
                step.relayout = true;
                m_phase = Phase::Idle;
            }
            break;
    }
    return step;
}

SplitterTracker::Step SplitterTracker::Cancel() {
    Step step;
    if (m_phase == Phase::Dragging) {
        // The controls stay where the last move put them; only a drag asks for a fresh layout.
        step.relayout = true;
    }
    if (m_phase != Phase::Idle) {
        step.cursor = Cursor::Arrow;
        step.release = true;
    }
    m_phase = Phase::Idle;
    return step;
}
