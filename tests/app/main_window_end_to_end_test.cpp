// A whole run of the program against a real server.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/credential.h"
#include "app/gui/gui_app.h"
#include "app/main_window_fixture.h"
#include "app/startup.h"
#include "log/gui/log_list_ctrl.h"
#include "log/log.h"
#include "openfiles/gui/open_files_dlg.h"
#include "panes/gui/local_list_ctrl.h"
#include "panes/gui/remote_list_ctrl.h"
#include "support/apache_server.h"
#include "support/shared_apache.h"
#include "transfer/task_dispatcher.h"
#include "ui/gui/connect_dlg.h"
#include "ui/gui/gui_dlg.h"
#include "ui/gui/master_password_dlg.h"
#include "ui/gui/option_general_page.h"
#include "ui/gui/option_property_sheet.h"
#include "ui/gui/path_box.h"
#include "ui/gui/site_list_ctrl.h"
#include "ui/gui/site_list_dlg.h"
#include "ui/gui/task_manager_dlg.h"
#include "ui/master_password_change.h"
#include "update/gui/about_dlg.h"
#include "webdav/my_webdav.h"
#include "widgets/dialog_script.h"
#include "widgets/folder_dialog.h"
#include "widgets/icon_button.h"
#include "widgets/message_box.h"
#include "widgets/qt_text.h"

namespace mainwindowtest {
namespace {

using testsupport::ApacheServer;

// ---- A whole run against a real server -----------------------------------

class EndToEndTest : public MainWindowTest {
protected:
    void SetUp() override {
        // The base setup runs first. Then the shared server is emptied, and m_setup, a client
        // apart from the window, connects to stage files on it.
        MainWindowTest::SetUp();
        MIRLE_USE_SHARED_APACHE(m_server);
        m_server->Clear();
        ASSERT_TRUE(m_setup.Connect(m_server->HttpUrl("/dav/")));
    }

    ApacheServer* m_server = nullptr;
    MyWebDAV m_setup;
};

TEST_F(EndToEndTest, AutoConnectBrowseDownloadUploadAndCloseRemembersTheFolders) {
    const std::string local = m_dir + "/local/";
    fs::create_directories(local + "sub");
    WriteFile(local + "up.txt", "going up");
    WriteFile(m_dir + "/staging", "coming down");
    ASSERT_TRUE(m_setup.Put("/dav/down.txt", m_dir + "/staging"));
    ASSERT_TRUE(m_setup.MakeCollection("/dav/sub/"));
    // The update check asks the fixture too, and its answer is a log line.
    WriteFile(m_dir + "/staging", "mirle は最新版です");
    // The same staging file was uploaded once and then overwritten with the version text before
    // this second upload.
    ASSERT_TRUE(m_setup.Put("/dav/version.txt", m_dir + "/staging"));
    CguiDlg::SetUpdateCheckUrl(m_server->HttpUrl("/dav/version.txt"));

    Host host;
    host.name = "fixture";
    host.url = m_server->HttpUrl("/dav/");
    host.localDir = local;
    host.remoteDir = "/dav/";
    Profile profile;
    profile.hosts.push_back(host);
    // autoConnect is 0 with one host in the list. The checks below expect the session to be
    // connected once the window shows, and the saved profile must keep 0.
    profile.autoConnect = 0;
    WriteSettings(profile, kDefault);

    // The script is handed the session's dialog and drives the whole run. Pending() after
    // RunSession returns confirms the script was used.
    DialogScript::SetNext([&](QDialog& dialog) {
        CguiDlg* window = MainWindowOf(dialog);
        ASSERT_NE(window, nullptr);
        CRemoteListCtrl* remote = window->RemotePane();
        CLocalListCtrl* localPane = window->LocalPane();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("127.0.0.1 - mirle"));
        EXPECT_EQ(window->LocalPathBox()->currentText(), ToQString(local));

        // The listing arrives and its folder shows in the path box.
        ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf(*remote, "down.txt") >= 0; }, kTimeout));
        EXPECT_EQ(window->RemotePathBox()->currentText(), QStringLiteral("/dav/"));
        EXPECT_TRUE(HasLogLine(*window, "SUCCESS PROPFIND \"/dav/\""));

        // Download into the local folder; the local pane is listed again.
        SelectRow(remote, RowOf(*remote, "down.txt"));
        remote->DownloadSelection();
        // The local pane is listed again after the download, and its new row is the sign that the
        // GET finished.
        ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf(*localPane, "down.txt") >= 0; }, kTimeout));
        EXPECT_EQ(ReadFile(local + "down.txt"), "coming down");
        EXPECT_TRUE(
            HasLogLine(*window, "SUCCESS GET \"/dav/down.txt\" -> \"" + local + "down.txt\""));

        // Upload from the local pane into the remote folder.
        SelectRow(localPane, RowOf(*localPane, "up.txt"));
        localPane->UploadSelection();
        ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf(*remote, "up.txt") >= 0; }, kTimeout));
        // Reads the server's own file, not a listing, to check the uploaded bytes.
        EXPECT_EQ(ReadFile(m_server->LocalPath("/dav/up.txt")), "going up");
        EXPECT_TRUE(HasLogLine(*window, "SUCCESS PUT \"" + local + "up.txt\" -> \"/dav/up.txt\""));

        // The version text put on the server shows up as a log line once the update check
        // completes.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return HasLogLine(*window, "mirle は最新版です"); }, kTimeout));

        // The remote path box: a folder the server does not have leaves the
        // pane where it is; one it has is listed and shown.
        const int shown = MessageBox::ShownCount();
        CPathBox* remoteBox = window->RemotePathBox();
        remoteBox->lineEdit()->setText(QStringLiteral("/dav/missing"));
        QTest::keyClick(remoteBox->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return MessageBox::ShownCount() == shown + 1; }, kTimeout));
        EXPECT_TRUE(MessageBox::LastText().startsWith(
            QStringLiteral("フォルダ[/dav/missing/]の一覧を取得できませんでした。")))
            << MessageBox::LastText().toStdString();
        EXPECT_EQ(remote->GetCurrentFolder(), "/dav/");
        EXPECT_GE(RowOf(*remote, "down.txt"), 0);
        EXPECT_EQ(remoteBox->currentText(), QStringLiteral("/dav/"));
        // A relative name is resolved against the current folder, giving /dav/sub/, and the
        // history then lists the newest folder first.
        remoteBox->lineEdit()->setText(QStringLiteral("sub"));
        QTest::keyClick(remoteBox->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return remote->GetCurrentFolder() == "/dav/sub/"; }, kTimeout));
        EXPECT_EQ(RowOf(*remote, "down.txt"), -1);
        EXPECT_EQ(remoteBox->itemText(0), QStringLiteral("/dav/sub/"));
        EXPECT_EQ(remoteBox->itemText(1), QStringLiteral("/dav/"));

        // Into the subfolders on both sides, then the close box.
        remote->ShowFolder("/dav/sub/");
        localPane->ShowFolder(local + "sub/");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window->RemotePathBox()->currentText() == QStringLiteral("/dav/sub/"); },
            kTimeout));
        // No queued task may be left when the window closes.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return TaskDispatcher::GetInstance().GetQueueCount() == 0; }, kTimeout));
        window->close();
    });
    // Blocks until the scripted window closes; the settings are then read back from the file.
    CguiApp::RunSession(m_settings);
    EXPECT_EQ(DialogScript::Pending(), 0);

    const Profile saved = ReadSettings(kDefault);
    ASSERT_EQ(saved.hosts.size(), 1u);
    // Closing saved the folder each pane showed last, along with the window's size.
    EXPECT_EQ(saved.hosts[0].remoteDir, "/dav/sub/");
    EXPECT_EQ(saved.hosts[0].localDir, local + "sub/");
    EXPECT_EQ(saved.autoConnect, 0);
    EXPECT_GT(saved.windowWidth, 0);
    EXPECT_GT(saved.windowHeight, 0);
}

}  // namespace
}  // namespace mainwindowtest
