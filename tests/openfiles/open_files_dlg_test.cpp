#include "openfiles/gui/open_files_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QTest>

#include "openfiles/open_file_pool.h"
#include "support/gui_wait.h"

namespace {

QString Cell(const COpenFilesDlg& dialog, int row, int column) {
    return dialog.List()->model()->index(row, column).data().toString();
}

TEST(OpenFilesDlg, EmptyPoolShowsTheTwoHeadersAndNoRows) {
    COpenFilePool pool;
    QPointer<COpenFilesDlg> dialog = new COpenFilesDlg(pool);
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("開いているファイル"));
    EXPECT_FALSE(dialog->isModal());
    QAbstractItemModel* model = dialog->List()->model();
    EXPECT_EQ(model->columnCount(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ページ"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("ローカル"));
    EXPECT_EQ(model->rowCount(), 0);
    // The columns share the list's inside 7:3.
    const int inside = dialog->List()->contentsRect().width();
    EXPECT_EQ(dialog->List()->columnWidth(0), inside * 7 / 10);
    EXPECT_EQ(dialog->List()->columnWidth(1), static_cast<int>(inside * 0.3));
    // Not resizable.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    delete dialog.data();
}

TEST(OpenFilesDlg, EachWindowKeepsTheCountOfItsOpeningButReadsRowsAfresh) {
    COpenFilePool pool;
    pool.Add(COpenFile("/tmp/b.txt", "/docs/b.txt"));
    QPointer<COpenFilesDlg> first = new COpenFilesDlg(pool);
    first->show();
    ASSERT_EQ(first->List()->model()->rowCount(), 1);
    EXPECT_EQ(Cell(*first, 0, 0), QStringLiteral("/docs/b.txt"));
    EXPECT_EQ(Cell(*first, 0, 1), QStringLiteral("/tmp/b.txt"));

    // Opened later: a key sorting before the first, and a replaced entry.
    pool.Add(COpenFile("/tmp/a.txt", "/docs/a.txt"));
    pool.Add(COpenFile("/tmp/b.txt", "/docs/other/b.txt"));
    QPointer<COpenFilesDlg> second = new COpenFilesDlg(pool);
    second->show();
    EXPECT_EQ(first->List()->model()->rowCount(), 1);
    EXPECT_EQ(second->List()->model()->rowCount(), 2);
    EXPECT_EQ(Cell(*second, 1, 0), QStringLiteral("/docs/other/b.txt"));
    // The first window's single row is the first key of the rebuilt list.
    EXPECT_EQ(Cell(*first, 0, 1), Cell(*second, 0, 1));
    EXPECT_EQ(Cell(*first, 0, 0), Cell(*second, 0, 0));
    delete first.data();
    delete second.data();
}

TEST(OpenFilesDlg, LongPathsStayWholeAndEnterEscapeCloseAndDelete) {
    COpenFilePool pool;
    const std::string longPath = "/tmp/" + std::string(300, 'x') + "/長い名前.txt";
    pool.Add(COpenFile(longPath, "/docs/長い名前.txt"));
    for (int key : {int{Qt::Key_Escape}, int{Qt::Key_Return}, 0}) {
        QPointer<COpenFilesDlg> dialog = new COpenFilesDlg(pool);
        dialog->show();
        EXPECT_EQ(Cell(*dialog, 0, 1), QString::fromStdString(longPath));
        EXPECT_EQ(Cell(*dialog, 0, 0), QStringLiteral("/docs/長い名前.txt"));
        if (key != 0) {
            QTest::keyClick(dialog.data(), static_cast<Qt::Key>(key));
        } else {
            dialog->close();
        }
        MIRLE_WAIT_UNTIL(dialog.isNull());
    }
}

TEST(OpenFilesDlg, OpenUsesTheProcessPoolAndShowsOnTopOfItsOwner) {
    QWidget owner;
    owner.show();
    QPointer<COpenFilesDlg> dialog = COpenFilesDlg::Open(&owner);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_EQ(dialog->parentWidget(), &owner);
    MIRLE_WAIT_UNTIL(QApplication::activeWindow() == dialog);
    EXPECT_EQ(dialog->List()->model()->rowCount(),
              static_cast<int>(COpenFilePool::Instance().GetCount()));
    dialog->close();
    MIRLE_WAIT_UNTIL(dialog.isNull());
}

}  // namespace
