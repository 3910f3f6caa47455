// The remote pane against a real WebDAV server: every operation goes through
// the dispatcher and real transfer threads, and comes back as a posted event.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "log/log.h"
#include "openfiles/open_file_pool.h"
#include "panes/gui/make_directory_dlg.h"
#include "panes/gui/remote_list_ctrl.h"
#include "platform/desktop.h"
#include "platform/temp_folder.h"
#include "support/apache_server.h"
#include "support/canned_http_server.h"
#include "support/captured_log.h"
#include "support/files.h"
#include "support/gui/remote_pane_fixture.h"
#include "support/shared_apache.h"
#include "support/temp_dir.h"
#include "transfer/task_dispatcher.h"
#include "transfer/transfer_thread.h"
#include "ui/gui/overwrite_dlg.h"
#include "ui/gui/qt_progress_window.h"
#include "ui/gui/qt_user_questions.h"
#include "webdav/my_webdav.h"
#include "webdav/server_url.h"
#include "widgets/dialog_script.h"
#include "widgets/message_box.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ApacheServer;

constexpr int kTimeout = 10000;

using testsupport::ReadFile;
using testsupport::WriteFile;

class RemotePaneTest : public testsupport::RemotePaneFixture {
protected:
    void SetUp() override {
        Desktop::RecordLaunches(true);
        Desktop::ClearRecordedLaunches();
        Desktop::SetDefaultApplicationAnswer(true);
        RemotePaneFixture::SetUp();
        if (m_pane) {
            QObject::connect(m_pane.get(), &CRemoteListCtrl::FolderShown,
                             [this] { m_pathBox = m_pane->GetCurrentFolder(); });
        }
    }

    void TearDown() override {
        RemotePaneFixture::TearDown();
        Desktop::RecordLaunches(false);
        Desktop::SetDefaultApplicationAnswer(std::nullopt);
    }

    std::string m_pathBox;
};

TEST_F(RemotePaneTest, ConnectsListsEntersAFolderAndGoesUp) {
    RemoteFolder("/dav/sub/");
    RemoteFile("/dav/sub/inner.txt", "inner");
    RemoteFile("/dav/b.txt", "bb");
    RemoteFile("/dav/a.txt", "a");

    // No remote folder of its own: the path of the URL.
    m_pane->ConnectHost(TestHost());
    EXPECT_EQ(m_pane->GetCurrentFolder(), "/dav/");  // at once, before the rows
    WaitForListingAfter(0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"sub", "a.txt", "b.txt"}));
    EXPECT_EQ(m_pathBox, "/dav/");
    EXPECT_EQ(m_pane->GetEntry(RowOf("b.txt")).GetSize(), 2);
    EXPECT_EQ(m_pane->currentIndex().row(), 0);  // focus on the first row
    EXPECT_TRUE(Logged("SUCCESS PROPFIND \"/dav/\""));

    // Enter on a folder row lists it.
    Select({"sub"});
    int before = m_listingsShown;
    QTest::keyClick(m_pane.get(), Qt::Key_Return);
    WaitForListingAfter(before);
    EXPECT_EQ(m_pane->GetCurrentFolder(), "/dav/sub/");
    EXPECT_EQ(m_pathBox, "/dav/sub/");
    EXPECT_EQ(Names(), (std::vector<std::string>{"inner.txt"}));

    before = m_listingsShown;
    m_pane->GoUp();
    WaitForListingAfter(before);
    EXPECT_EQ(m_pane->GetCurrentFolder(), "/dav/");
    EXPECT_EQ(Names().size(), 3u);

    // A host with a remote folder of its own starts there.
    Connect("/dav/sub/");
    EXPECT_EQ(m_pathBox, "/dav/sub/");
    EXPECT_EQ(Names(), (std::vector<std::string>{"inner.txt"}));
}

TEST_F(RemotePaneTest, FailedListingShowsAnEmptyFolder) {
    RemoteFile("/dav/a.txt", "a");
    Connect();
    ASSERT_EQ(Names().size(), 1u);

    const int before = m_listingsShown;
    const int shown = MessageBox::ShownCount();
    m_pane->ShowFolder("/dav/missing/");
    WaitForListingAfter(before);
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(m_pathBox, "/dav/missing/");
    EXPECT_TRUE(Logged("ERROR PROPFIND \"/dav/missing/\" (404 Not Found)"));
    EXPECT_EQ(MessageBox::ShownCount(), shown + 1);
    EXPECT_EQ(MessageBox::LastText().toStdString(),
              "フォルダ[/dav/missing/]の一覧を取得できませんでした。\n(404 Not Found)");
}

TEST_F(RemotePaneTest, AFailedConnectTellsTheUserWhy) {
    // A port nobody listens on: one the fixture's server had and gave up.
    std::string error;
    std::unique_ptr<ApacheServer> stopped = ApacheServer::Start(&error);
    ASSERT_NE(stopped, nullptr) << error;
    const std::string closedUrl = stopped->HttpUrl("/dav/");
    stopped->Stop();
    const std::string port = std::to_string(m_server->HttpPort());
    struct Case {
        std::string url;
        std::string logged;  // the line's end after the URL
        std::string text;    // the message, after "ホスト[<host>]"
    };
    const std::vector<Case> cases = {
        {"http://mirle:wrong@127.0.0.1:" + port + "/basic/", " (401 Unauthorized)",
         "にログインできませんでした。\nユーザー名またはパスワードが違います。\n(401 "
         "Unauthorized)"},
        {closedUrl, " (connection refused)", "に接続できませんでした。\n(connection refused)"},
        {"http://no-such-host.invalid/dav/", " (name not found)",
         "に接続できませんでした。\n(name not found)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Host host = TestHost();
        host.url = c.url;
        const int before = m_listingsShown;
        const int shown = MessageBox::ShownCount();
        m_pane->ConnectHost(host);
        WaitForListingAfter(before);
        EXPECT_EQ(MessageBox::ShownCount(), shown + 1);
        const std::string plainUrl = webdav::UrlWithoutUserInfo(c.url);
        const std::string hostPort = plainUrl.substr(7, plainUrl.find('/', 7) - 7);
        EXPECT_EQ(MessageBox::LastText().toStdString(), "ホスト[" + hostPort + "]" + c.text);
        EXPECT_TRUE(Logged("ERROR CONNECT \"" + plainUrl + "\"" + c.logged));
        for (const std::string& line : m_log->Lines()) {
            EXPECT_EQ(line.find("wrong"), std::string::npos) << "no password shown: " << line;
        }
    }
}

TEST_F(RemotePaneTest, DownloadAsksBeforeOverwritingALocalFile) {
    struct Case {
        OverwriteAnswer answer;
        const char* keptOrNew;
    } cases[] = {
        {OverwriteAnswer::Skip, "old"},
        {OverwriteAnswer::Overwrite, "new"},
    };
    RemoteFile("/dav/d.txt", "new");
    RemoteFolder("/dav/f/");
    RemoteFile("/dav/f/e.txt", "e");
    Connect();

    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        WriteFile(m_local + "/d.txt", "old");
        fs::remove_all(m_local + "/f");
        Select({"d.txt", "f"});
        const int finishedBefore = m_downloadsFinished;
        DialogScript::QueueAnswer(c.answer);
        // The download command goes to the main window, which names its
        // local folder.
        m_pane->OnCommand(kCommandDownload);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m_downloadsFinished > finishedBefore; }, kTimeout));
        EXPECT_EQ(COverwriteDlg::LastPath(), m_local + "/d.txt");
        EXPECT_EQ(ReadFile(m_local + "/d.txt"), c.keptOrNew);
        EXPECT_EQ(ReadFile(m_local + "/f/e.txt"), "e");  // not asked about
    }
    EXPECT_EQ(m_downloadRequests, 2);
    EXPECT_EQ(TaskDispatcher::GetInstance().GetQueueCount(), 0u);

    // Without a selection nothing is queued.
    m_pane->clearSelection();
    m_pane->DownloadSelectionTo(m_local);
    EXPECT_EQ(TaskDispatcher::GetInstance().GetQueueCount(), 0u);
}

TEST_F(RemotePaneTest, UploadGoesIntoTheCurrentFolderAndListsItAgain) {
    RemoteFolder("/dav/in/");
    Connect("/dav/in/");
    WriteFile(m_local + "/u.txt", "upload");
    fs::create_directory(m_local + "/D");
    WriteFile(m_local + "/D/f.txt", "deep");

    webdav::Resource file;
    file.SetPath(m_local + "/u.txt");
    webdav::Resource folder;
    folder.SetPath(m_local + "/D");
    folder.SetType(webdav::Resource::Collection);
    const int before = m_listingsShown;
    m_pane->UploadEntries({file, folder});
    WaitForListingAfter(before);

    EXPECT_EQ(Names(), (std::vector<std::string>{"D", "u.txt"}));
    EXPECT_EQ(RemoteData("/dav/in/u.txt"), "upload");
    EXPECT_EQ(RemoteData("/dav/in/D/f.txt"), "deep");
    EXPECT_EQ(m_downloadsFinished, 0);
}

TEST_F(RemotePaneTest, BrowsingGoesOnWhileAnUploadWaits) {
    RemoteFolder("/dav/sub/");
    RemoteFile("/dav/sub/s.txt", "s");
    RemoteFile("/dav/busy.txt", "server copy");
    Connect();

    // The upload holds on its overwrite question.
    WriteFile(m_local + "/busy.txt", "local copy");
    webdav::Resource local;
    local.SetPath(m_local + "/busy.txt");
    m_pane->UploadEntries({local});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_questions->OpenCount() == 1; }, kTimeout));

    // A listing does not wait for it.
    int before = m_listingsShown;
    m_pane->ShowFolder("/dav/sub/");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_listingsShown > before; }, kTimeout));
    EXPECT_EQ(Names(), (std::vector<std::string>{"s.txt"}));
    EXPECT_TRUE(TaskDispatcher::GetInstance().IsBusy());

    // Answered, the upload ends and the pane lists its current folder again.
    COverwriteDlg* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<COverwriteDlg*>(widget); found && found->isVisible()) {
            dialog = found;
        }
    }
    ASSERT_NE(dialog, nullptr);
    before = m_listingsShown;
    QTest::mouseClick(dialog->Button(OverwriteAnswer::Overwrite), Qt::LeftButton);
    WaitForListingAfter(before);
    EXPECT_EQ(RemoteData("/dav/busy.txt"), "local copy");
    EXPECT_EQ(m_pane->GetCurrentFolder(), "/dav/sub/");
    EXPECT_EQ(Names(), (std::vector<std::string>{"s.txt"}));
}

TEST_F(RemotePaneTest, RenameMovesWithinTheFolderAndAsksBeforeReplacing) {
    RemoteFile("/dav/a.txt", "a");
    RemoteFile("/dav/b.txt", "b");
    Connect();

    // The end of an in-place edit.
    int before = m_listingsShown;
    m_pane->model()->setData(m_pane->model()->index(RowOf("a.txt"), 0), QString("c.txt"),
                             Qt::EditRole);
    WaitForListingAfter(before);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.txt", "c.txt"}));
    EXPECT_EQ(RemoteData("/dav/c.txt"), "a");
    EXPECT_TRUE(Logged("SUCCESS MOVE \"/dav/a.txt\" -> \"/dav/c.txt\""));

    // Onto an existing name: the worker's question, answered No, leaves both.
    DialogScript::QueueAnswer(QMessageBox::No);
    before = m_listingsShown;
    m_pane->RenameEntry("/dav/c.txt", "b.txt");
    WaitForListingAfter(before);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.txt", "c.txt"}));
    EXPECT_EQ(RemoteData("/dav/b.txt"), "b");
    EXPECT_TRUE(MessageBox::LastText().startsWith(QStringLiteral("上書きしますか？\n")));

    DialogScript::QueueAnswer(QMessageBox::Yes);
    before = m_listingsShown;
    m_pane->RenameEntry("/dav/c.txt", "b.txt");
    WaitForListingAfter(before);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.txt"}));
    EXPECT_EQ(RemoteData("/dav/b.txt"), "a");
}

TEST_F(RemotePaneTest, DeleteAsksFirstAndRemovesTheSelection) {
    RemoteFile("/dav/a.txt", "a");
    RemoteFolder("/dav/f/");
    RemoteFile("/dav/f/x.txt", "x");
    RemoteFile("/dav/keep.txt", "k");
    Connect();

    Select({"f", "a.txt"});
    DialogScript::QueueAnswer(QMessageBox::No);
    m_pane->OnCommand(kCommandDelete);
    EXPECT_EQ(TaskDispatcher::GetInstance().GetQueueCount(), 0u);

    Select({"f", "a.txt"});
    DialogScript::QueueAnswer(QMessageBox::Yes);
    const int before = m_listingsShown;
    QTest::keyClick(m_pane.get(), Qt::Key_Delete);
    WaitForListingAfter(before);
    EXPECT_EQ(MessageBox::LastText(),
              QStringLiteral("サーバーの 2 個の項目を削除してもよろしいですか？"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"keep.txt"}));
    EXPECT_FALSE(RemoteExists("/dav/f"));
    EXPECT_FALSE(RemoteExists("/dav/a.txt"));
    EXPECT_TRUE(Logged("SUCCESS DELETE \"/dav/f/\""));
}

TEST_F(RemotePaneTest, MakeFolderCreatesTheTypedNameInTheCurrentFolder) {
    RemoteFolder("/dav/in/");
    Connect("/dav/in/");

    DialogScript::QueueAnswer(CMakeDirectoryDlg::Answer{std::nullopt});
    m_pane->OnCommand(kCommandMakeFolder);
    EXPECT_EQ(TaskDispatcher::GetInstance().GetQueueCount(), 0u);

    DialogScript::QueueAnswer(CMakeDirectoryDlg::Answer{std::string("新しい フォルダ")});
    const int before = m_listingsShown;
    m_pane->OnCommand(kCommandMakeFolder);
    WaitForListingAfter(before);
    EXPECT_EQ(Names(), (std::vector<std::string>{"新しい フォルダ"}));
    EXPECT_TRUE(IsFolder(m_pane->GetEntry(0)));
    EXPECT_TRUE(fs::is_directory(m_server->LocalPath("/dav/in/新しい フォルダ")));
    EXPECT_TRUE(Logged("SUCCESS MKDIR \"/dav/in/新しい フォルダ/\""));
}

TEST_F(RemotePaneTest, OpenFetchesIntoThePrivateFolderThenStartsTheCopy) {
    RemoteFolder("/dav/one/");
    RemoteFolder("/dav/two/");
    RemoteFile("/dav/one/same.txt", "first");
    RemoteFile("/dav/two/same.txt", "second");
    RemoteFile("/dav/two/other's \"file\".txt", "quoted");
    m_pane->SetToolPath("/opt/tool/edit");
    const std::string temp = UserTempFolder();
    ASSERT_EQ(temp, s_runtimeDir->Path() + "/mirle/");
    const std::string copy = temp + "same.txt";
    COpenFilePool& pool = COpenFilePool::Instance();

    // The desktop's default application.
    Connect("/dav/one/");
    Select({"same.txt"});
    m_pane->OnCommand(kCommandOpen);
    ASSERT_TRUE(QTest::qWaitFor([] { return Desktop::RecordedLaunches().size() == 1; }, kTimeout));
    EXPECT_EQ(Desktop::RecordedLaunches()[0].program, "xdg-open");
    EXPECT_EQ(Desktop::RecordedLaunches()[0].arguments, std::vector<std::string>{copy});
    EXPECT_EQ(ReadFile(copy), "first");
    ASSERT_NE(pool.Lookup(copy), nullptr);
    EXPECT_EQ(pool.Lookup(copy)->remotePath, "/dav/one/same.txt");

    // The same name from another folder replaces the copy and its record;
    // "open with tool" starts the tool with the copy as its one argument.
    Connect("/dav/two/");
    Select({"same.txt"});
    m_pane->OnCommand(kCommandOpenWithTool);
    ASSERT_TRUE(QTest::qWaitFor([] { return Desktop::RecordedLaunches().size() == 2; }, kTimeout));
    EXPECT_EQ(Desktop::RecordedLaunches()[1].program, "/opt/tool/edit");
    EXPECT_EQ(Desktop::RecordedLaunches()[1].arguments, std::vector<std::string>{copy});
    EXPECT_EQ(ReadFile(copy), "second");
    EXPECT_EQ(pool.Lookup(copy)->remotePath, "/dav/two/same.txt");

    // No default application: the tool, even for a plain open.
    Desktop::SetDefaultApplicationAnswer(false);
    Select({"other's \"file\".txt"});
    m_pane->OnCommand(kCommandOpen);
    ASSERT_TRUE(QTest::qWaitFor([] { return Desktop::RecordedLaunches().size() == 3; }, kTimeout));
    EXPECT_EQ(Desktop::RecordedLaunches()[2].program, "/opt/tool/edit");
    EXPECT_EQ(Desktop::RecordedLaunches()[2].arguments,
              std::vector<std::string>{temp + "other's \"file\".txt"});
    EXPECT_EQ(fs::status(temp).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(RemotePaneTest, DestructionStopsTheWorkersAndRemovesTheTemporaryFiles) {
    RemoteFile("/dav/open.txt", "opened");
    RemoteFile("/dav/busy.txt", "server copy");
    Connect();

    Select({"open.txt"});
    m_pane->OnCommand(kCommandOpen);
    ASSERT_TRUE(QTest::qWaitFor([] { return Desktop::RecordedLaunches().size() == 1; }, kTimeout));
    const std::string copy = UserTempFolder() + "open.txt";
    ASSERT_TRUE(fs::exists(copy));

    const std::string emptyDrag = UserTempFolder() + "drag-empty";
    const std::string fullDrag = UserTempFolder() + "drag-full";
    fs::create_directory(emptyDrag);
    fs::create_directory(fullDrag);
    WriteFile(fullDrag + "/left.txt", "left");
    m_pane->AddDragFolder(emptyDrag);
    m_pane->AddDragFolder(fullDrag);

    // An upload waits on its overwrite question when the pane goes: the
    // question is cancelled and the worker joined, nothing is written.
    WriteFile(m_local + "/busy.txt", "local copy");
    webdav::Resource local;
    local.SetPath(m_local + "/busy.txt");
    m_pane->UploadEntries({local});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_questions->OpenCount() == 1; }, kTimeout));
    ASSERT_TRUE(TaskDispatcher::GetInstance().IsBusy());

    m_pane.reset();

    EXPECT_FALSE(TaskDispatcher::GetInstance().IsBusy());
    EXPECT_EQ(TaskDispatcher::GetInstance().GetNotifyTarget(), nullptr);
    EXPECT_EQ(RemoteData("/dav/busy.txt"), "server copy");
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(emptyDrag));
    EXPECT_TRUE(fs::exists(fullDrag + "/left.txt"));
    // The log is off for the rest of the run.
    Log::Write("after the pane");
    EXPECT_FALSE(Logged("after the pane"));
    // Nothing left to arrive for the pane that is gone.
    QCoreApplication::processEvents();
}

TEST_F(RemotePaneTest, ClosingThePaneEndsAListingThatWaitsOnASilentServer) {
    CannedHttpServer silent([](const std::string& method, const std::string&) {
        return OneFileFolderAnswer(method, "PROPFIND", CannedPace{std::chrono::hours(10)});
    });
    Host host;
    host.url = silent.Url("/dav/");
    m_pane->ConnectHost(host);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<std::string> requests = silent.Requests();
            return std::find(requests.begin(), requests.end(), "PROPFIND /dav/") != requests.end();
        },
        kTimeout));

    const auto start = std::chrono::steady_clock::now();
    m_pane.reset();
    // The design aims at well under a second; the margin is for sanitizers.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(TaskDispatcher::GetInstance().IsBusy());
}

TEST_F(RemotePaneTest, ContextMenuOfTheRemotePane) {
    RemoteFile("/dav/a.txt", "a");
    Connect();
    auto commands = [this] {
        std::vector<int> ids;
        std::unique_ptr<QMenu> menu = m_pane->CreateContextMenu();
        for (QAction* action : menu->actions()) {
            ids.push_back(action->isSeparator() ? 0 : action->data().toInt());
        }
        return ids;
    };
    m_pane->clearSelection();
    EXPECT_EQ(commands(), (std::vector<int>{kCommandMakeFolder, kCommandRefresh, kCommandPaste}));
    Select({"a.txt"});
    EXPECT_EQ(commands(),
              (std::vector<int>{kCommandOpen, kCommandOpenWithTool, 0, kCommandDownload, 0,
                                kCommandCut, kCommandCopy, 0, kCommandDelete, kCommandRename}));
}

}  // namespace
