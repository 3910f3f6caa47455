// Save-back: an opened copy written over the file it was fetched from, only
// while the server's file is still the version that was fetched.

#include <ctime>

#include "platform/desktop.h"
#include "transfer/save_back.h"
#include "transfer/transfer_thread.h"
#include "webdav/operation_line.h"

namespace {

// How many "-2", "-3", ... names "別名で保存" tries before it gives up.
constexpr int kConflictNameAttempts = 20;

}  // namespace

void CTransferThread::SaveBackTask() {
    if (m_task.sources.empty() || m_task.destinations.empty()) {
        return;
    }
    const std::string local = m_task.sources.front().GetPath();
    const std::string remote = m_task.destinations.front().GetPath();
    SetCurrentFiles(local, remote);
    m_task.saveBackResult = SaveBackResult::Failed;

    // A strong ETag lets the server itself refuse a changed file (If-Match).
    // A weak one (Apache's for a file changed within the last second) or none
    // cannot: the server's current version is read and compared first, and
    // the PUT then names that version, strong by then on most servers.
    webdav::Validators expected = m_task.remoteVersion;
    bool conflict = false;
    if (IsWeakOrMissingTag(expected.etag) &&
        (!expected.etag.empty() || !expected.lastModified.empty())) {
        if (m_dav.Head(remote)) {
            conflict = !SameRemoteVersion(expected, m_dav.GetLastValidators());
            expected = m_dav.GetLastValidators();
        } else if (webdav::IsNotFound(m_dav.GetLastFailure())) {
            conflict = true;
        } else {
            WriteOperationLine(false, "PUT", local, remote, m_dav.GetLastFailure());
            return;
        }
    }
    bool ok = false;
    if (!conflict) {
        m_dav.SetPutPrecondition(expected);
        ok = m_dav.Put(remote, local);
        conflict = !ok && webdav::IsPreconditionFailed(m_dav.GetLastFailure());
    }
    std::string target = remote;
    if (conflict && !WasCancelled()) {
        const int choice = AskConflict(remote);
        if (choice == static_cast<int>(ConflictAnswer::Overwrite)) {
            ok = m_dav.Put(remote, local);
        } else if (choice == static_cast<int>(ConflictAnswer::SaveAs)) {
            target = FreeConflictPath(remote);
            if (target.empty()) {
                WriteOperationLine(false, "PUT", local, remote,
                                   LocalFailure("別名の候補がすべて使われています"));
                return;
            }
            SetCurrentFiles(local, target);
            ok = m_dav.Put(target, local);
        } else {
            m_task.saveBackResult = SaveBackResult::Declined;
            WriteOperationLine(false, "PUT", local, remote,
                               LocalFailure("サーバー上のファイルが変更されていたため、"
                                            "書き込みませんでした"));
            return;
        }
    }
    WriteOperationLine(ok, "PUT", local, target, m_dav.GetLastFailure());
    if (!ok) {
        return;
    }
    m_task.saveBackResult = SaveBackResult::Uploaded;
    m_task.savedTo = target;
    if (target == remote) {
        // The version now on the server is the next save's base. Not every
        // server names it in the PUT's answer; HEAD asks.
        webdav::Validators written = m_dav.GetLastValidators();
        if (written.etag.empty() && m_dav.Head(remote)) {
            written = m_dav.GetLastValidators();
        }
        m_task.remoteVersion = written;
    }
}

int CTransferThread::AskConflict(const std::string& remote) {
    auto answer = std::make_shared<PendingAnswer>(static_cast<int>(ConflictAnswer::Cancel));
    return WaitForAnswer(answer, [&] {
        m_questions->AskChoice(GetThreadId(), ConflictQuestionText(remote),
                               {"上書き", "別名で保存", "キャンセル"}, answer);
    });
}

std::string CTransferThread::FreeConflictPath(const std::string& remote) {
    const std::time_t now = std::time(nullptr);
    for (int attempt = 1; attempt <= kConflictNameAttempts && !WasCancelled(); ++attempt) {
        const std::string candidate = ConflictCopyPath(remote, now, attempt);
        if (TargetPresence(candidate) == Presence::Absent) {
            return candidate;
        }
    }
    return {};
}

void CTransferThread::LookUpDefaultApplication() {
    if (m_task.openWithTool == 0 && !m_task.destinations.empty()) {
        m_task.hasDefaultApplication =
            Desktop::HasDefaultApplication(m_task.destinations.front().GetPath());
    }
}
