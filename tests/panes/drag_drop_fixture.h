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
#include "support/gui_wait.h"
#include "transfer/task_dispatcher.h"
#include "ui/gui/qt_progress_window.h"
#include "ui/gui/qt_user_questions.h"
#include "webdav/my_webdav.h"

namespace dragdroptest {

namespace fs = std::filesystem;
using testsupport::ApacheServer;

void WriteFile(const std::string& path, const std::string& data);
std::string ReadFile(const std::string& path);
// Copies a string's bytes, zero bytes included, into the form QMimeData stores.
QByteArray Bytes(const std::string& text);
// How often the log received `line` since the test began.
int CountLogged(const std::string& line);
// What the dispatcher holds right now, by kind.
std::vector<TaskKind> QueuedKinds();
// True when the queue holds at least one task of this kind right now.
bool Queued(TaskKind kind);

// Tests first build a server tree with RemoteFolder and RemoteFile, then bring the pane up to date
// with Connect or WaitUntilIdle, and only then inspect rows, the queue or the server's files.
class DragDropTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The folder is made through the separate set-up connection, not through the pane, so the pane
    // only sees it after its next listing.
    void RemoteFolder(const std::string& path) { ASSERT_TRUE(m_setup.MakeCollection(path)); }
    void RemoteFile(const std::string& path, const std::string& data) {
        // Put uploads from a local file, so the data is first written to a staging file in the
        // test's local folder, which is removed afterwards. A failed upload fails the test and
        // reports the path.
        const std::string staging = m_local + "/.staging";
        WriteFile(staging, data);
        ASSERT_TRUE(m_setup.Put(path, staging)) << path;
        fs::remove(staging);
    }
    // Reads the server's own stored file rather than going through WebDAV, so the result does not
    // depend on the pane.
    std::string RemoteData(const std::string& path) { return ReadFile(m_server->LocalPath(path)); }
    bool RemoteExists(const std::string& path) { return fs::exists(m_server->LocalPath(path)); }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const webdav::Resource& entry : m_pane->Entries()) {
            names.push_back(m_pane->GetDisplayName(entry));
        }
        return names;
    }
    // Gives the index in the order Entries returns, or -1 when the name is not listed.
    int RowOf(const std::string& name) const {
        const std::vector<std::string> names = Names();
        auto found = std::find(names.begin(), names.end(), name);
        return found == names.end() ? -1 : static_cast<int>(found - names.begin());
    }
    // Replaces any earlier selection with whole rows. Each name must already be in the listing, or
    // the assertion stops the helper.
    void Select(const std::vector<std::string>& names) {
        m_pane->clearSelection();
        for (const std::string& name : names) {
            const int row = RowOf(name);
            ASSERT_GE(row, 0) << name;
            m_pane->selectionModel()->select(
                m_pane->model()->index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Waits until every task has ended and the pane shows a listing that
    // came after them.
    void WaitUntilIdle() {
        MIRLE_WAIT_UNTIL(TaskDispatcher::GetInstance().GetQueueCount() == 0);
        // The count is taken only after the queue has drained, and the listing is requested after
        // that. Only a listing made once the transfers ended can therefore satisfy the second
        // wait.
        const int before = m_listingsShown;
        m_pane->ShowFolder(m_pane->GetCurrentFolder());
        MIRLE_WAIT_UNTIL(m_listingsShown > before &&
                         TaskDispatcher::GetInstance().GetQueueCount() == 0);
    }
    void Connect(const std::string& remoteDir) {
        Host host;
        // Always starts from the server's /dav/ root with remoteDir as the folder to show. It
        // returns once a newer listing has been shown and no task is left queued.
        host.url = m_server->HttpUrl("/dav/");
        host.remoteDir = remoteDir;
        const int before = m_listingsShown;
        m_pane->ConnectHost(host);
        MIRLE_WAIT_UNTIL(m_listingsShown > before &&
                         TaskDispatcher::GetInstance().GetQueueCount() == 0);
    }

    // The centre of a row, or a point below every row.
    QPoint RowPoint(const std::string& name) const {
        // Viewport coordinates, as the drag events expect them.
        return m_pane->visualRect(m_pane->model()->index(RowOf(name), 0)).center();
    }
    // Five pixels above the viewport's bottom edge. In the 400-pixel-high pane this lies below the
    // few rows the tests create.
    QPoint EmptyPoint() const { return QPoint(50, m_pane->viewport()->height() - 5); }

    // A whole drag over `view` ending in a drop at `point`; the answers of
    // the enter, the move and the drop.
    struct DragResult {
        bool enterAccepted = false;
        Qt::DropAction moveAction = Qt::IgnoreAction;
        bool moveAccepted = false;
        bool dropAccepted = false;
    };
    // Sends the enter, the move, then a drop or a leave, straight to the viewport and in the order
    // a real drag produces. Copy and move are both offered, so moveAction shows which one the view
    // chose. The drop carries no button, as after a release.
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
            // When drop is false, a leave ends the drag instead, so a test can read the answers
            // without anything being dropped.
            QDragLeaveEvent leave;
            QApplication::sendEvent(view->viewport(), &leave);
        }
        return result;
    }

    // An entry list as another program would offer it: the bytes alone.
    static std::unique_ptr<QMimeData> ForeignEntryList(const std::vector<std::string>& paths,
                                                       bool cut = false) {
        auto mime = std::make_unique<QMimeData>();
        // Only the entry-list format is set, with nothing else from any pane.
        mime->setData(kEntryListMimeType, Bytes(BuildEntryListBlock(paths, cut)));
        return mime;
    }
    static std::unique_ptr<QMimeData> UriList(const std::vector<std::string>& paths) {
        auto mime = std::make_unique<QMimeData>();
        mime->setData(kUriListMimeType, Bytes(EncodeUriList(paths)));
        return mime;
    }

    static std::string s_runtimeDir;
    // The fixture holds the server as a raw pointer. m_setup is a separate WebDAV connection used
    // only to build the server tree.
    ApacheServer* m_server = nullptr;
    MyWebDAV m_setup;
    std::string m_local;
    std::unique_ptr<QtUserQuestions> m_questions;
    QtProgressWindowFactory m_progressWindows;
    std::unique_ptr<CRemoteListCtrl> m_pane;
    std::unique_ptr<CLocalListCtrl> m_localPane;
    // These counters are bumped by the signal handlers connected in SetUp. Connect and
    // WaitUntilIdle wait on m_listingsShown.
    int m_downloadRequests = 0;
    int m_downloadsFinished = 0;
    int m_listingsShown = 0;
};

}  // namespace dragdroptest
