/*
 * Drives a CFileListCtrl through real Qt mouse and key events and direct calls, then checks what
 * it shows and which pane operations it triggers. RecordingList overrides every pane operation to
 * append one text line to `calls`, so a test compares the exact sequence of strings. Its helpers
 * list entries under "/d", select rows and read back display names in row order. FileListTest
 * shows one fresh list per test and gives it focus first, because key events, painting and
 * visualRect need a shown widget. Deferred commands are awaited with WaitFor, which spins the
 * event loop; direct ones are checked at once.
 */
#include "panes/gui/file_list_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QTest>
#include <algorithm>

#include "platform/desktop.h"
#include "widgets/dialog_script.h"
#include "widgets/message_box.h"

namespace {

// Builds a resource with the given path, a Collection or File type, a size and a modified time.
// Size and time default to 0 for tests that only care about names and order.
webdav::Resource Entry(const std::string& path, bool folder, std::int64_t size = 0,
                       std::int64_t time = 0) {
    webdav::Resource r;
    r.SetPath(path);
    r.SetType(folder ? webdav::Resource::Collection : webdav::Resource::File);
    r.SetSize(size);
    r.SetModifiedTime(time);
    return r;
}

// The smallest pane: it records each operation the base calls.
class RecordingList : public CFileListCtrl {
public:
    explicit RecordingList(QWidget* parent = nullptr) : CFileListCtrl(parent) {}

    // The log in call order. Tests compare the whole vector, so both the order and the exact text
    // of each entry matter.
    std::vector<std::string> calls;

    void GoUp() override { calls.push_back("GoUp"); }
    void ShowFolder(const std::string& path) override { calls.push_back("ShowFolder " + path); }
    // Records "OpenWithTool " or "Open " plus the full path, so a test can tell which command
    // opened which entry.
    void OpenEntry(const webdav::Resource& entry, bool withTool) override {
        calls.push_back((withTool ? "OpenWithTool " : "Open ") + entry.GetPath());
    }
    void NewFolder() override { calls.push_back("NewFolder"); }
    void UploadEntries(const std::vector<webdav::Resource>&) override {
        calls.push_back("UploadEntries");
    }
    void DownloadSelection() override { calls.push_back("DownloadSelection"); }
    void UploadSelection() override { calls.push_back("UploadSelection"); }
    // Appends every path after one "DeleteEntries" word, so a single call for two entries reads
    // "DeleteEntries /d/a /d/b" and also shows the order the control passed them in.
    void DeleteEntries(const std::vector<webdav::Resource>& entries) override {
        std::string call = "DeleteEntries";
        for (const auto& e : entries) {
            call += " " + e.GetPath();
        }
        calls.push_back(call);
    }
    void DeleteEntry(const webdav::Resource& entry) override {
        calls.push_back("DeleteEntry " + entry.GetPath());
    }
    void RenameEntry(const std::string& path, const std::string& newName) override {
        calls.push_back("Rename " + path + " -> " + newName);
    }
    // Returns the text after the last '/'. With no slash, rfind gives npos and npos + 1 wraps to
    // 0, so the whole path is returned. For example, "/d/big.iso" gives "big.iso".
    std::string GetDisplayName(const webdav::Resource& entry) const override {
        const std::string& path = entry.GetPath();
        return path.substr(path.rfind('/') + 1);
    }
    // Reporting the remote side makes the delete question name the server, which
    // KeysPostTheirCommands checks.
    std::string SideName() const override { return kRemoteSideName; }
    // When set, the clipboard commands are recorded, not carried out.
    bool recordClipboard = false;
    // With recordClipboard set, cut, copy and paste are logged as "Command <id>" and reported as
    // handled without reaching the base. Every other id, and all ids when the flag is clear, go to
    // CFileListCtrl::OnCommand.
    bool OnCommand(int id) override {
        if (recordClipboard && (id == kCommandCut || id == kCommandCopy || id == kCommandPaste)) {
            calls.push_back("Command " + std::to_string(id));
            return true;
        }
        return CFileListCtrl::OnCommand(id);
    }
    // Two menu shapes, checked by ContextMenuFollowsTheSelectionWithABoldDefault. There, the true
    // third argument makes Open the bold default action, and the false fourth argument leaves
    // Paste disabled.
    void BuildContextMenu(QMenu& menu, bool withSelection) override {
        if (withSelection) {
            AddMenuCommand(menu, kCommandOpen, true);
            AddMenuCommand(menu, kCommandOpenWithTool);
            menu.addSeparator();
            AddMenuCommand(menu, kCommandDelete);
        } else {
            AddMenuCommand(menu, kCommandMakeFolder);
            AddMenuCommand(menu, kCommandPaste, false, false);
        }
    }

    // Sets the folder to "/d" before the entries, so a refresh logs "ShowFolder /d". It then
    // focuses the first entry, which leaves row 0 current but unselected.
    void List(std::vector<webdav::Resource> entries) {
        SetCurrentFolder("/d");
        SetEntries(std::move(entries));
        FocusFirstEntry();
    }
    // Selects each given row as a whole row, then moves the current index to the last one with
    // NoUpdate, so the selection stays as built. For {3, 0, 2}, rows 0, 2 and 3 are selected and
    // row 2 has the focus.
    void SelectRows(const std::vector<int>& rows) {
        clearSelection();
        for (int row : rows) {
            selectionModel()->select(model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        if (!rows.empty()) {
            selectionModel()->setCurrentIndex(model()->index(rows.back(), 0),
                                              QItemSelectionModel::NoUpdate);
        }
    }
    // Joins the display names of Entries() with spaces in the control's row order. Tests use it to
    // see the result of a sort or a listing.
    std::string Names() const {
        std::string out;
        for (const auto& e : Entries()) {
            out += (out.empty() ? "" : " ") + GetDisplayName(e);
        }
        return out;
    }
};

// Runs the event loop until `condition` holds (at most 5 s). QTRY_* cannot be
// used here: outside a QTest run its failure returns silently.
template <typename Condition>
bool WaitFor(Condition condition) {
    // Polls the condition while processing events and returns false on timeout. Callers wrap it in
    // ASSERT_TRUE so a timeout fails the test.
    return QTest::qWaitFor(condition, 5000);
}

// Reads one model cell as a string for the given role. An index past the last row yields an
// invalid variant, which reads as an empty string.
QString Cell(const CFileListCtrl& list, int row, int column, int role = Qt::DisplayRole) {
    return list.model()->index(row, column).data(role).toString();
}

// Gives the centre of a cell in viewport coordinates, so clicks must be sent to list.viewport()
// rather than to the list.
QPoint RowCentre(const CFileListCtrl& list, int row, int column = 0) {
    return list.visualRect(list.model()->index(row, column)).center();
}

// The x position comes from sectionViewportPosition, so it respects horizontal scrolling; y is
// half the header height. Clicks go to the header's viewport.
QPoint HeaderCentre(const CFileListCtrl& list, int column) {
    const QHeaderView* header = list.horizontalHeader();
    return QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                  header->height() / 2);
}

class FileListTest : public ::testing::Test {
protected:
    // Waiting for exposure and taking focus ensures key clicks reach the list and visualRect gives
    // real geometry.
    void SetUp() override {
        list.resize(640, 300);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        list.activateWindow();
        list.setFocus();
    }
    RecordingList list;
};

}  // namespace

// 5000000000 does not fit in 32 bits, so its cell shows whether the full 64-bit value survives.
// The folder's 4096 size must show as an empty cell.
TEST_F(FileListTest, ColumnsCellsAndIcons) {
    const QAbstractItemModel* model = list.model();
    ASSERT_EQ(model->columnCount(), 4);
    const char* headers[] = {"名前", "サイズ", "種類", "更新日時"};
    const int widths[] = {200, 60, 100, 150};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(headers[c]));
        EXPECT_EQ(list.columnWidth(c), widths[c]);
    }
    list.List({Entry("/d/big.iso", false, 5000000000LL, 0), Entry("/d/sub", true, 4096),
               Entry("/d/empty", false, 0)});
    // The listing's own order: folders first, then names.
    EXPECT_EQ(list.Names(), "sub big.iso empty");
    EXPECT_EQ(Cell(list, 0, 0), QStringLiteral("sub"));
    EXPECT_EQ(Cell(list, 0, 1), QString());
    EXPECT_EQ(Cell(list, 0, 2), QStringLiteral("フォルダ"));
    EXPECT_EQ(Cell(list, 1, 1), QStringLiteral("5000000000"));
    EXPECT_EQ(Cell(list, 1, 2), QString());
    EXPECT_EQ(Cell(list, 2, 1), QStringLiteral("0"));
    EXPECT_FALSE(Cell(list, 1, 3).isEmpty());
    EXPECT_EQ(
        model->index(1, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
        Qt::AlignRight);
    const QIcon folder = model->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
    const QIcon file = model->index(1, 0).data(Qt::DecorationRole).value<QIcon>();
    EXPECT_FALSE(folder.isNull());
    EXPECT_FALSE(file.isNull());
    // Different cache keys show that folders and files get distinct icons, not just two non-null
    // ones.
    EXPECT_NE(folder.cacheKey(), file.cacheKey());
    // Only three rows exist, so row 3 is out of range. The model returns nothing for it, and
    // GetEntry returns a resource with an empty path.
    EXPECT_FALSE(model->index(3, 0).data().isValid());
    EXPECT_TRUE(list.GetEntry(3).GetPath().empty());
    // After a listing row 0 has the focus but no selection.
    EXPECT_EQ(list.currentIndex().row(), 0);
    EXPECT_TRUE(list.GetSelectedRows().empty());
}

TEST_F(FileListTest, RowsAreAsHighAsTheTextAndIconNotTheStylesDefault) {
    list.List({Entry("/d/a", false, 1), Entry("/d/b", false, 2)});
    // The row pitch is the distance between the tops of rows 0 and 1. It must hold the taller of
    // the text and the icon, and may exceed it by at most 8 px of padding.
    const int content = std::max(list.fontMetrics().height(), list.iconSize().height());
    const int rowHeight = list.visualRect(list.model()->index(1, 0)).top() -
                          list.visualRect(list.model()->index(0, 0)).top();
    EXPECT_GE(rowHeight, content);
    EXPECT_LE(rowHeight, content + 8);
}

// Trace with sizes b=2, A=3, d=1 and folder c=0. The name column flips to the exact reverse; the
// type column is ignored; the size column sorts folders first and then ascending sizes, giving c d
// b A; a second size click reverses this to A b d c.
TEST_F(FileListTest, HeaderClicksSortAndTheTypeColumnDoesNothing) {
    list.List({Entry("/d/b", false, 2), Entry("/d/A", false, 3), Entry("/d/c", true, 0),
               Entry("/d/d", false, 1)});
    EXPECT_EQ(list.Names(), "c A b d");
    // The header's arrow shows the order the rows are in.
    const QHeaderView* view = list.horizontalHeader();
    // Checks both that the sort arrow is shown and which column and direction it points to.
    const auto arrow = [view] {
        EXPECT_TRUE(view->isSortIndicatorShown());
        return std::make_pair(view->sortIndicatorSection(), view->sortIndicatorOrder());
    };
    EXPECT_EQ(arrow(), std::make_pair(0, Qt::AscendingOrder));
    QWidget* header = list.horizontalHeader()->viewport();
    QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, HeaderCentre(list, 0));
    EXPECT_EQ(list.Names(), "d b A c");
    EXPECT_TRUE(list.GetSortState().descending);
    EXPECT_EQ(arrow(), std::make_pair(0, Qt::DescendingOrder));
    // Column 2 is the type column. The names, the stored column and the arrow all stay as they
    // were after the name click.
    QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, HeaderCentre(list, 2));
    EXPECT_EQ(list.Names(), "d b A c");
    EXPECT_EQ(list.GetSortState().column, 0);
    EXPECT_EQ(arrow(), std::make_pair(0, Qt::DescendingOrder));
    QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, HeaderCentre(list, 1));
    EXPECT_EQ(list.Names(), "c d b A");
    EXPECT_EQ(arrow(), std::make_pair(1, Qt::AscendingOrder));
    QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, HeaderCentre(list, 1));
    EXPECT_EQ(list.Names(), "A b d c");
    EXPECT_EQ(Cell(list, 0, 1), QStringLiteral("3"));
    EXPECT_EQ(arrow(), std::make_pair(1, Qt::DescendingOrder));
    // A new listing comes in the listing's order; the stored state stays, so
    // the next click on the size column sorts ascending.
    list.List({Entry("/d/b", false, 2), Entry("/d/A", false, 3)});
    // The new listing shows name ascending and resets the arrow, while GetSortState still holds
    // size descending from the clicks above.
    EXPECT_EQ(list.Names(), "A b");
    EXPECT_EQ(arrow(), std::make_pair(0, Qt::AscendingOrder));
    // Because the stored state is size descending, this call toggles to ascending: b (2) comes
    // before A (3).
    list.SortByColumn(1);
    EXPECT_EQ(list.Names(), "b A");
    EXPECT_EQ(arrow(), std::make_pair(1, Qt::AscendingOrder));
}

TEST_F(FileListTest, TypeAheadFindsByPrefixWithWrapAround) {
    list.List({Entry("/d/a", false), Entry("/d/B1", false), Entry("/d/c", false)});
    // The focus starts on row 2, so the search for "b" has to wrap past the end to reach row 1.
    list.SelectRows({2});
    // The match ignores case: "b" finds "B1". The found row becomes both current and the only
    // selection.
    QTest::keyClick(&list, Qt::Key_B);
    EXPECT_EQ(list.currentIndex().row(), 1);
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{1});
    // Continued typing extends the prefix; the focused row itself may match.
    QTest::keyClick(&list, Qt::Key_1);
    EXPECT_EQ(list.currentIndex().row(), 1);
    QTest::keyClick(&list, Qt::Key_X);  // "b1x" matches nothing: no move
    EXPECT_EQ(list.currentIndex().row(), 1);
    // Called directly, the search starts at row 0, and "C" matches "c" on row 2. No typing reaches
    // the pane operations here.
    EXPECT_EQ(list.FindEntryByPrefix("C", 0), 2);
    EXPECT_TRUE(list.calls.empty());
}

// The rename is committed through RenameEntry with the entry's full path and the typed name
// unchanged, quotes included. An empty name is not committed; the editor reopens on the same row.
TEST_F(FileListTest, RenameEnterCommitsWithoutOpeningAndEmptyNameReopens) {
    list.List({Entry("/d/old.txt", false), Entry("/d/other", false)});
    list.SelectRows({1});
    list.OnCommand(kCommandRename);  // posted
    EXPECT_FALSE(list.IsLabelEditing());
    // The editor opens through the event loop. Once open, it is the focused QLineEdit and starts
    // with the display name of the selected row 1.
    ASSERT_TRUE(WaitFor([&] { return list.IsLabelEditing(); }));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("other"));

    // An empty name opens the editor on the same row again.
    editor->clear();
    // Committing an empty name must reopen the editor with the old name and log no call.
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::qWait(50);
    ASSERT_TRUE(list.IsLabelEditing());
    EXPECT_TRUE(list.calls.empty());
    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("other"));

    editor->setText(QStringLiteral("new \"name\".txt"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The quotes in the new name reach RenameEntry as typed, with no escaping.
    ASSERT_TRUE(WaitFor([&] { return list.calls.size() == 1u; }));
    EXPECT_EQ(list.calls[0], "Rename /d/other -> new \"name\".txt");
    EXPECT_FALSE(list.IsLabelEditing());
    QTest::qWait(50);
    // The extra wait shows that the Return which ended the edit was not also handled as the list's
    // Open key.
    EXPECT_EQ(list.calls.size(), 1u);  // Enter opened nothing
    // The list keeps the old name until the pane lists the folder again.
    EXPECT_EQ(Cell(list, 1, 0), QStringLiteral("other"));
}

TEST_F(FileListTest, RenameEscapeCancels) {
    list.List({Entry("/d/old.txt", false)});
    // StartLabelEdit opens the editor at once, unlike the posted rename command.
    list.StartLabelEdit(0);
    ASSERT_TRUE(list.IsLabelEditing());
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("changed"));
    QTest::keyClick(editor, Qt::Key_Escape);
    // After Escape, no rename is logged and the cell still shows the original name.
    ASSERT_TRUE(WaitFor([&] { return !list.IsLabelEditing(); }));
    QTest::qWait(50);
    EXPECT_TRUE(list.calls.empty());
    EXPECT_EQ(Cell(list, 0, 0), QStringLiteral("old.txt"));
}

// The editor belongs to the entry it was opened on, not to its row: a
// re-sort or a listing moves the entry, and the commit must rename it.
TEST_F(FileListTest, RenameEditorFollowsItsEntryAcrossASortAndAListing) {
    // The F2 rename is opened on row 0, entry /d/a.
    list.List({Entry("/d/a", false), Entry("/d/b", false), Entry("/d/c", false)});
    list.SelectRows({0});
    QTest::keyClick(&list, Qt::Key_F2);  // posted, like the menu's command
    ASSERT_TRUE(WaitFor([&] { return list.IsLabelEditing(); }));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("typed"));

    // The header's sort with the editor open. (A press on the header that
    // ends the edit first renames the right entry anyway.)
    list.SortByColumn(0);
    // The first click on the name column sorts descending, which moves /d/a from row 0 to row 2.
    ASSERT_EQ(list.Names(), "c b a");
    ASSERT_TRUE(list.IsLabelEditing());
    EXPECT_EQ(list.LabelEditEntry(), "/d/a");
    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("typed"));
    // The editor's top edge matches row 2, so the widget was moved along with its entry.
    EXPECT_EQ(list.visualRect(list.model()->index(2, 0)).top(), editor->geometry().top());

    // A listing that keeps the entry keeps the editor on it, wherever it lands.
    list.List({Entry("/d/0", false), Entry("/d/a", false), Entry("/d/c", false)});
    // In this listing /d/a lands on row 1. The editor survives with its typed text, and Return
    // renames /d/a, not whatever now sits on its old row.
    ASSERT_TRUE(list.IsLabelEditing());
    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("typed"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !list.calls.empty(); }));
    EXPECT_EQ(list.calls, std::vector<std::string>{"Rename /d/a -> typed"});
}

TEST_F(FileListTest, ListingWithoutTheEditedEntryEndsTheRenameAndTheKeysWorkAgain) {
    list.List({Entry("/d/a", false), Entry("/d/b", false)});
    list.StartLabelEdit(1);
    ASSERT_TRUE(list.IsLabelEditing());
    // /d/b is missing from the new listing, so its edit ends and the recorded entry is cleared.
    list.List({Entry("/d/a", false), Entry("/d/c", false)});
    EXPECT_FALSE(list.IsLabelEditing());
    EXPECT_EQ(list.LabelEditEntry(), "");
    list.setFocus();
    list.SelectRows({1});
    QTest::keyClick(&list, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !list.calls.empty(); }));
    EXPECT_EQ(list.calls, std::vector<std::string>{"Open /d/c"});
    list.calls.clear();
    // Enter, F5 and Backspace all work again, showing that the closed editor left no key handling
    // behind.
    QTest::keyClick(&list, Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return !list.calls.empty(); }));
    EXPECT_EQ(list.calls, std::vector<std::string>{"ShowFolder /d"});
    list.calls.clear();
    // Backspace calls GoUp directly, so the log is checked without waiting.
    QTest::keyClick(&list, Qt::Key_Backspace);
    EXPECT_EQ(list.calls, std::vector<std::string>{"GoUp"});
}

TEST_F(FileListTest, DelayedClickRenameOpensOnTheClickedEntryAfterAListing) {
    list.List({Entry("/d/a", false), Entry("/d/b", false)});
    QWidget* viewport = list.viewport();
    // The first click only selects row 1. The wait longer than the double-click interval makes the
    // second click a separate click on the selected name.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, RowCentre(list, 1));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // This second click schedules a rename, which waits out the double-click time before the
    // editor opens.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, RowCentre(list, 1));
    // Before the double-click time has passed, a listing puts another entry
    // at the clicked row.
    list.List({Entry("/d/a", false), Entry("/d/aa", false), Entry("/d/b", false)});
    // Before the rename timer fires, /d/aa has pushed /d/b to row 2. The editor still opens on
    // /d/b, because the click recorded the entry, not the row.
    ASSERT_TRUE(WaitFor([&] { return list.IsLabelEditing(); }));
    EXPECT_EQ(list.LabelEditEntry(), "/d/b");
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("b"));
}

TEST_F(FileListTest, ClickOnTheSelectedNameStartsRenameButDoubleClickDoesNot) {
    list.List({Entry("/d/a", false), Entry("/d/b", false)});
    QWidget* viewport = list.viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, RowCentre(list, 1));
    // Waiting past the interval keeps the next click from pairing with this one as a double-click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    EXPECT_FALSE(list.IsLabelEditing());  // the first click only selects
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, RowCentre(list, 1));
    ASSERT_TRUE(WaitFor([&] { return list.IsLabelEditing(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !list.IsLabelEditing(); }));

    // Waits out the interval so the double-click is not merged with the earlier clicks.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, RowCentre(list, 1));
    // Waiting past the interval gives any pending delayed rename time to fire. The double-click
    // must cancel it and open /d/b once.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_FALSE(list.IsLabelEditing());
    EXPECT_EQ(list.calls, std::vector<std::string>{"Open /d/b"});
}

TEST_F(FileListTest, DoubleClickOpensEverySelectedRowInRowOrder) {
    list.List(
        {Entry("/d/a", false), Entry("/d/b", true), Entry("/d/c", false), Entry("/d/d", false)});
    // Folders come first, so /d/b is row 0.
    EXPECT_EQ(list.Names(), "b a c d");
    // Selects d, b and c; the focus ends on row 2.
    list.SelectRows({3, 0, 2});
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // The click before the double-click narrows the selection; the
    // double-click still opens all three.
    QWidget* viewport = list.viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, RowCentre(list, 2));
    // The preceding click narrows the selection to c, yet the double-click opens b, c and d in row
    // order. This means the earlier selection is what is opened.
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, RowCentre(list, 2));
    EXPECT_EQ(list.calls, (std::vector<std::string>{"Open /d/b", "Open /d/c", "Open /d/d"}));
    // No override cursor may stay set after the opens finish.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FileListTest, KeysPostTheirCommands) {
    list.List({Entry("/d/a", false), Entry("/d/b", false)});
    list.SelectRows({0, 1});
    // Enter is posted, so the log is still empty right after the key; the two opens follow in row
    // order.
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_TRUE(list.calls.empty());  // posted
    ASSERT_TRUE(WaitFor([&] {
        return list.calls == (std::vector<std::string>{"Open /d/a", "Open /d/b"});
    }));
    list.calls.clear();

    QTest::keyClick(&list, Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return list.calls == std::vector<std::string>{"ShowFolder /d"}; }));
    list.calls.clear();
    QTest::keyClick(&list, Qt::Key_Backspace);
    EXPECT_EQ(list.calls, std::vector<std::string>{"GoUp"});  // directly
    list.calls.clear();

    // ShownCount is a running total, so the checks are made relative to its value here.
    const int shown = MessageBox::ShownCount();
    // Queues the answer for the next message box, so the confirmation does not wait for a user.
    DialogScript::QueueAnswer(QMessageBox::No);
    QTest::keyClick(&list, Qt::Key_Delete);
    // With two rows selected on the remote side, the question states the count of items and the
    // server, not a name.
    ASSERT_TRUE(WaitFor([&] { return MessageBox::ShownCount() == shown + 1; }));
    EXPECT_EQ(MessageBox::LastText(),
              QStringLiteral("サーバーの 2 個の項目を削除してもよろしいですか？"));
    EXPECT_TRUE(list.calls.empty());
    // With Yes, the two entries are deleted in one DeleteEntries call rather than by DeleteEntry
    // per row.
    DialogScript::QueueAnswer(QMessageBox::Yes);
    QTest::keyClick(&list, Qt::Key_Delete);
    ASSERT_TRUE(
        WaitFor([&] { return list.calls == std::vector<std::string>{"DeleteEntries /d/a /d/b"}; }));
    list.calls.clear();

    // Nothing selected: no question, nothing deleted.
    list.clearSelection();
    // With nothing selected, Delete shows no question: the count stays at shown + 2, the two boxes
    // from above.
    QTest::keyClick(&list, Qt::Key_Delete);
    QTest::qWait(20);
    EXPECT_EQ(MessageBox::ShownCount(), shown + 2);
    EXPECT_TRUE(list.calls.empty());
}

TEST_F(FileListTest, ClipboardKeysAltUpSelectAllHomeAndEnd) {
    list.List({Entry("/d/a", false), Entry("/d/b", false), Entry("/d/c", false)});
    list.SelectRows({1});
    // Makes the clipboard keys log their command ids instead of running the base commands.
    list.recordClipboard = true;
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* call;
    };
    // The numbers in the expected strings are whatever ids OnCommand's override logged for each
    // clipboard key. Alt+Up reaches GoUp.
    const Case cases[] = {
        {Qt::Key_C, Qt::ControlModifier, "Command 1009"},
        {Qt::Key_X, Qt::ControlModifier, "Command 1008"},
        {Qt::Key_V, Qt::ControlModifier, "Command 1010"},
        {Qt::Key_Up, Qt::AltModifier, "GoUp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        list.calls.clear();
        QTest::keyClick(&list, c.key, c.modifiers);
        // The keys may be posted, so each case waits for its own single-entry log.
        ASSERT_TRUE(WaitFor([&] { return list.calls == std::vector<std::string>{c.call}; }));
    }

    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list.GetSelectedRows(), (std::vector<int>{0, 1, 2}));
    // Home and End go to the first and the last row, not across the columns.
    list.selectionModel()->setCurrentIndex(
        list.model()->index(1, kColumnName),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // End jumps to the last row but keeps the name column, and selects only that row.
    QTest::keyClick(&list, Qt::Key_End);
    EXPECT_EQ(list.currentIndex().row(), 2);
    EXPECT_EQ(list.currentIndex().column(), kColumnName);
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{2});
    // Shift+Home extends the selection from row 2 back to row 0, covering all three rows.
    QTest::keyClick(&list, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(list.currentIndex().row(), 0);
    EXPECT_EQ(list.GetSelectedRows(), (std::vector<int>{0, 1, 2}));
    // On the row already, with nothing selected: the row is selected.
    list.clearSelection();
    // Home on the row that is already current, with nothing selected, still selects that row.
    QTest::keyClick(&list, Qt::Key_Home);
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{0});
}

// The test needs a real active window, because the inactive highlight applies to the pane without
// focus even inside an active window.
TEST_F(FileListTest, OnlyThePaneWithTheFocusDrawsItsSelectionInTheHighlightColour) {
    QWidget window;
    RecordingList left(&window);
    RecordingList right(&window);
    window.resize(800, 300);
    left.setGeometry(0, 0, 400, 300);
    right.setGeometry(400, 0, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return window.isActiveWindow(); }));
    for (RecordingList* pane : {&left, &right}) {
        pane->List({Entry("/d/a", false)});
        pane->SelectRows({0});
    }
    // If the style used the same colour for both states, the test could not tell the panes apart,
    // so it stops here.
    const QColor active = left.palette().color(QPalette::Active, QPalette::Highlight);
    const QColor inactive = left.palette().color(QPalette::Inactive, QPalette::Highlight);
    ASSERT_NE(active, inactive);
    // A point of the selected row where no text or icon is drawn: a file's
    // type cell is empty.
    const auto colourOfRow = [](RecordingList& pane) {
        // The centre of a file's type cell holds no text or icon, so the pixel there is pure
        // selection background.
        const QRect cell = pane.visualRect(pane.model()->index(0, kColumnType));
        // Grabbing the viewport paints it again, so the colour reflects the focus as it is now.
        const QImage image = pane.viewport()->grab().toImage();
        return image.pixelColor(cell.center());
    };
    // Moving the focus both ways shows the colour follows the focus rather than the pane's
    // position.
    for (RecordingList* focused : {&left, &right}) {
        RecordingList* other = focused == &left ? &right : &left;
        focused->setFocus();
        ASSERT_TRUE(WaitFor([&] { return focused->hasFocus(); }));
        EXPECT_EQ(colourOfRow(*focused).rgb(), active.rgb());
        EXPECT_EQ(colourOfRow(*other).rgb(), inactive.rgb());
    }
}

TEST_F(FileListTest, CommandsCallTheirOperations) {
    list.List({Entry("/d/a", false), Entry("/d/b", false)});
    list.SelectRows({1});
    // Each command runs directly and must log exactly one call. Open and OpenWithTool act on the
    // selected row 1, and Refresh shows the current folder "/d".
    const std::vector<std::pair<int, std::string>> table = {
        {kCommandMakeFolder, "NewFolder"},   {kCommandOpenWithTool, "OpenWithTool /d/b"},
        {kCommandOpen, "Open /d/b"},         {kCommandDownload, "DownloadSelection"},
        {kCommandUpload, "UploadSelection"}, {kCommandRefresh, "ShowFolder /d"},
    };
    for (const auto& [id, call] : table) {
        list.calls.clear();
        EXPECT_TRUE(list.OnCommand(id));
        EXPECT_EQ(list.calls, std::vector<std::string>{call}) << id;
    }
    list.calls.clear();
    // recordClipboard is clear here, so these clipboard ids reach the base. They report handled
    // yet log no pane call.
    EXPECT_TRUE(list.OnCommand(kCommandPaste));
    EXPECT_TRUE(list.OnCommand(kCommandCut));
    EXPECT_TRUE(list.OnCommand(kCommandCopy));
    // An id with no command returns false, so a caller can pass it on.
    EXPECT_FALSE(list.OnCommand(4711));
    EXPECT_TRUE(list.calls.empty());
}

TEST_F(FileListTest, ContextMenuFollowsTheSelectionWithABoldDefault) {
    list.List({Entry("/d/a", false)});
    // With no selection, the menu holds Make Folder and a disabled Paste, and has no default
    // action.
    auto menu = list.CreateContextMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("フォルダ作成(&M)"));
    EXPECT_EQ(menu->actions()[0]->data().toInt(), kCommandMakeFolder);
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    EXPECT_EQ(menu->defaultAction(), nullptr);

    list.SelectRows({0});
    menu = list.CreateContextMenu();
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("開く(&O)\tEnter"));
    // With a selection, Open is both the default action and the only bold entry. The separator
    // sits between Open with Tool and Delete.
    EXPECT_EQ(menu->defaultAction(), actions[0]);
    EXPECT_TRUE(actions[0]->font().bold());
    EXPECT_FALSE(actions[1]->font().bold());
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), QStringLiteral("削除(&D)\tDEL"));
    EXPECT_EQ(actions[3]->data().toInt(), kCommandDelete);
}

TEST_F(FileListTest, LaunchToolPassesTheFileAsOneArgument) {
    Desktop::RecordLaunches(true);
    Desktop::ClearRecordedLaunches();
    list.LaunchTool("/tmp/a.txt");  // no tool set: nothing
    EXPECT_TRUE(Desktop::RecordedLaunches().empty());
    // The tool path contains a space and the file name contains quotes. The launch must pass each
    // unchanged, the file as one argument.
    list.SetToolPath("/opt/my tool/edit");
    list.LaunchTool("/tmp/it's \"x\".txt");
    // The launches are copied before recording is switched off and cleared, so the ASSERTs below
    // cannot leave recording on for later tests.
    const auto launches = Desktop::RecordedLaunches();
    Desktop::RecordLaunches(false);
    Desktop::ClearRecordedLaunches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].program, "/opt/my tool/edit");
    EXPECT_EQ(launches[0].arguments, std::vector<std::string>{"/tmp/it's \"x\".txt"});
}

TEST_F(FileListTest, ManyRowsAreSetInOnePass) {
    std::vector<webdav::Resource> entries;
    for (int i = 0; i < 100000; ++i) {
        entries.push_back(Entry("/d/f" + std::to_string(i), false, i));
    }
    // A hundred thousand entries, with sizes equal to their index.
    list.List(std::move(entries));
    EXPECT_EQ(list.model()->rowCount(), 100000);
    // A fixed row height lets the view skip measuring each row.
    EXPECT_EQ(list.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    // The first size sort is ascending, putting size 0 on top; the second reverses it, putting
    // 99999 on top.
    list.SortByColumn(1);
    EXPECT_EQ(Cell(list, 0, 1), QStringLiteral("0"));
    list.SortByColumn(1);
    EXPECT_EQ(Cell(list, 0, 1), QStringLiteral("99999"));
}
