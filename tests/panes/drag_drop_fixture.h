// Set-up shared by the drag-and-drop and clipboard tests: both panes shown
// against a real WebDAV server, a real transfer thread, and the log
// collected.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QMimeData>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "panes/entry_list_block.h"
#include "panes/gui/local_list_ctrl.h"
#include "panes/gui/remote_list_ctrl.h"
#include "support/apache_server.h"
#include "support/captured_log.h"
#include "support/files.h"
#include "support/gui/remote_pane_fixture.h"
#include "support/gui_wait.h"
#include "support/temp_dir.h"
#include "transfer/task_dispatcher.h"
#include "ui/gui/qt_progress_window.h"
#include "ui/gui/qt_user_questions.h"
#include "webdav/my_webdav.h"

namespace dragdroptest {

namespace fs = std::filesystem;
using testsupport::ApacheServer;

using testsupport::ReadFile;
using testsupport::WriteFile;
QByteArray Bytes(const std::string& text);
// What the dispatcher holds right now, by kind.
std::vector<TaskKind> QueuedKinds();
bool Queued(TaskKind kind);

class DragDropTest : public testsupport::RemotePaneFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Waits until every task has ended and the pane shows a listing that
    // came after them.
    void WaitUntilIdle() {
        MIRLE_WAIT_UNTIL(TaskDispatcher::GetInstance().GetQueueCount() == 0);
        const int before = m_listingsShown;
        m_pane->ShowFolder(m_pane->GetCurrentFolder());
        MIRLE_WAIT_UNTIL(m_listingsShown > before &&
                         TaskDispatcher::GetInstance().GetQueueCount() == 0);
    }

    // The centre of a row, or a point below every row.
    QPoint RowPoint(const std::string& name) const {
        return m_pane->visualRect(m_pane->model()->index(RowOf(name), 0)).center();
    }
    QPoint EmptyPoint() const { return QPoint(50, m_pane->viewport()->height() - 5); }

    // A whole drag over `view` ending in a drop at `point`; the answers of
    // the enter, the move and the drop.
    struct DragResult {
        bool enterAccepted = false;
        Qt::DropAction moveAction = Qt::IgnoreAction;
        bool moveAccepted = false;
        bool dropAccepted = false;
    };
    static DragResult DragAndDrop(QAbstractItemView* view, const QMimeData* mime, QPoint point,
                                  Qt::KeyboardModifiers keys, bool drop = true) {
        DragResult result;
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(point, actions, mime, Qt::LeftButton, keys);
        QApplication::sendEvent(view->viewport(), &enter);
        result.enterAccepted = enter.isAccepted();
        QDragMoveEvent move(point, actions, mime, Qt::LeftButton, keys);
        QApplication::sendEvent(view->viewport(), &move);
        result.moveAccepted = move.isAccepted();
        result.moveAction = move.dropAction();
        if (drop) {
            QDropEvent dropEvent(point, actions, mime, Qt::NoButton, keys);
            QApplication::sendEvent(view->viewport(), &dropEvent);
            result.dropAccepted = dropEvent.isAccepted();
        } else {
            QDragLeaveEvent leave;
            QApplication::sendEvent(view->viewport(), &leave);
        }
        return result;
    }

    // An entry list as another program would offer it: the bytes alone.
    static std::unique_ptr<QMimeData> ForeignEntryList(const std::vector<std::string>& paths,
                                                       bool cut = false) {
        auto mime = std::make_unique<QMimeData>();
        mime->setData(kEntryListMimeType, Bytes(BuildEntryListBlock(paths, cut)));
        return mime;
    }
    static std::unique_ptr<QMimeData> UriList(const std::vector<std::string>& paths) {
        auto mime = std::make_unique<QMimeData>();
        mime->setData(kUriListMimeType, Bytes(EncodeUriList(paths)));
        return mime;
    }

    std::unique_ptr<CLocalListCtrl> m_localPane;
};

}  // namespace dragdroptest
