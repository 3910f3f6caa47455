// The application object itself: this program runs under a CguiApp, as the
// real one does, instead of the plain QApplication of the other widget tests.
#include "app/gui/gui_app.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QTest>
#include <clocale>

#include "app/profile.h"
#include "ui/gui/gui_dlg.h"
#include "ui/gui/task_manager_dlg.h"

namespace {

// Milliseconds that qWaitFor waits for each condition.
constexpr int kTimeout = 10000;

// Valid only because main constructs a CguiApp before running any test.
CguiApp& App() {
    return *static_cast<CguiApp*>(QCoreApplication::instance());
}

TEST(GuiApp, TheProgramsIconIsBuiltInFromTheSmallestToTheLargestSize) {
    const QIcon icon = QApplication::windowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(256, 256)));
    // Asks for a 48-pixel pixmap and checks it comes out exactly that size.
    EXPECT_EQ(icon.pixmap(48).size(), QSize(48, 48));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("mirle"));

    // Set before the window is built, so that its update check targets a local address.
    CguiDlg::SetUpdateCheckUrl("http://127.0.0.1:1/");
    CguiDlg window(Profile{}, false);
    EXPECT_EQ(window.windowIcon().availableSizes(), sizes);
}

TEST(GuiApp, TaskManagerEventsOpenOneWindowAndForgetItWhenItCloses) {
    TaskManagerSlot& slot = App().TaskManager();
    // All tests share one application object, so each test must leave the slot empty by closing
    // the window it opened.
    ASSERT_EQ(slot.Get(), nullptr);

    QCoreApplication::postEvent(&App(), new QEvent(kShowTaskManagerEvent));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slot.Get() != nullptr; }, kTimeout));
    CTaskManagerDlg* first = slot.Get();
    EXPECT_TRUE(first->isVisible());

    // A second request while it is open leaves the window as it is.
    QCoreApplication::postEvent(&App(), new QEvent(kShowTaskManagerEvent));
    // Delivers the second event before the checks, so they see its effect.
    QCoreApplication::processEvents();
    EXPECT_EQ(slot.Get(), first);
    EXPECT_TRUE(first->isVisible());

    first->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slot.Get() == nullptr; }, kTimeout));
}

TEST(GuiApp, TheMainWindowsTaskManagerCommandReachesTheApplication) {
    CguiDlg::SetUpdateCheckUrl("http://127.0.0.1:1/");
    CguiDlg window(Profile{}, false);
    ASSERT_TRUE(window.OnCommand(CguiDlg::kCommandTaskManager));
    ASSERT_TRUE(QTest::qWaitFor([] { return App().TaskManager().Get() != nullptr; }, kTimeout));
    App().TaskManager().Get()->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return App().TaskManager().Get() == nullptr; }, kTimeout));
}

}  // namespace

int main(int argc, char* argv[]) {
    // When no platform is set, the offscreen one is used, so the tests run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Constructed before the tests and alive until RUN_ALL_TESTS returns, as App() relies on.
    CguiApp application(argc, argv);
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
