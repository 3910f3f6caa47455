// Start-up with its master-password questions, and the settings file
// written at the end.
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

// ---- Start-up ------------------------------------------------------------

TEST_F(MainWindowTest, WithoutSettingsTheDefaultPasswordIsTakenAndTheFileIsWrittenAtExit) {
    // The box count is taken before the run, so the later check shows that the whole session
    // showed no message box.
    const int boxes = MessageBox::ShownCount();
    bool hostList = false;
    // Scripts are used in the order they are set. This first one must receive the main window; a
    // master-password prompt arriving first would fail the ASSERT.
    DialogScript::SetNext([&](QDialog& dialog) {
        CguiDlg* window = MainWindowOf(dialog);
        ASSERT_NE(window, nullptr) << "a prompt came first";
        EXPECT_EQ(window->windowTitle(), QStringLiteral("mirle"));
        // No settings file exists, so the default master password is taken and the window logs
        // that it did so.
        EXPECT_TRUE(HasLogLine(*window, CguiDlg::kDefaultPasswordNotice));
        // With no hosts the host list opens by itself once the loop runs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return hostList; }, kTimeout));
        // Exit ends the session, so RunSession returns once this script has finished.
        window->CommandAction(CguiDlg::kCommandExit)->trigger();
        EXPECT_FALSE(window->isVisible());
    });
    // Set second, so it answers the host list that opens while the first script is waiting on
    // hostList.
    ExpectHostList(&hostList);

    // One call covers start-up, the main window and the save at exit, with the two scripts
    // answering its dialogs.
    CguiApp::RunSession(m_settings);

    // Both scripts were used: the window's and the host list's.
    EXPECT_EQ(DialogScript::Pending(), 0);
    EXPECT_EQ(MessageBox::ShownCount(), boxes);
    ASSERT_TRUE(fs::exists(m_settings));
    // A fresh salt and check value for the default password.
    EXPECT_TRUE(Profile::CheckMasterPassword(m_settings, kDefault));
    EXPECT_FALSE(Profile::CheckMasterPassword(m_settings, "anything else"));
    // Reading the file back with the default password yields a non-empty salt.
    EXPECT_FALSE(ReadSettings(kDefault).credentialSalt.empty());
}

// Each test starts from a settings file with one host whose password is saved under the master
// password "geheim".
class StartupPromptTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Host host;
        host.name = "saved";
        host.url = "http://127.0.0.1:1/dav/";
        host.password = "host-secret";
        Profile profile;
        profile.hosts.push_back(host);
        WriteSettings(profile, "geheim");
        // The host password in the form it was written in, kept to compare with what a session
        // writes back.
        m_storedBefore = ReadSettings("geheim").hosts.at(0).storedPassword;
        // A non-empty value shows that a stored form was written for the host password.
        ASSERT_FALSE(m_storedBefore.empty());
    }

    // The next start-up prompt: types `text` and confirms, or cancels.
    static void Prompt(std::optional<std::string> text) {
        DialogScript::SetNext([text](QDialog& dialog) {
            auto* prompt = dynamic_cast<CMasterPasswordDlg*>(&dialog);
            ASSERT_NE(prompt, nullptr);
            // With no text the script presses Cancel and types nothing.
            if (!text) {
                prompt->CancelButton()->click();
                return;
            }
            prompt->PasswordEdit()->setText(ToQString(*text));
            prompt->OkButton()->click();
        });
    }

    // The main window: records what it holds and closes.
    void RunMainWindow() {
        // Copies the window's profile and checks for the default-password log line while the
        // window is still open, then closes it.
        DialogScript::SetNext([this](QDialog& dialog) {
            CguiDlg* window = MainWindowOf(dialog);
            ASSERT_NE(window, nullptr) << "another prompt came";
            m_seen = window->GetProfile();
            m_defaultNotice = HasLogLine(*window, CguiDlg::kDefaultPasswordNotice);
            window->close();
        });
        bool hostList = false;
        // The host-list script is set but should never run. The window closes first, so one script
        // is left over and then cleared.
        ExpectHostList(&hostList);
        CguiApp::RunSession(m_settings);
        EXPECT_EQ(DialogScript::Pending(), 1) << "the window closed before its host list";
        DialogScript::Clear();
    }

    std::string m_storedBefore;
    Profile m_seen;
    // Starts as true, so a test that expects false shows the window was looked at and held no such
    // line.
    bool m_defaultNotice = true;
};

TEST_F(StartupPromptTest, TheRightPasswordOpensTheSavedPasswords) {
    const int boxes = MessageBox::ShownCount();
    Prompt("geheim");
    RunMainWindow();
    // No message box was shown: the right password is accepted at the first prompt.
    EXPECT_EQ(MessageBox::ShownCount(), boxes);
    EXPECT_TRUE(m_seen.masterPasswordKnown);
    ASSERT_EQ(m_seen.hosts.size(), 1u);
    EXPECT_EQ(m_seen.hosts[0].password, "host-secret");
    // With a real master password the default-password line is absent.
    EXPECT_FALSE(m_defaultNotice);
    // The file written at exit still opens with "geheim" and holds the clear host password.
    EXPECT_TRUE(Profile::CheckMasterPassword(m_settings, "geheim"));
    EXPECT_EQ(ReadSettings("geheim").hosts.at(0).password, "host-secret");
}

TEST_F(StartupPromptTest, CancelAsksAgainAndTheRightPasswordThenCounts) {
    // Cancel at the first prompt brings a Yes/No box. The queued Yes asks again, and the second
    // prompt gets the right password.
    Prompt(std::nullopt);
    DialogScript::QueueAnswer(QMessageBox::Yes);
    Prompt("geheim");
    RunMainWindow();
    // The last box seen is the retry question.
    EXPECT_EQ(MessageBox::LastText(), QString::fromUtf8(kMasterPasswordMismatchRetry));
    EXPECT_TRUE(m_seen.masterPasswordKnown);
    EXPECT_EQ(m_seen.hosts.at(0).password, "host-secret");
}

TEST_F(StartupPromptTest, GivingUpOpensTheWindowAndSavesThePasswordsUntouched) {
    // A wrong password, then No at the retry question and Ok at the give-up message: two boxes in
    // all.
    Prompt("falsch");
    DialogScript::QueueAnswer(QMessageBox::No);
    DialogScript::QueueAnswer(QMessageBox::Ok);
    const int boxes = MessageBox::ShownCount();
    RunMainWindow();
    EXPECT_EQ(MessageBox::ShownCount(), boxes + 2);
    EXPECT_EQ(MessageBox::LastText(), QString::fromUtf8(kMasterPasswordGivenUp));
    // The window opens without the master password. The host is still listed, but its password is
    // not the clear one.
    EXPECT_FALSE(m_seen.masterPasswordKnown);
    ASSERT_EQ(m_seen.hosts.size(), 1u);
    EXPECT_EQ(m_seen.hosts[0].name, "saved");
    EXPECT_NE(m_seen.hosts[0].password, "host-secret");
    // Written back as it was read: the right password still opens it.
    EXPECT_TRUE(Profile::CheckMasterPassword(m_settings, "geheim"));
    // The stored form matches exactly what SetUp read, so the host password is not lost.
    EXPECT_EQ(ReadSettings("geheim").hosts.at(0).storedPassword, m_storedBefore);
    EXPECT_EQ(ReadSettings("geheim").hosts.at(0).password, "host-secret");
}

TEST_F(MainWindowTest, AFailedSaveIsShownInAMessageBox) {
    // The folder does not exist, so saving at exit fails.
    m_settings = m_dir + "/missing-folder/mirle.ini";
    DialogScript::SetNext([](QDialog& dialog) {
        ASSERT_NE(MainWindowOf(dialog), nullptr);
        // Closing the window ends the session. The queued Ok answers the box that reports the
        // failed save.
        dialog.close();
    });
    DialogScript::QueueAnswer(QMessageBox::Ok);
    const int boxes = MessageBox::ShownCount();
    CguiApp::RunSession(m_settings);
    EXPECT_EQ(MessageBox::ShownCount(), boxes + 1);
    // Only the start of the text is fixed; the whole text is streamed on failure.
    EXPECT_TRUE(
        MessageBox::LastText().startsWith(QStringLiteral("設定ファイルを保存できませんでした")))
        << MessageBox::LastText().toStdString();
}

TEST_F(MainWindowTest, GeometryIsRestoredAndSavedWithTheMaximisedState) {
    Profile profile;
    profile.windowPosX = 40;
    profile.windowPosY = 30;
    profile.windowWidth = 700;
    profile.windowHeight = 500;
    // Maximised over a normal rectangle of 40,30 with size 700x500.
    profile.windowMaximum = true;
    WriteSettings(profile, kDefault);

    DialogScript::SetNext([](QDialog& dialog) {
        CguiDlg* window = MainWindowOf(dialog);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isMaximized());
        // normalGeometry is the rectangle the window goes back to when un-maximised, so it must
        // equal the saved values.
        EXPECT_EQ(window->normalGeometry(), QRect(40, 30, 700, 500));
        window->close();
    });
    CguiApp::RunSession(m_settings);
    Profile saved = ReadSettings(kDefault);
    // A maximised window saves its normal rectangle and the maximised flag, not the maximised
    // size.
    EXPECT_EQ(saved.windowPosX, 40);
    EXPECT_EQ(saved.windowPosY, 30);
    EXPECT_EQ(saved.windowWidth, 700);
    EXPECT_EQ(saved.windowHeight, 500);
    EXPECT_TRUE(saved.windowMaximum);

    // Restored and moved: the new normal rectangle, not maximised.
    DialogScript::SetNext([](QDialog& dialog) {
        CguiDlg* window = MainWindowOf(dialog);
        ASSERT_NE(window, nullptr);
        // showNormal comes before setGeometry. The wait lets the window system report the window
        // as no longer maximised before Exit saves.
        window->showNormal();
        window->setGeometry(60, 70, 720, 520);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isMaximized(); }, kTimeout));
        window->CommandAction(CguiDlg::kCommandExit)->trigger();
    });
    CguiApp::RunSession(m_settings);
    saved = ReadSettings(kDefault);
    // The moved rectangle 60,70 with size 720x520 is saved, and the flag is cleared.
    EXPECT_EQ(saved.windowPosX, 60);
    EXPECT_EQ(saved.windowPosY, 70);
    EXPECT_EQ(saved.windowWidth, 720);
    EXPECT_EQ(saved.windowHeight, 520);
    EXPECT_FALSE(saved.windowMaximum);
}

}  // namespace
}  // namespace mainwindowtest
