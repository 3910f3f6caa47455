/*
 * Tests the folder picker and the make-folder dialog with no user, by queueing answers through
 * DialogScript before each DoModal call. A queued string plays an OK with that text, and
 * std::nullopt plays a cancel. Each answer is taken only by a dialog of its own answer type, so
 * queue order across the two dialogs does not decide which one gets it. The make-folder dialog is
 * also driven with real keystrokes, to check its title, label and buttons, and that the typed name
 * comes back unchanged.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "panes/gui/make_directory_dlg.h"
#include "widgets/dialog_script.h"
#include "widgets/folder_dialog.h"

TEST(FolderDialog, QueuedAnswerGivesOkWithTheFolderOrCancel) {
    CFolderDialog dialog;
    dialog.SetInitialFolder("/home");
    EXPECT_EQ(dialog.GetInitialFolder(), "/home");
    // The answer is queued before DoModal because DoModal takes it from the queue; the space in
    // the path survives into GetFolderPath.
    DialogScript::QueueAnswer(CFolderDialog::Answer{std::string("/tmp/a b")});
    EXPECT_EQ(dialog.DoModal(), CFolderDialog::kOk);
    EXPECT_EQ(dialog.GetFolderPath(), "/tmp/a b");
    DialogScript::QueueAnswer(CFolderDialog::Answer{std::nullopt});
    // A fresh dialog given a cancel answer sets no folder path, so GetFolderPath stays empty.
    CFolderDialog other;
    EXPECT_EQ(other.DoModal(), CFolderDialog::kCancel);
    EXPECT_EQ(other.GetFolderPath(), "");
}

TEST(MakeDirectoryDlg, TextsAndTheNameAsTyped) {
    CMakeDirectoryDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("フォルダ作成"));
    const auto labels = dialog.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("作成するフォルダの名前を入力して下さい"));
    QStringList buttons;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        buttons << button->text();
        if (button->text() == QStringLiteral("OK")) {
            EXPECT_TRUE(button->isDefault());
        }
    }
    EXPECT_TRUE(buttons.contains(QStringLiteral("OK")));
    EXPECT_TRUE(buttons.contains(QStringLiteral("キャンセル")));

    // Typed into the real dialog: the name is taken as typed, separators too.
    dialog.show();
    dialog.NameEdit()->setFocus();
    QTest::keyClicks(dialog.NameEdit(), QStringLiteral("a/b"));
    // Return fires the OK button, checked above to be the default, so the dialog accepts without
    // DoModal and keeps the slash in the name.
    QTest::keyClick(dialog.NameEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetName(), "a/b");

    // An empty string still plays as OK: only std::nullopt plays a cancel.
    DialogScript::QueueAnswer(CMakeDirectoryDlg::Answer{std::string("")});
    CMakeDirectoryDlg empty;
    EXPECT_EQ(empty.DoModal(), QDialog::Accepted);
    EXPECT_EQ(empty.GetName(), "");
    DialogScript::QueueAnswer(CMakeDirectoryDlg::Answer{std::nullopt});
    CMakeDirectoryDlg cancelled;
    EXPECT_EQ(cancelled.DoModal(), QDialog::Rejected);
}

// Both dialogs answer with an optional folder name: a name queued for one must
// never answer the other, whatever the order they come in.
TEST(DialogScript, EachDialogTakesOnlyTheAnswersOfItsOwnType) {
    DialogScript::QueueAnswer(CMakeDirectoryDlg::Answer{std::string("name")});
    DialogScript::QueueAnswer(CFolderDialog::Answer{std::nullopt});
    // Pending counts queued answers of every type together.
    EXPECT_EQ(DialogScript::Pending(), 2);
    CFolderDialog picker;
    // The folder dialog passes over the make-folder answer queued first and takes its own cancel,
    // so one answer is left for the next dialog.
    EXPECT_EQ(picker.DoModal(), CFolderDialog::kCancel);
    EXPECT_EQ(DialogScript::Pending(), 1);
    CMakeDirectoryDlg dialog;
    EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetName(), "name");
    EXPECT_EQ(DialogScript::Pending(), 0);
}
