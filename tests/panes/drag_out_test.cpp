// Drags out of the panes: what is offered, and when the files are fetched.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "log/log.h"
#include "panes/drag_drop_fixture.h"
#include "panes/entry_list_block.h"
#include "panes/gui/file_ole_data_source.h"
#include "panes/gui/file_ole_drop_source.h"
#include "panes/gui/local_list_ctrl.h"
#include "panes/gui/remote_list_ctrl.h"
#include "platform/temp_folder.h"
#include "support/apache_server.h"
#include "support/gui_wait.h"
#include "support/shared_apache.h"
#include "transfer/task_dispatcher.h"
#include "transfer/transfer_thread.h"
#include "ui/gui/overwrite_dlg.h"
#include "ui/gui/qt_progress_window.h"
#include "ui/gui/qt_user_questions.h"
#include "webdav/my_webdav.h"
#include "widgets/message_box.h"

namespace dragdroptest {
namespace {

TEST_F(DragDropTest, LocalDragOffersTheFilesForCopying) {
    WriteFile(m_local + "/a b.txt", "a");
    m_localPane->ShowFolder(m_local + "/./");
    m_localPane->selectAll();
    m_localPane->BeginDrag();
    // The drag is over at once offscreen; its data lives until the events
    // run again.
    CFileOleDataSource* data = m_localPane->GetDragData();
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->hasFormat(kEntryListMimeType));
    EXPECT_EQ(data->data(kUriListMimeType).toStdString(),
              FileUrlFromPath(m_local + "/a b.txt") + "\r\n");
}

TEST_F(DragDropTest, RemoteDragIsRefusedWhileAnyTaskRuns) {
    RemoteFile("/dav/busy.txt", "server copy");
    RemoteFile("/dav/b.txt", "b");
    Connect("/dav/");
    Select({"b.txt"});

    // A listing under way counts.
    m_pane->ShowFolder("/dav/");
    ASSERT_TRUE(TaskDispatcher::GetInstance().IsBusy());
    m_pane->BeginDrag();
    EXPECT_EQ(m_pane->GetDragData(), nullptr);
    MIRLE_WAIT_UNTIL(!TaskDispatcher::GetInstance().IsBusy());

    // So does an upload waiting for its question.
    WriteFile(m_local + "/busy.txt", "local copy");
    webdav::Resource local;
    local.SetPath(m_local + "/busy.txt");
    m_pane->UploadEntries({local});
    MIRLE_WAIT_UNTIL(m_questions->OpenCount() == 1);
    Select({"b.txt"});
    m_pane->BeginDrag();
    EXPECT_EQ(m_pane->GetDragData(), nullptr);
}

TEST_F(DragDropTest, RemoteDragOffersTheEntryListAndAnnouncesTheFiles) {
    RemoteFile("/dav/a.txt", "a");
    RemoteFile("/dav/b.txt", "b");
    Connect("/dav/");
    Select({"a.txt", "b.txt"});
    m_pane->BeginDrag();
    CFileOleDataSource* data = m_pane->GetDragData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->IsRenderPending());
    EXPECT_TRUE(data->GetFilePaths().empty());
    EXPECT_TRUE(data->hasFormat(kUriListMimeType));
    EXPECT_EQ(data->data(kEntryListMimeType).toStdString(), m_pane->BuildEntryList(false));
    EXPECT_EQ(m_pane->BuildEntryList(false),
              BuildEntryListBlock({"/dav/a.txt", "/dav/b.txt"}, false));
    // The drag itself starts after the list's handling; offscreen it ends
    // at once and takes its data with it, having fetched nothing.
    MIRLE_WAIT_UNTIL(m_pane->GetDragData() == nullptr);
    EXPECT_TRUE(QueuedKinds().empty());
}

TEST_F(DragDropTest, FilesAreFetchedOnlyWhenAskedForAfterTheButtonIsReleased) {
    RemoteFile("/dav/one.txt", "first");
    RemoteFile("/dav/two 二.txt", "second");
    RemoteFile("/dav/skip.txt", "skip");
    Connect("/dav/");
    Select({"one.txt", "two 二.txt"});
    const std::string dragFolder = UserTempFolder() + "mirle" + std::to_string(::getpid());
    EXPECT_EQ(CRemoteListCtrl::DragFolder(), dragFolder);

    auto* data = new CFileOleDataSource(m_pane.get());
    std::unique_ptr<CFileOleDataSource> owned(data);
    data->SetEntryList({"/dav/one.txt", "/dav/two 二.txt"}, false);
    data->DelayShellFileList();

    // Still dragging: nothing is fetched and nothing is answered.
    QWindow* window = m_pane->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(QGuiApplication::mouseButtons() & Qt::LeftButton);
    EXPECT_TRUE(data->data(kUriListMimeType).isEmpty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(QueuedKinds().empty());
    EXPECT_FALSE(fs::exists(dragFolder + "/one.txt"));
    EXPECT_TRUE(data->IsRenderPending());
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_FALSE(QGuiApplication::mouseButtons() & Qt::LeftButton);

    // Let go: both files are downloaded into the drag folder, and the
    // answer names the copies.
    const QList<QUrl> urls = data->urls();
    std::vector<std::string> paths;
    for (const QUrl& url : urls) {
        paths.push_back(url.toLocalFile().toStdString());
    }
    // In row order.
    std::vector<std::string> expected;
    for (const webdav::Resource& entry : m_pane->SelectedEntries()) {
        expected.push_back(dragFolder + "/" + m_pane->GetDisplayName(entry));
    }
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(ReadFile(dragFolder + "/one.txt"), "first");
    EXPECT_EQ(ReadFile(dragFolder + "/two 二.txt"), "second");
    EXPECT_FALSE(fs::exists(dragFolder + "/skip.txt"));
    EXPECT_FALSE(data->IsRenderPending());
    EXPECT_NE(data->GetRenderDone(), 0);
    EXPECT_EQ(m_pane->GetDragFolders(), std::vector<std::string>{dragFolder});
    // Later requests are answered from the stored list, fetching nothing.
    const int finished = m_downloadsFinished;
    EXPECT_EQ(data->urls(), urls);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_downloadsFinished, finished);

    // The file manager moves the copies away; the empty drag folder goes
    // with the pane.
    fs::rename(dragFolder + "/one.txt", m_local + "/one.txt");
    fs::rename(dragFolder + "/two 二.txt", m_local + "/two.txt");
    owned.reset();
    m_pane.reset();
    EXPECT_FALSE(fs::exists(dragFolder));
}

TEST_F(DragDropTest, QuitDuringTheWaitEndsItAndTheApplication) {
    RemoteFile("/dav/busy.txt", "server copy");
    RemoteFile("/dav/f.txt", "f");
    Connect("/dav/");

    // An upload holds the queue on its question, so the drag's download
    // waits and its end never comes.
    WriteFile(m_local + "/busy.txt", "local copy");
    webdav::Resource local;
    local.SetPath(m_local + "/busy.txt");
    m_pane->UploadEntries({local});
    MIRLE_WAIT_UNTIL(m_questions->OpenCount() == 1);

    Select({"f.txt"});
    auto data = std::make_unique<CFileOleDataSource>(m_pane.get());
    data->DelayShellFileList();
    bool answered = false;
    QByteArray answer;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(200, [] { QCoreApplication::exit(0); });
        answer = data->data(kUriListMimeType);
        answered = true;
    });
    QApplication::exec();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(Queued(TaskKind::Download));
    // The answer names the copy that was asked for, fetched or not.
    EXPECT_EQ(answer.toStdString(),
              FileUrlFromPath(CRemoteListCtrl::DragFolder() + "/f.txt") + "\r\n");
}

TEST(DropSourceTest, EscapeCancelsAndLettingGoDrops) {
    using D = CFileOleDropSource::Decision;
    EXPECT_EQ(CFileOleDropSource::QueryContinueDrag(true, true), D::Cancel);
    EXPECT_EQ(CFileOleDropSource::QueryContinueDrag(true, false), D::Cancel);
    EXPECT_EQ(CFileOleDropSource::QueryContinueDrag(false, true), D::Continue);
    EXPECT_EQ(CFileOleDropSource::QueryContinueDrag(false, false), D::Drop);
}

}  // namespace
}  // namespace dragdroptest
