/*
 * Drives CSiteListDlg with real mouse and keyboard events under QTest: the host list with its
 * auto-connect mark, its buttons, and the CSitePropertySheet that New and Edit open. The sheet and
 * the confirmation boxes run modally. A test therefore queues a callback with
 * DialogScript::SetNext, which acts on the sheet once it is shown, and queues message-box answers
 * with QueueAnswer before the click that opens them. The fixture builds a shown three-host dialog.
 * On teardown it checks that nothing queued was left unused and resets the folder picker.
 */
#include "ui/gui/site_list_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "support/gui_wait.h"
#include "ui/field_rules.h"
#include "ui/gui/site_host_page.h"
#include "ui/gui/site_list_ctrl.h"
#include "ui/gui/site_property_sheet.h"
#include "widgets/dialog_script.h"
#include "widgets/message_box.h"

namespace {

// Every field gets a value made from the name, so fields differ between hosts and a dropped or
// swapped field shows in a check. rememberDir is false so that it differs from the checked box a
// new host starts with.
Host MakeHost(const std::string& name) {
    Host host;
    host.name = name;
    host.url = "http://127.0.0.1/" + name + "/";
    host.username = "user-" + name;
    host.password = "pass-" + name;
    host.storedPassword = "0Cstored-" + name;
    host.localDir = "/tmp/" + name;
    host.remoteDir = "/dav/" + name + "/";
    host.rememberDir = false;
    return host;
}

// Compares every field MakeHost sets, so a test can prove a host was left exactly as it was built.
bool SameHost(const Host& a, const Host& b) {
    return a.name == b.name && a.url == b.url && a.username == b.username &&
           a.password == b.password && a.storedPassword == b.storedPassword &&
           a.localDir == b.localDir && a.remoteDir == b.remoteDir && a.rememberDir == b.rememberDir;
}

// The script callback receives the shown dialog as a plain QDialog; the cast recovers the property
// sheet, and a failed cast is reported as a test failure.
CSitePropertySheet& Sheet(QDialog& dialog) {
    auto* sheet = qobject_cast<CSitePropertySheet*>(&dialog);
    EXPECT_NE(sheet, nullptr);
    return *sheet;
}

// Clicks OK with the mouse, so the sheet's own checks run before it accepts.
void ClickOk(CSitePropertySheet& sheet) {
    QTest::mouseClick(sheet.Buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

class SiteListDlgTest : public ::testing::Test {
protected:
    // Three hosts with B, index 1, marked for auto-connect, and "/current/remote/" as the folder
    // that the current-folder button offers. Showing the dialog and waiting for it to be exposed
    // comes first, so row rectangles, focus and clicks are real.
    SiteListDlgTest()
        : m_dialog({MakeHost("A"), MakeHost("B"), MakeHost("C")}, 1, "/current/remote/") {
        m_dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_dialog));
    }
    // Fails the test if a queued script or answer was never used, then clears the queue and the
    // folder picker so that no test's hooks reach the next test.
    ~SiteListDlgTest() override {
        EXPECT_EQ(DialogScript::Pending(), 0);
        DialogScript::Clear();
        CSiteHostPage::SetFolderPicker(nullptr);
    }

    // Reads column 0 of the list model: the text each row displays, with "* " before the
    // auto-connect host.
    QStringList Rows() const {
        QStringList rows;
        const auto* model = m_dialog.List()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            rows << model->index(i, 0).data().toString();
        }
        return rows;
    }

    // The centre of a row in viewport coordinates, where QTest mouse events are sent.
    QPoint RowCentre(int row) const {
        return m_dialog.List()->visualRect(m_dialog.List()->model()->index(row, 0)).center();
    }
    // -1 from FirstSelectedRow means no row is selected.
    void ClearSelection() {
        m_dialog.List()->clearSelection();
        EXPECT_EQ(m_dialog.List()->FirstSelectedRow(), -1);
    }
    void ClickRow(int row) {
        QTest::mouseClick(m_dialog.List()->viewport(), Qt::LeftButton, {}, RowCentre(row));
    }

    CSiteListDlg m_dialog;
};

// The fixture's mark on B shows as "* B". Focus reaches the list only after the dialog is shown,
// so the test waits for it.
TEST_F(SiteListDlgTest, ShowsTheNamesWithTheAutoConnectMarkAndStartsOnTheList) {
    EXPECT_EQ(m_dialog.windowTitle(), QStringLiteral("ホスト一覧"));
    EXPECT_EQ(Rows(), (QStringList{"A", "* B", "C"}));
    EXPECT_TRUE(m_dialog.ConnectButton()->isDefault());
    MIRLE_WAIT_UNTIL(m_dialog.List()->hasFocus());
}

TEST_F(SiteListDlgTest, EnterOnAFreshListConnectsTheAutoConnectOrFirstOrLastUsedHost) {
    struct Case {
        const char* what;
        int autoConnect;
        int lastUsed;
        int expected;
    };
    // Each case sets the mark and a last-used host, with -1 meaning none. A last-used host wins
    // over the mark, and a mark past the end of the list falls back to row 0.
    const Case cases[] = {
        {"the auto-connect host", 2, -1, 2},
        {"no mark: the first", -1, -1, 0},
        {"a mark beyond the list: the first", 7, -1, 0},
        {"the host last used", 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSiteListDlg dialog({MakeHost("A"), MakeHost("B"), MakeHost("C")}, c.autoConnect, "");
        // Called before show, so the chosen row must already be current when the list first takes
        // focus.
        dialog.SelectHost(c.lastUsed);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        MIRLE_WAIT_UNTIL(dialog.List()->hasFocus());
        EXPECT_EQ(dialog.List()->currentIndex().row(), c.expected);
        // Return on the list accepts the dialog and reports the current row as ChosenIndex.
        QTest::keyClick(dialog.List(), Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.ChosenIndex(), c.expected);
    }
    // No host: nothing to connect, and the buttons say so.
    CSiteListDlg empty({}, -1, "");
    // With no hosts, Connect and Edit are disabled from construction, before the dialog is ever
    // shown.
    EXPECT_FALSE(empty.ConnectButton()->isEnabled());
    EXPECT_FALSE(empty.EditButton()->isEnabled());
}

TEST_F(SiteListDlgTest, ANewHostIsAddedAsTypedAndCancelAddsNothing) {
    // The script runs while the New sheet is modal and checks the defaults first: an empty name,
    // the remember box checked, and a masked password field.
    DialogScript::SetNext([](QDialog& dialog) {
        CSitePropertySheet& sheet = Sheet(dialog);
        EXPECT_EQ(sheet.windowTitle(), QStringLiteral("ホストの設定"));
        CSiteHostPage* page = sheet.Page();
        EXPECT_TRUE(page->NameEdit()->text().isEmpty());
        EXPECT_TRUE(page->RememberCheck()->isChecked());
        EXPECT_EQ(page->PasswordEdit()->echoMode(), QLineEdit::Password);
        QTest::keyClicks(page->NameEdit(), "New");
        page->UrlEdit()->setText(QStringLiteral("https://127.0.0.1/日本語/"));
        page->PasswordEdit()->setText("secret");
        // A new host has no current folder to offer: the field is cleared.
        page->RemoteDirEdit()->setText("/typed/");
        // Clicking the current-folder button on a new host empties the remote folder field,
        // whatever was typed there.
        QTest::mouseClick(page->CurrentFolderButton(), Qt::LeftButton);
        EXPECT_TRUE(page->RemoteDirEdit()->text().isEmpty());
        ClickOk(sheet);
    });
    QTest::mouseClick(m_dialog.NewButton(), Qt::LeftButton);
    // A new host goes at the end and becomes both the selected and the current row. Its
    // storedPassword starts empty, and only the typed password is set.
    ASSERT_EQ(m_dialog.Hosts().size(), 4u);
    const Host& added = m_dialog.Hosts()[3];
    EXPECT_EQ(added.name, "New");
    EXPECT_EQ(added.url, "https://127.0.0.1/日本語/");
    EXPECT_EQ(added.password, "secret");
    EXPECT_EQ(added.remoteDir, "");
    EXPECT_TRUE(added.rememberDir);
    EXPECT_EQ(added.storedPassword, "");
    EXPECT_EQ(Rows(), (QStringList{"A", "* B", "C", "New"}));
    EXPECT_EQ(m_dialog.List()->FirstSelectedRow(), 3);
    EXPECT_EQ(m_dialog.List()->currentIndex().row(), 3);

    // Rejecting the sheet adds nothing, even though its name field was filled.
    DialogScript::SetNext([](QDialog& dialog) {
        Sheet(dialog).Page()->NameEdit()->setText("Dropped");
        dialog.reject();
    });
    QTest::mouseClick(m_dialog.NewButton(), Qt::LeftButton);
    EXPECT_EQ(m_dialog.Hosts().size(), 4u);

    // A URL that names no server is refused, the sheet staying open; a
    // host without a name is added.
    DialogScript::SetNext([](QDialog& dialog) {
        CSitePropertySheet& sheet = Sheet(dialog);
        // Each refused URL opens a modal message box, so an OK answer is queued before each click.
        // Afterwards the sheet is still open and focus is back on the URL field. The refused URLs
        // are an empty one, an ftp one, one without a scheme and one without a host.
        for (const char* url : {"", "ftp://127.0.0.1/", "127.0.0.1/dav/", "https:///dav/"}) {
            SCOPED_TRACE(url);
            sheet.Page()->UrlEdit()->setText(QString::fromUtf8(url));
            DialogScript::QueueAnswer(QMessageBox::Ok);
            ClickOk(sheet);
            EXPECT_EQ(MessageBox::LastText(), QString::fromUtf8(FieldRules::kInvalidServerUrl));
            EXPECT_TRUE(sheet.isVisible());
            EXPECT_EQ(sheet.focusWidget(), sheet.Page()->UrlEdit());
        }
        // Surrounding spaces are trimmed before the URL is checked and stored. A user:password
        // part and a port are accepted, and the empty name does not block OK.
        sheet.Page()->UrlEdit()->setText(QStringLiteral(" http://u:p@127.0.0.1:8080 "));
        ClickOk(sheet);
        EXPECT_FALSE(sheet.isVisible());
    });
    QTest::mouseClick(m_dialog.NewButton(), Qt::LeftButton);
    ASSERT_EQ(m_dialog.Hosts().size(), 5u);
    EXPECT_EQ(m_dialog.Hosts()[4].url, "http://u:p@127.0.0.1:8080");
    // Adding hosts at the end leaves the mark on index 1.
    EXPECT_EQ(m_dialog.AutoConnectIndex(), 1);
}

TEST_F(SiteListDlgTest, EditingReplacesEveryFieldButKeepsTheStoredPassword) {
    // Clicking row 1 selects B, which is the host Edit opens.
    ClickRow(1);
    DialogScript::SetNext([](QDialog& dialog) {
        CSiteHostPage* page = Sheet(dialog).Page();
        EXPECT_EQ(page->NameEdit()->text(), QStringLiteral("B"));
        EXPECT_EQ(page->PasswordEdit()->text(), QStringLiteral("pass-B"));
        EXPECT_FALSE(page->RememberCheck()->isChecked());
        page->NameEdit()->setText("B2");
        page->UserEdit()->setText("someone");
        page->PasswordEdit()->setText("new");
        page->LocalDirEdit()->setText("/home/b");
        // For an existing host, the current-folder button fills in the folder the dialog was built
        // with.
        QTest::mouseClick(page->CurrentFolderButton(), Qt::LeftButton);
        EXPECT_EQ(page->RemoteDirEdit()->text(), QStringLiteral("/current/remote/"));
        // Clicking the unchecked box turns rememberDir on for B.
        QTest::mouseClick(page->RememberCheck(), Qt::LeftButton);
        ClickOk(Sheet(dialog));
    });
    QTest::mouseClick(m_dialog.EditButton(), Qt::LeftButton);
    const Host& edited = m_dialog.Hosts()[1];
    EXPECT_EQ(edited.name, "B2");
    EXPECT_EQ(edited.url, "http://127.0.0.1/B/");
    EXPECT_EQ(edited.username, "someone");
    EXPECT_EQ(edited.password, "new");
    EXPECT_EQ(edited.localDir, "/home/b");
    EXPECT_EQ(edited.remoteDir, "/current/remote/");
    EXPECT_TRUE(edited.rememberDir);
    // Every field shown on the sheet takes its new value, and the URL keeps its untouched value,
    // but storedPassword is carried over from the original host.
    EXPECT_EQ(edited.storedPassword, "0Cstored-B");
    // The mark stays on row 1 under the host's new name.
    EXPECT_EQ(Rows(), (QStringList{"A", "* B2", "C"}));
}

TEST_F(SiteListDlgTest, CancellingTheSheetLeavesTheHostAsItWasAlsoAfterTheFolderPicker) {
    std::string pickerStart;
    // The fake picker records the folder it was asked to start from and returns a fixed choice.
    CSiteHostPage::SetFolderPicker([&](QWidget*, const std::string& start) {
        pickerStart = start;
        return std::optional<std::string>("/picked");
    });
    ClickRow(2);
    DialogScript::SetNext([](QDialog& dialog) {
        CSiteHostPage* page = Sheet(dialog).Page();
        QTest::mouseClick(page->BrowseButton(), Qt::LeftButton);
        EXPECT_EQ(page->LocalDirEdit()->text(), QStringLiteral("/picked"));
        page->NameEdit()->setText("changed");
        QTest::mouseClick(Sheet(dialog).Buttons()->button(QDialogButtonBox::Cancel),
                          Qt::LeftButton);
    });
    QTest::mouseClick(m_dialog.EditButton(), Qt::LeftButton);
    // The picker starts from the host's current local folder.
    EXPECT_EQ(pickerStart, "/tmp/C");
    // Cancel throws away both the picked folder and the name change.
    EXPECT_TRUE(SameHost(m_dialog.Hosts()[2], MakeHost("C")));

    // A cancelled picker leaves the field as it was.
    CSiteHostPage::SetFolderPicker([](QWidget*, const std::string&) { return std::nullopt; });
    // OK after a cancelled pick stores a host identical to the original.
    DialogScript::SetNext([](QDialog& dialog) {
        CSiteHostPage* page = Sheet(dialog).Page();
        QTest::mouseClick(page->BrowseButton(), Qt::LeftButton);
        EXPECT_EQ(page->LocalDirEdit()->text(), QStringLiteral("/tmp/C"));
        ClickOk(Sheet(dialog));
    });
    QTest::mouseClick(m_dialog.EditButton(), Qt::LeftButton);
    EXPECT_TRUE(SameHost(m_dialog.Hosts()[2], MakeHost("C")));
}

TEST_F(SiteListDlgTest, APasswordTooLongToStoreIsRefusedAndTheSheetStaysOpen) {
    ClickRow(0);
    DialogScript::SetNext([](QDialog& dialog) {
        CSitePropertySheet& sheet = Sheet(dialog);
        // One byte over the limit, in ASCII, where characters and bytes agree.
        const QString tooLong(static_cast<int>(FieldRules::kMaxStoredPasswordBytes) + 1, 'x');
        sheet.Page()->PasswordEdit()->setText(tooLong);
        DialogScript::QueueAnswer(QMessageBox::Ok);
        ClickOk(sheet);
        EXPECT_EQ(MessageBox::LastText(), QString::fromUtf8(FieldRules::kPasswordTooLong));
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.focusWidget(), sheet.Page()->PasswordEdit());
        // Removing one character brings the password to exactly the limit, which is accepted and
        // closes the sheet.
        sheet.Page()->PasswordEdit()->setText(tooLong.left(tooLong.size() - 1));
        ClickOk(sheet);
        EXPECT_FALSE(sheet.isVisible());
    });
    QTest::mouseClick(m_dialog.EditButton(), Qt::LeftButton);
    // The stored password is exactly kMaxStoredPasswordBytes bytes long.
    EXPECT_EQ(m_dialog.Hosts()[0].password.size(), FieldRules::kMaxStoredPasswordBytes);
}

TEST_F(SiteListDlgTest, ButtonsThatNeedASelectionAreDisabledAndDoNothingWithoutOne) {
    QList<QPushButton*> needing = {m_dialog.EditButton(), m_dialog.DeleteButton(),
                                   m_dialog.ConnectButton()};
    for (QPushButton* button : needing) {
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    }
    ClearSelection();
    for (QPushButton* button : needing) {
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    }
    EXPECT_TRUE(m_dialog.NewButton()->isEnabled());
    EXPECT_TRUE(m_dialog.AutoConnectButton()->isEnabled());
    EXPECT_TRUE(m_dialog.CloseButton()->isEnabled());
    const int shown = MessageBox::ShownCount();
    // The script is queued only to catch a sheet that should not open. Pending still being 1
    // afterwards proves that none opened, and clearing it keeps the fixture's teardown check from
    // failing.
    DialogScript::SetNext([](QDialog&) { ADD_FAILURE() << "no sheet expected"; });
    QTest::mouseClick(m_dialog.EditButton(), Qt::LeftButton);
    QTest::mouseClick(m_dialog.DeleteButton(), Qt::LeftButton);
    QTest::mouseClick(m_dialog.ConnectButton(), Qt::LeftButton);
    EXPECT_EQ(DialogScript::Pending(), 1);
    DialogScript::Clear();
    // An unchanged ShownCount shows that Delete without a selection opened no confirmation box.
    EXPECT_EQ(MessageBox::ShownCount(), shown);
    EXPECT_EQ(m_dialog.Hosts().size(), 3u);
    EXPECT_TRUE(m_dialog.isVisible());
    ClickRow(2);
    for (QPushButton* button : needing) {
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    }
}

TEST_F(SiteListDlgTest, DeletingAsksFirstAndLeavesTheMarkOnItsRowNumber) {
    ClickRow(0);
    // Cancel on the confirmation keeps every row.
    DialogScript::QueueAnswer(QMessageBox::Cancel);
    QTest::mouseClick(m_dialog.DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(MessageBox::LastText(), QStringLiteral("削除してもよろしいですか？"));
    EXPECT_EQ(Rows(), (QStringList{"A", "* B", "C"}));

    // Row 0 is deleted and the rows move up, but the mark stays at index 1, which is now C.
    DialogScript::QueueAnswer(QMessageBox::Ok);
    QTest::mouseClick(m_dialog.DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(Rows(), (QStringList{"B", "* C"}));
    EXPECT_EQ(m_dialog.AutoConnectIndex(), 1);

    // Deleting the marked last row leaves an index beyond the list.
    ClickRow(1);
    // The list now has rows B and C with the mark at index 1, and row 1 is the marked last row.
    DialogScript::QueueAnswer(QMessageBox::Ok);
    QTest::mouseClick(m_dialog.DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(Rows(), (QStringList{"B"}));
    EXPECT_EQ(m_dialog.AutoConnectIndex(), 1);
}

TEST_F(SiteListDlgTest, TheAutoConnectButtonMovesOrRemovesTheMark) {
    // On the marked host, where the list starts: the mark goes.
    QTest::mouseClick(m_dialog.AutoConnectButton(), Qt::LeftButton);
    // A second click would set the mark again, because the toggle goes by the selected row.
    EXPECT_EQ(m_dialog.AutoConnectIndex(), -1);
    // Clicking a different row and pressing the button moves the mark there; pressing again on the
    // marked row removes it.
    ClickRow(2);
    QTest::mouseClick(m_dialog.AutoConnectButton(), Qt::LeftButton);
    EXPECT_EQ(Rows(), (QStringList{"A", "B", "* C"}));
    ClickRow(0);
    QTest::mouseClick(m_dialog.AutoConnectButton(), Qt::LeftButton);
    EXPECT_EQ(Rows(), (QStringList{"* A", "B", "C"}));
    QTest::mouseClick(m_dialog.AutoConnectButton(), Qt::LeftButton);
    EXPECT_EQ(Rows(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(m_dialog.AutoConnectIndex(), -1);
}

TEST_F(SiteListDlgTest, DoubleClickingAHostConnectsToIt) {
    QTest::mouseDClick(m_dialog.List()->viewport(), Qt::LeftButton, {}, RowCentre(2));
    // The double-click's accept may take effect after the click returns, so the test waits until
    // the dialog is hidden.
    MIRLE_WAIT_UNTIL(!m_dialog.isVisible());
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_dialog.ChosenIndex(), 2);
}

TEST_F(SiteListDlgTest, ADoubleClickBelowTheRowsWithoutASelectionKeepsTheListOpen) {
    ClearSelection();
    const QRect viewport = m_dialog.List()->viewport()->rect();
    // Two pixels above the bottom of the viewport, below the three rows, where no item is hit.
    QTest::mouseDClick(m_dialog.List()->viewport(), Qt::LeftButton, {},
                       QPoint(viewport.center().x(), viewport.bottom() - 2));
    // A short wait lets any queued accept run before the test checks that the dialog stayed open.
    QTest::qWait(50);
    EXPECT_TRUE(m_dialog.isVisible());
    EXPECT_EQ(m_dialog.ChosenIndex(), -1);
}

TEST_F(SiteListDlgTest, ConnectTakesTheSelectedRowAndCloseKeepsTheEdits) {
    ClickRow(1);
    QTest::keyClick(m_dialog.List(), Qt::Key_Return);
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_dialog.ChosenIndex(), 1);

    // A second, one-host dialog without a mark. A host added with New stays in Hosts() after Close
    // rejects the dialog, so a caller can read the edits whatever the result.
    CSiteListDlg second({MakeHost("A")}, -1, "");
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    DialogScript::SetNext([](QDialog& dialog) {
        Sheet(dialog).Page()->NameEdit()->setText("Z");
        Sheet(dialog).Page()->UrlEdit()->setText("http://127.0.0.1/Z/");
        ClickOk(Sheet(dialog));
    });
    QTest::mouseClick(second.NewButton(), Qt::LeftButton);
    QTest::mouseClick(second.CloseButton(), Qt::LeftButton);
    EXPECT_EQ(second.result(), QDialog::Rejected);
    ASSERT_EQ(second.Hosts().size(), 2u);
    EXPECT_EQ(second.Hosts()[1].name, "Z");
}

TEST_F(SiteListDlgTest, WideningTheDialogWidensTheListAndMovesEveryButton) {
    QList<QPushButton*> buttons = {m_dialog.NewButton(),     m_dialog.EditButton(),
                                   m_dialog.DeleteButton(),  m_dialog.AutoConnectButton(),
                                   m_dialog.ConnectButton(), m_dialog.CloseButton()};
    const int listWidth = m_dialog.List()->width();
    QList<QRect> before;
    for (QPushButton* button : buttons) {
        before << button->geometry();
    }
    // The dialog grows by 100 by 50. All the extra width goes to the list, so every button moves
    // right by 100 and keeps its size.
    m_dialog.resize(m_dialog.width() + 100, m_dialog.height() + 50);
    MIRLE_WAIT_UNTIL((m_dialog.List()->width()) == (listWidth + 100));
    for (int i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->x(), before[i].x() + 100) << buttons[i]->text().toStdString();
        EXPECT_EQ(buttons[i]->size(), before[i].size());
    }
    // "接続" and "閉じる" keep to the bottom, the others to the top.
    EXPECT_EQ(buttons[0]->y(), before[0].y());
    EXPECT_EQ(buttons[5]->y(), before[5].y() + 50);
}

}  // namespace
