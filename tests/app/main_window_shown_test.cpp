// The main window on its own: menu, path box, keys, commands and the host
// list. Dialogs are answered by scripts, so no test waits on a modal loop.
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
#include <QSpinBox>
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

// ---- The window on its own -----------------------------------------------

TEST_F(ShownWindowTest, MenuHoldsTheCommandsWithTheirTextsAndAllAreEnabled) {
    // Profile{} opens the window on its defaults; this test only reads the menu bar and triggers
    // no command.
    Show(Profile{});
    // One expected menu: its title and, in order, the text and command id of each item that is not
    // a separator.
    struct Menu {
        const char* title;
        std::vector<std::pair<const char*, int>> items;
    };
    // Menus are matched by position and items as an ordered vector, so a moved, missing or extra
    // item fails, not only a wrong text.
    const std::vector<Menu> expected = {
        {"ファイル(&F)",
         {{"接続(&C)...", 32773},
          {"クイック接続(&Q)...", 32777},
          {"マスターパスワードの設定(&P)...", 32784},
          {"終了(&X)", 32779}}},
        {"ツール(&T)",
         {{"オプション...(&O)", 32778},
          {"開いているファイル(&F)...", 32786},
          {"タスクマネージャ(&K)...", CguiDlg::kCommandTaskManager}}},
        {"ヘルプ(&H)", {{"mirleについて(&A)...", 32781}, {"バージョン情報(&V)...", 16}}},
    };
    // The menu bar's top-level actions, one per menu. Their count is asserted first, so the index
    // below stays inside the list.
    const QList<QAction*> menus = m_window->MenuBar()->actions();
    ASSERT_EQ(menus.size(), static_cast<int>(expected.size()));
    for (std::size_t m = 0; m < expected.size(); ++m) {
        QAction* menuAction = menus[static_cast<int>(m)];
        EXPECT_EQ(menuAction->text(), QString::fromUtf8(expected[m].title));
        // Asserted, so a top-level action without a submenu ends the test before menu() is used.
        ASSERT_NE(menuAction->menu(), nullptr);
        std::vector<std::pair<QString, int>> items;
        for (QAction* action : menuAction->menu()->actions()) {
            // Separators carry no text or id and are skipped. Every other action must be enabled
            // and adds its text and id.
            if (!action->isSeparator()) {
                EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
                // The id comes from the action's data(); empty data reads as 0 and so fails the
                // comparison.
                items.emplace_back(action->text(), action->data().toInt());
            }
        }
        std::vector<std::pair<QString, int>> wanted;
        for (const auto& [text, id] : expected[m].items) {
            wanted.emplace_back(QString::fromUtf8(text), id);
        }
        EXPECT_EQ(items, wanted) << expected[m].title;
        // Each access key once within its menu, so it chooses at once.
        std::set<QChar> keys;
        for (const auto& [text, id] : items) {
            // The access key is the character after the first '&'; for "接続(&C)..." it is C.
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            // An item without '&' has no key, and asserting here keeps at(amp + 1) from being read
            // for it.
            ASSERT_GE(amp, 0) << text.toStdString();
            // Upper-casing makes o and O the same key. set::insert reports a repeat with .second
            // false, so a second &O in the tools menu would fail.
            EXPECT_TRUE(keys.insert(text.at(amp + 1).toUpper()).second) << text.toStdString();
        }
    }
}

TEST_F(ShownWindowTest, TheLocalPathBoxGoesToATypedFolderAndListsTheVisitedOnesNewestFirst) {
    // No saved hosts, so only the local pane and its path box take part.
    Show(Profile{});
    // Both folders exist before the box is used; two is reached only through the relative text
    // "../two".
    fs::create_directories(m_dir + "/one");
    fs::create_directories(m_dir + "/two");
    CPathBox* box = m_window->LocalPathBox();
    CLocalListCtrl* pane = m_window->LocalPane();
    // Types into the box's line edit and presses Return there, which commits the text as a user
    // would.
    const auto enter = [box](const std::string& text) {
        box->lineEdit()->setText(ToQString(text));
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    };
    // The box's drop-down entries from index 0 down, so a comparison checks both content and
    // order.
    const auto items = [box] {
        QStringList list;
        for (int i = 0; i < box->count(); ++i) {
            list << box->itemText(i);
        }
        return list;
    };
    // The pane's folder at start; it stays the last history entry throughout.
    const QString start = ToQString(pane->GetCurrentFolder());
    enter(m_dir + "/one");
    EXPECT_EQ(pane->GetCurrentFolder(), m_dir + "/one");
    // The relative text is joined to the current folder without normalising: the pane reports
    // m_dir/one/../two, not m_dir/two.
    enter("../two");
    EXPECT_EQ(pane->GetCurrentFolder(), m_dir + "/one/../two");
    EXPECT_EQ(box->currentText(), ToQString(m_dir + "/one/../two"));
    // Newest first: the relative visit, then one, then the starting folder, three entries in all.
    EXPECT_EQ(items(),
              (QStringList{ToQString(m_dir + "/one/../two"), ToQString(m_dir + "/one"), start}));

    // Chosen from the list: it goes there and heads the list, once.
    emit box->textActivated(box->itemText(1));
    // itemText(1) was m_dir/one. Choosing it moves it to the top instead of adding a fourth entry,
    // and the rest keep their order below it.
    EXPECT_EQ(pane->GetCurrentFolder(), m_dir + "/one");
    EXPECT_EQ(items(),
              (QStringList{ToQString(m_dir + "/one"), ToQString(m_dir + "/one/../two"), start}));

    // A folder that is not there: a message, and the pane stays.
    const int shown = MessageBox::ShownCount();
    // The box for the missing folder takes this queued Ok, so no modal loop waits.
    DialogScript::QueueAnswer(QMessageBox::Ok);
    enter(m_dir + "/missing");
    EXPECT_EQ(MessageBox::ShownCount(), shown + 1);
    // The window's missing-folder text, with the typed path put in by QString::arg.
    EXPECT_EQ(MessageBox::LastText(),
              QString::fromUtf8(CguiDlg::kLocalFolderMissing).arg(ToQString(m_dir + "/missing")));
    // The failed path changes nothing: the pane stays in m_dir/one, the box shows that folder
    // again and the history keeps three entries.
    EXPECT_EQ(pane->GetCurrentFolder(), m_dir + "/one");
    EXPECT_EQ(box->currentText(), ToQString(m_dir + "/one"));
    EXPECT_EQ(box->count(), 3);
}

TEST_F(ShownWindowTest, EnterAndEscapeDoNothingWhileExitAndCloseBoxEndTheRun) {
    Show(Profile{});
    // Escape on the window and the pane, Return on the path box and Enter on the window: keys that
    // would reject or accept a plain QDialog must leave this one open.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTest::keyClick(m_window->LocalPane(), Qt::Key_Escape);
    QTest::keyClick(m_window->LocalPathBox(), Qt::Key_Return);
    QTest::keyClick(m_window.get(), Qt::Key_Enter);
    EXPECT_TRUE(m_window->isVisible());

    // Exit hides the window and leaves its result at Accepted.
    m_window->CommandAction(CguiDlg::kCommandExit)->trigger();
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(m_window->result(), QDialog::Accepted);

    // Shown again so the close box is tried on a visible window.
    Show(Profile{});
    // close() returns true only when the close event was accepted, so the window does not refuse
    // to close.
    EXPECT_TRUE(m_window->close());
    EXPECT_FALSE(m_window->isVisible());
}

TEST_F(ShownWindowTest, HelpToolAndButtonCommandsOpenWhatTheySay) {
    Profile profile;
    // The window starts with the default master password set; the change prompt further down is
    // expected to show its reset button.
    profile.SetMasterPassword(kDefault);
    Show(profile);

    // Both help items open the About box.
    for (int id : {CguiDlg::kCommandAbout, CguiDlg::kCommandVersionInfo}) {
        // Reset for each id, so a command that shows nothing leaves it false and fails.
        bool about = false;
        DialogScript::SetNext(
            [&](QDialog& dialog) { about = dynamic_cast<CAboutDlg*>(&dialog) != nullptr; });
        m_window->CommandAction(id)->trigger();
        EXPECT_TRUE(about) << id;
    }

    // The task manager is asked of the application.
    struct Watcher : QObject {
        int shown = 0;
        // Counts the task-manager event type only when it is aimed at the application object.
        // Returning false lets the event go on to its normal handling.
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (watched == QCoreApplication::instance() && event->type() == kShowTaskManagerEvent) {
                ++shown;
            }
            return false;
        }
    } watcher;
    // Installed on the application, so the filter sees events for every object, the application
    // included.
    qApp->installEventFilter(&watcher);
    m_window->CommandAction(CguiDlg::kCommandTaskManager)->trigger();
    // qWaitFor runs the event loop while polling, so an event that was posted rather than sent is
    // still seen. Exactly one is wanted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.shown == 1; }, kTimeout));
    qApp->removeEventFilter(&watcher);

    // The open files window is a window of its own.
    m_window->CommandAction(CguiDlg::kCommandOpenFiles)->trigger();
    // No script is set: the open-files window must be shown without a modal loop, and it is looked
    // up among the top-level widgets.
    COpenFilesDlg* openFiles = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Only a visible COpenFilesDlg counts; if several were visible, the last one found would
        // be taken.
        if (auto* dialog = qobject_cast<COpenFilesDlg*>(widget); dialog && dialog->isVisible()) {
            openFiles = dialog;
        }
    }
    ASSERT_NE(openFiles, nullptr);
    openFiles->close();

    // Options: the new tool path reaches both panes, the connections the
    // remote pane's tasks.
    DialogScript::SetNext([](QDialog& dialog) {
        auto* sheet = dynamic_cast<COptionPropertySheet*>(&dialog);
        ASSERT_NE(sheet, nullptr);
        // The script fills in the general page and presses Ok, so the window applies the sheet's
        // values once the command returns.
        sheet->GeneralPage()->ToolEdit()->setText(QStringLiteral("/usr/bin/tool"));
        sheet->GeneralPage()->ConnectionsBox()->setValue(7);
        sheet->Buttons()->button(QDialogButtonBox::Ok)->click();
    });
    m_window->CommandAction(CguiDlg::kCommandOptions)->trigger();
    // Each value is checked in the window's profile and in the pane that uses it: the tool path in
    // both panes, the connection count only in the remote pane.
    EXPECT_EQ(m_window->GetProfile().toolPath, "/usr/bin/tool");
    EXPECT_EQ(m_window->LocalPane()->GetToolPath(), "/usr/bin/tool");
    EXPECT_EQ(m_window->RemotePane()->GetToolPath(), "/usr/bin/tool");
    EXPECT_EQ(m_window->GetProfile().transferConnections, 7);
    EXPECT_EQ(m_window->RemotePane()->GetTransferConnections(), 7);

    // Master password: the new one is set in the window's settings.
    DialogScript::SetNext([](QDialog& dialog) {
        auto* prompt = dynamic_cast<CMasterPasswordDlg*>(&dialog);
        ASSERT_NE(prompt, nullptr);
        EXPECT_TRUE(prompt->ResetButton()->isVisible());
        // The same new password goes into both fields before Ok.
        prompt->PasswordEdit()->setText(QStringLiteral("neu"));
        prompt->ConfirmEdit()->setText(QStringLiteral("neu"));
        prompt->OkButton()->click();
    });
    m_window->CommandAction(CguiDlg::kCommandMasterPassword)->trigger();
    // The profile holds the new password, and the log holds the change message.
    EXPECT_EQ(m_window->GetProfile().masterPassword, "neu");
    EXPECT_TRUE(HasLogLine(*m_window, MasterPasswordChange::kChangedLog));

    // The local buttons: up one folder, and a folder chosen in the picker.
    fs::create_directories(m_dir + "/sub");
    // Shown with a trailing slash, which the path box keeps as given.
    m_window->LocalPane()->ShowFolder(m_dir + "/sub/");
    EXPECT_EQ(m_window->LocalPathBox()->currentText(), ToQString(m_dir + "/sub/"));
    // Up from m_dir/sub/ lands on m_dir/, again with a trailing slash.
    QTest::mouseClick(m_window->LocalUpButton(), Qt::LeftButton);
    EXPECT_EQ(m_window->LocalPane()->GetCurrentFolder(), m_dir + "/");
    // The folder picker takes the queued answer instead of opening; the chosen m_dir/sub is used
    // as given, with no slash added.
    DialogScript::QueueAnswer(CFolderDialog::Answer{m_dir + "/sub"});
    QTest::mouseClick(m_window->FolderButton(), Qt::LeftButton);
    EXPECT_EQ(m_window->LocalPane()->GetCurrentFolder(), m_dir + "/sub");
    // An empty answer, as from a cancelled picker, leaves the pane in m_dir/sub.
    DialogScript::QueueAnswer(CFolderDialog::Answer{std::nullopt});
    QTest::mouseClick(m_window->FolderButton(), Qt::LeftButton);
    EXPECT_EQ(m_window->LocalPane()->GetCurrentFolder(), m_dir + "/sub");
}

TEST_F(ShownWindowTest, QuickConnectShowsTheHostInTheTitleAndIsNotRemembered) {
    // A saved host with both folders set, so the end of the test can show that the quick
    // connection did not overwrite them.
    Host saved;
    saved.url = "http://localhost:1/saved/";
    saved.localDir = m_dir + "/";
    saved.remoteDir = "/saved/";
    Profile profile;
    profile.hosts.push_back(saved);
    // autoConnect 0 indexes this host, so the window connects to it at start.
    profile.autoConnect = 0;
    Show(profile);
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("localhost - mirle"));
    EXPECT_EQ(m_window->CurrentHostIndex(), 0);

    DialogScript::SetNext([](QDialog& dialog) {
        auto* connect = dynamic_cast<CConnectDlg*>(&dialog);
        ASSERT_NE(connect, nullptr);
        // Typed into the dialog's editable URL box rather than picked from its list.
        connect->UrlBox()->setEditText(QStringLiteral("http://127.0.0.1:1/quick/"));
        connect->Buttons()->button(QDialogButtonBox::Ok)->click();
    });
    m_window->CommandAction(CguiDlg::kCommandQuickConnect)->trigger();
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("127.0.0.1 - mirle"));
    // -1: the current connection belongs to no saved host.
    EXPECT_EQ(m_window->CurrentHostIndex(), -1);
    EXPECT_EQ(m_window->RemotePane()->GetHost().url, "http://127.0.0.1:1/quick/");

    // After close the saved host still has /saved/ and m_dir/, because the current index -1 points
    // at no saved host.
    m_window->close();
    EXPECT_EQ(m_window->GetProfile().hosts.at(0).remoteDir, "/saved/");
    EXPECT_EQ(m_window->GetProfile().hosts.at(0).localDir, m_dir + "/");
}

TEST_F(ShownWindowTest, HostListEditsAreKeptAndADeletedCurrentHostIsNotTouchedAtClose) {
    Host a;
    a.name = "A";
    a.url = "http://localhost:1/a/";
    a.localDir = m_dir + "/";
    Host b;
    b.name = "B";
    b.url = "http://127.0.0.1:1/b/";
    b.remoteDir = "/b/";
    Profile profile;
    profile.hosts = {a, b};
    // autoConnect 1 connects to B at start, so B is current when it is deleted.
    profile.autoConnect = 1;
    Show(profile);
    EXPECT_EQ(m_window->CurrentHostIndex(), 1);
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("127.0.0.1 - mirle"));

    // "閉じる" after deleting B: the deletion stays, nothing connects.
    DialogScript::SetNext([](QDialog& dialog) {
        auto* list = dynamic_cast<CSiteListDlg*>(&dialog);
        ASSERT_NE(list, nullptr);
        // Row 1 is B; the queued Ok answers the box that the deletion shows.
        SelectRow(list->List(), 1);
        DialogScript::QueueAnswer(QMessageBox::Ok);
        list->DeleteButton()->click();
        // The close button ends the list without connecting to anything.
        list->CloseButton()->click();
    });
    m_window->CommandAction(CguiDlg::kCommandConnect)->trigger();
    ASSERT_EQ(m_window->GetProfile().hosts.size(), 1u);
    EXPECT_EQ(m_window->GetProfile().hosts[0].name, "A");
    // The current index stays 1, although only index 0 remains.
    EXPECT_EQ(m_window->CurrentHostIndex(), 1);

    // Index 1 now lies beyond the list: closing touches no host.
    m_window->close();
    // A keeps its own folders, localDir as given and remoteDir empty, because no host sits at
    // index 1 to take the current folders.
    ASSERT_EQ(m_window->GetProfile().hosts.size(), 1u);
    EXPECT_EQ(m_window->GetProfile().hosts[0].localDir, m_dir + "/");
    EXPECT_EQ(m_window->GetProfile().hosts[0].remoteDir, "");
}

TEST_F(ShownWindowTest, ConnectFromTheHostListMovesTheLocalPaneOnlyForAHostWithAFolder) {
    fs::create_directories(m_dir + "/a");
    Host a;
    a.name = "A";
    a.url = "http://localhost:1/a/";
    // Only A has a local folder; B's localDir stays empty.
    a.localDir = m_dir + "/a/";
    Host b;
    b.name = "B";
    b.url = "http://127.0.0.1:1/b/";
    Profile profile;
    profile.hosts = {a, b};
    Show(profile);
    // No host is connected at start, so the title names none.
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("mirle"));
    const std::string start = m_window->LocalPane()->GetCurrentFolder();

    // Each call scripts the host list to select one row and press Connect, then opens the list
    // with the Connect command.
    auto connectTo = [this](int row) {
        DialogScript::SetNext([row](QDialog& dialog) {
            auto* list = dynamic_cast<CSiteListDlg*>(&dialog);
            ASSERT_NE(list, nullptr);
            SelectRow(list->List(), row);
            list->ConnectButton()->click();
        });
        m_window->CommandAction(CguiDlg::kCommandConnect)->trigger();
    };
    connectTo(1);
    EXPECT_EQ(m_window->CurrentHostIndex(), 1);
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("127.0.0.1 - mirle"));
    // B has no local folder, so the local pane stays where it started.
    EXPECT_EQ(m_window->LocalPane()->GetCurrentFolder(), start);
    connectTo(0);
    EXPECT_EQ(m_window->CurrentHostIndex(), 0);
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("localhost - mirle"));
    // A's folder moves both the pane and the local path box, trailing slash included.
    EXPECT_EQ(m_window->LocalPane()->GetCurrentFolder(), m_dir + "/a/");
    EXPECT_EQ(m_window->LocalPathBox()->currentText(), ToQString(m_dir + "/a/"));
}

}  // namespace
}  // namespace mainwindowtest
