/*
 * Out-of-line helpers for the drag-and-drop fixture: text-to-bytes conversion, a snapshot of the
 * dispatcher's queued task kinds, and per-test set-up. SetUp builds on the base set-up, adds a
 * shown local pane and clears the clipboard. It stops early when the base leaves no remote pane,
 * so every later step can rely on one.
 */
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
    // Passing an explicit size keeps embedded zero bytes, which a C-string constructor would cut
    // off.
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
    // True when at least one task of that kind is in the queue at the moment of the call.
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

void DragDropTest::SetUp() {
    RemotePaneFixture::SetUp();
    if (!m_pane) {
        return;
    }
    m_localPane = std::make_unique<CLocalListCtrl>();
    m_localPane->resize(600, 400);
    m_localPane->show();
    // Both panes' download requests download the remote selection into the
    // local pane's folder.
    QObject::connect(m_localPane.get(), &CLocalListCtrl::DownloadRequested, [this] {
        ++m_downloadRequests;
        m_pane->DownloadSelectionTo(m_local);
    });
    // Clearing the clipboard means no test starts with anything to paste.
    QGuiApplication::clipboard()->clear();
}

void DragDropTest::TearDown() {
    m_localPane.reset();
    RemotePaneFixture::TearDown();
}

}  // namespace dragdroptest
