/*
 * Forwards each toolkit drag event to the pane and turns the pane's answer into the event's drop
 * action and acceptance; a drop first records the held modifiers.
 */
#include "panes/gui/file_ole_drop_target.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

#include "panes/gui/file_list_ctrl.h"

namespace {

void Answer(QDropEvent* event, Qt::DropAction action) {
    // An ignore answer rejects the position, so the toolkit offers no drop there.
    if (action == Qt::IgnoreAction) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

}  // namespace

void CFileOleDropTarget::DragEnter(QDragEnterEvent* event) {
    const Qt::DropAction action =
        m_pane.OnDragEnter(event->mimeData(), event->modifiers(), event->position().toPoint());
    Answer(event, action);
    // Accepted after Answer even when the pane ignored it, so the toolkit keeps sending the moves
    // to the pane.
    event->accept();
}

void CFileOleDropTarget::DragMove(QDragMoveEvent* event) {
    Answer(event,
           m_pane.OnDragOver(event->mimeData(), event->modifiers(), event->position().toPoint()));
}

void CFileOleDropTarget::Drop(QDropEvent* event) {
    // Stored before OnDrop, so the pane can read KeyStateAtDrop while handling the drop.
    m_keyStateAtDrop = event->modifiers();
    if (m_pane.OnDrop(event->mimeData(), event->dropAction(), event->position().toPoint())) {
        event->accept();
    } else {
        event->ignore();
    }
}

void CFileOleDropTarget::DragLeave(QDragLeaveEvent* event) {
    m_pane.OnDragLeave();
    event->accept();
}
