/*
 * Drives CLocalListCtrl, the pane that lists a local folder, through keystrokes, commands and
 * scripted dialog answers over a temporary tree, checking both the rows shown and the disk. SetUp
 * builds the tree and shows the pane; each test then calls ShowFolder before anything else.
 * TearDown resets the Desktop launch recording and the default-application answer, which are
 * static and which several tests change. Refused renames, deletions and new folders are checked
 * three ways: the disk is unchanged, a line is written to a CapturedLog, and MessageBox::LastText
 * gives the reason. SlowDesktopTest puts a slow fake xdg-mime first in PATH to check that the
 * window keeps running while it waits, and that a pane destroyed during the wait launches nothing.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "log/log.h"
#include "panes/gui/local_list_ctrl.h"
#include "panes/gui/make_directory_dlg.h"
#include "platform/desktop.h"
#include "support/captured_log.h"
#include "support/files.h"
#include "support/gui_wait.h"
#include "support/temp_dir.h"
#include "widgets/dialog_script.h"
#include "widgets/message_box.h"
#include "widgets/qt_text.h"

namespace {

namespace fs = std::filesystem;

// A pane over a private temporary tree:
//   a.txt  .hidden  b.tar.gz  sub/inner.txt
class LocalPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile("a.txt", "a");
        WriteFile(".hidden", "h");
        WriteFile("b.tar.gz", "b");
        fs::create_directory(Path("sub"));
        WriteFile("sub/inner.txt", "i");
        // The pane is sized and shown so that key clicks and the in-place editor act on a visible
        // widget.
        m_pane.resize(600, 400);
        m_pane.show();
    }
    void TearDown() override {
        // Launch recording and the default-application answer are shared Desktop state, so they
        // are put back after every test.
        Desktop::RecordLaunches(false);
        Desktop::ClearRecordedLaunches();
        Desktop::SetDefaultApplicationAnswer(std::nullopt);
    }

    std::string Path(const std::string& relative) const { return m_root + "/" + relative; }
    void WriteFile(const std::string& relative, const std::string& bytes) const {
        testsupport::WriteFile(Path(relative), bytes);
    }
    std::string ReadFile(const std::string& relative) const {
        return testsupport::ReadFile(Path(relative));
    }

    // Names follows the pane's own row order and display names, which RowOf and the order checks
    // rely on.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int row = 0; row < m_pane.GetEntryCount(); ++row) {
            names.push_back(m_pane.GetDisplayName(m_pane.GetEntry(row)));
        }
        return names;
    }
    int RowOf(const std::string& name) const {
        const std::vector<std::string> names = Names();
        const auto found = std::find(names.begin(), names.end(), name);
        // -1 means the name has no row, which is how tests check that an entry has gone.
        return found == names.end() ? -1 : static_cast<int>(found - names.begin());
    }
    void Select(const std::vector<std::string>& names) {
        // Clearing first makes the selection exactly the given names, and each row is selected
        // whole.
        m_pane.selectionModel()->clearSelection();
        for (const std::string& name : names) {
            const int row = RowOf(name);
            ASSERT_GE(row, 0) << name;
            m_pane.selectionModel()->select(
                m_pane.model()->index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    testsupport::TempDir m_dir;
    std::string m_root = m_dir.Path();
    // m_pane is declared last, so it is destroyed before TempDir removes the tree.
    CLocalListCtrl m_pane;
};

TEST_F(LocalPaneTest, ListsHiddenEntriesFoldersFirstAndAnnouncesTheFolder) {
    QSignalSpy shown(&m_pane, &CLocalListCtrl::FolderShown);
    m_pane.ShowFolder(m_root);

    // GetCurrentFolder keeps the text exactly as passed to ShowFolder, without normalising it.
    EXPECT_EQ(m_pane.GetCurrentFolder(), m_root);  // exactly as given
    EXPECT_EQ(shown.count(), 1);
    const std::vector<std::string> names = Names();
    // Four rows: the hidden file is counted, sub comes first as the only folder, and the files
    // follow in an order not checked here.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "sub");
    for (const char* name : {".hidden", "a.txt", "b.tar.gz"}) {
        EXPECT_GE(RowOf(name), 1) << name;
    }
    EXPECT_EQ(m_pane.GetEntry(RowOf("a.txt")).GetPath(), Path("a.txt"));
    EXPECT_EQ(m_pane.model()->rowCount(), 4);
    EXPECT_EQ(m_pane.model()->index(RowOf(".hidden"), 0).data().toString(),
              QStringLiteral(".hidden"));

    // A folder that cannot be listed: no rows, but the pane stands there.
    m_pane.ShowFolder(Path("missing"));
    // A folder that cannot be listed still becomes current and still emits FolderShown, just with
    // no rows.
    EXPECT_EQ(m_pane.GetEntryCount(), 0);
    EXPECT_EQ(m_pane.GetCurrentFolder(), Path("missing"));
    EXPECT_EQ(shown.count(), 2);
}

TEST_F(LocalPaneTest, EnterOpensAFolderAndBackspaceGoesUpToTheRoot) {
    m_pane.ShowFolder(m_root);
    Select({"sub"});
    m_pane.setFocus();
    QTest::keyClick(&m_pane, Qt::Key_Return);
    // Opening the folder may happen after the key event, so the test waits for the change.
    MIRLE_WAIT_UNTIL((m_pane.GetCurrentFolder()) == (Path("sub")));
    EXPECT_EQ(Names(), std::vector<std::string>{"inner.txt"});

    QTest::keyClick(&m_pane, Qt::Key_Backspace);
    // Going up normalises, so the parent comes back with a trailing slash, unlike a folder given
    // straight to ShowFolder.
    EXPECT_EQ(m_pane.GetCurrentFolder(), m_root + "/");  // normalised, trailing "/"
    EXPECT_EQ(m_pane.GetEntryCount(), 4);

    // "sub/../sub/./" resolves to sub, so GoUp lands on the root of the tree.
    m_pane.ShowFolder(Path("sub/../sub/./"));
    m_pane.GoUp();
    EXPECT_EQ(m_pane.GetCurrentFolder(), m_root + "/");

    m_pane.ShowFolder("/");
    // GoUp at "/" stays at "/", which still lists entries.
    m_pane.GoUp();
    EXPECT_EQ(m_pane.GetCurrentFolder(), "/");
    EXPECT_GT(m_pane.GetEntryCount(), 0);
}

TEST_F(LocalPaneTest, RenameStaysInsideTheFolder) {
    m_pane.ShowFolder(m_root);
    // An in-place edit, ended with Enter.
    m_pane.StartLabelEdit(RowOf("a.txt"));
    QLineEdit* editor = nullptr;
    // The editor opens asynchronously, so the test waits for the QLineEdit to exist before typing.
    MIRLE_WAIT_UNTIL((editor = m_pane.findChild<QLineEdit*>()) != nullptr);
    editor->setText(QStringLiteral("名前.md"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The rename reaches the disk after Return is handled, so the test waits on the file.
    MIRLE_WAIT_UNTIL(fs::exists(Path("名前.md")));
    EXPECT_EQ(ReadFile("名前.md"), "a");
    EXPECT_GE(RowOf("名前.md"), 0);
    EXPECT_EQ(RowOf("a.txt"), -1);

    // Out of the folder, not a name at all, or onto another entry: refused,
    // the disk stays as it was, and the log and a box say why.
    auto log = std::make_unique<testsupport::CapturedLog>();
    // Five refusals: two names leave the folder, "." and ".." are not names, and b.tar.gz already
    // exists; each adds one log line.
    for (const char* refused : {"../escaped", "sub/moved", "..", ".", "b.tar.gz"}) {
        m_pane.RenameEntry(Path("名前.md"), refused);
        EXPECT_EQ(ReadFile("名前.md"), "a") << refused;
    }
    const std::vector<std::string> logged = log->Lines();
    log.reset();
    ASSERT_EQ(logged.size(), 5u);
    // A log line is ERROR RENAME-LOCAL, the quoted source path and the reason in parentheses.
    EXPECT_EQ(logged[0], "ERROR RENAME-LOCAL \"" + Path("名前.md") +
                             "\" (フォルダの中の名前として使えません)");
    EXPECT_EQ(logged[4],
              "ERROR RENAME-LOCAL \"" + Path("名前.md") + "\" (同じ名前の項目がすでにあります)");
    // The box keeps only the last refusal, the existing-name one for b.tar.gz.
    EXPECT_EQ(MessageBox::LastText(),
              QStringLiteral("名前.md の名前を b.tar.gz に変更できません。\n"
                             "同じ名前の項目がすでにあります。"));
    EXPECT_FALSE(fs::exists(m_root + "/../escaped"));
    EXPECT_FALSE(fs::exists(Path("sub/moved")));
    EXPECT_EQ(ReadFile("b.tar.gz"), "b");
    // Refused renames neither add nor drop rows.
    EXPECT_EQ(m_pane.GetEntryCount(), 4);
}

TEST_F(LocalPaneTest, DeleteAsksFirstThenRemovesFilesAndFoldersForGood) {
    fs::create_directory(Path("outside"));
    WriteFile("outside/precious", "p");
    // The link in sub points to outside; deleting sub must leave outside and its file in place.
    fs::create_directory_symlink(Path("outside"), Path("sub/link"));
    m_pane.ShowFolder(m_root);
    Select({"a.txt", "sub"});
    m_pane.setFocus();

    const int asked = MessageBox::ShownCount();
    // No answers the confirmation, so nothing is deleted; ShownCount is compared with its value
    // before, as it also counts boxes from earlier tests.
    DialogScript::QueueAnswer(QMessageBox::No);
    QTest::keyClick(&m_pane, Qt::Key_Delete);
    MIRLE_WAIT_UNTIL((MessageBox::ShownCount()) == (asked + 1));
    // With two entries selected, the question gives their count.
    EXPECT_EQ(MessageBox::LastText(),
              QStringLiteral("ローカルの 2 個の項目を削除してもよろしいですか？"));
    EXPECT_TRUE(fs::exists(Path("a.txt")));
    EXPECT_TRUE(fs::exists(Path("sub/inner.txt")));

    Select({"a.txt", "sub"});
    DialogScript::QueueAnswer(QMessageBox::Yes);
    auto log = std::make_unique<testsupport::CapturedLog>();
    QTest::keyClick(&m_pane, Qt::Key_Delete);
    MIRLE_WAIT_UNTIL((MessageBox::ShownCount()) == (asked + 2));
    // Deletion follows the answered box, so the test waits for the file to go.
    MIRLE_WAIT_UNTIL(!fs::exists(Path("a.txt")));
    EXPECT_FALSE(fs::exists(Path("sub")));
    EXPECT_EQ(ReadFile("outside/precious"), "p");  // the link went, not its target
    EXPECT_EQ(RowOf("a.txt"), -1);
    EXPECT_EQ(RowOf("sub"), -1);
    EXPECT_GE(RowOf("outside"), 0);
    // Each deletion is in the log, in row order (folders first).
    const std::vector<std::string> logged = log->Lines();
    log.reset();
    // Deletions go in row order, folders first, so sub is logged before a.txt, each on a SUCCESS
    // line.
    EXPECT_EQ(logged, (std::vector<std::string>{"SUCCESS DELETE-LOCAL \"" + Path("sub") + "\"",
                                                "SUCCESS DELETE-LOCAL \"" + Path("a.txt") + "\""}));

    // One entry is named in the question.
    Select({"b.tar.gz"});
    DialogScript::QueueAnswer(QMessageBox::No);
    QTest::keyClick(&m_pane, Qt::Key_Delete);
    MIRLE_WAIT_UNTIL((MessageBox::ShownCount()) == (asked + 3));
    // With one entry selected, the question names it instead of giving a count.
    EXPECT_EQ(MessageBox::LastText(),
              QStringLiteral("ローカルの「b.tar.gz」を削除してもよろしいですか？"));
}

TEST_F(LocalPaneTest, NewFolderCreatesEveryMissingLevelInsideTheFolder) {
    m_pane.ShowFolder(m_root);
    // The queued name has three levels, all created by one command, with only x shown as a new
    // row.
    DialogScript::QueueAnswer(CMakeDirectoryDlg::Answer{std::string("x/y/z")});
    ASSERT_TRUE(m_pane.OnCommand(kCommandMakeFolder));
    EXPECT_TRUE(fs::is_directory(Path("x/y/z")));
    EXPECT_GE(RowOf("x"), 0);

    DialogScript::QueueAnswer(CMakeDirectoryDlg::Answer{std::string("../escaped")});
    auto log = std::make_unique<testsupport::CapturedLog>();
    m_pane.OnCommand(kCommandMakeFolder);
    EXPECT_FALSE(fs::exists(m_root + "/../escaped"));
    const std::vector<std::string> logged = log->Lines();
    log.reset();
    // The logged path is the folder joined with the name as typed, so "../escaped" appears
    // unresolved.
    EXPECT_EQ(logged, (std::vector<std::string>{"ERROR MKDIR-LOCAL \"" + Path("../escaped") +
                                                "\" (フォルダの中の名前として使えません)"}));
    EXPECT_EQ(MessageBox::LastText(), QStringLiteral("フォルダ ../escaped を作成できません。\n"
                                                     "フォルダの中の名前として使えません。"));

    DialogScript::QueueAnswer(CMakeDirectoryDlg::Answer{std::nullopt});  // cancelled
    // A cancelled dialog makes nothing and leaves the folder as given.
    m_pane.OnCommand(kCommandMakeFolder);
    // Five rows: the four from SetUp plus x.
    EXPECT_EQ(m_pane.GetEntryCount(), 5);
    EXPECT_EQ(m_pane.GetCurrentFolder(), m_root);
}

TEST_F(LocalPaneTest, SelectionInRowOrderAndTheUploadRequestIsPosted) {
    m_pane.ShowFolder(m_root);
    std::vector<webdav::Resource> list(2);
    // GetSelectedEntries empties the list first, so its two starting elements go when nothing is
    // selected.
    m_pane.GetSelectedEntries(list);
    EXPECT_TRUE(list.empty());

    Select({"b.tar.gz", "sub", ".hidden"});
    m_pane.GetSelectedEntries(list);
    ASSERT_EQ(list.size(), 3u);
    // Entries come in row order, not selection order, so sub comes first although it was selected
    // second.
    for (std::size_t i = 1; i < list.size(); ++i) {
        EXPECT_LT(RowOf(m_pane.GetDisplayName(list[i - 1])), RowOf(m_pane.GetDisplayName(list[i])));
    }
    EXPECT_EQ(list[0].GetPath(), Path("sub"));

    QSignalSpy upload(&m_pane, &CLocalListCtrl::UploadSelectionRequested);
    ASSERT_TRUE(m_pane.OnCommand(kCommandUpload));
    // The upload request is posted, so the signal has not fired yet when OnCommand returns.
    EXPECT_EQ(upload.count(), 0);  // after the current event, not within it
    MIRLE_WAIT_UNTIL((upload.count()) == (1));
}

TEST_F(LocalPaneTest, ContextMenusOfTheLocalPane) {
    m_pane.ShowFolder(m_root);
    struct Item {
        int id;  // 0: separator
        const char* text;
    };
    // Compares the menu with the expected command ids, read from each action's data(), and texts;
    // id 0 marks a separator. When Open comes first it must also be the default action.
    const auto check = [&](const std::vector<Item>& expected) {
        std::unique_ptr<QMenu> menu = m_pane.CreateContextMenu();
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (expected[i].id == 0) {
                EXPECT_TRUE(actions[i]->isSeparator()) << i;
                continue;
            }
            EXPECT_EQ(actions[i]->data().toInt(), expected[i].id) << i;
            EXPECT_EQ(actions[i]->text(), QString::fromUtf8(expected[i].text)) << i;
        }
        if (!expected.empty() && expected[0].id == kCommandOpen) {
            EXPECT_EQ(menu->defaultAction(), actions[0]);
        }
    };
    // With nothing selected, only make-folder and refresh are offered.
    check(
        {{kCommandMakeFolder, "フォルダ作成(&M)"}, {kCommandRefresh, "最新の情報に更新(&E)\tF5"}});
    Select({"a.txt"});
    // With a file selected, Open comes first and is the default action.
    check({{kCommandOpen, "開く(&O)\tEnter"},
           {kCommandOpenWithTool, "ツールから開く(&H)"},
           {0, ""},
           {kCommandUpload, "アップロード(&U)"},
           {0, ""},
           {kCommandDelete, "削除(&D)\tDEL"}});
}

TEST_F(LocalPaneTest, FilesOpenWithTheDefaultApplicationOrTheTool) {
    Desktop::RecordLaunches(true);
    m_pane.SetToolPath("/opt/tool/bin/editor");
    m_pane.ShowFolder(m_root);
    const webdav::Resource file = m_pane.GetEntry(RowOf("a.txt"));

    // The desktop reports a program for the file, so a plain open goes to xdg-open.
    Desktop::SetDefaultApplicationAnswer(true);
    m_pane.OpenEntry(file, false);
    // The default-application look-up is asynchronous, so the launch is awaited.
    MIRLE_WAIT_UNTIL(Desktop::RecordedLaunches().size() == 1u);
    m_pane.OpenEntry(file, true);
    // Opening with the tool launches at once, without asking the desktop, so there is no wait
    // here.
    EXPECT_EQ(Desktop::RecordedLaunches().size(), 2u);  // the tool asks the desktop nothing
    Desktop::SetDefaultApplicationAnswer(false);        // the desktop knows nothing for it
    // With no program known to the desktop, a plain open falls back to the tool.
    m_pane.OpenEntry(file, false);
    MIRLE_WAIT_UNTIL(Desktop::RecordedLaunches().size() == 3u);

    const std::vector<Desktop::Launch> launches = Desktop::RecordedLaunches();
    EXPECT_EQ(launches[0].program, "xdg-open");
    EXPECT_EQ(launches[0].arguments, std::vector<std::string>{Path("a.txt")});
    for (int i : {1, 2}) {
        EXPECT_EQ(launches[i].program, "/opt/tool/bin/editor") << i;
        EXPECT_EQ(launches[i].arguments, std::vector<std::string>{Path("a.txt")}) << i;
    }
    EXPECT_EQ(m_pane.GetCurrentFolder(), m_root);  // opening a file never navigates
}

// A desktop slow to say whether it has a program for a file: a fake xdg-mime
// first in PATH takes two seconds over each file's type, knows a program for
// text/plain only and notes each file whose look-up it finished.
class SlowDesktopTest : public LocalPaneTest {
protected:
    // Matches the two-second sleep in the fake script.
    static constexpr int kSleepMilliseconds = 2000;

    void SetUp() override {
        LocalPaneTest::SetUp();
        // A filetype query sleeps, then answers text/plain for .txt and another type otherwise; a
        // default query prints a desktop file only for text/plain and appends the queried type to
        // answered, one line each, which Answered counts.
        testsupport::WriteFile(
            m_bin.Path("xdg-mime"),
            "#!/bin/sh\n"
            "if [ \"$2\" = filetype ]; then\n"
            "  sleep 2\n"
            "  case \"$3\" in *.txt) echo text/plain;; *) echo application/x-b;; esac\n"
            "else\n"
            "  [ \"$3\" = text/plain ] && echo editor.desktop\n"
            "  echo \"$3\" >>\"" +
                m_bin.Path("answered") +
                "\"\n"
                "fi\n"
                "exit 0\n");
        // owner_all gives the owner execute permission, which PATH look-up needs.
        fs::permissions(m_bin.Path("xdg-mime"), fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        m_savedPath = path ? path : "";
        // Putting the temporary folder first in PATH makes the fake xdg-mime found before any
        // other; TearDown restores the saved PATH.
        setenv("PATH", (m_bin.Path() + ":" + m_savedPath).c_str(), 1);
        Desktop::RecordLaunches(true);
        m_pane.ShowFolder(m_root);
    }
    void TearDown() override {
        setenv("PATH", m_savedPath.c_str(), 1);
        LocalPaneTest::TearDown();
    }
    // How many look-ups the fake xdg-mime has finished.
    int Answered() const {
        const std::string notes = testsupport::ReadFile(m_bin.Path("answered"));
        return static_cast<int>(std::count(notes.begin(), notes.end(), '\n'));
    }

    testsupport::TempDir m_bin;
    std::string m_savedPath;
};

TEST_F(SlowDesktopTest, TheWindowGoesOnWhileTheDesktopIsAsked) {
    testsupport::CapturedLog log;
    const int shown = MessageBox::ShownCount();
    QElapsedTimer timer;
    timer.start();
    m_pane.OpenEntry(m_pane.GetEntry(RowOf("a.txt")), false);
    m_pane.OpenEntry(m_pane.GetEntry(RowOf("b.tar.gz")), false);
    // Both calls return well within the sleep, so the look-ups do not block the window thread.
    EXPECT_LT(timer.elapsed(), kSleepMilliseconds / 2);
    EXPECT_TRUE(Desktop::RecordedLaunches().empty());
    EXPECT_EQ(MessageBox::ShownCount(), shown);

    // Both answers come back to the window thread, as the events run.
    MIRLE_WAIT_UNTIL(Desktop::RecordedLaunches().size() == 1u &&
                     MessageBox::ShownCount() == shown + 1);
    // The answers can only arrive after the script's sleep has run.
    EXPECT_GE(timer.elapsed(), kSleepMilliseconds);
    const Desktop::Launch launch = Desktop::RecordedLaunches()[0];
    EXPECT_EQ(launch.program, "xdg-open");
    EXPECT_EQ(launch.arguments, std::vector<std::string>{Path("a.txt")});
    const std::string why = "関連付けられたプログラムがなく、ツールも設定されていません";
    // b.tar.gz has no program and the pane has no tool set, so it logs an ERROR OPEN and shows a
    // box that says where to set a tool.
    EXPECT_TRUE(log.Contains("ERROR OPEN \"" + Path("b.tar.gz") + "\" (" + why + ")"));
    EXPECT_EQ(MessageBox::LastText(),
              ToQString("b.tar.gz を開けません。\n" + why +
                        "。\n（ツールは「ツール」→「オプション」で設定できます）"));
}

TEST_F(SlowDesktopTest, APaneClosedBeforeTheAnswerOpensNothing) {
    const int shown = MessageBox::ShownCount();
    // A separate pane that is destroyed while both look-ups are still sleeping.
    auto pane = std::make_unique<CLocalListCtrl>();
    pane->ShowFolder(m_root);
    for (const char* name : {"a.txt", "b.tar.gz"}) {
        const int row = RowOf(name);
        ASSERT_GE(row, 0);
        pane->OpenEntry(pane->GetEntry(row), false);
    }
    pane.reset();
    // Waiting until the script has answered both types ensures both results exist before checking
    // that nothing came of them.
    MIRLE_WAIT_UNTIL(Answered() == 2);
    QTest::qWait(200);  // room for any answer, wrongly posted, to arrive
    EXPECT_TRUE(Desktop::RecordedLaunches().empty());
    EXPECT_EQ(MessageBox::ShownCount(), shown);
}

TEST_F(LocalPaneTest, F5ListsTheFolderAgain) {
    m_pane.ShowFolder(m_root);
    WriteFile("new.txt", "n");
    EXPECT_EQ(RowOf("new.txt"), -1);
    m_pane.setFocus();
    QTest::keyClick(&m_pane, Qt::Key_F5);
    MIRLE_WAIT_UNTIL(RowOf("new.txt") >= 0);
}

TEST_F(LocalPaneTest, AHundredThousandFilesInOneListing) {
    constexpr int kCount = 100000;
    fs::create_directory(Path("many"));
    // Files are created with openat on the open folder, so the 100000 names are not resolved as
    // full paths each time.
    const int folder = ::open(Path("many").c_str(), O_DIRECTORY | O_RDONLY);
    ASSERT_GE(folder, 0);
    for (int i = 0; i < kCount; ++i) {
        const std::string name = "f" + std::to_string(i);
        const int fd = ::openat(folder, name.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    ::close(folder);

    QSignalSpy shown(&m_pane, &CLocalListCtrl::FolderShown);
    // ShowFolder lists synchronously, so FolderShown and the count are checked straight after it.
    m_pane.ShowFolder(Path("many"));
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(m_pane.GetEntryCount(), kCount);
    EXPECT_EQ(m_pane.model()->rowCount(), kCount);
    QApplication::processEvents();
    // After events run, the last row still yields data that starts with f.
    EXPECT_EQ(m_pane.model()->index(kCount - 1, 0).data().toString().left(1), QStringLiteral("f"));
}

}  // namespace
