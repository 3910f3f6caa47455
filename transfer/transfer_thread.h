#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/mutex.h"
#include "transfer/counting_webdav.h"
#include "transfer/task.h"
#include "transfer/task_progress.h"
#include "transfer/task_worker.h"
#include "transfer/transfer_pool.h"
#include "transfer/transfer_tree.h"
#include "transfer/user_questions.h"
#include "webdav/my_webdav.h"

class TaskDispatcher;

// The worker that carries out one task: it connects to the task's host with a
// WebDAV session of its own (asking the user about a server certificate that
// does not verify before anything is sent), does the work of the task's kind,
// and reports its end to its notify target.
//
// Threads. The constructor, Prepare and the destructor run on the window
// thread, as does GetTask (after the thread has ended). RequestCancel,
// WasCancelled, GetTitle, GetCurrentLocal, GetCurrentRemote and the byte
// counters of GetDav() may be read from any thread while the work runs (the
// progress window polls them); everything else runs on the worker's thread.
class CTransferThread : public TaskWorker {
public:
    // `questions` puts the overwrite and certificate questions to the user;
    // null answers every question with "cancel" (nothing is overwritten, and
    // nothing sent to a server whose certificate does not verify, without
    // consent).
    CTransferThread(TaskDoneTarget* notifyTarget, UserQuestions* questions);
    ~CTransferThread() override;

    void Prepare(const Task& task, std::uint32_t doneMessage) override;
    // Aborts the worker's session (WebDAV::Abort), which is the worker's one
    // cancel state: it ends the request in flight at once, stops a transfer
    // at its next block and fails every later request, and it stays set.
    // Then answers a question the worker waits on with "cancel", so that a
    // worker never keeps its owner waiting on the server or on a dialog.
    void RequestCancel() override;
    // Any thread; the worker's own walks look at it between steps.
    bool WasCancelled() const override;
    const Task& GetTask() const override { return m_task; }
    Task TakeTask() override { return std::move(m_task); }
    const TaskProgress* GetProgress() const override { return &m_progress; }

    // Caption of the progress window: "ダウンロード", "アップロード" or "".
    std::string GetTitle() const;
    // The local and remote path of the file in transfer, "" before the first.
    std::string GetCurrentLocal() const;
    std::string GetCurrentRemote() const;
    // bytesDone and bytesTotal of the file in transfer.
    const MyWebDAV& GetDav() const { return m_dav; }

protected:
    void Run() override;

private:
    // What one download or upload remembers across the levels of its walk.
    struct WalkState {
        bool askOverwrite = true;
        bool abortTransfer = false;
        std::vector<std::string> folderStack;
        // With several connections: where the files go, and the files whose
        // target exists, kept for their question until the walk has handed
        // out every file that needs none. Null: one connection, each file
        // asked about and moved where the walk meets it.
        TransferPool* pool = nullptr;
        std::vector<FileJob> asked;
    };
    // What the server said about a path before something is written there.
    // Only a 404 means absent: a refusal, a server error or a dropped
    // connection leaves it unknown, and unknown is never taken for absent.
    enum class Presence { Absent, Present, Unknown };
    // One member of a listing in both forms.
    struct ListedEntry {
        webdav::Resource resource;  // plain path
        std::string escapedPath;    // as the server named it
    };

    bool ConnectToHost();
    // Sets `dav` up with the task's host, proxy and certificate question and
    // connects it; the task's own session and every helper's go through here.
    bool ConnectSession(MyWebDAV& dav);
    void RunTask();
    void SetTitle(const std::string& title);

    // Puts a question to the user and waits for the answer or a cancel.
    int Ask(bool overwriteQuestion, TaskDoneTarget* owner, const std::string& text);
    // The certificate question, asked during the handshake of Connect.
    CertificateAnswer AskCertificate(const ServerCertificateFacts& facts);
    // Waits on `answer` after `put` has handed it to the window side; a
    // cancel, before or during the wait, gives its cancel answer.
    int WaitForAnswer(const std::shared_ptr<PendingAnswer>& answer,
                      const std::function<void()>& put);
    // The overwrite decision for an existing target; true to write it.
    bool DecideOverwrite(const std::string& target, TaskDoneTarget* owner, WalkState& state);

    // Download, upload, open.
    void DownloadTask();
    void DownloadWalk(const std::string& base, const std::vector<Node>& list, WalkState& state);
    // Lists the folders among `top`, every level down, into their children:
    // one folder after another over the task's session, or over several
    // connections at once, whose sessions are then returned still connected.
    std::vector<std::unique_ptr<MyWebDAV>> ListRemoteTrees(std::vector<Node>& top);
    void BuildRemoteTree(Node& node, std::vector<std::string>& branch);
    // Lists one folder of the tree into node.children (none when the listing
    // failed). False when the folder is not listed at all (cancelled, refused
    // name, too deep); otherwise `branch` now ends with it.
    bool ListTreeFolder(MyWebDAV& dav, Node& node, std::vector<std::string>& branch);
    void UploadTask();
    void UploadWalk(const std::string& base, const std::vector<Node>& list, WalkState& state);
    void OpenTask();
    // The connections a tree of `files` files is moved over: the task's
    // setting, never more than there are files.
    std::size_t ConnectionsFor(std::size_t files) const;
    // Runs `walk` with a pool of that many connections behind it (or none for
    // one), then asks the kept questions and moves the rest of the files.
    // `ready`: connected sessions the pool's helpers take first.
    void TransferTree(std::size_t files, const std::function<void(WalkState&)>& walk,
                      std::vector<std::unique_ptr<MyWebDAV>> ready = {});
    // A file the walk has met; `exists` when its target does. Asks about it
    // now, keeps it for its question, or moves it (now or through the pool).
    void OfferFile(FileJob job, bool exists, WalkState& state);
    // The file moves of a tree, whichever session runs them: every file
    // started, finished and logged passes here.
    void MoveFile(MyWebDAV& dav, const FileJob& job);
    // The save-back upload (save_back_task.cpp).
    void SaveBackTask();
    // The question when the server's file changed since it was opened; a
    // ConflictAnswer value.
    int AskConflict(const std::string& remote);
    // A "別名で保存" path nothing exists at yet, "" when none was found.
    std::string FreeConflictPath(const std::string& remote);
    // Open: fills Task::hasDefaultApplication for the fetched copy.
    void LookUpDefaultApplication();
    // `listedTime` is the file's modification time from the listing (0 when
    // unknown); a download that keeps server times gives it to the file.
    // True when the file arrived.
    bool GetFile(MyWebDAV& dav, const std::string& remotePath, const std::string& localPath,
                 std::int64_t listedTime = 0);
    // Names the file in hand to the progress window: the one moving, or the
    // one the overwrite question is about.
    void SetCurrentFiles(const std::string& localPath, const std::string& remotePath);
    void PutFile(MyWebDAV& dav, const std::string& localPath, const std::string& remotePath);
    // A file of the walk is done with, moved or not: the whole-task counters
    // take it at its listed size; `movedBytes` are what its Get or Put moved.
    void FinishFile(std::int64_t listedSize, std::int64_t movedBytes);

    // Listing and the operations that change the server.
    bool ListFolder(const std::string& folder, std::vector<webdav::Resource>& entries);
    bool ListFolderEntries(const std::string& folder, std::vector<ListedEntry>& entries);
    bool ListFolderEntries(MyWebDAV& dav, const std::string& folder,
                           std::vector<ListedEntry>& entries);
    // Whether anything is at `path` (one PROPFIND, Depth 0).
    Presence TargetPresence(const std::string& path);
    // The names in the upload target `folder`, ASCII letters folded to lower
    // case (upload_task.cpp), from one listing; a folder that does not exist
    // is empty. False when the listing failed otherwise: which names it holds
    // is unknown.
    bool ListTargetNames(const std::string& folder, std::set<std::string>& names);
    void ChangeFolderTask();
    void DeleteTask();
    void MakeFolderTask();
    void MoveOrCopyTask(bool copy);

    // Written by this worker's connections, read by the windows (atomics).
    // Declared before the connection, which counts into it.
    TaskProgress m_progress;
    CountingWebDAV m_dav{m_progress};
    // m_dav and the sessions of the pool's helpers, for RequestCancel.
    SessionRegistry m_sessions;
    UserQuestions* const m_questions;
    Task m_task;

    mutable Mutex m_lock;
    std::string m_title GUARDED_BY(m_lock);
    std::string m_currentLocal GUARDED_BY(m_lock);
    std::string m_currentRemote GUARDED_BY(m_lock);

    // Held for the whole of one question, so that the pool's helpers, which
    // may ask about a certificate, and the task's thread ask one at a time.
    Mutex m_askLock;
    Mutex m_questionLock;
    // The question being waited on.
    std::shared_ptr<PendingAnswer> m_openQuestion GUARDED_BY(m_questionLock);
};

// Makes the dispatcher run its tasks on CTransferThread workers that put their
// questions to `questions` (which must outlive the dispatcher's workers).
void InstallTransferThreadFactory(TaskDispatcher& dispatcher, UserQuestions* questions);

// The deepest a remote folder tree is listed. Far deeper than any real tree
// (and than a local path can hold), it stops a server that invents folders
// without end.
inline constexpr std::size_t kMaxRemoteFolderDepth = 256;
