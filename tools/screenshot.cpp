// mirle-screenshot: the picture of the main window in the README. It starts
// the demo server, opens the main window connected to it, downloads one file
// and uploads another so the log has something to show, and saves what the
// window draws as a PNG. Run it on a real X display (scripts/screenshot.sh
// runs it under Xvfb) so the picture has the fonts a desktop has.
//
// It asks nothing but 127.0.0.1: the update check is pointed at the demo
// server too, and no proxy is configured.
#include <stdlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QThread>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/gui/gui_app.h"
#include "app/profile.h"
#include "log/gui/log_list_ctrl.h"
#include "log/log_store.h"
#include "panes/gui/local_list_ctrl.h"
#include "panes/gui/remote_list_ctrl.h"
#include "support/apache_server.h"
#include "tools/demo_content.h"
#include "transfer/task_dispatcher.h"
#include "ui/gui/gui_dlg.h"
#include "widgets/qt_text.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ApacheServer;

constexpr int kTimeoutMs = 20000;

bool WaitFor(const std::function<bool()>& done, int timeoutMs = kTimeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// Lets timers (the log pane's refresh) and repaints run for a while.
void Settle(int ms) {
    WaitFor([] { return false; }, ms);
}

int RowOf(const CFileListCtrl& pane, const std::string& name) {
    for (int row = 0; row < pane.GetEntryCount(); ++row) {
        if (pane.GetDisplayName(pane.GetEntry(row)) == name) {
            return row;
        }
    }
    return -1;
}

void SelectOnly(CFileListCtrl& pane, const std::string& name) {
    pane.clearSelection();
    const int row = RowOf(pane, name);
    if (row >= 0) {
        pane.selectRow(row);
    }
}

void SendMouse(QWidget* widget, QEvent::Type type, const QPoint& point, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(point), widget->mapToGlobal(QPointF(point)), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void Drag(QWidget* client, const QPoint& from, const QPoint& to) {
    SendMouse(client, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    SendMouse(client, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(client, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    SendMouse(client, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Drags the splitters as a user would after making the window larger, which
// gives all the new room to the remote pane: the panes share the width and
// the log gets `logLines` lines.
void ArrangePanes(CguiDlg& window, int logLines) {
    QWidget* client = window.ClientArea();
    const QRect local = window.LocalPane()->geometry();
    const QRect remote = window.RemotePane()->geometry();
    const QPoint between((local.right() + remote.left()) / 2, local.center().y());
    Drag(client, between, QPoint((local.left() + remote.right()) / 2, between.y()));

    const QRect log = window.LogPane()->geometry();
    const int rowHeight = window.LogPane()->verticalHeader()->defaultSectionSize();
    const int wanted = window.LogPane()->horizontalHeader()->height() + logLines * rowHeight + 4;
    const QPoint above(local.center().x(), (local.bottom() + log.top()) / 2);
    Drag(client, above, above - QPoint(0, wanted - log.height()));
    SendMouse(client, QEvent::MouseMove, QPoint(local.center().x(), local.top() + 40), Qt::NoButton,
              Qt::NoButton);
}

bool LogHas(const CguiDlg& window, const std::string& text) {
    const LogStore& store = window.LogPane()->Store();
    for (std::size_t i = 0; i < store.Count(); ++i) {
        const auto entry = store.EntryAt(i);
        if (entry && entry->message.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "mirle-screenshot: %s\n", what.c_str());
    return 1;
}

// The picture's scratch folders, gone at the end.
struct TempFolder {
    fs::path path;
    ~TempFolder() {
        std::error_code ec;
        if (!path.empty()) {
            fs::remove_all(path, ec);
        }
    }
};

int Run(const std::string& output, int width, int height) {
    std::string error;
    std::unique_ptr<ApacheServer> server = ApacheServer::Start(&error);
    if (server == nullptr) {
        return Fail("the demo server did not start: " + error);
    }
    if (!demo::FillServedFolders(*server, &error)) {
        return Fail(error);
    }
    // A plain file beside the served folders answers the update check.
    std::ofstream(server->LocalPath("/version.txt"), std::ios::binary)
        << "お使いの mirle は最新版です。";
    CguiDlg::SetUpdateCheckUrl(server->HttpUrl("/version.txt"));

    char pattern[] = "/tmp/mirle-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return Fail("cannot make a temporary folder");
    }
    TempFolder scratch{pattern};
    // Opened files would go below the desktop's runtime folder.
    setenv("XDG_RUNTIME_DIR", pattern, 1);
    const std::string local = std::string(pattern) + "/ドキュメント/";
    fs::create_directories(local);
    if (!demo::FillLocalFolder(local, &error)) {
        return Fail(error);
    }

    Host host;
    host.name = "デモサーバー";
    host.url = server->HttpUrl("/basic/");
    host.username = ApacheServer::kUser;
    host.password = ApacheServer::kPassword;
    host.localDir = local;
    host.remoteDir = "/basic/";
    Profile profile;
    profile.hosts.push_back(host);
    profile.autoConnect = 0;

    int result = 0;
    {
        // As at a first start: the default master password and its notice.
        CguiDlg window(profile, true);
        window.show();
        if (width > 0 && height > 0) {
            window.resize(width, height);
            Settle(100);
            ArrangePanes(window, 6);
        }
        CRemoteListCtrl& remote = *window.RemotePane();
        CLocalListCtrl& localPane = *window.LocalPane();

        if (!WaitFor([&] { return RowOf(remote, "メモ.txt") >= 0; })) {
            result = Fail("the remote listing did not arrive");
        }
        if (result == 0) {
            SelectOnly(remote, "メモ.txt");
            remote.DownloadSelection();
            if (!WaitFor([&] { return RowOf(localPane, "メモ.txt") >= 0; })) {
                result = Fail("the download did not arrive");
            }
        }
        if (result == 0) {
            SelectOnly(localPane, "旅行の計画.md");
            localPane.UploadSelection();
            if (!WaitFor([&] { return RowOf(remote, "旅行の計画.md") >= 0; })) {
                result = Fail("the upload did not arrive");
            }
        }
        if (result == 0) {
            WaitFor([&] { return LogHas(window, "最新版"); }, 5000);
            WaitFor([] { return TaskDispatcher::GetInstance().GetQueueCount() == 0; });
            SelectOnly(remote, "旅行の計画.md");
            localPane.clearSelection();
            remote.setFocus();
            // The log pane refreshes every 200 ms.
            Settle(600);
            const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            if (!image.save(ToQString(output), "PNG", 9)) {
                result = Fail("cannot write " + output);
            } else {
                std::printf("%s: %dx%d\n", output.c_str(), image.width(), image.height());
            }
        }
        window.done(0);
    }
    server->Stop();
    return result;
}

}  // namespace

int main(int argc, char* argv[]) {
    CguiApp application(argc, argv);
    std::setlocale(LC_ALL, "");
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.size() > 4 || args[1].startsWith(QLatin1Char('-'))) {
        std::fputs("usage: mirle-screenshot OUTPUT.png [WIDTH HEIGHT]\n", stderr);
        return 2;
    }
    // Given a size, the window is made that large and the panes share the
    // width; "0 0" keeps the size it opens with.
    const int width = args.size() > 2 ? args[2].toInt() : 1060;
    const int height = args.size() > 3 ? args[3].toInt() : 500;
    return Run(FromQString(args[1]), width, height);
}
