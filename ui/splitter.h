#pragma once

#include "ui/anchor.h"

// The two splitters of the main window: the gap between the panes (vertical)
// and the gap between the panes and the log (horizontal). They are no
// controls of their own: the window follows the pointer over its own client
// area and moves the controls around the gap.

// The controls a splitter moves, in client coordinates.
struct SplitterControls {
    AnchorRect localPathBox;
    AnchorRect localPane;
    AnchorRect remoteUpButton;
    AnchorRect remotePathBox;
    AnchorRect remotePane;
    AnchorRect logPane;

    bool operator==(const SplitterControls&) const = default;
};

// How close a drag may come to the edges: the local path box keeps this much
// width, the remote pane this much height ...
inline constexpr int kSplitterMinLeft = 24;
inline constexpr int kSplitterMinTop = 24;
// ... and the pointer stays this far left of the remote pane's right edge.
inline constexpr int kSplitterMinRight = 64;

// The rectangle (edges included) the pointer is kept in while a splitter is
// dragged: from 24 px right of the local path box's left edge and 24 px below
// the remote pane's top to 64 px left of the remote pane's right edge and
// down to the log pane's bottom, less the gap, so the log pane closes at
// worst but is never turned inside out. Narrower still where that leaves a
// pane less than `minPaneWidth` wide.
AnchorRect SplitterDragLimits(const SplitterControls& controls, int minPaneWidth = 0);

class SplitterTracker {
public:
    enum class Phase { Idle, Over, Dragging };
    enum class Kind { Vertical, Horizontal };
    enum class Cursor { Keep, Arrow, SizeWestEast, SizeNorthSouth };

    // What the window does after one pointer move.
    struct Step {
        bool grab = false;     // capture the pointer (it entered a gap)
        bool release = false;  // release the capture
        Cursor cursor = Cursor::Keep;
        bool moved = false;     // the controls were moved: place them anew
        bool relayout = false;  // the drag has ended: register the layout afresh
    };

    // The pointer moved to (x, y), in client coordinates. `leftDown` is the
    // left button; `otherDown` any other button or a modifier key, which keeps
    // an idle pointer from catching a gap. While dragging the point is first
    // kept within the limits taken when the drag began and `controls` are
    // moved for it.
    Step MouseMove(SplitterControls& controls, int x, int y, bool leftDown, bool otherDown);

    // The capture was lost (another window took the pointer): back to idle.
    Step Cancel();

    // The width the vertical splitter leaves each pane at least.
    void SetMinPaneWidth(int width) { m_minPaneWidth = width; }

    Phase GetPhase() const { return m_phase; }
    Kind GetKind() const { return m_kind; }
    const AnchorRect& DragLimits() const { return m_limits; }

private:
    bool HasLeftGap(const SplitterControls& controls, int x, int y) const;

    Phase m_phase = Phase::Idle;
    Kind m_kind = Kind::Vertical;
    AnchorRect m_limits;
    int m_minPaneWidth = 0;
};

// Moves the controls of a drag to (x, y): the vertical splitter gives the
// local side the width up to x, the horizontal one gives the panes the height
// down to y.
void SplitterDragTo(SplitterControls& controls, SplitterTracker::Kind kind, int x, int y);
