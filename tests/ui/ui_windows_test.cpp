/*
 * Tests three pieces of the program's window code through real Qt widgets: CAutoResize, which
 * moves and stretches registered controls when their window changes size; CIconButton, which
 * paints an icon with pressed, disabled and focused looks; and the task manager dialog, which
 * mirrors a TaskDispatcher's queue. The layout tests set every control's geometry before
 * registering it, because the expected rectangles follow from the geometry held at registration.
 * MakeDispatcher gives each dispatcher a factory that makes WaitingWorker objects and records
 * their thread ids in g_workerIds, so a test can find the first started worker, cancel it and
 * retire its task. FakeApplication passes events to a TaskManagerSlot, which holds the one task
 * manager window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "support/gui_wait.h"
#include "transfer/task_dispatcher.h"
#include "transfer/task_notify.h"
#include "ui/gui/task_manager_dlg.h"
#include "widgets/auto_resize.h"
#include "widgets/icon_button.h"

namespace {

// ---- CAutoResize ----------------------------------------------------------

// The main window's arrangement in miniature: two panes side by side, a path
// box over the right one and the log across the bottom.
struct PaneWindow {
    // The layout is declared after the window, so it is destroyed first; the window then deletes
    // the five child widgets it parents.
    QWidget window;
    QWidget* localPathBox = new QWidget(&window);
    QWidget* local = new QWidget(&window);
    QWidget* remotePathBox = new QWidget(&window);
    QWidget* remote = new QWidget(&window);
    QWidget* log = new QWidget(&window);
    CAutoResize layout;

    // Geometry is set before Register, so the 400x300 arrangement is the template every later
    // resize is measured from.
    PaneWindow() {
        window.resize(400, 300);
        localPathBox->setGeometry(0, 0, 160, 18);
        local->setGeometry(0, 20, 160, 200);
        remotePathBox->setGeometry(164, 0, 236, 18);
        remote->setGeometry(164, 20, 236, 200);
        log->setGeometry(0, 224, 400, 76);
        Register();
    }

    // RemoveAll drops every earlier entry, so calling this again after moving controls
    // re-registers them from their current geometry; localPathBox is never registered and must not
    // move.
    void Register() {
        layout.RemoveAll();
        layout.AddControl(local, kAnchorMarker, CAutoResize::Bottom);
        layout.AddControl(remote, kAnchorMarker, CAutoResize::Right | CAutoResize::Bottom);
        // The expectations below show the log widening with the window and sliding down while
        // keeping its 76 px height.
        layout.AddControl(log, kAnchorMarker, 42);
        layout.AddControl(remotePathBox, kAnchorMarker, CAutoResize::Right);
    }

    // Resize runs after window.resize, so the layout sees the new window size.
    void ResizeTo(int width, int height) {
        window.resize(width, height);
        layout.Resize(&window);
    }
};

TEST(AutoResize, PanesFollowTheWindowAndUnregisteredControlsStay) {
    PaneWindow w;
    w.window.show();
    // Growing by 100 x 60: local grows 200 to 260 in height, remote grows 236 to 336 in width, the
    // log moves from y 224 to 284 and the path box widens to 336.
    w.ResizeTo(500, 360);
    EXPECT_EQ(w.local->geometry(), QRect(0, 20, 160, 260));
    EXPECT_EQ(w.remote->geometry(), QRect(164, 20, 336, 260));
    EXPECT_EQ(w.log->geometry(), QRect(0, 284, 500, 76));
    EXPECT_EQ(w.remotePathBox->geometry(), QRect(164, 0, 336, 18));
    EXPECT_EQ(w.localPathBox->geometry(), QRect(0, 0, 160, 18));

    // Back to the template size: every control where it started.
    w.ResizeTo(400, 300);
    // Back at 400x300 the controls land on their start rectangles exactly, so repeated resizes do
    // not drift.
    EXPECT_EQ(w.remote->geometry(), QRect(164, 20, 236, 200));
    EXPECT_EQ(w.log->geometry(), QRect(0, 224, 400, 76));
}

TEST(AutoResize, ASplitterDragThenAResizeKeepsTheNewProportions) {
    PaneWindow w;
    // The vertical splitter dragged 40 px right and the horizontal one 30 px
    // up, as the main window moves the controls; then the layout is
    // registered afresh.
    w.local->setGeometry(0, 20, 200, 170);
    w.localPathBox->setGeometry(0, 0, 200, 18);
    w.remote->setGeometry(204, 20, 196, 170);
    w.remotePathBox->setGeometry(204, 0, 196, 18);
    w.log->setGeometry(0, 194, 400, 106);
    // Without this re-registration the old template would place the panes back at the undragged
    // split.
    w.Register();

    // From 400x300 to 600x400 is 200 x 100 more: local 170 to 270 high, remote 196 to 396 wide,
    // log y 194 to 294 with its 106 px height kept.
    w.ResizeTo(600, 400);
    EXPECT_EQ(w.local->geometry(), QRect(0, 20, 200, 270));
    EXPECT_EQ(w.remote->geometry(), QRect(204, 20, 396, 270));
    EXPECT_EQ(w.log->geometry(), QRect(0, 294, 600, 106));
    EXPECT_EQ(w.remotePathBox->geometry(), QRect(204, 0, 396, 18));
}

TEST(AutoResize, SizeKeepingFlagsMoveTheControlWithTheCorner) {
    QWidget window;
    window.resize(300, 200);
    auto* sideways = new QWidget(&window);
    auto* corner = new QWidget(&window);
    sideways->setGeometry(250, 10, 40, 20);
    corner->setGeometry(250, 170, 40, 20);
    CAutoResize layout;
    // Per the expectations, going to 350x260 (50 wider, 60 taller) moves sideways from x 250 to
    // 300 only, and corner also from y 170 to 230, with both sizes unchanged.
    ASSERT_TRUE(layout.AddControl(sideways, kAnchorMarker, 50));
    ASSERT_TRUE(layout.AddControl(corner, kAnchorMarker, 58));
    window.resize(350, 260);
    layout.Resize(&window);
    EXPECT_EQ(sideways->geometry(), QRect(300, 10, 40, 20));
    EXPECT_EQ(corner->geometry(), QRect(300, 230, 40, 20));
}

TEST(AutoResize, RegistrationRules) {
    QWidget window;
    window.resize(300, 200);
    auto* control = new QWidget(&window);
    control->setGeometry(10, 10, 100, 50);
    CAutoResize layout;

    // A null control and these two flag combinations are refused, and nothing is stored.
    EXPECT_FALSE(layout.AddControl(nullptr, kAnchorMarker, 10));
    EXPECT_FALSE(layout.AddControl(control, kAnchorMarker, 1 | 2 | 0x10));
    EXPECT_FALSE(layout.AddControl(control, kAnchorMarker, 4 | 8 | 0x20));
    EXPECT_TRUE(layout.Specs().empty());

    // Again with other offsets and flags: one entry, the new values.
    ASSERT_TRUE(layout.AddControl(control, kAnchorMarker, 10));
    // A second add for the same control replaces its entry instead of adding another.
    ASSERT_TRUE(layout.AddControl(control, AnchorRect{5, 6, 7, 8}, 8));
    ASSERT_EQ(layout.Specs().size(), 1u);
    EXPECT_EQ(layout.Specs()[0].offsets, (AnchorRect{5, 6, 7, 8}));
    EXPECT_EQ(layout.Specs()[0].flags, 8);
    window.resize(300, 300);
    layout.Resize(&window);
    // Only the height changes: 10 + 282 = 292, which leaves 8 px to the 300 px window bottom, the
    // same as the last offset given.
    EXPECT_EQ(control->geometry(), QRect(10, 10, 100, 282));

    // Flags 0 unregisters: the control stays where it is.
    EXPECT_TRUE(layout.AddControl(control, kAnchorMarker, 0));
    EXPECT_TRUE(layout.Specs().empty());
    window.resize(400, 400);
    layout.Resize(&window);
    EXPECT_EQ(control->geometry(), QRect(10, 10, 100, 282));

    // A control destroyed after registering is passed over.
    ASSERT_TRUE(layout.AddControl(control, kAnchorMarker, 10));
    delete control;
    window.resize(500, 500);
    // The control was deleted while still registered; the test passes only if Resize does not
    // touch it.
    layout.Resize(&window);
}

// ---- CIconButton ----------------------------------------------------------

QPixmap SolidIcon(const QColor& colour) {
    // An opaque, single-coloured 16x16 image, so FindColour can locate every icon pixel by exact
    // colour.
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return pixmap;
}

// The bounding box of the pixels of exactly `colour`.
QRect FindColour(const QImage& image, const QColor& colour) {
    // A default QRect is null, and a union with a null rect gives the other one, so a colour that
    // never appears yields a null box.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

TEST(IconButton, IconCentredAndShiftedOnePixelWhilePressed) {
    QWidget window;
    CIconButton button(&window);
    button.setGeometry(0, 0, 40, 30);
    button.SetButtonIcon(QIcon(SolidIcon(Qt::red)));
    button.SetIconSize(16, 16);
    window.show();

    // Centred in 40x30: (40 - 16) / 2 = 12 and (30 - 16) / 2 = 7.
    EXPECT_EQ(FindColour(button.grab().toImage(), Qt::red), QRect(12, 7, 16, 16));
    button.setDown(true);
    // Pressed moves the icon by one pixel on both axes, to 13, 8.
    EXPECT_EQ(FindColour(button.grab().toImage(), Qt::red), QRect(13, 8, 16, 16));
    // The sunken edge while pressed: dark top left, light bottom right.
    const QImage pressed = button.grab().toImage();
    // Pressed corners: the top left pixel has the shadow colour and the bottom right pixel the
    // light colour.
    EXPECT_EQ(pressed.pixelColor(0, 0).rgb(), button.palette().color(QPalette::Shadow).rgb());
    EXPECT_EQ(pressed.pixelColor(39, 29).rgb(), button.palette().color(QPalette::Light).rgb());
    button.setDown(false);

    // Size 0 draws at 32.
    button.setGeometry(0, 0, 40, 40);
    button.SetIconSize(0, 0);
    // With a requested size of 0 the icon is drawn at 32 px, so in 40x40 it starts at (40 - 32) /
    // 2 = 4.
    EXPECT_EQ(FindColour(button.grab().toImage(), Qt::red), QRect(4, 4, 32, 32));
}

TEST(IconButton, DisabledDrawsTheShapeEmbossedNotTheIcon) {
    QWidget window;
    CIconButton button(&window);
    button.setGeometry(0, 0, 40, 30);
    button.SetButtonIcon(QIcon(SolidIcon(Qt::red)));
    button.SetIconSize(16, 16);
    button.setEnabled(false);
    window.show();
    const QImage image = button.grab().toImage();
    // No red pixel at all: a disabled button paints no icon colours.
    EXPECT_TRUE(FindColour(image, Qt::red).isNull());
    const QPalette& palette = button.palette();
    // (20, 15) lies inside the icon area, x 12 to 27 and y 7 to 22, and is dark; (28, 23) lies
    // just past the bottom right corner (27, 22) and is light.
    EXPECT_EQ(image.pixelColor(20, 15).rgb(),
              palette.color(QPalette::Active, QPalette::Dark).rgb());
    // The light copy shows one pixel below and right of the shape's edge.
    EXPECT_EQ(image.pixelColor(28, 23).rgb(),
              palette.color(QPalette::Active, QPalette::Light).rgb());
}

TEST(IconButton, FocusDrawsADarkFrameAroundTheButton) {
    QWidget window;
    CIconButton button(&window);
    // A second button, owned by the window, to take focus away from the tested one.
    auto* other = new CIconButton(&window);
    button.setGeometry(0, 0, 40, 30);
    other->setGeometry(50, 0, 40, 30);
    button.SetIconId(kIconUpFolder);
    button.SetIconSize(16, 16);
    window.show();
    window.activateWindow();
    // Focus only moves between widgets of an active window, so the test waits for activation
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    other->setFocus();
    // Focus changes arrive through events, hence the wait before grabbing.
    MIRLE_WAIT_UNTIL(other->hasFocus());
    const QColor shadow = button.palette().color(QPalette::Shadow);
    // Unfocused, the corner is not drawn in the shadow colour.
    EXPECT_NE(button.grab().toImage().pixelColor(0, 0).rgb(), shadow.rgb());
    button.setFocus();
    MIRLE_WAIT_UNTIL(button.hasFocus());
    const QImage focused = button.grab().toImage();
    EXPECT_EQ(focused.pixelColor(0, 0).rgb(), shadow.rgb());
    EXPECT_EQ(focused.pixelColor(39, 29).rgb(), shadow.rgb());

    // A click reports like any button.
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST(IconButton, ProgramIconsAreOurOwnDrawings) {
    for (std::uint16_t id : {kIconUpFolder, kIconFolder}) {
        const QIcon icon = LoadProgramIcon(id);
        // The built-in ids give 16x16 pixmaps at scale 1; ids 0 and 128 give null icons.
        ASSERT_FALSE(icon.isNull()) << id;
        EXPECT_EQ(icon.pixmap(QSize(16, 16), 1.0).size(), QSize(16, 16));
    }
    EXPECT_TRUE(LoadProgramIcon(0).isNull());
    EXPECT_TRUE(LoadProgramIcon(128).isNull());

    // Only the up icon has the green arrow.
    auto hasGreen = [](std::uint16_t id) {
        const QImage image = LoadProgramIcon(id).pixmap(QSize(16, 16), 1.0).toImage();
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Counts as green: nearly opaque, strong green and little red.
                if (c.alpha() > 200 && c.green() > 120 && c.red() < 100) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(hasGreen(kIconUpFolder));
    EXPECT_FALSE(hasGreen(kIconFolder));

    CIconButton button;
    button.SetIconId(999);
    // The id is stored even though no icon is found for it, and painting must cope with the empty
    // icon.
    EXPECT_EQ(button.GetIconId(), 999);
    button.resize(30, 30);
    button.grab();  // draws without an icon
}

// ---- Task manager ---------------------------------------------------------

// Works until it is cancelled, so the queue stays as the test built it.
class WaitingWorker : public TaskWorker {
public:
    explicit WaitingWorker(TaskDoneTarget* target) : TaskWorker(target) {}
    // Join runs in the derived destructor, so Run, which reads m_cancelled, has finished before
    // this class's members are destroyed.
    ~WaitingWorker() override { Join(); }
    void Prepare(const Task& task, std::uint32_t) override { m_task = task; }
    void RequestCancel() override { m_cancelled.store(true); }
    bool WasCancelled() const override { return m_cancelled.load(); }
    const Task& GetTask() const override { return m_task; }
    // Transfers publish counters, other work none.
    const TaskProgress* GetProgress() const override {
        // Only Download and Upload tasks hand out progress; tests write byte counts straight into
        // the public progress member.
        return m_task.kind == TaskKind::Download || m_task.kind == TaskKind::Upload ? &progress
                                                                                    : nullptr;
    }

    TaskProgress progress;

protected:
    void Run() override {
        // Polls every 5 ms until RequestCancel sets the flag.
        while (!m_cancelled.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    Task m_task;
    std::atomic<bool> m_cancelled{false};
};

// The ids of the workers made, in order.
std::vector<std::uint32_t> g_workerIds;

std::unique_ptr<TaskDispatcher> MakeDispatcher() {
    // Cleared for each new dispatcher, so at(0) is always the first worker that dispatcher made.
    g_workerIds.clear();
    return std::make_unique<TaskDispatcher>([](TaskDoneTarget* target) {
        auto worker = std::make_unique<WaitingWorker>(target);
        // The thread id is recorded when the worker is made, before the dispatcher takes
        // ownership.
        g_workerIds.push_back(worker->GetThreadId());
        return worker;
    });
}

Task MakeTask(TaskKind kind, const std::string& source, const std::string& destination) {
    Task task;
    task.kind = kind;
    // One entry is reused for the destination; an empty destination adds none, and the destination
    // cell stays empty.
    webdav::Resource entry;
    entry.SetPath(source);
    task.sources.push_back(entry);
    if (!destination.empty()) {
        entry.SetPath(destination);
        task.destinations.push_back(entry);
    }
    return task;
}

QString Cell(const CTaskManagerDlg& dialog, int row, int column) {
    // Reads the display text the model gives for that cell.
    return dialog.List()->model()->index(row, column).data().toString();
}

TEST(TaskManager, FollowsTheQueueWithinASecond) {
    auto dispatcher = MakeDispatcher();
    CTaskManagerDlg dialog(*dispatcher, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("タスクマネージャ"));
    QAbstractItemModel* model = dialog.List()->model();
    ASSERT_EQ(model->columnCount(), 4);
    const char* headings[] = {"タスク", "転送元", "転送先", "状況"};
    const int widths[] = {70, 300, 300, 100};
    // No kind's label and no status line is cut short in the list's font.
    const char* widest[] = {"ダウンロード", "", "", "100%  999 MB/s  残り 99:59:59"};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(),
                  QString::fromUtf8(headings[column]));
        EXPECT_GE(dialog.List()->columnWidth(column), widths[column]);
        EXPECT_GT(dialog.List()->columnWidth(column),
                  dialog.List()->fontMetrics().horizontalAdvance(QString::fromUtf8(widest[column])))
            << column;
    }
    EXPECT_EQ(model->rowCount(), 0);

    // A listing runs at once; the upload waits for it; a second listing starts
    // at once but stays below the waiting upload.
    dispatcher->AddTask(MakeTask(TaskKind::ChangeFolder, "/a/", ""));
    dispatcher->AddTask(MakeTask(TaskKind::Upload, "/home/u/x.txt", "/a/"));
    dispatcher->AddTask(MakeTask(TaskKind::ChangeFolder, "/b/", ""));
    ASSERT_EQ(dispatcher->GetQueueCount(), 3u);
    // The list updates only on its timer, so rows added just now are not shown yet.
    EXPECT_EQ(model->rowCount(), 0);  // nothing before the timer
    // Waits up to 1500 ms for the timer to copy the three queued tasks.
    MIRLE_WAIT_UNTIL_MS((model->rowCount()) == (3), 1500);
    EXPECT_EQ(Cell(dialog, 0, 0), QStringLiteral("フォルダ移動"));
    EXPECT_EQ(Cell(dialog, 0, 1), QStringLiteral("/a/"));
    EXPECT_EQ(Cell(dialog, 0, 2), QString());
    EXPECT_EQ(Cell(dialog, 1, 0), QStringLiteral("アップロード"));
    EXPECT_EQ(Cell(dialog, 1, 1), QStringLiteral("/home/u/x.txt"));
    EXPECT_EQ(Cell(dialog, 1, 2), QStringLiteral("/a/"));
    // Running work that moves no files, and a task that waits.
    EXPECT_EQ(Cell(dialog, 0, 3), QStringLiteral("実行中"));
    EXPECT_EQ(Cell(dialog, 1, 3), QStringLiteral("待機中"));
    EXPECT_EQ(Cell(dialog, 2, 1), QStringLiteral("/b/"));

    // The first listing ends and is retired: its row goes within a second.
    TaskWorker* worker = dispatcher->FindWorker(g_workerIds.at(0));
    ASSERT_NE(worker, nullptr);
    // Cancelling ends the worker's Run loop; RetireTask then removes its task, bringing the queue
    // from 3 to 2.
    worker->RequestCancel();
    Task retired;
    bool cancelled = false;
    dispatcher->RetireTask(g_workerIds.at(0), retired, cancelled);
    ASSERT_EQ(dispatcher->GetQueueCount(), 2u);
    MIRLE_WAIT_UNTIL_MS((model->rowCount()) == (2), 1500);
    EXPECT_EQ(Cell(dialog, 0, 0), QStringLiteral("アップロード"));
    EXPECT_EQ(Cell(dialog, 1, 1), QStringLiteral("/b/"));
}

TEST(TaskManager, SameLengthChangesAreReadAfreshAndRowsBeyondTheQueueAreEmpty) {
    auto dispatcher = MakeDispatcher();
    CTaskManagerDlg dialog(*dispatcher, nullptr);
    dispatcher->AddTask(MakeTask(TaskKind::Download, "/x", "/tmp/"));
    dialog.Refresh();
    ASSERT_EQ(dialog.List()->model()->rowCount(), 1);
    EXPECT_EQ(Cell(dialog, 0, 0), QStringLiteral("ダウンロード"));

    // Retired and replaced between two ticks: same length, the new task's cells.
    dispatcher->FindWorker(g_workerIds.at(0))->RequestCancel();
    Task retired;
    bool cancelled = false;
    dispatcher->RetireTask(g_workerIds.at(0), retired, cancelled);
    // The row count has not been refreshed yet; a row past the end of the queue reads as empty.
    EXPECT_EQ(Cell(dialog, 0, 0), QString());  // the row the queue no longer has
    dispatcher->AddTask(MakeTask(TaskKind::Delete, "/y", ""));
    // Same length, so the row count stays at 1, yet the cells show the Delete task without a
    // Refresh: cells are read from the queue each time.
    EXPECT_EQ(dialog.List()->model()->rowCount(), 1);
    EXPECT_EQ(Cell(dialog, 0, 0), QStringLiteral("削除"));
    EXPECT_EQ(Cell(dialog, 0, 1), QStringLiteral("/y"));
}

TEST(TaskManager, RunningTransferShowsPercentSpeedAndTimeLeft) {
    auto dispatcher = MakeDispatcher();
    CTaskManagerDlg dialog(*dispatcher, nullptr);
    dispatcher->AddTask(MakeTask(TaskKind::Download, "/big/", "/tmp/"));
    dispatcher->AddTask(MakeTask(TaskKind::Upload, "/home/u/x", "/a/"));
    dialog.Refresh();
    auto* worker = dynamic_cast<WaitingWorker*>(dispatcher->FindWorker(g_workerIds.at(0)));
    ASSERT_NE(worker, nullptr);
    // 25 MiB of a 100 MiB byte total is 25%; with no speed sample yet the speed shows "-" and the
    // time left "--:--".
    worker->progress.SetTotals(10, 100LL << 20);
    worker->progress.AddBytes(25LL << 20);
    EXPECT_EQ(Cell(dialog, 0, 3), QStringLiteral("25%  -  残り --:--"));
    EXPECT_EQ(Cell(dialog, 1, 3), QStringLiteral("待機中"));
    // Bytes keep flowing across the list's one-second ticks: a speed shows.
    for (int i = 0; i < 15; ++i) {
        worker->progress.AddBytes(1LL << 20);
        QTest::qWait(100);
    }
    MIRLE_WAIT_UNTIL_MS((Cell(dialog, 0, 3).contains(QStringLiteral("MB/s"))), 2500);
    EXPECT_TRUE(Cell(dialog, 0, 3).startsWith(QStringLiteral("40%  ")))
        << Cell(dialog, 0, 3).toStdString();
    EXPECT_FALSE(Cell(dialog, 0, 3).endsWith(QStringLiteral("--:--")));
    // Ends the running worker's wait loop.
    worker->RequestCancel();
}

// Stands in for the application object.
class FakeApplication : public QObject {
public:
    explicit FakeApplication(const TaskDispatcher& dispatcher) : slot(this, dispatcher) {}
    // The slot sees each event first; events it does not handle go to QObject::event.
    bool event(QEvent* e) override {
        if (slot.HandleEvent(e)) {
            return true;
        }
        return QObject::event(e);
    }
    // Destroyed with the application, and the window still open at the end of a test goes with it.
    TaskManagerSlot slot;
};

TEST(TaskManager, OneWindowAtATimeDeletedAfterItCloses) {
    auto dispatcher = MakeDispatcher();
    FakeApplication application(*dispatcher);
    QCoreApplication::postEvent(&application, new QEvent(kShowTaskManagerEvent));
    // Delivers the posted show event now instead of waiting for an event loop.
    QCoreApplication::sendPostedEvents(&application);
    QPointer<CTaskManagerDlg> first = application.slot.Get();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    // Not modal, so the rest of the program stays usable while it is open.
    EXPECT_FALSE(first->isModal());

    // Opening while open does nothing.
    QCoreApplication::postEvent(&application, new QEvent(kShowTaskManagerEvent));
    QCoreApplication::sendPostedEvents(&application);
    // A second show request keeps the open window.
    EXPECT_EQ(application.slot.Get(), first.data());

    // Escape closes it; the closed event deletes it.
    QTest::keyClick(first.data(), Qt::Key_Escape);
    // Escape hides the window; its deletion waits for the closed event posted to the application.
    EXPECT_FALSE(first->isVisible());
    QCoreApplication::sendPostedEvents(&application);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(application.slot.Get(), nullptr);

    // It opens again; Enter and the close box close it as well.
    for (int way = 0; way < 2; ++way) {
        // Show is called directly here, without an event.
        application.slot.Show();
        QPointer<CTaskManagerDlg> again = application.slot.Get();
        ASSERT_FALSE(again.isNull());
        if (way == 0) {
            QTest::keyClick(again.data(), Qt::Key_Return);
        } else {
            again->close();
        }
        QCoreApplication::sendPostedEvents(&application);
        EXPECT_TRUE(again.isNull()) << way;
    }

    // Reopened before the closed event arrived: the new window survives the
    // old window's event.
    application.slot.Show();
    QTest::keyClick(application.slot.Get(), Qt::Key_Escape);
    application.slot.Show();
    QPointer<CTaskManagerDlg> latest = application.slot.Get();
    // The stale closed event must not delete the window that is now open.
    QCoreApplication::sendPostedEvents(&application);
    EXPECT_FALSE(latest.isNull());
    EXPECT_TRUE(latest->isVisible());
    // Still open at exit: the slot deletes it with the application.
}

// The main window runs modally: a task manager without it as parent would be
// blocked by it and stacked behind it.
TEST(TaskManager, BelongsToTheModalMainWindowAndMayGoWithIt) {
    auto dispatcher = MakeDispatcher();
    FakeApplication application(*dispatcher);
    auto* main = new QDialog;
    main->setModal(true);
    main->show();
    // The main dialog is the active modal window, as in the running program.
    ASSERT_EQ(QApplication::activeModalWidget(), main);
    application.slot.Show();
    QPointer<CTaskManagerDlg> dialog = application.slot.Get();
    ASSERT_FALSE(dialog.isNull());
    // The dialog takes the active modal widget as parent but is still its own top-level window.
    EXPECT_EQ(dialog->parentWidget(), main);
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_TRUE(dialog->isVisible());

    delete main;
    // Deleting the parent also deletes the child dialog, which sets the QPointer to null.
    EXPECT_TRUE(dialog.isNull());
    QCoreApplication::sendPostedEvents(&application);
    // Once the posted events are delivered, the slot holds nothing, and Show can open a new
    // window.
    EXPECT_EQ(application.slot.Get(), nullptr);
    application.slot.Show();
    EXPECT_NE(application.slot.Get(), nullptr);
}

}  // namespace
