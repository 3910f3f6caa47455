/*
 * Keeps the local copies of server files that were opened for editing in step with the server. A
 * watcher thread reports content changes, which are queued to the window thread. There each change
 * is uploaded at once, put to the user as a question, or noted for after the running upload.
 * m_uploading holds the hash each running upload sends, m_uploadAgain the changes that arrived
 * meanwhile, and m_toAsk the questions that are waiting. Each finished save-back must be reported
 * through OnSaveBackFinished, which updates the pool record and acts on any noted change.
 * ResolveBeforeClose handles whatever is still unsaved at exit.
 */
#include "openfiles/gui/open_file_sync.h"

#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <ctime>

#include "log/log.h"
#include "openfiles/open_file_pool.h"
#include "openfiles/recovered_copies.h"
#include "webdav/remote_path.h"
#include "widgets/message_box.h"
#include "widgets/qt_text.h"

COpenFileSync::COpenFileSync(COpenFilePool& pool, SubmitFunction submit, QWidget* questionParent,
                             std::chrono::milliseconds settle)
    : m_pool(pool), m_submit(std::move(submit)), m_questionParent(questionParent) {
    m_watcher = std::make_unique<FileWatcher>(
        [this](const std::string& path, const FileSnapshot& now) {
            // From the watcher's thread to the window thread. The watcher is
            // joined before this object goes, and a call still queued for it
            // then is dropped with the object.
            QMetaObject::invokeMethod(
                this, [this, path, now] { OnContentChanged(path, now); }, Qt::QueuedConnection);
        },
        settle);
}

COpenFileSync::~COpenFileSync() {
    // The watcher goes first, so no callback from its thread can run while the other members are
    // being torn down.
    m_watcher.reset();
}

bool COpenFileSync::Track(const Task& openTask) {
    // The fetched hash is the baseline handed to the watcher, so without it there is nothing to
    // compare against; false tells the caller nothing was tracked.
    if (openTask.sources.empty() || openTask.destinations.empty() ||
        openTask.fetched.sha256.empty()) {
        return false;
    }
    // An open task downloads, so its destination is the local copy and its source is the server
    // file.
    COpenFile file(openTask.destinations.front().GetPath(), openTask.sources.front().GetPath());
    file.endpoint = openTask.endpoint;
    file.fetched = openTask.fetched;
    file.serverSha256 = openTask.fetched.sha256;
    file.remoteVersion = openTask.remoteVersion;
    // Reopening the same server file at the same local path keeps the user's always-upload choice;
    // a different remote path starts without it.
    if (const COpenFile* before = m_pool.Lookup(file.localPath);
        before != nullptr && before->remotePath == file.remotePath) {
        file.alwaysUpload = before->alwaysUpload;
    }
    m_pool.Add(file);
    m_watcher->Watch(file.localPath, file.serverSha256);
    return true;
}

void COpenFileSync::Forget(const std::string& localPath) {
    m_watcher->Unwatch(localPath);
    m_pool.Remove(localPath);
}

void COpenFileSync::OnContentChanged(const std::string& localPath, const FileSnapshot& now) {
    if (!m_pool.NoteContent(localPath, now, static_cast<std::int64_t>(std::time(nullptr)))) {
        return;
    }
    // While this file uploads, the change is only noted; OnSaveBackFinished acts on it if the file
    // still differs from what was sent.
    if (IsUploading(localPath)) {
        m_uploadAgain.insert(localPath);
        return;
    }
    const COpenFile* file = m_pool.Lookup(localPath);
    if (file != nullptr && file->alwaysUpload) {
        Upload(localPath);
        return;
    }
    // A path that is already waiting for a question is not queued twice.
    for (const std::string& waiting : m_toAsk) {
        if (waiting == localPath) {
            return;
        }
    }
    m_toAsk.push_back(localPath);
    AskNext();
}

QString COpenFileSync::QuestionText(const std::string& localPath) {
    return ToQString(RemoteBaseName(localPath)) +
           QStringLiteral(" が変更されました。サーバーにアップロードしますか？");
}

void COpenFileSync::AskNext() {
    // While a question is open, further calls only queue their path; the loop below takes them in
    // turn.
    if (m_asking) {
        return;
    }
    // The dialog runs events and this object may be destroyed meanwhile; the guard lets the loop
    // leave without touching freed members.
    QPointer<COpenFileSync> self(this);
    while (!m_toAsk.empty()) {
        const std::string path = m_toAsk.front();
        m_toAsk.pop_front();
        const COpenFile* file = m_pool.Lookup(path);
        // Entries are checked again when taken, since the file may have been forgotten, saved back
        // or started uploading after it was queued.
        if (file == nullptr || !file->HasUnsavedEdit() || IsUploading(path)) {
            continue;
        }
        m_asking = true;
        const int answer =
            MessageBox::Choose(m_questionParent, QuestionText(path),
                               {QStringLiteral("アップロード"), QStringLiteral("今回はしない"),
                                QStringLiteral("常にアップロード（このファイル）")},
                               kNotNow);
        if (self.isNull()) {
            return;
        }
        m_asking = false;
        if (answer == kAlways) {
            m_pool.Update(path, [](COpenFile& record) { record.alwaysUpload = true; });
        }
        // Choosing always upload also uploads this change.
        if (answer == kUpload || answer == kAlways) {
            Upload(path);
        }
    }
}

void COpenFileSync::Upload(const std::string& localPath) {
    const COpenFile* file = m_pool.Lookup(localPath);
    if (file == nullptr) {
        return;
    }
    if (IsUploading(localPath)) {
        m_uploadAgain.insert(localPath);
        return;
    }
    const auto now = SnapshotFile(localPath);
    Task task;
    task.kind = TaskKind::Upload;
    task.saveBack = true;
    task.endpoint = file->endpoint;
    task.remoteVersion = file->remoteVersion;
    webdav::Resource source;
    source.SetPath(localPath);
    source.SetType(webdav::Resource::File);
    webdav::Resource target;
    target.SetPath(file->remotePath);
    target.SetType(webdav::Resource::File);
    task.sources.push_back(source);
    task.destinations.push_back(target);
    // The hash of the file as sent is kept for OnSaveBackFinished to compare with the file
    // afterwards; an unreadable file records an empty hash.
    m_uploading[localPath] = now ? now->sha256 : std::string();
    m_submit(task);
}

void COpenFileSync::OnSaveBackFinished(const Task& task, bool cancelled) {
    if (task.sources.empty()) {
        return;
    }
    const std::string localPath = task.sources.front().GetPath();
    // The hash Upload recorded, or empty for a task not started here.
    auto sending = m_uploading.find(localPath);
    const std::string sent = sending != m_uploading.end() ? sending->second : std::string();
    if (sending != m_uploading.end()) {
        m_uploading.erase(sending);
    }
    const bool uploaded = !cancelled && task.saveBackResult == SaveBackResult::Uploaded;
    const auto current = SnapshotFile(localPath);
    m_pool.Update(localPath, [&](COpenFile& file) {
        // A failed or cancelled upload leaves serverSha256 and the version untouched, so the last
        // upload that succeeded stays the baseline.
        if (!uploaded) {
            file.state = OpenFileState::UploadFailed;
            return;
        }
        // What was sent is safe on the server now, also when it went beside
        // the server's file under another name. Only a write over the file
        // itself moves the version the next write-back expects.
        file.serverSha256 = sent;
        if (task.savedTo == file.remotePath) {
            file.remoteVersion = task.remoteVersion;
        }
        // Sent hash A with the file now at B means it was edited during the upload and stays
        // Changed; if the file cannot be read, it counts as Uploaded.
        const bool editedSince = current && current->sha256 != sent;
        file.state = editedSince ? OpenFileState::Changed : OpenFileState::Uploaded;
    });
    // A change noted during the upload is acted on only if the file still differs from what was
    // sent.
    if (m_uploadAgain.erase(localPath) != 0) {
        const COpenFile* file = m_pool.Lookup(localPath);
        if (file != nullptr && file->state == OpenFileState::Changed) {
            if (file->alwaysUpload) {
                Upload(localPath);
            } else {
                m_toAsk.push_back(localPath);
                AskNext();
            }
        }
    }
}

void COpenFileSync::ResolveBeforeClose(QWidget* parent) {
    // Waiting questions are dropped; the single question below covers every unsaved copy.
    m_toAsk.clear();
    m_pool.CheckAllNow(static_cast<std::int64_t>(std::time(nullptr)));
    const std::vector<std::string> unsaved = m_pool.UnsavedCopies();
    if (unsaved.empty()) {
        return;
    }
    QString names;
    for (const std::string& path : unsaved) {
        names += QStringLiteral("\n  ") + ToQString(RemoteBaseName(path));
    }
    const int answer = MessageBox::Choose(
        parent,
        QStringLiteral("サーバーにアップロードしていない変更があります:") + names +
            QStringLiteral("\n\n終了する前にどうしますか？\n"
                           "「残す」は変更したファイルを保存用のフォルダーに移します。"),
        {QStringLiteral("すべてアップロード"), QStringLiteral("残す"), QStringLiteral("破棄")},
        kKeep, QMessageBox::Warning);
    // Discard deletes each local copy and stops tracking it.
    if (answer == kDiscard) {
        for (const std::string& path : unsaved) {
            ::unlink(path.c_str());
            Log::Write("SUCCESS 破棄 \"" + path + "\"");
            Forget(path);
        }
        return;
    }
    if (answer == kUploadAll) {
        for (const std::string& path : unsaved) {
            Upload(path);
        }
        // The uploads end through the pane's task handling, which this loop
        // runs; a cancel in a progress window ends them as well.
        QEventLoop wait;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
            if (!AnyUploading()) {
                wait.quit();
            }
        });
        poll.start(50);
        // The loop is skipped when nothing is uploading, for instance when every Upload returned
        // early.
        if (AnyUploading()) {
            wait.exec();
        }
    }
    // Reached for keep and after upload all, so a copy whose upload failed is moved rather than
    // lost.
    KeepUnsaved(parent);
}

void COpenFileSync::KeepUnsaved(QWidget* parent) {
    // The list is read again because uploads may have saved some copies since the question.
    const std::vector<std::string> unsaved = m_pool.UnsavedCopies();
    if (unsaved.empty()) {
        return;
    }
    const std::string folder = RecoveredFolder();
    QString failed;
    for (const KeptCopy& kept : MoveToRecovered(unsaved, folder)) {
        // An empty destination marks a copy that could not be moved; it stays tracked and in
        // place, and is listed in the message.
        if (kept.to.empty()) {
            Log::Write("ERROR 保存 \"" + kept.from + "\" (" + kept.reason + ")");
            failed += QStringLiteral("\n  ") + ToQString(kept.from);
            continue;
        }
        Log::Write("SUCCESS 保存 \"" + kept.from + "\" -> \"" + kept.to + "\"");
        Forget(kept.from);
    }
    QString text =
        QStringLiteral("変更したファイルを次のフォルダーに残しました:\n") + ToQString(folder);
    if (!failed.isEmpty()) {
        text +=
            QStringLiteral("\n\n次のファイルは移せなかったため、元の場所に残っています:") + failed;
    }
    // Any copy that could not be moved raises the message to a warning.
    MessageBox::Inform(parent, text,
                       failed.isEmpty() ? QMessageBox::Information : QMessageBox::Warning);
}
