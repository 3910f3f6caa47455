// The files of a tree download or upload: moved where the walk meets them over
// the task's one connection, or handed to a pool of several.

#include <algorithm>
#include <memory>

#include "transfer/transfer_pool.h"
#include "transfer/transfer_thread.h"
#include "webdav/operation_line.h"

std::size_t CTransferThread::ConnectionsFor(std::size_t files) const {
    const int setting =
        std::clamp(m_task.connections, kMinTransferConnections, kMaxTransferConnections);
    return std::max<std::size_t>(1, std::min(static_cast<std::size_t>(setting), files));
}

void CTransferThread::TransferTree(std::size_t files, const std::function<void(WalkState&)>& walk,
                                   std::vector<std::unique_ptr<MyWebDAV>> ready) {
    WalkState state;
    state.askOverwrite = !m_task.overwriteAll;
    const std::size_t connections = ConnectionsFor(files);
    if (connections <= 1) {
        walk(state);
        return;
    }
    TransferPool pool(
        connections - 1, m_sessions,
        [this]() -> std::unique_ptr<MyWebDAV> {
            return std::make_unique<CountingWebDAV>(m_progress);
        },
        [this](MyWebDAV& dav) { return !WasCancelled() && ConnectSession(dav); },
        [this](MyWebDAV& dav, const FileJob& job) { MoveFile(dav, job); },
        [this] { return WasCancelled(); }, std::move(ready));
    state.pool = &pool;
    walk(state);
    // The kept questions, one at a time and in the walk's order, while the
    // helpers move the files that needed none.
    const bool upload = m_task.kind == TaskKind::Upload;
    for (FileJob& job : state.asked) {
        if (WasCancelled()) {
            break;
        }
        // The progress window names the file that the question is about.
        SetCurrentFiles(job.local, job.remote);
        // The question is owned by the pane's window: a window of its own
        // would be blocked and hidden by the main window, which takes all
        // input from windows it does not own.
        if (DecideOverwrite(upload ? job.remote : job.local, GetNotifyTarget(), state)) {
            job.confirmed = true;
            pool.Add(std::move(job));
        } else if (!state.abortTransfer) {
            FinishFile(job.size, 0);
        } else {
            // No other file starts; those in flight end as they would, and
            // those the user said to overwrite still move.
            pool.Drop();
            break;
        }
    }
    pool.Finish(m_dav);
}

void CTransferThread::OfferFile(FileJob job, bool exists, WalkState& state) {
    if (exists && state.askOverwrite) {
        if (state.pool != nullptr) {
            state.asked.push_back(std::move(job));
            return;
        }
        SetCurrentFiles(job.local, job.remote);
        const bool upload = m_task.kind == TaskKind::Upload;
        if (!DecideOverwrite(upload ? job.remote : job.local, GetNotifyTarget(), state)) {
            if (!state.abortTransfer) {
                FinishFile(job.size, 0);
            }
            return;
        }
    }
    if (state.pool != nullptr) {
        state.pool->Add(std::move(job));
    } else {
        MoveFile(m_dav, job);
    }
}

void CTransferThread::MoveFile(MyWebDAV& dav, const FileJob& job) {
    const bool upload = m_task.kind == TaskKind::Upload;
    // A retry names this file, whichever file the progress window shows last.
    dav.retryNotice = [job](const char* method, int nextTry, const webdav::Failure& why,
                            std::int64_t resumeAt) {
        WriteRetryLine(method, job.local, job.remote, why, nextTry, resumeAt);
    };
    if (upload) {
        PutFile(dav, job.local, job.remote);
    } else {
        GetFile(dav, job.remote, job.local, job.modifiedTime);
    }
    FinishFile(job.size, dav.bytesDone.load(std::memory_order_relaxed));
}
