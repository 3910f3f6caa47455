/*
 * Drives the log pane widget through its model. Lines written through Log on another thread reach
 * the pane via LogPaneSink, but they become rows only when the pane's timer runs or Refresh is
 * called. The pane keeps at most 1000 rows, colours error rows, scrolls to the newest row, and
 * asks through MessageBox when a row holding a plain http address is double-clicked. Geometry
 * checks need a shown, sized pane, so those tests resize and show it before measuring.
 */
#include "log/gui/log_list_ctrl.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <thread>

#include "log/log.h"
#include "support/gui_wait.h"
#include "widgets/dialog_script.h"
#include "widgets/message_box.h"

namespace {

// Returns an empty string for an invalid index or missing data, because QVariant::toString gives
// an empty string there; role defaults to the display text.
QString Cell(const CLogListCtrl& pane, int row, int column, int role = Qt::DisplayRole) {
    return pane.model()->index(row, column).data(role).toString();
}

}  // namespace

TEST(LogListCtrl, HeadersAndLinesFromAnotherThreadAppearOnTheNextTick) {
    CLogListCtrl pane;
    pane.resize(600, 200);
    pane.show();
    EXPECT_EQ(pane.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("日時"));
    EXPECT_EQ(pane.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("メッセージ"));

    // The pane is the sink's context, so the writer's 51 lines go through LogPaneSink rather than
    // straight into the model.
    Log::SetSink(&LogPaneSink, &pane);
    std::thread writer([] {
        for (int i = 0; i < 50; ++i) {
            Log::Write("SUCCESS PUT \"/tmp/a\" -> \"/a\"");
        }
        Log::Write("ERROR GET \"/b\" -> \"/tmp/b\"");
    });
    // Joining first means all 51 writes have returned before the count is checked, so a zero count
    // can only mean the pane has not refreshed yet.
    writer.join();
    Log::Destroy();

    EXPECT_EQ(pane.model()->rowCount(), 0);  // nothing until the timer runs
    // Waits up to 2000 ms for the timer tick: 50 SUCCESS lines plus one ERROR line give 51 rows,
    // and the error lands at index 50.
    MIRLE_WAIT_UNTIL_MS((pane.model()->rowCount()) == (51), 2000);
    EXPECT_EQ(Cell(pane, 50, 1), QStringLiteral("ERROR GET \"/b\" -> \"/tmp/b\""));
    // The ERROR row carries a foreground brush of 240,0,0 even in the time column.
    EXPECT_EQ(pane.model()->index(50, 0).data(Qt::ForegroundRole).value<QBrush>().color(),
              QColor(240, 0, 0));
    // A SUCCESS row has no brush at all, so the view's default colour applies.
    EXPECT_FALSE(pane.model()->index(0, 1).data(Qt::ForegroundRole).isValid());
    // The list follows the newest line.
    EXPECT_FALSE(pane.visualRect(pane.model()->index(50, 1)).isEmpty());
}

TEST(LogListCtrl, EachRefreshScrollsTheNewestLineIntoView) {
    CLogListCtrl pane;
    pane.resize(600, 120);
    pane.show();
    int lines = 0;
    // Four rounds of three lines in a 120-pixel pane; rows past the first screen must be scrolled
    // in by each Refresh, or the viewport check fails.
    for (int refresh = 0; refresh < 4; ++refresh) {
        for (int i = 0; i < 3; ++i) {
            pane.AddEntry(0, ("line " + std::to_string(lines++)).c_str());
        }
        pane.Refresh();
        const QRect newest = pane.visualRect(pane.model()->index(lines - 1, 1));
        EXPECT_TRUE(pane.viewport()->rect().contains(newest)) << "after refresh " << refresh;
    }
}

TEST(LogListCtrl, RowsAreAsHighAsTheTextNotTheStylesDefault) {
    CLogListCtrl pane;
    // The row height must lie between the font height and eight pixels above it, whatever larger
    // default the style proposes.
    const int rowHeight = pane.verticalHeader()->defaultSectionSize();
    EXPECT_GE(rowHeight, pane.fontMetrics().height());
    EXPECT_LE(rowHeight, pane.fontMetrics().height() + 8);
}

TEST(LogListCtrl, RollingOverTheThousandShowsTheNewestLines) {
    CLogListCtrl pane;
    for (int i = 0; i < 1001; ++i) {
        pane.AddEntry(0, ("line " + std::to_string(i)).c_str());
    }
    pane.Refresh();
    EXPECT_EQ(pane.model()->rowCount(), 1000);
    EXPECT_EQ(Cell(pane, 0, 1), QStringLiteral("line 1"));
    pane.AddEntry(0, "line 1001");
    pane.Refresh();
    EXPECT_EQ(pane.model()->rowCount(), 1000);
    EXPECT_EQ(Cell(pane, 999, 1), QStringLiteral("line 1001"));
}

TEST(LogListCtrl, DoubleClickOffersTheAddressOfTheRowOnly) {
    CLogListCtrl pane;
    pane.resize(600, 300);
    pane.show();
    pane.AddEntry(0, "新しいバージョン http://example.invalid/\"");
    pane.AddEntry(0, "see https://example.invalid/");
    pane.Refresh();
    const int shown = MessageBox::ShownCount();

    // The queued Cancel answers the question box, so the modal box returns at once instead of
    // blocking the test.
    DialogScript::QueueAnswer(QMessageBox::Cancel);
    QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {},
                       pane.visualRect(pane.model()->index(0, 1)).center());
    EXPECT_EQ(MessageBox::ShownCount(), shown + 1);
    EXPECT_EQ(MessageBox::LastText(),
              QStringLiteral("ブラウザで下記のURLを開きます\n\nhttp://example.invalid/\""));

    // A secure address and the space below the last row offer nothing.
    QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {},
                       pane.visualRect(pane.model()->index(1, 1)).center());
    // Point (10, 280) lies below both rows of the 300-pixel pane; like the https row, it must
    // raise no box, so the count stays one above the start.
    QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {}, QPoint(10, 280));
    EXPECT_EQ(MessageBox::ShownCount(), shown + 1);
}

TEST(LogListCtrl, WideningTheWindowWidensOnlyTheMessageColumn) {
    CLogListCtrl pane;
    pane.resize(500, 200);
    pane.show();
    // Column 0 is fixed at 180 before widening; the whole 400-pixel gain must go to the message
    // column, which then fills the viewport exactly.
    pane.setColumnWidth(0, 180);
    pane.resize(900, 200);
    QApplication::processEvents();
    EXPECT_EQ(pane.columnWidth(0), 180);
    EXPECT_EQ(pane.columnWidth(1), pane.viewport()->width() - 180);
}
