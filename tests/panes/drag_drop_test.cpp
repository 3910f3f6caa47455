// Drag and drop and the clipboard between the panes and the desktop, against a
// real WebDAV server: built data objects and synthetic drag events go through
// the application's event delivery to the lists' viewports, and every task
// runs on a real transfer thread.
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
#include "panes/entry_list_block.h"
#include "panes/file_ole_data_source.h"
#include "panes/file_ole_drop_source.h"
#include "panes/local_list_ctrl.h"
#include "panes/remote_list_ctrl.h"
#include "platform/temp_folder.h"
#include "support/apache_server.h"
#include "support/gui_wait.h"
#include "support/shared_apache.h"
#include "transfer/task_dispatcher.h"
#include "transfer/transfer_thread.h"
#include "ui/message_box.h"
#include "ui/overwrite_dlg.h"
#include "ui/qt_progress_window.h"
#include "ui/qt_user_questions.h"
#include "webdav/my_webdav.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ApacheServer;

void WriteFile(const std::string& path, const std::string& data) {
    // Binary mode writes the bytes unchanged. The temporary stream closes at the end of the
    // statement, so the file is complete when the function returns.
    std::ofstream(path, std::ios::binary) << data;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads to end of stream. A file that cannot be opened yields an empty string, not an error.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

QByteArray Bytes(const std::string& text) {
    // The explicit length keeps any zero bytes in the text.
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Lines can arrive from the transfer thread while a test reads them, so every access to g_logLines
// takes this mutex.
std::mutex g_logMutex;
std::vector<std::string> g_logLines;

// Log sink: keeps the text of each line and ignores the other two arguments.
void CollectLine(std::int64_t, const char* text, void*) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logLines.push_back(text);
}

int CountLogged(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    // Counts only exact whole-line matches, so callers must give the full line, including quotes
    // and any status text.
    return static_cast<int>(std::count(g_logLines.begin(), g_logLines.end(), line));
}

// What the dispatcher holds right now, by kind.
std::vector<TaskKind> QueuedKinds() {
    std::vector<TaskKind> kinds;
    // Copies the queue as it stands at the call, so a check made straight after a command sees the
    // tasks before any of them run.
    for (const Task& task : TaskDispatcher::GetInstance().GetQueue()) {
        kinds.push_back(task.kind);
    }
    return kinds;
}

bool Queued(TaskKind kind) {
    const std::vector<TaskKind> kinds = QueuedKinds();
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

class DragDropTest : public ::testing::Test {
protected:
    // Runs once for the suite. It gives every test a private runtime directory, named uniquely by
    // mkdtemp; the final argument 1 makes setenv replace any value already set.
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/mirle-dnd-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        s_runtimeDir = pattern;
        ::setenv("XDG_RUNTIME_DIR", pattern, 1);
    }
    static void TearDownTestSuite() {
        std::error_code error;
        // The error_code overload is used so a failed removal is not thrown, and the error is
        // ignored.
        fs::remove_all(s_runtimeDir, error);
    }

    void SetUp() override {
        // The server is shared across tests. Clear empties its tree, so each test starts from
        // nothing and builds only what it needs.
        MIRLE_USE_SHARED_APACHE(m_server);
        m_server->Clear();
        ASSERT_TRUE(m_setup.Connect(m_server->HttpUrl("/dav/")));

        // The pattern must be a writable array because mkdtemp rewrites the X characters in place
        // with the folder's unique name.
        char pattern[] = "/tmp/mirle-dnd-local-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_local = pattern;

        // The log is torn down and the collected lines are cleared before the sink is installed,
        // so CountLogged sees only this test's lines.
        Log::Destroy();
        {
            std::lock_guard<std::mutex> lock(g_logMutex);
            g_logLines.clear();
        }
        Log::SetSink(&CollectLine, nullptr);

        // Recreating the dispatcher means no task, factory or progress window from an earlier test
        // survives. The question handler has to exist before the transfer-thread factory is given
        // its pointer.
        TaskDispatcher::DestroyInstance();
        TaskDispatcher& dispatcher = TaskDispatcher::GetInstance();
        m_questions = std::make_unique<QtUserQuestions>();
        InstallTransferThreadFactory(dispatcher, m_questions.get());
        dispatcher.SetProgressWindowFactory(&m_progressWindows);

        // A real size and a shown widget give the rows geometry, which RowPoint, EmptyPoint and
        // the drag events depend on.
        m_pane = std::make_unique<CRemoteListCtrl>();
        m_pane->resize(600, 400);
        m_pane->show();
        m_localPane = std::make_unique<CLocalListCtrl>();
        m_localPane->resize(600, 400);
        m_localPane->show();
        // The main window's part: both panes' download requests download the
        // remote selection into the local pane's folder.
        auto download = [this] {
            ++m_downloadRequests;
            m_pane->DownloadSelectionTo(m_local);
        };
        QObject::connect(m_pane.get(), &CRemoteListCtrl::DownloadRequested, download);
        QObject::connect(m_localPane.get(), &CLocalListCtrl::DownloadRequested, download);
        QObject::connect(m_pane.get(), &CRemoteListCtrl::DownloadFinished,
                         [this] { ++m_downloadsFinished; });
        // Every listing the remote pane shows bumps this counter, which is how Connect and
        // WaitUntilIdle tell a new listing has arrived.
        QObject::connect(m_pane.get(), &CRemoteListCtrl::FolderShown,
                         [this] { ++m_listingsShown; });
        QGuiApplication::clipboard()->clear();
    }

    // Teardown runs opposite to SetUp. The panes go before the dispatcher that holds their tasks,
    // the dispatcher before the question handler it was given, and the local folder last.
    void TearDown() override {
        m_localPane.reset();
        m_pane.reset();
        TaskDispatcher::DestroyInstance();
        m_questions.reset();
        Log::Destroy();
        // m_local stays empty when SetUp stopped before creating it, and then nothing is removed.
        if (!m_local.empty()) {
            std::error_code error;
            fs::remove_all(m_local, error);
        }
    }

    void RemoteFolder(const std::string& path) { ASSERT_TRUE(m_setup.MakeCollection(path)); }
    void RemoteFile(const std::string& path, const std::string& data) {
        // Put needs a local file, so the data is staged in the test folder and the staging file
        // removed after the upload.
        const std::string staging = m_local + "/.staging";
        WriteFile(staging, data);
        ASSERT_TRUE(m_setup.Put(path, staging)) << path;
        fs::remove(staging);
    }
    std::string RemoteData(const std::string& path) { return ReadFile(m_server->LocalPath(path)); }
    bool RemoteExists(const std::string& path) { return fs::exists(m_server->LocalPath(path)); }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const webdav::Resource& entry : m_pane->Entries()) {
            names.push_back(m_pane->GetDisplayName(entry));
        }
        return names;
    }
    // Returns -1 for a name that is not in the current listing.
    int RowOf(const std::string& name) const {
        const std::vector<std::string> names = Names();
        auto found = std::find(names.begin(), names.end(), name);
        return found == names.end() ? -1 : static_cast<int>(found - names.begin());
    }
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
        const int before = m_listingsShown;
        // Asking for the listing only after the queue is empty means the counted listing reflects
        // the finished transfers.
        m_pane->ShowFolder(m_pane->GetCurrentFolder());
        MIRLE_WAIT_UNTIL(m_listingsShown > before &&
                         TaskDispatcher::GetInstance().GetQueueCount() == 0);
    }
    void Connect(const std::string& remoteDir) {
        Host host;
        host.url = m_server->HttpUrl("/dav/");
        host.remoteDir = remoteDir;
        const int before = m_listingsShown;
        // The count is taken before connecting, so a listing shown earlier cannot end the wait.
        m_pane->ConnectHost(host);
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
    // Each event is delivered synchronously, so its accepted flag and drop action can be read
    // straight after sendEvent returns.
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
        // Built from the bytes alone, as another program would offer it, with no link to either
        // pane.
        mime->setData(kEntryListMimeType, Bytes(BuildEntryListBlock(paths, cut)));
        return mime;
    }
    static std::unique_ptr<QMimeData> UriList(const std::vector<std::string>& paths) {
        auto mime = std::make_unique<QMimeData>();
        mime->setData(kUriListMimeType, Bytes(EncodeUriList(paths)));
        return mime;
    }

    static std::string s_runtimeDir;
    ApacheServer* m_server = nullptr;
    MyWebDAV m_setup;
    std::string m_local;
    std::unique_ptr<QtUserQuestions> m_questions;
    QtProgressWindowFactory m_progressWindows;
    std::unique_ptr<CRemoteListCtrl> m_pane;
    std::unique_ptr<CLocalListCtrl> m_localPane;
    int m_downloadRequests = 0;
    int m_downloadsFinished = 0;
    int m_listingsShown = 0;
};

// Definition of the static member that the suite set-up and teardown use.
std::string DragDropTest::s_runtimeDir;

// Tests the URI list encoder against Qt's URL handling in both directions: Qt must decode our text
// to the same paths, and ReadShellFileList must read Qt's own encoding back to them. The paths
// include non-ASCII letters, spaces, a percent sign and a hash, all of which must be escaped to
// come through intact.
TEST_F(DragDropTest, UriListAgreesWithTheToolkitsOwnUrlHandling) {
    const std::vector<std::string> paths = {m_local + "/日本語 の/ファイル 名.txt",
                                            m_local + "/100% #1"};
    const std::string text = EncodeUriList(paths);
    QMimeData ours;
    ours.setData(kUriListMimeType, Bytes(text));
    // Two paths must give exactly two URLs, with nothing split or merged.
    ASSERT_EQ(ours.urls().size(), 2);
    EXPECT_EQ(ours.urls()[0].toLocalFile().toStdString(), paths[0]);
    EXPECT_EQ(ours.urls()[1].toLocalFile().toStdString(), paths[1]);

    QMimeData theirs;
    theirs.setUrls({QUrl::fromLocalFile(QString::fromStdString(paths[0])),
                    QUrl::fromLocalFile(QString::fromStdString(paths[1]))});
    EXPECT_EQ(ReadShellFileList(&theirs), paths);
}

// Walks through each drop target on the remote pane with a foreign entry list: a folder row with
// and without Ctrl, a file row, the empty area with Ctrl, the empty area with the pane's own
// entries, and the empty area with entries from elsewhere.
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
    // With Ctrl held, the pane answers the move with a copy action.
    DragResult result = DragAndDrop(m_pane.get(), mime.get(), RowPoint("box"), Qt::ControlModifier);
    EXPECT_TRUE(result.enterAccepted);
    EXPECT_EQ(result.moveAction, Qt::CopyAction);
    EXPECT_TRUE(result.dropAccepted);
    EXPECT_EQ(QueuedKinds(), std::vector<TaskKind>{TaskKind::Copy});
    // The highlight set over the folder row during the move is cleared once the drop is handled.
    EXPECT_EQ(m_pane->GetDropHighlightRow(), -1);
    WaitUntilIdle();
    EXPECT_EQ(RemoteData("/dav/cur/box/c1.txt"), "c1");
    // The source is still there, so the drop copied rather than moved.
    EXPECT_TRUE(RemoteExists("/dav/other/c1.txt"));

    // On a folder row: moved into it, and the folder is listed again.
    mime = ForeignEntryList({"/dav/other/m1.txt"});
    result = DragAndDrop(m_pane.get(), mime.get(), RowPoint("box"), Qt::NoModifier);
    // With no modifier held, the pane picks move.
    EXPECT_EQ(result.moveAction, Qt::MoveAction);
    EXPECT_TRUE(Queued(TaskKind::Move));
    EXPECT_TRUE(Queued(TaskKind::ChangeFolder));
    WaitUntilIdle();
    EXPECT_EQ(RemoteData("/dav/cur/box/m1.txt"), "m1");
    EXPECT_FALSE(RemoteExists("/dav/other/m1.txt"));

    // On a file row: nothing.
    mime = ForeignEntryList({"/dav/other/m2.txt"});
    result = DragAndDrop(m_pane.get(), mime.get(), RowPoint("here.txt"), Qt::NoModifier);
    // The drop is accepted, yet no task is queued.
    EXPECT_TRUE(result.dropAccepted);
    EXPECT_TRUE(QueuedKinds().empty());

    // On no row with Ctrl: nothing.
    DragAndDrop(m_pane.get(), mime.get(), EmptyPoint(), Qt::ControlModifier);
    EXPECT_TRUE(QueuedKinds().empty());

    // On no row, from the folder shown itself: nothing.
    auto own = ForeignEntryList({"/dav/cur/here.txt"});
    // The entry's parent is the folder shown, so a move would go nowhere, and no task is queued.
    DragAndDrop(m_pane.get(), own.get(), EmptyPoint(), Qt::NoModifier);
    EXPECT_TRUE(QueuedKinds().empty());

    // On no row, from another folder: moved here.
    result = DragAndDrop(m_pane.get(), mime.get(), EmptyPoint(), Qt::NoModifier);
    EXPECT_TRUE(Queued(TaskKind::Move));
    EXPECT_TRUE(Queued(TaskKind::ChangeFolder));
    WaitUntilIdle();
    EXPECT_EQ(RemoteData("/dav/cur/m2.txt"), "m2");
    EXPECT_EQ(Names(), (std::vector<std::string>{"box", "here.txt", "m2.txt"}));
    // One exact success line shows the move went from the other folder to the folder shown.
    EXPECT_EQ(CountLogged("SUCCESS MOVE \"/dav/other/m2.txt\" -> \"/dav/cur/m2.txt\""), 1);
}

// During a drag, the pane marks the folder row under the pointer and clears the mark over a file
// row. It marks the folder again when the pointer returns and clears it on leave. -1 means no row
// is marked.
TEST_F(DragDropTest, DragOverHighlightsFolderRowsOnly) {
    RemoteFolder("/dav/box/");
    RemoteFile("/dav/f.txt", "f");
    Connect("/dav/");
    // The path need not exist: only the format and the pointer position matter for the highlight.
    auto mime = ForeignEntryList({"/dav/elsewhere.txt"});
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;

    QDragEnterEvent enter(RowPoint("box"), actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_pane->viewport(), &enter);
    QDragMoveEvent overFolder(RowPoint("box"), actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_pane->viewport(), &overFolder);
    EXPECT_EQ(m_pane->GetDropHighlightRow(), RowOf("box"));
    QDragMoveEvent overFile(RowPoint("f.txt"), actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_pane->viewport(), &overFile);
    EXPECT_EQ(m_pane->GetDropHighlightRow(), -1);
    QDragMoveEvent back(RowPoint("box"), actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_pane->viewport(), &back);
    EXPECT_EQ(m_pane->GetDropHighlightRow(), RowOf("box"));
    QDragLeaveEvent leave;
    QApplication::sendEvent(m_pane->viewport(), &leave);
    EXPECT_EQ(m_pane->GetDropHighlightRow(), -1);

    // Data that is neither entries nor files is refused.
    QMimeData text;
    text.setText("words");
    const DragResult result =
        DragAndDrop(m_pane.get(), &text, RowPoint("box"), Qt::NoModifier, false);
    EXPECT_FALSE(result.moveAccepted);
}

// Local files dropped as a URI list are uploaded into the folder shown, even when the pointer is
// on a folder row. A folder in the list is uploaded with its contents.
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
    // The local files are copied, with no modifier held.
    EXPECT_EQ(result.moveAction, Qt::CopyAction);
    EXPECT_TRUE(Queued(TaskKind::Upload));
    EXPECT_TRUE(Queued(TaskKind::ChangeFolder));
    WaitUntilIdle();
    EXPECT_EQ(RemoteData("/dav/in/up 日本.txt"), "up");
    EXPECT_EQ(RemoteData("/dav/in/tree/deep.txt"), "deep");
    // Nothing lands in the folder whose row received the drop.
    EXPECT_FALSE(RemoteExists("/dav/in/row/up 日本.txt"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"row", "tree", "up 日本.txt"}));
}

// An entry list dropped on the local pane triggers a download of the remote pane's current
// selection into the local folder, through the DownloadRequested handler. The paths inside the
// dropped list are not used.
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
    EXPECT_EQ(m_downloadRequests, 1);
    // The download runs on the transfer thread, so the test waits for the DownloadFinished
    // counter.
    MIRLE_WAIT_UNTIL(m_downloadsFinished == 1);
    EXPECT_EQ(ReadFile(m_local + "/get.txt"), "got");
    EXPECT_FALSE(fs::exists(m_local + "/not.txt"));

    // Files are not taken by the local pane.
    auto files = UriList({m_local + "/get.txt"});
    const DragResult refused =
        DragAndDrop(m_localPane.get(), files.get(), QPoint(20, 20), Qt::NoModifier);
    // A URI list is refused at the move, and the request count stays at one.
    EXPECT_FALSE(refused.moveAccepted);
    EXPECT_FALSE(refused.dropAccepted);
    EXPECT_EQ(m_downloadRequests, 1);
}

// The local pane's drag offers only a URI list, one line per selected file, with no entry list.
TEST_F(DragDropTest, LocalDragOffersTheFilesForCopying) {
    WriteFile(m_local + "/a b.txt", "a");
    // The "/./" in the folder path does not appear in the offered URL: the expected line is built
    // from m_local + "/a b.txt".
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

// The remote pane starts no drag while the dispatcher is busy: GetDragData stays null during a
// listing and while an upload waits on its question.
TEST_F(DragDropTest, RemoteDragIsRefusedWhileAnyTaskRuns) {
    RemoteFile("/dav/busy.txt", "server copy");
    RemoteFile("/dav/b.txt", "b");
    Connect("/dav/");
    Select({"b.txt"});

    // A listing under way counts.
    m_pane->ShowFolder("/dav/");
    // Checked before the listing finishes, so the drag attempt really meets a busy dispatcher.
    ASSERT_TRUE(TaskDispatcher::GetInstance().IsBusy());
    m_pane->BeginDrag();
    EXPECT_EQ(m_pane->GetDragData(), nullptr);
    MIRLE_WAIT_UNTIL(!TaskDispatcher::GetInstance().IsBusy());

    // So does an upload waiting for its question.
    WriteFile(m_local + "/busy.txt", "local copy");
    webdav::Resource local;
    local.SetPath(m_local + "/busy.txt");
    m_pane->UploadEntries({local});
    // busy.txt already exists on the server, so the upload opens a question and holds the queue.
    // OpenCount reaching 1 shows the question is open.
    MIRLE_WAIT_UNTIL(m_questions->OpenCount() == 1);
    Select({"b.txt"});
    m_pane->BeginDrag();
    EXPECT_EQ(m_pane->GetDragData(), nullptr);
}

// A remote drag carries the entry list at once and announces the URI list format, but fetches no
// files: the render stays pending, no paths are known, and no task is queued.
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
    // The drag's list is built with the cut flag false and equals a block built directly from the
    // two selected paths.
    EXPECT_EQ(data->data(kEntryListMimeType).toStdString(), m_pane->BuildEntryList(false));
    EXPECT_EQ(m_pane->BuildEntryList(false),
              BuildEntryListBlock({"/dav/a.txt", "/dav/b.txt"}, false));
    // The drag itself starts after the list's handling; offscreen it ends
    // at once and takes its data with it, having fetched nothing.
    MIRLE_WAIT_UNTIL(m_pane->GetDragData() == nullptr);
    EXPECT_TRUE(QueuedKinds().empty());
}

// A delayed URI list is only rendered once the mouse button is up. While the button is held, the
// request gives an empty answer and queues nothing. After release, the same request downloads the
// selected files into the per-process drag folder and answers with their local URLs.
TEST_F(DragDropTest, FilesAreFetchedOnlyWhenAskedForAfterTheButtonIsReleased) {
    RemoteFile("/dav/one.txt", "first");
    RemoteFile("/dav/two 二.txt", "second");
    RemoteFile("/dav/skip.txt", "skip");
    Connect("/dav/");
    Select({"one.txt", "two 二.txt"});
    // The process id is part of the folder name, so separate processes use separate drag folders.
    const std::string dragFolder = UserTempFolder() + "mirle" + std::to_string(::getpid());
    EXPECT_EQ(CRemoteListCtrl::DragFolder(), dragFolder);

    // The data object has two owners, the unique_ptr and the pane as its parent. It must therefore
    // be destroyed before the pane, or the pane would delete it and the unique_ptr would delete it
    // again.
    auto* data = new CFileOleDataSource(m_pane.get());
    std::unique_ptr<CFileOleDataSource> owned(data);
    data->SetEntryList({"/dav/one.txt", "/dav/two 二.txt"}, false);
    // From here on, the URI list is produced only when it is requested.
    data->DelayShellFileList();

    // Still dragging: nothing is fetched and nothing is answered.
    QWindow* window = m_pane->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    // A press on the real window makes QGuiApplication::mouseButtons report the left button as
    // held while the request below is made.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(QGuiApplication::mouseButtons() & Qt::LeftButton);
    EXPECT_TRUE(data->data(kUriListMimeType).isEmpty());
    // Events are processed so that any work the request queued would show up in the queue check
    // that follows.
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
    // The expected paths follow the selection's order and its display names, in the drag folder.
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
    // The pane records the drag folder, and destroying the pane later removes it.
    EXPECT_EQ(m_pane->GetDragFolders(), std::vector<std::string>{dragFolder});
    // Later requests are answered from the stored list, fetching nothing.
    const int finished = m_downloadsFinished;
    // A repeat request returns the same URLs, and processing events afterwards shows no further
    // download finishing.
    EXPECT_EQ(data->urls(), urls);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_downloadsFinished, finished);

    // The file manager moves the copies away; the empty drag folder goes
    // with the pane.
    fs::rename(dragFolder + "/one.txt", m_local + "/one.txt");
    fs::rename(dragFolder + "/two 二.txt", m_local + "/two.txt");
    owned.reset();
    m_pane.reset();
    // With its files moved out, the folder is empty, and destroying the pane removes it.
    EXPECT_FALSE(fs::exists(dragFolder));
}

// An upload's question holds the queue, so a delayed URI list request waits for a download that
// cannot finish. Quitting the event loop must end that wait, let data() return, and end exec.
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
    // The zero timer runs once exec has started. It arms a 200 ms exit and then waits inside
    // data(); exec can only return if the exit fires from within that wait.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(200, [] { QCoreApplication::exit(0); });
        answer = data->data(kUriListMimeType);
        answered = true;
    });
    QApplication::exec();
    EXPECT_TRUE(answered);
    // The download is still queued, so the answer came without the file being fetched.
    EXPECT_TRUE(Queued(TaskKind::Download));
    // The answer names the copy that was asked for, fetched or not.
    EXPECT_EQ(answer.toStdString(),
              FileUrlFromPath(CRemoteListCtrl::DragFolder() + "/f.txt") + "\r\n");
}

// Copying keeps the source and sets no cut mark. The paste targets the folder shown at paste time,
// which is checked through a copy task and a refresh.
TEST_F(DragDropTest, CopyAndPasteCopiesIntoTheFolderShown) {
    RemoteFolder("/dav/src/");
    RemoteFolder("/dav/dst/");
    RemoteFile("/dav/src/c.txt", "c");
    Connect("/dav/src/");
    Select({"c.txt"});
    m_pane->OnCommand(kCommandCopy);
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->data(kEntryListMimeType).toStdString(),
              BuildEntryListBlock({"/dav/src/c.txt"}, false));
    EXPECT_FALSE(m_pane->Model().IsCut(RowOf("c.txt")));

    Connect("/dav/dst/");
    // The destination folder is shown before the paste, since the paste uses the current folder as
    // its target.
    m_pane->OnCommand(kCommandPaste);
    EXPECT_TRUE(Queued(TaskKind::Copy));
    EXPECT_TRUE(Queued(TaskKind::ChangeFolder));
    WaitUntilIdle();
    EXPECT_EQ(RemoteData("/dav/dst/c.txt"), "c");
    EXPECT_EQ(RemoteData("/dav/src/c.txt"), "c");
    EXPECT_EQ(Names(), std::vector<std::string>{"c.txt"});
}

// Each paste of a cut queues moves, and the clipboard keeps the cut. The second paste repeats the
// moves against sources that are gone, and each one logs a 404.
TEST_F(DragDropTest, PastingACutTwiceMovesTwiceAndLogsTheSecondTimesErrors) {
    RemoteFolder("/dav/src/");
    RemoteFolder("/dav/dst/");
    RemoteFile("/dav/src/x.txt", "x");
    RemoteFile("/dav/src/y.txt", "y");
    RemoteFile("/dav/src/stay.txt", "s");
    Connect("/dav/src/");
    Select({"x.txt", "y.txt"});
    m_pane->OnCommand(kCommandCut);
    EXPECT_TRUE(m_pane->Model().IsCut(RowOf("x.txt")));
    EXPECT_TRUE(m_pane->Model().IsCut(RowOf("y.txt")));
    EXPECT_FALSE(m_pane->Model().IsCut(RowOf("stay.txt")));
    // The cut is checked in the raw clipboard bytes as well as in the pane's marks.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(kEntryListMimeType).at(4), '\x01');

    // The cut marks go with the next listing.
    Connect("/dav/dst/");
    Connect("/dav/src/");
    // The fresh listing of the source no longer shows the cut marks.
    EXPECT_FALSE(m_pane->Model().IsCut(RowOf("x.txt")));

    Connect("/dav/dst/");
    m_pane->OnCommand(kCommandPaste);
    WaitUntilIdle();
    EXPECT_EQ(Names(), (std::vector<std::string>{"x.txt", "y.txt"}));
    EXPECT_FALSE(RemoteExists("/dav/src/x.txt"));
    EXPECT_EQ(CountLogged("SUCCESS MOVE \"/dav/src/x.txt\" -> \"/dav/dst/x.txt\""), 1);

    // The clipboard still holds the cut: the same moves again. Each is asked
    // about the copy already there and, told to go on, fails on the server.
    MessageBox::SetNextAnswer(QMessageBox::Yes);
    // Two queued answers, one per overwrite question for x.txt and y.txt.
    MessageBox::SetNextAnswer(QMessageBox::Yes);
    m_pane->OnCommand(kCommandPaste);
    WaitUntilIdle();
    EXPECT_EQ(CountLogged("ERROR MOVE \"/dav/src/x.txt\" -> \"/dav/dst/x.txt\" (404 Not Found)"),
              1);
    EXPECT_EQ(CountLogged("ERROR MOVE \"/dav/src/y.txt\" -> \"/dav/dst/y.txt\" (404 Not Found)"),
              1);
    EXPECT_EQ(RemoteData("/dav/dst/x.txt"), "x");
}

// Files offered by a file manager in either clipboard format are uploaded into the folder shown.
// Under the first format, a cut leaves the local original in place.
TEST_F(DragDropTest, PasteOfFilesFromAFileManagerUploadsThem) {
    RemoteFolder("/dav/in/");
    Connect("/dav/in/");
    WriteFile(m_local + "/g.txt", "gnome");
    WriteFile(m_local + "/k.txt", "kde");

    // GNOME's cut: uploaded, the original stays.
    auto* gnome = new QMimeData;
    gnome->setData(kGnomeCopiedFilesMimeType, Bytes("cut\n" + FileUrlFromPath(m_local + "/g.txt")));
    // The clipboard takes ownership of the object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(gnome);
    m_pane->Paste();
    WaitUntilIdle();
    EXPECT_EQ(RemoteData("/dav/in/g.txt"), "gnome");
    EXPECT_TRUE(fs::exists(m_local + "/g.txt"));

    // KDE's copy: a URL list with its mark.
    auto* kde = new QMimeData;
    kde->setData(kUriListMimeType, Bytes(EncodeUriList({m_local + "/k.txt"})));
    kde->setData(kKdeCutSelectionMimeType, "0");
    QGuiApplication::clipboard()->setMimeData(kde);
    m_pane->Paste();
    WaitUntilIdle();
    EXPECT_EQ(RemoteData("/dav/in/k.txt"), "kde");
}

// The Paste action is enabled only for a URI list, the file-manager format, or the pane's own
// entry list. It stays disabled for an empty clipboard or plain text.
TEST_F(DragDropTest, PasteIsOfferedOnlyForUsableClipboardContent) {
    RemoteFile("/dav/a.txt", "a");
    Connect("/dav/");
    m_pane->clearSelection();
    auto pasteEnabled = [this] {
        // The menu is rebuilt each time so its state follows the current clipboard.
        std::unique_ptr<QMenu> menu = m_pane->CreateContextMenu();
        for (QAction* action : menu->actions()) {
            if (action->data().toInt() == kCommandPaste) {
                return action->isEnabled();
            }
        }
        return false;
    };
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
    EXPECT_TRUE(pasteEnabled());

    // Nothing usable: only the refresh.
    QGuiApplication::clipboard()->setText("text only");
    m_pane->Paste();
    // The refresh is still queued when nothing usable is on the clipboard, and it is read before
    // it runs.
    EXPECT_EQ(QueuedKinds(), std::vector<TaskKind>{TaskKind::ChangeFolder});
}

// The first argument set gives Cancel whatever the second is. With the first clear, a set second
// argument continues the drag and a clear one drops, which matches escape cancelling and releasing
// the button dropping.
TEST(DropSourceTest, EscapeCancelsAndLettingGoDrops) {
    using D = CFileOleDropSource::Decision;
    EXPECT_EQ(CFileOleDropSource::QueryContinueDrag(true, true), D::Cancel);
    EXPECT_EQ(CFileOleDropSource::QueryContinueDrag(true, false), D::Cancel);
    EXPECT_EQ(CFileOleDropSource::QueryContinueDrag(false, true), D::Continue);
    EXPECT_EQ(CFileOleDropSource::QueryContinueDrag(false, false), D::Drop);
}

}  // namespace
