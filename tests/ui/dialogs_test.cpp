/*
 * GUI tests that show the real connect dialog, the options sheet with its general and proxy pages,
 * the master-password dialog, the master-password command and the start-up prompt, and drive them
 * with QTest keys and clicks. Modal boxes and nested dialogs cannot be clicked from the test body,
 * so each test queues its answers first. DialogScript::QueueAnswer lines up message-box buttons,
 * and DialogScript::SetNext lines up scripts that run on the next dialog opened.
 * MessageBox::LastText and ShownCount then report what was asked. The fixture checks after every
 * test that nothing queued is left, and resets the shared script queue and file picker.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "log/log.h"
#include "support/captured_log.h"
#include "support/gui_wait.h"
#include "support/temp_dir.h"
#include "ui/field_rules.h"
#include "ui/gui/connect_dlg.h"
#include "ui/gui/master_password_command.h"
#include "ui/gui/master_password_dlg.h"
#include "ui/gui/option_general_page.h"
#include "ui/gui/option_property_sheet.h"
#include "ui/gui/option_proxy_page.h"
#include "ui/gui/qt_master_password_prompter.h"
#include "ui/master_password_change.h"
#include "widgets/dialog_script.h"
#include "widgets/message_box.h"

namespace {

// Waiting for exposure lets later focus waits and clicks reach a mapped window. The ASSERT inside
// this void helper leaves only the helper, so the calling test goes on after a failure.
void Show(QWidget& widget) {
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
}

// A script receives the opened dialog as a plain QDialog. This recovers the master-password type
// and records a failure when some other dialog was opened.
CMasterPasswordDlg& PasswordDialog(QDialog& dialog) {
    auto* typed = qobject_cast<CMasterPasswordDlg*>(&dialog);
    EXPECT_NE(typed, nullptr);
    return *typed;
}

// A script for the master-password dialog: type `text` (twice for a new
// one), press OK.
DialogScript::Script TypeAndOk(const std::string& text) {
    // The text is captured by value because the script runs later, when the command under test
    // opens its dialog. The confirm field is filled only when it is visible, which the tests show
    // happens for a dialog built with true.
    return [text](QDialog& dialog) {
        CMasterPasswordDlg& typed = PasswordDialog(dialog);
        typed.PasswordEdit()->setText(QString::fromStdString(text));
        if (typed.ConfirmEdit()->isVisible()) {
            typed.ConfirmEdit()->setText(QString::fromStdString(text));
        }
        QTest::mouseClick(typed.OkButton(), Qt::LeftButton);
    };
}

class DialogsTest : public ::testing::Test {
protected:
    // This runs after each test body, and a failing EXPECT here still fails that test. A leftover
    // queued answer or script would otherwise be consumed by the next test's dialogs. A test that
    // replaced the file picker gets the default back here.
    ~DialogsTest() override {
        EXPECT_EQ(DialogScript::Pending(), 0);
        DialogScript::Clear();
        COptionGeneralPage::SetFilePicker(nullptr);
    }
};

TEST_F(DialogsTest, QuickConnectTakesTheTypedTextsAndRefusesAUrlThatNamesNoServer) {
    CConnectDlg dialog;
    Show(dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("接続先"));
    // The URL box is expected to take focus on its own, so the typing below goes to it without a
    // click.
    MIRLE_WAIT_UNTIL(dialog.UrlBox()->hasFocus());
    EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(dialog.UrlBox(), "http://127.0.0.1:8080/dav/");
    QTest::keyClick(dialog.UrlBox(), Qt::Key_Tab);
    QTest::keyClicks(dialog.UserEdit(), "user");
    QTest::keyClick(dialog.UserEdit(), Qt::Key_Tab);
    QTest::keyClicks(dialog.PasswordEdit(), "pw");
    // Return in the password field triggers the default OK button, which accepts the dialog.
    QTest::keyClick(dialog.PasswordEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The typed URL is used but not added as an item of the combo box.
    EXPECT_EQ(dialog.UrlBox()->count(), 0);
    const Host& host = dialog.GetHost();
    EXPECT_EQ(host.url, "http://127.0.0.1:8080/dav/");
    EXPECT_EQ(host.username, "user");
    EXPECT_EQ(host.password, "pw");
    EXPECT_EQ(host.name, "");
    EXPECT_TRUE(host.rememberDir);
    EXPECT_EQ(host.localDir, "");

    CConnectDlg refused;
    Show(refused);
    // Each text is refused: empty, a non-http scheme, no scheme, or a scheme with no server. The
    // Ok answer is queued before the click because the refusal box is modal. The dialog stays open
    // each time.
    for (const char* url : {"", "ftp://127.0.0.1/", "dav.example/", "http://"}) {
        SCOPED_TRACE(url);
        refused.UrlBox()->setEditText(QString::fromUtf8(url));
        DialogScript::QueueAnswer(QMessageBox::Ok);
        QTest::mouseClick(refused.Buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_EQ(MessageBox::LastText(), QString::fromUtf8(FieldRules::kInvalidServerUrl));
        EXPECT_TRUE(refused.isVisible());
    }
    // The scheme is accepted in upper case, and the URL is kept exactly as typed.
    refused.UrlBox()->setEditText(QStringLiteral("HTTPS://dav.example"));
    QTest::mouseClick(refused.Buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(refused.result(), QDialog::Accepted);
    EXPECT_EQ(refused.GetHost().url, "HTTPS://dav.example");
}

// The profile fills fields on both pages and also fields that no page shows (hosts, autoConnect),
// so the test can check that those pass through unchanged. storedPassword is non-empty only so
// that its clearing is visible.
Profile OptionsProfile() {
    Profile profile;
    profile.toolPath = "/usr/bin/old-tool";
    profile.transferConnections = 2;
    profile.proxy.host = "proxy.local";
    profile.proxy.port = 3128;
    profile.proxy.username = "pu";
    profile.proxy.password = "pp";
    profile.proxy.storedPassword = "0Cstored";
    profile.hosts.push_back(Host{});
    profile.autoConnect = 0;
    return profile;
}

TEST_F(DialogsTest, OptionsGiveANewProxyRecordAndKeepTheRestOfTheProfile) {
    COptionPropertySheet sheet(OptionsProfile());
    Show(sheet);
    EXPECT_EQ(sheet.Tabs()->tabText(0), QStringLiteral("全般"));
    EXPECT_EQ(sheet.Tabs()->tabText(1), QStringLiteral("Proxy"));
    EXPECT_EQ(sheet.GeneralPage()->ToolEdit()->text(), QStringLiteral("/usr/bin/old-tool"));
    // The box must start checked, so that the click below leaves it unchecked and keepModifiedTime
    // comes back false.
    ASSERT_TRUE(sheet.GeneralPage()->KeepTimeBox()->isChecked());
    sheet.GeneralPage()->KeepTimeBox()->click();
    QSpinBox* connections = sheet.GeneralPage()->ConnectionsBox();
    EXPECT_EQ(connections->value(), 2);
    EXPECT_EQ(connections->minimum(), 1);
    EXPECT_EQ(connections->maximum(), 8);
    connections->setValue(6);
    // The test switches to the proxy page before editing it, as a user would.
    sheet.Tabs()->setCurrentIndex(1);
    COptionProxyPage* proxy = sheet.ProxyPage();
    EXPECT_EQ(proxy->PortEdit()->text(), QStringLiteral("3128"));
    EXPECT_EQ(proxy->PasswordEdit()->echoMode(), QLineEdit::Password);
    proxy->PortEdit()->setText("8080");
    QTest::mouseClick(sheet.Buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    ASSERT_EQ(sheet.result(), QDialog::Accepted);
    const Profile result = sheet.Result();
    EXPECT_EQ(result.proxy.port, 8080);
    EXPECT_EQ(result.proxy.host, "proxy.local");
    EXPECT_EQ(result.proxy.username, "pu");
    EXPECT_EQ(result.proxy.password, "pp");
    // Untouched password, yet the stored text is gone: with the master
    // password unknown the proxy password is saved empty.
    EXPECT_EQ(result.proxy.storedPassword, "");
    EXPECT_EQ(result.toolPath, "/usr/bin/old-tool");
    EXPECT_FALSE(result.keepModifiedTime);
    EXPECT_EQ(result.transferConnections, 6);
    EXPECT_EQ(result.hosts.size(), 1u);
    EXPECT_EQ(result.autoConnect, 0);
}

TEST_F(DialogsTest, APortThatIsNotAnIntegerIsRefusedOnOkAndOnLeavingThePage) {
    COptionPropertySheet sheet(OptionsProfile());
    Show(sheet);
    sheet.Tabs()->setCurrentIndex(1);
    sheet.ProxyPage()->PortEdit()->setText("http");

    DialogScript::QueueAnswer(QMessageBox::Ok);
    // Leaving the proxy page runs its port check. The non-integer text shows the message, the tab
    // switch is undone and focus returns to the port field.
    sheet.Tabs()->setCurrentIndex(0);
    EXPECT_EQ(MessageBox::LastText(), QStringLiteral("整数を入力してください。"));
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 1);
    MIRLE_WAIT_UNTIL(sheet.ProxyPage()->PortEdit()->hasFocus());

    // Refused on OK even from the other page.
    const int shown = MessageBox::ShownCount();
    sheet.ProxyPage()->PortEdit()->setText("");
    // With signals blocked, the switch back to page 0 skips the leave-page check. The OK click
    // below is then the only check, which ShownCount confirms as exactly one message, and it
    // brings the proxy tab back.
    sheet.Tabs()->blockSignals(true);
    sheet.Tabs()->setCurrentIndex(0);
    sheet.Tabs()->blockSignals(false);
    DialogScript::QueueAnswer(QMessageBox::Ok);
    QTest::mouseClick(sheet.Buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(MessageBox::ShownCount(), shown + 1);
    EXPECT_EQ(MessageBox::LastText(), QStringLiteral("整数を入力してください。"));
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 1);

    // Spaces around the number are accepted, and the port comes back as 80.
    sheet.ProxyPage()->PortEdit()->setText(" 80 ");
    QTest::mouseClick(sheet.Buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(sheet.Result().proxy.port, 80);
}

TEST_F(DialogsTest, AProxyPasswordTooLongToStoreIsRefused) {
    COptionPropertySheet sheet(OptionsProfile());
    Show(sheet);
    // The text is one character past the limit. Every character is 'x', so characters and UTF-8
    // bytes match. The proxy page is never made current, so the refusal comes from the check on OK
    // alone.
    sheet.ProxyPage()->PasswordEdit()->setText(
        QString(static_cast<int>(FieldRules::kMaxStoredPasswordBytes) + 1, 'x'));
    DialogScript::QueueAnswer(QMessageBox::Ok);
    QTest::mouseClick(sheet.Buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(MessageBox::LastText(), QString::fromUtf8(FieldRules::kPasswordTooLong));
    EXPECT_TRUE(sheet.isVisible());
}

TEST_F(DialogsTest, TheToolPickerStartsInAFolderPathOnlyAndCancelKeepsThePath) {
    testsupport::TempDir dir;
    const std::string folder = dir.Path();
    std::string start = "unset";
    std::optional<std::string> answer = std::string(folder) + "/editor";
    // The fake picker captures start and answer by reference. Reassigning answer below changes
    // what the next browse returns, and start records the folder each call was given.
    COptionGeneralPage::SetFilePicker([&](QWidget*, const std::string& startFolder) {
        start = startFolder;
        return answer;
    });
    Profile profile;
    profile.toolPath = folder;
    COptionPropertySheet sheet(profile);
    Show(sheet);
    QTest::mouseClick(sheet.GeneralPage()->BrowseButton(), Qt::LeftButton);
    // The tool path is an existing folder, so the picker is asked to start in it.
    EXPECT_EQ(start, folder);
    EXPECT_EQ(sheet.GeneralPage()->ToolEdit()->text().toStdString(), answer);

    // Now a file path: the system chooses where to start; cancel keeps the text.
    answer = std::nullopt;
    QTest::mouseClick(sheet.GeneralPage()->BrowseButton(), Qt::LeftButton);
    // The path now names a file inside that folder and not a folder, so an empty start folder is
    // passed. The nullopt answer acts as a cancel and leaves the text unchanged.
    EXPECT_EQ(start, "");
    EXPECT_EQ(sheet.GeneralPage()->ToolEdit()->text().toStdString(),
              std::string(folder) + "/editor");
    EXPECT_EQ(sheet.Result().toolPath, std::string(folder) + "/editor");
}

TEST_F(DialogsTest, AtStartUpTheResetIsHiddenAndAnEmptyTextIsACandidate) {
    // Built with false, the start-up form has no reset button and no confirm field, and an empty
    // password is accepted without any message.
    CMasterPasswordDlg dialog(false);
    Show(dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("マスターパスワード"));
    EXPECT_FALSE(dialog.ResetButton()->isVisible());
    EXPECT_FALSE(dialog.ConfirmEdit()->isVisible());
    EXPECT_EQ(dialog.PasswordLabel()->text(),
              QString::fromUtf8(MasterPasswordChange::kStartUpLabel));
    EXPECT_EQ(dialog.PasswordLabel()->buddy(), dialog.PasswordEdit());
    EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
    MIRLE_WAIT_UNTIL(dialog.PasswordEdit()->hasFocus());
    const int shown = MessageBox::ShownCount();
    QTest::keyClick(dialog.PasswordEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Password(), "");
    EXPECT_EQ(MessageBox::ShownCount(), shown);
}

TEST_F(DialogsTest, AsANewMasterPasswordAnEmptyTextIsRefused) {
    // Built with true, the dialog shows reset and refuses an empty new password with a message.
    CMasterPasswordDlg dialog(true);
    Show(dialog);
    EXPECT_TRUE(dialog.ResetButton()->isVisible());
    DialogScript::QueueAnswer(QMessageBox::Ok);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(MessageBox::LastText(), QStringLiteral("空のマスターパスワードは設定できません"));
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClicks(dialog.PasswordEdit(), "new one");
    QTest::keyClicks(dialog.ConfirmEdit(), "new one");
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Password(), "new one");
    EXPECT_FALSE(dialog.ResetRequested());
}

TEST_F(DialogsTest, ANewMasterPasswordIsTypedTwiceInLabelledFieldsAndAMismatchIsRefused) {
    CMasterPasswordDlg dialog(true);
    Show(dialog);
    EXPECT_EQ(dialog.PasswordLabel()->text(), QString::fromUtf8(MasterPasswordChange::kNewLabel));
    EXPECT_EQ(dialog.ConfirmLabel()->text(),
              QString::fromUtf8(MasterPasswordChange::kConfirmLabel));
    EXPECT_EQ(dialog.ConfirmLabel()->buddy(), dialog.ConfirmEdit());
    EXPECT_TRUE(dialog.ConfirmEdit()->isVisible());
    EXPECT_EQ(dialog.ConfirmEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.ResetButton()->toolTip(), QString::fromUtf8(MasterPasswordChange::kResetHint));

    // Typed differently, or not typed again: refused, the dialog stays.
    for (const char* second : {"new onf", ""}) {
        SCOPED_TRACE(second);
        dialog.PasswordEdit()->setText("new one");
        dialog.ConfirmEdit()->setText(second);
        DialogScript::QueueAnswer(QMessageBox::Ok);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        EXPECT_EQ(MessageBox::LastText(),
                  QString::fromUtf8(MasterPasswordChange::kMismatchRefused));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.ConfirmEdit()->text().isEmpty());
    }
    dialog.ConfirmEdit()->setText("new one");
    // Return in the confirm field accepts once both entries match.
    QTest::keyClick(dialog.ConfirmEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Password(), "new one");
}

TEST_F(DialogsTest, TheResetAsksFirstAndThenEndsTheDialogEvenWhenEmpty) {
    CMasterPasswordDlg dialog(true);
    Show(dialog);
    // Cancel on the reset question leaves the dialog open with no reset requested. Ok then ends it
    // as accepted with ResetRequested set, even though both fields are empty.
    DialogScript::QueueAnswer(QMessageBox::Cancel);
    QTest::mouseClick(dialog.ResetButton(), Qt::LeftButton);
    EXPECT_EQ(MessageBox::LastText(), QString::fromUtf8(MasterPasswordChange::kResetQuestion));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.ResetRequested());

    DialogScript::QueueAnswer(QMessageBox::Ok);
    QTest::mouseClick(dialog.ResetButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.ResetRequested());

    CMasterPasswordDlg cancelled(true);
    Show(cancelled);
    cancelled.PasswordEdit()->setText("x");
    // Escape rejects the dialog even after text was typed.
    QTest::keyClick(cancelled.PasswordEdit(), Qt::Key_Escape);
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

TEST_F(DialogsTest, TheMasterPasswordCommandSetsWhatWasChosen) {
    struct Case {
        const char* what;
        bool known;
        DialogScript::Script script;
        // Answer to the unknown-password confirmation, when one is expected.
        std::optional<QMessageBox::StandardButton> confirmation;
        bool changed;
        std::string expected;
    };
    // The loop below answers the reset's question.
    const auto reset = [](QDialog& dialog) {
        QTest::mouseClick(PasswordDialog(dialog).ResetButton(), Qt::LeftButton);
    };
    // The cancel script types text first, to show that a cancelled dialog's text never reaches the
    // profile.
    const auto cancel = [](QDialog& dialog) {
        PasswordDialog(dialog).PasswordEdit()->setText("ignored");
        QTest::mouseClick(PasswordDialog(dialog).CancelButton(), Qt::LeftButton);
    };
    const Case cases[] = {
        {"known, typed", true, TypeAndOk("typed"), std::nullopt, true, "typed"},
        {"known, reset", true, reset, std::nullopt, true, "the default"},
        {"known, cancelled", true, cancel, std::nullopt, false, "old"},
        {"unknown, typed, confirmed", false, TypeAndOk("typed"), QMessageBox::Ok, true, "typed"},
        {"unknown, typed, not confirmed", false, TypeAndOk("typed"), QMessageBox::Cancel, false,
         "old"},
        {"unknown, reset, not confirmed", false, reset, QMessageBox::Cancel, false, "old"},
        {"unknown, reset, confirmed", false, reset, QMessageBox::Ok, true, "the default"},
        {"unknown, cancelled", false, cancel, std::nullopt, false, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Profile profile;
        profile.defaultMasterPassword = "the default";
        profile.masterPassword = "old";
        profile.masterPasswordKnown = c.known;
        DialogScript::SetNext(c.script);
        testsupport::CapturedLog log;
        const int shownBefore = MessageBox::ShownCount();
        // Whether reset is pressed comes from the case name. The reset question's Ok is queued
        // before the confirmation's answer because it is asked first. For example, "unknown,
        // reset, not confirmed" queues Ok and then Cancel.
        const bool resetPressed = std::string(c.what).find("reset") != std::string::npos;
        if (resetPressed) {
            DialogScript::QueueAnswer(QMessageBox::Ok);
        }
        if (c.confirmation) {
            DialogScript::QueueAnswer(*c.confirmation);
        }
        EXPECT_EQ(RunMasterPasswordCommand(nullptr, profile), c.changed);
        EXPECT_EQ(profile.masterPassword, c.expected);
        // The password counts as known afterwards if it was known before or the command changed
        // it.
        EXPECT_EQ(profile.masterPasswordKnown, c.known || c.changed);
        const std::vector<std::string> lines = log.Lines();
        const std::string last = lines.empty() ? std::string() : lines.back();
        if (c.changed) {
            // A change logs kChangedLog for a typed password and kResetLog for a reset. An
            // unchanged profile must log nothing.
            EXPECT_EQ(last, c.expected == "typed" ? MasterPasswordChange::kChangedLog
                                                  : MasterPasswordChange::kResetLog);
        } else {
            EXPECT_EQ(last, "");
        }
        // The reset's own question, then the confirmation, if any.
        EXPECT_EQ(MessageBox::ShownCount() - shownBefore,
                  (resetPressed ? 1 : 0) + (c.confirmation ? 1 : 0));
        if (c.confirmation) {
            EXPECT_EQ(MessageBox::LastText(),
                      QString::fromUtf8(MasterPasswordChange::kUnknownConfirmation));
        }
        EXPECT_EQ(DialogScript::Pending(), 0);
    }
}

TEST_F(DialogsTest, TheStartUpPromptRetriesUntilTheRightPassword) {
    testsupport::TempDir dir;
    // The saved file has master password "right" and a host with a password, so a correct load can
    // be recognised by the host password it returns.
    const std::string path = dir.Path("mirle.ini");
    Profile saved;
    saved.SetMasterPassword("right");
    Host host;
    host.name = "h";
    host.password = "host secret";
    saved.hosts.push_back(host);
    ASSERT_TRUE(saved.Save(path));

    QtMasterPasswordPrompter prompter;
    // Wrong, "again?" Yes; cancelled, "again?" Yes; right.
    DialogScript::SetNext([](QDialog& dialog) {
        EXPECT_FALSE(PasswordDialog(dialog).ResetButton()->isVisible());
        TypeAndOk("wrong")(dialog);
    });
    DialogScript::SetNext([](QDialog& dialog) { dialog.reject(); });
    DialogScript::SetNext(TypeAndOk("right"));
    DialogScript::QueueAnswer(QMessageBox::Yes);
    DialogScript::QueueAnswer(QMessageBox::Yes);
    Profile profile;
    // The expectations below check that the right password ended in a loaded profile whose host
    // password reads back as saved.
    EXPECT_FALSE(SettleMasterPasswordAndLoad(profile, path, prompter));
    EXPECT_EQ(MessageBox::LastText(), QString::fromUtf8(kMasterPasswordMismatchRetry));
    EXPECT_EQ(profile.masterPassword, "right");
    ASSERT_EQ(profile.hosts.size(), 1u);
    EXPECT_EQ(profile.hosts[0].password, "host secret");

    // Giving up: No, then the OK message.
    DialogScript::SetNext(TypeAndOk("wrong"));
    DialogScript::QueueAnswer(QMessageBox::No);
    DialogScript::QueueAnswer(QMessageBox::Ok);
    Profile givenUp;
    EXPECT_FALSE(SettleMasterPasswordAndLoad(givenUp, path, prompter));
    EXPECT_EQ(MessageBox::LastText(), QString::fromUtf8(kMasterPasswordGivenUp));
    EXPECT_FALSE(givenUp.masterPasswordKnown);
}

}  // namespace
