// The layout of the panes and the dragging of the splitters.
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

// ---- Layout and splitters ------------------------------------------------

class LayoutTest : public ShownWindowTest {
protected:
    // Each layout test starts from a window on a default profile, with no hosts and so no
    // auto-connect.
    void SetUp() override {
        ShownWindowTest::SetUp();
        Show(Profile{});
    }
    QRect Geometry(QWidget* widget) const { return widget->geometry(); }
    // qWaitFor keeps processing events until the client area has changed by exactly dx and dy, or
    // it fails the test after kTimeout. This assumes the frame adds the same amount to the window
    // as to its client.
    void ResizeBy(int dx, int dy) {
        QWidget* client = m_window->ClientArea();
        const QSize target = client->size() + QSize(dx, dy);
        m_window->resize(m_window->size() + QSize(dx, dy));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->size() == target; }, kTimeout));
    }
    // A pointer event on the client area, as the window system delivers it.
    void Mouse(QEvent::Type type, const QPoint& point, Qt::MouseButtons buttons) {
        QWidget* client = m_window->ClientArea();
        // The event's own button is Left for a press or release and none for a move. `buttons`
        // carries what is held afterwards, which is none after a release.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, point, client->mapToGlobal(point), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(client, &event);
    }
    // The phases are asserted at each step: Over after hovering the gap, Dragging after the press,
    // and Idle with no mouse grab left after the release. The midpoint move makes the drag pass
    // through an intermediate position before reaching `to`.
    void Drag(const QPoint& from, const QPoint& to) {
        Mouse(QEvent::MouseMove, from, Qt::NoButton);
        ASSERT_EQ(m_window->GetSplitterPhase(), SplitterTracker::Phase::Over);
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        ASSERT_EQ(m_window->GetSplitterPhase(), SplitterTracker::Phase::Dragging);
        Mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        Mouse(QEvent::MouseMove, to, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
        EXPECT_EQ(m_window->GetSplitterPhase(), SplitterTracker::Phase::Idle);
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    }
};

// The local pane's part of both panes' width.
double ShareOf(const CguiDlg& w) {
    const double local = w.LocalPane()->width();
    // The gap between the panes is excluded, so widths of 300 and 600 give 1/3.
    return local / (local + w.RemotePane()->width());
}

// The log pane shows whole lines only.
void ExpectWholeLogRows(const CguiDlg& w) {
    const CLogListCtrl* log = w.LogPane();
    // A closed log has no rows to check.
    if (log->height() == 0) {
        return;
    }
    // Whatever is left below the chrome must be whole rows. With a chrome of 20 and rows of 18, a
    // height of 92 leaves 72, which is 4 rows.
    EXPECT_EQ((log->height() - log->ChromeHeight()) % log->RowHeight(), 0)
        << log->height() << " " << log->ChromeHeight() << " " << log->RowHeight();
    EXPECT_GE(log->height(), log->ChromeHeight() + log->RowHeight());
    if (log->isVisible()) {
        EXPECT_EQ(log->viewport()->height() % log->RowHeight(), 0) << log->viewport()->height();
    }
}

// Covers the start-up layout, growth under a resize, the smallest size the window allows, and the
// return to a normal size.
TEST_F(LayoutTest, BothPanesShareTheWidthInProportionAndKeepTheirMinimum) {
    CguiDlg& w = *m_window;
    const QRect local = Geometry(w.LocalPane());
    const QRect remote = Geometry(w.RemotePane());
    const QRect log = Geometry(w.LogPane());
    const QRect localBox = Geometry(w.LocalPathBox());
    const QRect remoteBox = Geometry(w.RemotePathBox());
    const QRect remoteUp = Geometry(w.RemoteUpButton());
    // Left to right and top to bottom as in the template, with gaps between.
    EXPECT_LT(local.right(), remote.left());
    EXPECT_LT(localBox.right(), remoteUp.left());
    EXPECT_LT(remote.bottom(), log.top());
    EXPECT_EQ(log.left(), 0);
    EXPECT_EQ(log.right(), remote.right());
    EXPECT_EQ(w.LocalUpButton()->GetIconId(), kIconUpFolder);
    EXPECT_EQ(w.RemoteUpButton()->GetIconId(), kIconUpFolder);
    EXPECT_EQ(w.FolderButton()->GetIconId(), kIconFolder);
    EXPECT_EQ(w.LocalUpButton()->GetIconSize(), QSize(16, 16));
    for (CIconButton* button : {w.LocalUpButton(), w.FolderButton(), w.RemoteUpButton()}) {
        EXPECT_FALSE(button->toolTip().isEmpty());
    }
    ExpectWholeLogRows(w);
    const double share = ShareOf(w);

    // Wider and taller: both panes widen, the log keeps its height at the bottom.
    ResizeBy(300, 50);
    EXPECT_NEAR(ShareOf(w), share, 0.01);
    EXPECT_GT(Geometry(w.LocalPane()).width(), local.width());
    EXPECT_EQ(Geometry(w.LocalPane()).height(), local.height() + 50);
    EXPECT_EQ(Geometry(w.RemotePane()).right(), remote.right() + 300);
    // The log moves down by the 50 added pixels, keeps its height, and widens by the full 300.
    EXPECT_EQ(Geometry(w.LogPane()), log.adjusted(0, 50, 300, 50));
    EXPECT_EQ(Geometry(w.RemotePathBox()).right(), remoteBox.right() + 300);
    // The remote path box keeps its offset from the remote pane's left edge, and the up button
    // keeps its size.
    EXPECT_EQ(Geometry(w.RemotePathBox()).left() - Geometry(w.RemotePane()).left(),
              remoteBox.left() - remote.left());
    EXPECT_EQ(Geometry(w.RemoteUpButton()).size(), remoteUp.size());
    EXPECT_EQ(Geometry(w.LocalPathBox()).right() - Geometry(w.LocalPane()).right(),
              localBox.right() - local.right());

    // As small as the window goes: each pane keeps its minimum width, and
    // the remote pane no longer vanishes.
    m_window->resize(1, 1);
    QCoreApplication::processEvents();
    const int least = w.Minimums().paneWidth;
    EXPECT_GT(least, 60);
    EXPECT_GE(Geometry(w.LocalPane()).width(), least);
    EXPECT_GE(Geometry(w.RemotePane()).width(), least);
    EXPECT_GE(Geometry(w.RemotePane()).height(), w.Minimums().paneHeight);
    EXPECT_LE(Geometry(w.RemotePane()).right(), w.ClientArea()->width());

    // Back to the old size: the old proportion, not the one the minimum forced.
    m_window->resize(w.minimumSize() + QSize(400, 200));
    QCoreApplication::processEvents();
    EXPECT_NEAR(ShareOf(w), share, 0.01);
    ExpectWholeLogRows(w);
}

TEST_F(LayoutTest, VerticalSplitterStopsAtThePaneMinimumAndItsProportionSurvivesAResize) {
    CguiDlg& w = *m_window;
    // Widening first leaves each pane room beyond its minimum, so both drag limits can be reached.
    ResizeBy(200, 0);
    const QRect box = Geometry(w.LocalPathBox());
    const QRect remote = Geometry(w.RemotePane());
    // One pixel past the local path box's right edge, and 20 pixels below the remote pane's top,
    // lies inside the vertical gap.
    const QPoint gap(box.x() + box.width(), remote.top() + 20);
    const int least = w.Minimums().paneWidth;

    // The target lies far off the client area on the left, so the drag must stop at the minimum
    // pane width.
    Drag(gap, QPoint(-200, gap.y()));
    EXPECT_EQ(Geometry(w.LocalPane()).width(), least);
    EXPECT_EQ(Geometry(w.RemotePane()).right(), remote.right());

    const QRect boxNow = Geometry(w.LocalPathBox());
    // The gap has moved, so the next drag starts from the box's new right edge.
    Drag(QPoint(boxNow.x() + boxNow.width(), gap.y()), QPoint(5000, gap.y()));
    EXPECT_EQ(Geometry(w.RemotePane()).width(), least);

    // A third of the way: the proportion holds at every size from now on.
    const QRect boxRight = Geometry(w.LocalPathBox());
    // A third of the span from the local pane's left edge to the remote pane's right edge.
    const int third = w.LocalPane()->x() + (remote.right() - w.LocalPane()->x()) / 3;
    Drag(QPoint(boxRight.x() + boxRight.width(), gap.y()), QPoint(third, gap.y()));
    const double share = ShareOf(w);
    EXPECT_NEAR(share, 1.0 / 3, 0.03);
    // The share the window stores matches the one measured from the panes, and resizes then
    // reproduce it.
    EXPECT_NEAR(w.Split().localShare, share, 0.001);
    ResizeBy(240, 0);
    EXPECT_NEAR(ShareOf(w), share, 0.01);
    ResizeBy(-300, 0);
    EXPECT_NEAR(ShareOf(w), share, 0.01);
}

TEST_F(LayoutTest, HorizontalSplitterStopsBelowThePaneTopAndAtTheLogBottom) {
    CguiDlg& w = *m_window;
    const QRect remote = Geometry(w.RemotePane());
    const QRect log = Geometry(w.LogPane());
    // One pixel past the remote pane's bottom edge, at its horizontal centre, lies in the
    // horizontal gap.
    const QPoint gap(remote.center().x(), remote.y() + remote.height());
    const int row = w.LogPane()->RowHeight();

    // Up: the panes keep 24 pixels, less than a row more once the log has
    // settled on whole lines.
    Drag(gap, QPoint(gap.x(), -300));
    EXPECT_GE(Geometry(w.RemotePane()).height(), 24);
    // The log then rounds itself to whole rows and takes the rest, so the panes may end up to one
    // row taller than their 24-pixel floor.
    EXPECT_LT(Geometry(w.RemotePane()).height(), 24 + row);
    EXPECT_EQ(Geometry(w.LocalPane()).bottom(), Geometry(w.RemotePane()).bottom());
    EXPECT_EQ(Geometry(w.LogPane()).bottom(), log.bottom());
    ExpectWholeLogRows(w);

    const QRect remoteNow = Geometry(w.RemotePane());
    // Dragging far below the client area closes the log completely.
    Drag(QPoint(gap.x(), remoteNow.y() + remoteNow.height()), QPoint(gap.x(), 5000));
    EXPECT_EQ(Geometry(w.LogPane()).height(), 0);
    // The closed log sits where its old bottom edge was.
    EXPECT_EQ(Geometry(w.LogPane()).y(), log.y() + log.height());
    EXPECT_GT(Geometry(w.RemotePane()).height(), remote.height());

    // Resized taller, the log keeps its (closed) height at the bottom.
    ResizeBy(0, 40);
    EXPECT_EQ(Geometry(w.LogPane()).height(), 0);
    EXPECT_EQ(Geometry(w.LogPane()).y(), log.y() + log.height() + 40);
}

// Runs whole sessions. The first scripted dialog is the main window itself, and closing it ends
// RunSession, which writes the settings file.
TEST_F(MainWindowTest, FirstStartTakesTwoThirdsOfTheScreenAndTheSplitIsRememberedInTheSettings) {
    QRect screen;
    QRect opened;
    DialogScript::SetNext([&](QDialog& dialog) {
        CguiDlg* window = MainWindowOf(dialog);
        ASSERT_NE(window, nullptr);
        screen = window->screen()->availableGeometry();
        opened = window->geometry();
        // The host list posted at start is not wanted here.
        DialogScript::SetNext([](QDialog&) {});
        window->close();
    });
    CguiApp::RunSession(m_settings);
    // Two thirds of the available screen area. The tolerance of 1 allows for rounding.
    const QSize twoThirds = screen.size() * 2 / 3;
    EXPECT_GE(opened.width(), std::min(twoThirds.width(), screen.width()) - 1);
    EXPECT_GE(opened.height(), std::min(twoThirds.height(), screen.height()) - 1);
    EXPECT_TRUE(screen.contains(opened.center()));
    Profile saved = ReadSettings(kDefault);
    // The split is stored in thousandths, and 250 is read back below as a share of 0.25. So a
    // first start lands near half.
    EXPECT_GT(saved.paneSplit, 400);
    EXPECT_LT(saved.paneSplit, 600);
    EXPECT_GT(saved.logHeight, 0);

    // The second session starts from a quarter split and a closed log.
    saved.paneSplit = 250;
    saved.logHeight = 0;
    WriteSettings(saved, kDefault);
    DialogScript::SetNext([](QDialog& dialog) {
        CguiDlg* window = MainWindowOf(dialog);
        ASSERT_NE(window, nullptr);
        EXPECT_NEAR(ShareOf(*window), 0.25, 0.01);
        EXPECT_EQ(window->LogPane()->height(), 0);
        DialogScript::SetNext([](QDialog&) {});
        window->close();
    });
    CguiApp::RunSession(m_settings);
    saved = ReadSettings(kDefault);
    // The values survive a second close unchanged, so the window restored them rather than
    // re-deriving them.
    EXPECT_EQ(saved.paneSplit, 250);
    EXPECT_EQ(saved.logHeight, 0);
}

}  // namespace
}  // namespace mainwindowtest
