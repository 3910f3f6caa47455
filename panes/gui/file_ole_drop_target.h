#pragma once

#include <Qt>

class CFileListCtrl;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;

// The drop side of a file pane: the list hands it the toolkit's drag events
// arriving at its viewport, and it forwards each to the pane's OnDragEnter,
// OnDragOver, OnDrop and OnDragLeave, then tells the toolkit what the pane
// answered. Scrolling near the edges stays with the list.
class CFileOleDropTarget {
public:
    explicit CFileOleDropTarget(CFileListCtrl& pane) : m_pane(pane) {}

    // The enter is always taken, whatever the pane answers, so the moves
    // that follow still reach the pane: a pane may refuse on entering and
    // accept while moving.
    void DragEnter(QDragEnterEvent* event);
    void DragMove(QDragMoveEvent* event);
    void Drop(QDropEvent* event);
    void DragLeave(QDragLeaveEvent* event);

    // The keys held when the drop arrived (the pane decides copy or move by
    // Ctrl at that moment).
    Qt::KeyboardModifiers KeyStateAtDrop() const { return m_keyStateAtDrop; }

private:
    CFileListCtrl& m_pane;
    Qt::KeyboardModifiers m_keyStateAtDrop;
};
