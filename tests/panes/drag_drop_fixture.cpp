#include "panes/drag_drop_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <fstream>
#include <iterator>
#include <mutex>

#include "log/log.h"
#include "support/shared_apache.h"
#include "transfer/transfer_thread.h"

namespace dragdroptest {

QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// What the dispatcher holds right now, by kind.
std::vector<TaskKind> QueuedKinds() {
    std::vector<TaskKind> kinds;
    for (const Task& task : TaskDispatcher::GetInstance().GetQueue()) {
        kinds.push_back(task.kind);
    }
    return kinds;
}

bool Queued(TaskKind kind) {
    const std::vector<TaskKind> kinds = QueuedKinds();
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

std::unique_ptr<testsupport::TempDir> DragDropTest::s_runtimeDir;

void DragDropTest::SetUpTestSuite() {
    s_runtimeDir = std::make_unique<testsupport::TempDir>();
    ::setenv("XDG_RUNTIME_DIR", s_runtimeDir->Path().c_str(), 1);
}

void DragDropTest::TearDownTestSuite() {
    s_runtimeDir.reset();
}

void DragDropTest::SetUp() {
    MIRLE_USE_SHARED_APACHE(m_server);
    m_server->Clear();
    ASSERT_TRUE(m_setup.Connect(m_server->HttpUrl("/dav/")));

    m_localDir = std::make_unique<testsupport::TempDir>();
    m_local = m_localDir->Path();

    Log::Destroy();
    m_log = std::make_unique<testsupport::CapturedLog>();

    TaskDispatcher::DestroyInstance();
    TaskDispatcher& dispatcher = TaskDispatcher::GetInstance();
    m_questions = std::make_unique<QtUserQuestions>();
    InstallTransferThreadFactory(dispatcher, m_questions.get());
    dispatcher.SetProgressWindowFactory(&m_progressWindows);

    m_pane = std::make_unique<CRemoteListCtrl>();
    m_pane->resize(600, 400);
    m_pane->show();
    m_localPane = std::make_unique<CLocalListCtrl>();
    m_localPane->resize(600, 400);
    m_localPane->show();
    // The main window's part: both panes' download requests download the
    // remote selection into the local pane's folder.
    auto download = [this] {
        ++m_downloadRequests;
        m_pane->DownloadSelectionTo(m_local);
    };
    QObject::connect(m_pane.get(), &CRemoteListCtrl::DownloadRequested, download);
    QObject::connect(m_localPane.get(), &CLocalListCtrl::DownloadRequested, download);
    QObject::connect(m_pane.get(), &CRemoteListCtrl::DownloadFinished,
                     [this] { ++m_downloadsFinished; });
    QObject::connect(m_pane.get(), &CRemoteListCtrl::FolderShown, [this] { ++m_listingsShown; });
    QGuiApplication::clipboard()->clear();
}

void DragDropTest::TearDown() {
    m_localPane.reset();
    m_pane.reset();
    TaskDispatcher::DestroyInstance();
    m_questions.reset();
    m_log.reset();
    Log::Destroy();
    m_localDir.reset();
}

}  // namespace dragdroptest
