// How fast the remote pane shows a folder of many entries served by the local
// Apache, measured on the window thread:
//   - from the start of handling the worker's posted end (WM_TASK_DONE) to the
//     visible rows painted: retiring the task, the listing's sort, the model
//     reset and the view's first paint;
//   - one click on the "名前" header, the sort and the repaint included.
// The goal is under 100 ms each. The listing's own time (request, transfer and
// parse on the worker) is printed for context.
//
//   pane_bench [--entries N] [--runs N]
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "log/log.h"
#include "panes/gui/remote_list_ctrl.h"
#include "support/apache_server.h"
#include "transfer/task_dispatcher.h"
#include "transfer/transfer_thread.h"
#include "ui/gui/qt_user_questions.h"
#include "webdav/webdav.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The window thread's own processor time, in ms: on a busy machine the wall
// clock also counts the time other processes had the processor.
double ThreadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The pane with clocks around the handling of a worker's end.
class TimedPane : public CRemoteListCtrl {
public:
    Clock::time_point handlingStart;
    Clock::time_point handled;
    Clock::time_point painted;
    double cpuMs = 0;
    int shown = 0;

protected:
    void customEvent(QEvent* event) override {
        if (event->type() != kTaskDoneEvent) {
            CRemoteListCtrl::customEvent(event);
            return;
        }
        const double cpuStart = ThreadCpuMs();
        handlingStart = Clock::now();
        CRemoteListCtrl::customEvent(event);
        handled = Clock::now();
        viewport()->repaint();
        painted = Clock::now();
        cpuMs = ThreadCpuMs() - cpuStart;
        ++shown;
    }
};

// Names of the kinds a real folder holds, in no order: plain ASCII, upper
// case, Japanese, full-width and accented Latin; one in fifty a folder.
std::vector<std::string> MakeNames(int count) {
    const char* const stems[] = {"report", "Photo", "資料", "ｄａｔａ", "résumé", "IMG_", "議事録"};
    const char* const suffixes[] = {".txt", ".JPG", ".pdf", ".docx", "", ".tar.gz"};
    std::mt19937 random(7);
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        names.push_back(std::string(stems[random() % std::size(stems)]) + "-" +
                        std::to_string(random() % 1000000) + "-" + std::to_string(i) +
                        suffixes[random() % std::size(suffixes)]);
    }
    return names;
}

bool MakeFolderOnDisk(const fs::path& folder, const std::vector<std::string>& names) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), error.message().c_str());
        return false;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const fs::path path = folder / names[i];
        if (i % 50 == 0) {
            fs::create_directory(path, error);
        } else {
            const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd < 0 || ::write(fd, "x", 1) != 1) {
                std::perror(path.c_str());
                return false;
            }
            ::close(fd);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    int entries = 100000;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--entries") {
            entries = std::atoi(argv[i + 1]);
        } else if (option == "--runs") {
            runs = std::atoi(argv[i + 1]);
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);

    std::string error;
    auto server = testsupport::ApacheServer::Start(&error);
    if (!server) {
        std::fprintf(stderr, "cannot start Apache: %s\n", error.c_str());
        return 1;
    }
    webdav::WebDAV::Init();
    // Straight onto the served disk: a hundred thousand PUTs would take
    // minutes and measure nothing of the pane. Only read over WebDAV.
    auto start = Clock::now();
    if (!MakeFolderOnDisk(server->LocalPath("/dav/big"), MakeNames(entries))) {
        return 1;
    }
    std::printf("%d entries made in /dav/big/ in %.0f ms (Apache at %s)\n", entries,
                Ms(start, Clock::now()), server->HttpUrl("/").c_str());

    Log::Disable();
    TaskDispatcher& dispatcher = TaskDispatcher::GetInstance();
    QtUserQuestions questions;
    InstallTransferThreadFactory(dispatcher, &questions);

    auto pane = std::make_unique<TimedPane>();
    pane->resize(800, 600);
    pane->show();
    QApplication::processEvents();

    Host host;
    host.url = server->HttpUrl("/dav/");
    host.remoteDir = "/dav/big/";
    bool ok = true;
    for (int run = 0; run < runs; ++run) {
        const int before = pane->shown;
        const auto requested = Clock::now();
        if (run == 0) {
            pane->ConnectHost(host);
        } else {
            pane->ShowFolder(pane->GetCurrentFolder());
        }
        while (pane->shown == before) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        const int rows = pane->GetEntryCount();
        if (rows != entries) {
            std::fprintf(stderr, "listed %d rows, expected %d\n", rows, entries);
            ok = false;
        }
        const double listing = Ms(requested, pane->handlingStart);
        const double handle = Ms(pane->handlingStart, pane->handled);
        const double shown = Ms(pane->handlingStart, pane->painted);

        // One click on "名前", as the user makes it, and the repaint.
        QHeaderView* header = pane->horizontalHeader();
        const QPoint onName(header->sectionViewportPosition(kColumnName) + 20,
                            header->height() / 2);
        const FileListSortState stateBefore = pane->GetSortState();
        const double clickCpuStart = ThreadCpuMs();
        const auto clickStart = Clock::now();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, onName);
        pane->viewport()->repaint();
        const double click = Ms(clickStart, Clock::now());
        const double clickCpu = ThreadCpuMs() - clickCpuStart;
        if (pane->GetSortState().descending == stateBefore.descending) {
            std::fprintf(stderr, "the header click did not sort\n");
            ok = false;
        }
        // Wait out the double-click interval so the next click is a single one.
        QTest::qWait(QApplication::doubleClickInterval() + 50);

        std::printf(
            "run %d: %d rows; listing (request, transfer, parse) %.0f ms;\n"
            "  WM_TASK_DONE to rows shown %.1f ms (handler %.1f, paint %.1f; thread CPU %.1f)\n"
            "  name header click with repaint %.1f ms (thread CPU %.1f)%s\n",
            run + 1, rows, listing, shown, handle, shown - handle, pane->cpuMs, click, clickCpu,
            shown < 100 && click < 100 ? "" : "  [over the 100 ms goal]");
    }
    // Where the handler's time goes, on the same entries.
    {
        std::vector<webdav::Resource> listed = pane->Entries();
        std::shuffle(listed.begin(), listed.end(), std::mt19937(3));
        auto t = Clock::now();
        std::vector<webdav::Resource> copy = listed;
        const double copyMs = Ms(t, Clock::now());
        t = Clock::now();
        SortInListingOrder(copy);
        const double sortMs = Ms(t, Clock::now());
        FileListSortState state;
        t = Clock::now();
        SortFileList(copy, state, kColumnName);
        const double reverseMs = Ms(t, Clock::now());
        std::printf(
            "parts: copying %d entries %.1f ms; listing-order sort of them shuffled %.1f ms; "
            "name sort of them sorted %.1f ms\n",
            entries, copyMs, sortMs, reverseMs);
    }
    std::printf("goal: under 100 ms each\n");
    pane.reset();
    TaskDispatcher::DestroyInstance();
    return ok ? 0 : 1;
}
