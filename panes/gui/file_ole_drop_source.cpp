/*
 * Maps Escape and the primary button to continue, drop or cancel; as an event filter, it cancels
 * the running drag on an Escape key press and swallows that press.
 */
#include "panes/gui/file_ole_drop_source.h"

#include <QDrag>
#include <QKeyEvent>

CFileOleDropSource::Decision CFileOleDropSource::QueryContinueDrag(bool escapePressed,
                                                                   bool primaryDown) {
    if (escapePressed) {
        return Decision::Cancel;
    }
    return primaryDown ? Decision::Continue : Decision::Drop;
}

bool CFileOleDropSource::eventFilter(QObject* watched, QEvent* event) {
    // The primary button is passed as down, so a key press can only cancel or continue, never
    // drop.
    if (event->type() == QEvent::KeyPress &&
        QueryContinueDrag(static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape, true) ==
            Decision::Cancel) {
        QDrag::cancel();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
