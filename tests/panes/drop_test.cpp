// Drops onto the panes, against a real WebDAV server: built data objects and
// synthetic drag events go through the application's event delivery to the
// lists' viewports, and every task runs on a real transfer thread.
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

// Both directions are checked: our EncodeUriList text must be read back by QMimeData::urls to the
// same local paths, and the URLs Qt builds itself with setUrls must come out of ReadShellFileList
// unchanged. The second path holds "%" and "#", which are only kept as part of the name when they
// are escaped.
TEST_F(DragDropTest, UriListAgreesWithTheToolkitsOwnUrlHandling) {
    const std::vector<std::string> paths = {m_local + "/日本語 の/ファイル 名.txt",
                                            m_local + "/100% #1"};
    const std::string text = EncodeUriList(paths);
    QMimeData ours;
    ours.setData(kUriListMimeType, Bytes(text));
    ASSERT_EQ(ours.urls().size(), 2);
    EXPECT_EQ(ours.urls()[0].toLocalFile().toStdString(), paths[0]);
    EXPECT_EQ(ours.urls()[1].toLocalFile().toStdString(), paths[1]);

    QMimeData theirs;
    theirs.setUrls({QUrl::fromLocalFile(QString::fromStdString(paths[0])),
                    QUrl::fromLocalFile(QString::fromStdString(paths[1]))});
    EXPECT_EQ(ReadShellFileList(&theirs), paths);
}

// Walks the drop cases on the remote pane one by one: folder row, file row or empty space, with or
// without Ctrl, and entries taken from another folder or from the folder shown.
TEST_F(DragDropTest, DropOfRemoteEntriesOnTheRemotePaneByEveryCase) {
    RemoteFolder("/dav/cur/");
    RemoteFolder("/dav/cur/box/");
    RemoteFile("/dav/cur/here.txt", "here");
    RemoteFolder("/dav/other/");
    RemoteFile("/dav/other/m1.txt", "m1");
    RemoteFile("/dav/other/m2.txt", "m2");
    RemoteFile("/dav/other/c1.txt", "c1");
    Connect("/dav/cur/");
    ASSERT_EQ(Names(), (std::vector<std::string>{"box", "here.txt"}));

    // On a folder row with Ctrl: copied into it; the drop lists nothing.
    auto mime = ForeignEntryList({"/dav/other/c1.txt"});
    // Ctrl turns the drop into a copy, so only a Copy task is queued and the source stays on the
    // server.
    DragResult result = DragAndDrop(m_pane.get(), mime.get(), RowPoint("box"), Qt::ControlModifier);
    EXPECT_TRUE(result.enterAccepted);
    EXPECT_EQ(result.moveAction, Qt::CopyAction);
    EXPECT_TRUE(result.dropAccepted);
    EXPECT_EQ(QueuedKinds(), std::vector<TaskKind>{TaskKind::Copy});
    // The drop highlight on "box" is cleared once the drop is over.
    EXPECT_EQ(m_pane->GetDropHighlightRow(), -1);
    // The tasks run on a real transfer thread, so the server is only checked after the queue is
    // empty.
    WaitUntilIdle();
    EXPECT_EQ(RemoteData("/dav/cur/box/c1.txt"), "c1");
    EXPECT_TRUE(RemoteExists("/dav/other/c1.txt"));

    // On a folder row: moved into it, and the folder is listed again.
    mime = ForeignEntryList({"/dav/other/m1.txt"});
    result = DragAndDrop(m_pane.get(), mime.get(), RowPoint("box"), Qt::NoModifier);
    EXPECT_EQ(result.moveAction, Qt::MoveAction);
    EXPECT_TRUE(Queued(TaskKind::Move));
    // A move also queues a ChangeFolder, which lists the shown folder again.
    EXPECT_TRUE(Queued(TaskKind::ChangeFolder));
    WaitUntilIdle();
    EXPECT_EQ(RemoteData("/dav/cur/box/m1.txt"), "m1");
    EXPECT_FALSE(RemoteExists("/dav/other/m1.txt"));

    // On a file row: nothing.
    mime = ForeignEntryList({"/dav/other/m2.txt"});
    result = DragAndDrop(m_pane.get(), mime.get(), RowPoint("here.txt"), Qt::NoModifier);
    // The event is still accepted, but no task is queued.
    EXPECT_TRUE(result.dropAccepted);
    EXPECT_TRUE(QueuedKinds().empty());

    // On no row with Ctrl: nothing.
    DragAndDrop(m_pane.get(), mime.get(), EmptyPoint(), Qt::ControlModifier);
    // The same m2 list is reused, and this refused drop leaves it in place for the last case.
    EXPECT_TRUE(QueuedKinds().empty());

    // On no row, from the folder shown itself: nothing.
    auto own = ForeignEntryList({"/dav/cur/here.txt"});
    // These entries already live in /dav/cur/, so moving them here would land them on themselves;
    // nothing is queued.
    DragAndDrop(m_pane.get(), own.get(), EmptyPoint(), Qt::NoModifier);
    EXPECT_TRUE(QueuedKinds().empty());

    // On no row, from another folder: moved here.
    result = DragAndDrop(m_pane.get(), mime.get(), EmptyPoint(), Qt::NoModifier);
    EXPECT_TRUE(Queued(TaskKind::Move));
    EXPECT_TRUE(Queued(TaskKind::ChangeFolder));
    WaitUntilIdle();
    EXPECT_EQ(RemoteData("/dav/cur/m2.txt"), "m2");
    EXPECT_EQ(Names(), (std::vector<std::string>{"box", "here.txt", "m2.txt"}));
    // Exactly one success line shows that the move ran once, not once per drop attempt.
    EXPECT_EQ(CountLogged("SUCCESS MOVE \"/dav/other/m2.txt\" -> \"/dav/cur/m2.txt\""), 1);
}

TEST_F(DragDropTest, DragOverHighlightsFolderRowsOnly) {
    RemoteFolder("/dav/box/");
    RemoteFile("/dav/f.txt", "f");
    Connect("/dav/");
    auto mime = ForeignEntryList({"/dav/elsewhere.txt"});
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;

    // The events are sent straight to the viewport, not through DragAndDrop, so the highlight can
    // be checked between single moves.
    QDragEnterEvent enter(RowPoint("box"), actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_pane->viewport(), &enter);
    QDragMoveEvent overFolder(RowPoint("box"), actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_pane->viewport(), &overFolder);
    EXPECT_EQ(m_pane->GetDropHighlightRow(), RowOf("box"));
    QDragMoveEvent overFile(RowPoint("f.txt"), actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_pane->viewport(), &overFile);
    // Moving over a file row removes the highlight rather than leaving it on the last folder.
    EXPECT_EQ(m_pane->GetDropHighlightRow(), -1);
    QDragMoveEvent back(RowPoint("box"), actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_pane->viewport(), &back);
    EXPECT_EQ(m_pane->GetDropHighlightRow(), RowOf("box"));
    // Leaving the viewport clears the highlight, even though it still sits on a folder row.
    QDragLeaveEvent leave;
    QApplication::sendEvent(m_pane->viewport(), &leave);
    EXPECT_EQ(m_pane->GetDropHighlightRow(), -1);

    // Data that is neither entries nor files is refused.
    QMimeData text;
    text.setText("words");
    const DragResult result =
        DragAndDrop(m_pane.get(), &text, RowPoint("box"), Qt::NoModifier, false);
    // Plain text is neither an entry list nor a URI list, so even the move over a folder row is
    // not accepted.
    EXPECT_FALSE(result.moveAccepted);
}

// The folder row under the drop is ignored: files go into the shown folder, and "tree" is uploaded
// with its contents.
TEST_F(DragDropTest, LocalFilesDroppedOnAFolderRowGoIntoTheCurrentFolder) {
    RemoteFolder("/dav/in/");
    RemoteFolder("/dav/in/row/");
    Connect("/dav/in/");
    WriteFile(m_local + "/up 日本.txt", "up");
    fs::create_directory(m_local + "/tree");
    WriteFile(m_local + "/tree/deep.txt", "deep");

    auto mime = UriList({m_local + "/up 日本.txt", m_local + "/tree"});
    const DragResult result =
        DragAndDrop(m_pane.get(), mime.get(), RowPoint("row"), Qt::NoModifier);
    // Local files are copied even with no modifier held.
    EXPECT_EQ(result.moveAction, Qt::CopyAction);
    EXPECT_TRUE(Queued(TaskKind::Upload));
    EXPECT_TRUE(Queued(TaskKind::ChangeFolder));
    WaitUntilIdle();
    EXPECT_EQ(RemoteData("/dav/in/up 日本.txt"), "up");
    EXPECT_EQ(RemoteData("/dav/in/tree/deep.txt"), "deep");
    // Nothing was uploaded into the "row" folder that lay under the drop.
    EXPECT_FALSE(RemoteExists("/dav/in/row/up 日本.txt"));
    // The listing after the ChangeFolder shows both uploads next to the existing folder.
    EXPECT_EQ(Names(), (std::vector<std::string>{"row", "tree", "up 日本.txt"}));
}

// On the local pane a remote entry list acts as a trigger: the current remote selection is
// downloaded, not the paths in the list.
TEST_F(DragDropTest, RemoteEntriesDroppedOnTheLocalPaneDownloadTheSelection) {
    RemoteFile("/dav/get.txt", "got");
    RemoteFile("/dav/not.txt", "not");
    Connect("/dav/");
    m_localPane->ShowFolder(m_local);
    Select({"get.txt"});

    // The list's content is not read: the remote selection is downloaded.
    auto mime = ForeignEntryList({"/dav/not.txt"});
    const DragResult result =
        DragAndDrop(m_localPane.get(), mime.get(), QPoint(20, 20), Qt::NoModifier);
    EXPECT_TRUE(result.enterAccepted);
    EXPECT_TRUE(result.moveAccepted);
    EXPECT_EQ(result.moveAction, Qt::CopyAction);
    EXPECT_TRUE(result.dropAccepted);
    // One drop makes exactly one download request.
    EXPECT_EQ(m_downloadRequests, 1);
    MIRLE_WAIT_UNTIL(m_downloadsFinished == 1);
    EXPECT_EQ(ReadFile(m_local + "/get.txt"), "got");
    // not.txt, the only path in the dropped list, is never fetched.
    EXPECT_FALSE(fs::exists(m_local + "/not.txt"));

    // Files are not taken by the local pane.
    auto files = UriList({m_local + "/get.txt"});
    const DragResult refused =
        DragAndDrop(m_localPane.get(), files.get(), QPoint(20, 20), Qt::NoModifier);
    // A URI list of local files is refused, and the request count stays at 1.
    EXPECT_FALSE(refused.moveAccepted);
    EXPECT_FALSE(refused.dropAccepted);
    EXPECT_EQ(m_downloadRequests, 1);
}

}  // namespace
}  // namespace dragdroptest
