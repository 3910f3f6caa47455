/*
 * Carries out one task on the worker's thread: it connects the task's own session, runs the
 * handler for the task's kind, then ends the session and reports through the notify target.
 * Questions to the user, whether from this thread or from a pool helper's handshake, pass one at a
 * time through WaitForAnswer. WaitForAnswer records the open question so that RequestCancel can
 * answer it with its cancel value. The abort state of m_dav serves as the cancel flag that every
 * step reads.
 */
#include "transfer/transfer_thread.h"

#include "platform/file_version_info.h"
#include "transfer/task_dispatcher.h"
#include "transfer/task_notify.h"
#include "webdav/operation_line.h"
#include "webdav/server_url.h"

CTransferThread::CTransferThread(TaskDoneTarget* notifyTarget, UserQuestions* questions)
    : TaskWorker(notifyTarget), m_questions(questions) {
    // A retry is logged against the paths currently shown to the progress window, which are read
    // under m_lock.
    m_dav.retryNotice = [this](const char* method, int nextTry, const webdav::Failure& why,
                               std::int64_t resumeAt) {
        // The file in hand is the one being tried again.
        WriteRetryLine(method, GetCurrentLocal(), GetCurrentRemote(), why, nextTry, resumeAt);
    };
    // Registered here rather than in Run, so a cancel that arrives before the thread starts still
    // aborts this session.
    m_sessions.Add(&m_dav);
}

CTransferThread::~CTransferThread() {
    // Run uses this object's members; they must outlive the thread.
    Join();
}

// The end is reported through the notify target (PostTaskDone), which knows
// its own message; the number is not needed here.
void CTransferThread::Prepare(const Task& task, std::uint32_t /*doneMessage*/) {
    m_task = task;
}

void CTransferThread::RequestCancel() {
    // Every connection of the task, its own and its helpers': a request that
    // waits on a silent or dripping server ends through its connection, not
    // only at the next block of data. A cancelled worker is finished, so every
    // later request fails at once as well.
    m_sessions.CancelAll();
    // The pointer is copied under m_questionLock and cancelled after the lock is released, so
    // Cancel does not run while that lock is held.
    std::shared_ptr<PendingAnswer> open;
    {
        MutexLock lock(m_questionLock);
        open = m_openQuestion;
    }
    if (open != nullptr) {
        open->Cancel();
    }
}

bool CTransferThread::WasCancelled() const {
    return m_dav.IsAborted();
}

std::string CTransferThread::GetTitle() const {
    MutexLock lock(m_lock);
    return m_title;
}

std::string CTransferThread::GetCurrentLocal() const {
    MutexLock lock(m_lock);
    return m_currentLocal;
}

std::string CTransferThread::GetCurrentRemote() const {
    MutexLock lock(m_lock);
    return m_currentRemote;
}

void CTransferThread::SetTitle(const std::string& title) {
    MutexLock lock(m_lock);
    m_title = title;
}

void CTransferThread::Run() {
    if (ConnectToHost()) {
        RunTask();
    }
    // This runs whether or not the connect succeeded, and the done notice follows it as the last
    // act of Run.
    m_dav.ExitThread();
    if (GetNotifyTarget() != nullptr) {
        GetNotifyTarget()->PostTaskDone(GetThreadId());
    }
}

bool CTransferThread::ConnectSession(MyWebDAV& dav) {
    const webdav::Endpoint& endpoint = m_task.endpoint;
    // Proxy, credentials and the certificate question are set before Connect, whose handshake may
    // ask it; the user agent is set only once connected.
    dav.SetProxy(endpoint.proxy.host, endpoint.proxy.port, endpoint.proxy.username,
                 endpoint.proxy.password);
    dav.SetUserName(endpoint.username);
    dav.SetPassword(endpoint.password);
    dav.SetCertificateAsker(
        [this](const ServerCertificateFacts& facts) { return AskCertificate(facts); });
    if (!dav.Connect(endpoint.url)) {
        return false;
    }
    dav.SetUserAgent(UserAgent());
    return true;
}

bool CTransferThread::ConnectToHost() {
    const webdav::Endpoint& endpoint = m_task.endpoint;
    if (!ConnectSession(m_dav)) {
        // The failure is kept on the task even after a cancel; the cancel only skips the log line.
        m_task.failure = m_dav.GetLastFailure();
        // A cancel during the connect is no failure to report.
        if (!WasCancelled()) {
            WriteOperationLine(false, "CONNECT", webdav::UrlWithoutUserInfo(endpoint.url),
                               m_task.failure);
        }
        return false;
    }
    return true;
}

void CTransferThread::RunTask() {
    {
        // Cleared first so the window shows no earlier paths. Move, Copy, ChangeFolder, Delete and
        // MakeFolder leave the title empty.
        MutexLock lock(m_lock);
        m_title.clear();
        m_currentLocal.clear();
        m_currentRemote.clear();
    }
    switch (m_task.kind) {
        case TaskKind::Download:
            SetTitle("ダウンロード");
            DownloadTask();
            break;
        case TaskKind::Upload:
            SetTitle("アップロード");
            UploadTask();
            break;
        case TaskKind::Move:
            MoveOrCopyTask(false);
            break;
        case TaskKind::Copy:
            MoveOrCopyTask(true);
            break;
        case TaskKind::ChangeFolder:
            ChangeFolderTask();
            break;
        case TaskKind::Open:
            SetTitle("ダウンロード");
            OpenTask();
            break;
        case TaskKind::Delete:
            DeleteTask();
            break;
        case TaskKind::MakeFolder:
            MakeFolderTask();
            break;
        default:
            break;
    }
}

int CTransferThread::Ask(bool overwriteQuestion, TaskDoneTarget* owner, const std::string& text) {
    // A cancel yields OverwriteAnswer::Cancel for an overwrite question and kAnswerNo for a yes/no
    // one, so a cancelled question reads as the refusing answer.
    const int cancelValue =
        overwriteQuestion ? static_cast<int>(OverwriteAnswer::Cancel) : kAnswerNo;
    auto answer = std::make_shared<PendingAnswer>(cancelValue);
    return WaitForAnswer(answer, [&] {
        if (overwriteQuestion) {
            m_questions->AskOverwrite(GetThreadId(), owner, text, answer);
        } else {
            m_questions->AskYesNo(GetThreadId(), text, answer);
        }
    });
}

CertificateAnswer CTransferThread::AskCertificate(const ServerCertificateFacts& facts) {
    auto answer = std::make_shared<PendingAnswer>(static_cast<int>(CertificateAnswer::Cancel));
    const int value =
        WaitForAnswer(answer, [&] { m_questions->AskCertificate(GetThreadId(), facts, answer); });
    // Any value other than the two connect answers, including one out of range, is taken as
    // Cancel.
    switch (static_cast<CertificateAnswer>(value)) {
        case CertificateAnswer::ConnectOnce:
            return CertificateAnswer::ConnectOnce;
        case CertificateAnswer::AlwaysTrust:
            return CertificateAnswer::AlwaysTrust;
        case CertificateAnswer::Cancel:
        default:
            return CertificateAnswer::Cancel;
    }
}

int CTransferThread::WaitForAnswer(const std::shared_ptr<PendingAnswer>& answer,
                                   const std::function<void()>& put) {
    // Held through the wait, so a second question, such as one from a helper's handshake, blocks
    // here until the first is answered.
    MutexLock oneAtATime(m_askLock);
    {
        MutexLock lock(m_questionLock);
        m_openQuestion = answer;
    }
    // RequestCancel aborts the session before it looks for an open question, so a
    // cancel either finds this question or is seen here.
    if (WasCancelled() || m_questions == nullptr) {
        answer->Cancel();
    } else {
        put();
    }
    const int value = answer->Wait();
    {
        MutexLock lock(m_questionLock);
        m_openQuestion.reset();
    }
    return value;
}

bool CTransferThread::DecideOverwrite(const std::string& target, TaskDoneTarget* owner,
                                      WalkState& state) {
    // No question is asked once askOverwrite is false, for example after an OverwriteAll answer
    // earlier in the walk.
    if (!state.askOverwrite) {
        return true;
    }
    switch (static_cast<OverwriteAnswer>(Ask(true, owner, target))) {
        case OverwriteAnswer::Skip:
            return false;
        case OverwriteAnswer::Cancel:
            // Sets abortTransfer in the shared walk state and writes nothing for this file.
            state.abortTransfer = true;
            return false;
        case OverwriteAnswer::OverwriteAll:
            state.askOverwrite = false;
            return true;
        case OverwriteAnswer::Overwrite:
        default:
            return true;
    }
}

void CTransferThread::FinishFile(std::int64_t listedSize, std::int64_t movedBytes) {
    // A listed size that is not positive counts as 0. For example, listedSize -1 with 300 bytes
    // moved adds -300 to bytesDone, so the moved bytes come back out while one file is still
    // counted as done.
    m_progress.FinishFile(listedSize > 0 ? listedSize : 0, movedBytes);
}

void InstallTransferThreadFactory(TaskDispatcher& dispatcher, UserQuestions* questions) {
    // Every worker the dispatcher makes gets the same `questions` pointer, which is captured by
    // value.
    dispatcher.SetWorkerFactory([questions](TaskDoneTarget* notifyTarget) {
        return std::make_unique<CTransferThread>(notifyTarget, questions);
    });
}
