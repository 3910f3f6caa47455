/*
 * Tests the non-modal open-files window over a given pool. Its four-column list follows additions,
 * updates and removals in the pool as they happen. For a selected row, the context menu offers
 * upload, open, open folder and remove. The window deletes itself when closed by Escape, Return or
 * close(). COpenFilesDlg::Open builds a window over the process-wide pool, parented to the given
 * owner.
 */
#include "openfiles/gui/open_files_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include "openfiles/gui/open_file_sync.h"
#include "openfiles/open_file_pool.h"
#include "platform/desktop.h"
#include "support/gui_wait.h"

namespace {

// Display text of one cell of the dialog's list.
QString Cell(const COpenFilesDlg& dialog, int row, int column) {
    return dialog.List()->model()->index(row, column).data().toString();
}

// Builds the context menu into a fresh QMenu and returns its texts, with "-" for each separator;
// an empty list means no items.
QStringList MenuTexts(OpenFileListCtrl& list) {
    QMenu menu;
    list.BuildContextMenu(menu);
    QStringList texts;
    for (QAction* action : menu.actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

TEST(OpenFilesDlg, ShowsNamePathStateAndChangeTimeAndFollowsThePool) {
    COpenFilePool pool;
    QPointer<COpenFilesDlg> dialog = new COpenFilesDlg(pool);
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("開いているファイル"));
    EXPECT_FALSE(dialog->isModal());
    QAbstractItemModel* model = dialog->List()->model();
    ASSERT_EQ(model->columnCount(), 4);
    QStringList headers;
    for (int column = 0; column < 4; ++column) {
        headers << model->headerData(column, Qt::Horizontal).toString();
    }
    EXPECT_EQ(headers, (QStringList{"名前", "リモートパス", "状態", "最終変更"}));
    EXPECT_EQ(model->rowCount(), 0);

    // Opened while the window is open: the row shows at once.
    pool.Add(COpenFile("/tmp/b.txt", "/docs/b.txt"));
    // The row added while the window is open appears without any refresh call.
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(Cell(*dialog, 0, 0), QStringLiteral("b.txt"));
    EXPECT_EQ(Cell(*dialog, 0, 1), QStringLiteral("/docs/b.txt"));
    EXPECT_EQ(Cell(*dialog, 0, 2), QStringLiteral("未変更"));
    // With no change time yet, the last column is empty.
    EXPECT_EQ(Cell(*dialog, 0, 3), QString());
    // The name cell's tooltip shows the local path.
    EXPECT_EQ(model->index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("/tmp/b.txt"));

    const struct {
        OpenFileState state;
        const char* label;
    } states[] = {{OpenFileState::Changed, "変更あり"},
                  {OpenFileState::Uploaded, "アップロード済み"},
                  {OpenFileState::UploadFailed, "アップロード失敗"},
                  {OpenFileState::Unchanged, "未変更"}};
    // Walks through every state, ending back at Unchanged, so each label is checked; lastChange is
    // set so the time column fills in.
    for (const auto& state : states) {
        pool.Update("/tmp/b.txt", [&](COpenFile& file) {
            file.state = state.state;
            file.lastChange = 1700000000;
        });
        EXPECT_EQ(Cell(*dialog, 0, 2), QString::fromUtf8(state.label));
    }
    // The time is formatted in local time, so the expected text is built the same way instead of
    // being fixed.
    EXPECT_EQ(Cell(*dialog, 0, 3),
              QDateTime::fromSecsSinceEpoch(1700000000).toString("yyyy/MM/dd HH:mm:ss"));

    // The new a.txt takes row 0, ahead of b.txt.
    pool.Add(COpenFile("/tmp/a.txt", "/docs/a.txt"));
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(Cell(*dialog, 0, 1), QStringLiteral("/docs/a.txt"));
    pool.Remove("/tmp/a.txt");
    EXPECT_EQ(model->rowCount(), 1);
    // The Add after deletion checks that the pool no longer reaches the deleted window.
    delete dialog.data();
    // The window is gone and no longer listens.
    pool.Add(COpenFile("/tmp/c.txt", "/docs/c.txt"));
}

TEST(OpenFilesDlg, ContextMenuOpensTheCopyOrItsFolderAndRemovesTheRow) {
    COpenFilePool pool;
    // The sync object is given to the dialog; its task callback does nothing, so no transfer runs.
    COpenFileSync sync(
        pool, [](const Task&) {}, nullptr);
    pool.Add(COpenFile("/tmp/x/b.txt", "/docs/b.txt"));
    QPointer<COpenFilesDlg> dialog = new COpenFilesDlg(pool, &sync);
    dialog->show();
    OpenFileListCtrl& list = *dialog->List();
    // With no row selected, the menu has no items.
    EXPECT_TRUE(MenuTexts(list).isEmpty());
    list.selectRow(0);
    EXPECT_EQ(MenuTexts(list),
              (QStringList{"アップロード", "開く", "フォルダを開く", "-", "一覧から削除"}));

    Desktop::RecordLaunches(true);
    Desktop::ClearRecordedLaunches();
    list.OpenSelected();
    list.OpenSelectedFolder();
    const auto launches = Desktop::RecordedLaunches();
    Desktop::RecordLaunches(false);
    ASSERT_EQ(launches.size(), 2u);
    // Open launches the copy itself, and open folder launches its parent directory, /tmp/x.
    EXPECT_EQ(launches[0].arguments, std::vector<std::string>{"/tmp/x/b.txt"});
    EXPECT_EQ(launches[1].arguments, std::vector<std::string>{"/tmp/x"});

    // Removing the selected row drops it from both the pool and the list.
    list.RemoveSelected();
    EXPECT_EQ(pool.GetCount(), 0u);
    EXPECT_EQ(list.model()->rowCount(), 0);
    delete dialog.data();
}

TEST(OpenFilesDlg, EnterEscapeAndCloseBoxCloseAndDelete) {
    COpenFilePool pool;
    // Zero stands for closing through close() instead of a key.
    for (int key : {int{Qt::Key_Escape}, int{Qt::Key_Return}, 0}) {
        QPointer<COpenFilesDlg> dialog = new COpenFilesDlg(pool);
        dialog->show();
        if (key != 0) {
            QTest::keyClick(dialog.data(), static_cast<Qt::Key>(key));
        } else {
            dialog->close();
        }
        // The QPointer turns null once the window has deleted itself.
        MIRLE_WAIT_UNTIL(dialog.isNull());
    }
}

TEST(OpenFilesDlg, OpenUsesTheProcessPoolAndShowsOnTopOfItsOwner) {
    QWidget owner;
    owner.show();
    // Open parents the window to the owner; the test then waits for it to become the active
    // window.
    QPointer<COpenFilesDlg> dialog = COpenFilesDlg::Open(&owner);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_EQ(dialog->parentWidget(), &owner);
    MIRLE_WAIT_UNTIL(QApplication::activeWindow() == dialog);
    // The list shows exactly as many rows as the process-wide pool holds records.
    EXPECT_EQ(dialog->List()->model()->rowCount(),
              static_cast<int>(COpenFilePool::Instance().GetCount()));
    dialog->close();
    MIRLE_WAIT_UNTIL(dialog.isNull());
}

}  // namespace
