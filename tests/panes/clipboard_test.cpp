// Copy, cut and paste between the panes and the desktop's clipboard.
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
#include "widgets/dialog_script.h"
#include "widgets/message_box.h"

namespace dragdroptest {
namespace {

// Copying leaves the source in place and sets no cut mark on its row. The paste then goes into
// whichever folder the pane shows at that moment, not the folder the copy came from.
TEST_F(DragDropTest, CopyAndPasteCopiesIntoTheFolderShown) {
    RemoteFolder("/dav/src/");
    RemoteFolder("/dav/dst/");
    RemoteFile("/dav/src/c.txt", "c");
    Connect("/dav/src/");
    Select({"c.txt"});
    m_pane->OnCommand(kCommandCopy);
    // The clipboard owns this object. The pointer is only read here, before anything else replaces
    // the clipboard's content.
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(clip, nullptr);
    // The copied entry is recorded by its full server path with the cut flag false, so the block
    // must match one built directly from that path.
    EXPECT_EQ(clip->data(kEntryListMimeType).toStdString(),
              BuildEntryListBlock({"/dav/src/c.txt"}, false));
    EXPECT_FALSE(m_pane->Model().IsCut(RowOf("c.txt")));

    // The switch must finish before the paste, since the paste takes its target from the folder
    // shown.
    Connect("/dav/dst/");
    m_pane->OnCommand(kCommandPaste);
    // The queue is checked before WaitUntilIdle runs it: the paste queues a copy plus a refresh of
    // the folder shown.
    EXPECT_TRUE(Queued(TaskKind::Copy));
    EXPECT_TRUE(Queued(TaskKind::ChangeFolder));
    WaitUntilIdle();
    EXPECT_EQ(RemoteData("/dav/dst/c.txt"), "c");
    // The source still holds its data, so the paste copied rather than moved.
    EXPECT_EQ(RemoteData("/dav/src/c.txt"), "c");
    EXPECT_EQ(Names(), std::vector<std::string>{"c.txt"});
}

// The first paste of a cut moves the entries. The clipboard keeps the cut, so a second paste tries
// the same moves again; the sources are gone by then, and each move is expected to log a 404.
TEST_F(DragDropTest, PastingACutTwiceMovesTwiceAndLogsTheSecondTimesErrors) {
    RemoteFolder("/dav/src/");
    RemoteFolder("/dav/dst/");
    RemoteFile("/dav/src/x.txt", "x");
    RemoteFile("/dav/src/y.txt", "y");
    RemoteFile("/dav/src/stay.txt", "s");
    Connect("/dav/src/");
    Select({"x.txt", "y.txt"});
    m_pane->OnCommand(kCommandCut);
    // Only the two selected rows carry the cut mark; the unselected stay.txt has none.
    EXPECT_TRUE(m_pane->Model().IsCut(RowOf("x.txt")));
    EXPECT_TRUE(m_pane->Model().IsCut(RowOf("y.txt")));
    EXPECT_FALSE(m_pane->Model().IsCut(RowOf("stay.txt")));
    // Reads the raw entry-list bytes on the clipboard, so the cut is checked as the clipboard
    // holds it and not only as the pane marks it.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(kEntryListMimeType).at(4), '\x01');

    // The cut marks go with the next listing.
    Connect("/dav/dst/");
    // Coming back produces a fresh listing of the source, which shows no marks even though the
    // clipboard still holds the cut.
    Connect("/dav/src/");
    EXPECT_FALSE(m_pane->Model().IsCut(RowOf("x.txt")));

    Connect("/dav/dst/");
    m_pane->OnCommand(kCommandPaste);
    WaitUntilIdle();
    EXPECT_EQ(Names(), (std::vector<std::string>{"x.txt", "y.txt"}));
    EXPECT_FALSE(RemoteExists("/dav/src/x.txt"));
    // The fixture's log sink collects every line since SetUp, so exactly one success line per move
    // is expected.
    EXPECT_EQ(CountLogged("SUCCESS MOVE \"/dav/src/x.txt\" -> \"/dav/dst/x.txt\""), 1);

    // The clipboard still holds the cut: the same moves again. Each is asked
    // about the copy already there and, told to go on, fails on the server.
    DialogScript::QueueAnswer(QMessageBox::Yes);
    // One answer for each of the two questions this paste raises, since x.txt and y.txt both
    // already sit in the destination.
    DialogScript::QueueAnswer(QMessageBox::Yes);
    m_pane->OnCommand(kCommandPaste);
    WaitUntilIdle();
    EXPECT_EQ(CountLogged("ERROR MOVE \"/dav/src/x.txt\" -> \"/dav/dst/x.txt\" (404 Not Found)"),
              1);
    EXPECT_EQ(CountLogged("ERROR MOVE \"/dav/src/y.txt\" -> \"/dav/dst/y.txt\" (404 Not Found)"),
              1);
    // The failed second moves leave the first move's copy in the destination unchanged.
    EXPECT_EQ(RemoteData("/dav/dst/x.txt"), "x");
}

// Files copied or cut in a desktop file manager reach the clipboard in one of two formats. Pasting
// either one uploads the files into the folder shown.
TEST_F(DragDropTest, PasteOfFilesFromAFileManagerUploadsThem) {
    RemoteFolder("/dav/in/");
    Connect("/dav/in/");
    WriteFile(m_local + "/g.txt", "gnome");
    WriteFile(m_local + "/k.txt", "kde");

    // GNOME's cut: uploaded, the original stays.
    auto* gnome = new QMimeData;
    // This format is text: an action word on the first line, then file URLs. Even with "cut", the
    // expectations below show the pane only uploads and leaves the local file in place.
    gnome->setData(kGnomeCopiedFilesMimeType, Bytes("cut\n" + FileUrlFromPath(m_local + "/g.txt")));
    // The clipboard takes ownership of an object passed to setMimeData, which is why it is
    // allocated with new and never deleted here.
    QGuiApplication::clipboard()->setMimeData(gnome);
    m_pane->Paste();
    WaitUntilIdle();
    EXPECT_EQ(RemoteData("/dav/in/g.txt"), "gnome");
    EXPECT_TRUE(fs::exists(m_local + "/g.txt"));

    // KDE's copy: a URL list with its mark.
    auto* kde = new QMimeData;
    kde->setData(kUriListMimeType, Bytes(EncodeUriList({m_local + "/k.txt"})));
    // The second format pairs a URI list with a separate cut-marker format set beside it.
    kde->setData(kKdeCutSelectionMimeType, "0");
    QGuiApplication::clipboard()->setMimeData(kde);
    m_pane->Paste();
    WaitUntilIdle();
    EXPECT_EQ(RemoteData("/dav/in/k.txt"), "kde");
}

// The context menu's Paste action is checked against clipboard states in turn: empty, plain text,
// a URI list, the file-manager format, and the pane's own copied entry list.
TEST_F(DragDropTest, PasteIsOfferedOnlyForUsableClipboardContent) {
    RemoteFile("/dav/a.txt", "a");
    Connect("/dav/");
    m_pane->clearSelection();
    // A new menu is built for each check, so its enabled state follows the clipboard at that
    // moment. A menu with no Paste action counts as disabled.
    auto pasteEnabled = [this] {
        std::unique_ptr<QMenu> menu = m_pane->CreateContextMenu();
        for (QAction* action : menu->actions()) {
            // The action is found by the command number stored in its data, not by its text.
            if (action->data().toInt() == kCommandPaste) {
                return action->isEnabled();
            }
        }
        return false;
    };
    // SetUp cleared the clipboard, so nothing can be pasted yet.
    EXPECT_FALSE(pasteEnabled());
    QGuiApplication::clipboard()->setText("text only");
    EXPECT_FALSE(pasteEnabled());

    auto* files = new QMimeData;
    files->setData(kUriListMimeType, Bytes(EncodeUriList({m_local})));
    QGuiApplication::clipboard()->setMimeData(files);
    EXPECT_TRUE(pasteEnabled());

    auto* gnome = new QMimeData;
    gnome->setData(kGnomeCopiedFilesMimeType, "copy\nfile:///tmp");
    QGuiApplication::clipboard()->setMimeData(gnome);
    EXPECT_TRUE(pasteEnabled());

    Select({"a.txt"});
    m_pane->OnCommand(kCommandCopy);
    m_pane->clearSelection();
    // Paste stays enabled with the selection cleared, so the check goes by the clipboard content
    // rather than by a selection.
    EXPECT_TRUE(pasteEnabled());

    // Nothing usable: only the refresh.
    QGuiApplication::clipboard()->setText("text only");
    m_pane->Paste();
    // The queue is read straight after the call, before the refresh has had a chance to run.
    EXPECT_EQ(QueuedKinds(), std::vector<TaskKind>{TaskKind::ChangeFolder});
}

}  // namespace
}  // namespace dragdroptest
