#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/file_watcher.h"
#include "transfer/task.h"

class COpenFilePool;

// Keeps opened copies and their server files together, on the window thread:
// records and watches each copy once it is fetched, asks whether to write an
// edit back ("<name> が変更されました。サーバーにアップロードしますか？", one
// question at a time), hands the write-back to the dispatcher as an upload
// task and notes how it ended.
class COpenFileSync : public QObject {
    Q_OBJECT
public:
    // Hands a save-back upload to the dispatcher; the task carries its own
    // host.
    using SubmitFunction = std::function<void(const Task&)>;

    // The answers of the question, in the order of its buttons.
    enum Answer { kUpload = 0, kNotNow = 1, kAlways = 2 };

    COpenFileSync(COpenFilePool& pool, SubmitFunction submit, QWidget* questionParent,
                  std::chrono::milliseconds settle = std::chrono::milliseconds(1000));
    ~COpenFileSync() override;

    // A finished, not cancelled Open task: records the copy and watches it.
    // False when the fetch failed and there is no copy.
    bool Track(const Task& openTask);
    // Writes the copy back to its server file now (the open files window's
    // "アップロード", an answer, "常にアップロード").
    void Upload(const std::string& localPath);
    // A save-back upload has ended.
    void OnSaveBackFinished(const Task& task, bool cancelled);
    // Stops watching a copy and forgets it; the file stays.
    void Forget(const std::string& localPath);
    // True while a save-back of the copy is queued or running.
    bool IsUploading(const std::string& localPath) const {
        return m_uploading.count(localPath) != 0;
    }
    bool AnyUploading() const { return !m_uploading.empty(); }

    // The copy's content is now `now` (the watcher's report, on the window
    // thread). Public for the tests.
    void OnContentChanged(const std::string& localPath, const FileSnapshot& now);

    static QString QuestionText(const std::string& localPath);

    // The answers of the question at close, in the order of its buttons.
    enum CloseAnswer { kUploadAll = 0, kKeep = 1, kDiscard = 2 };
    // Before the program closes: when copies hold edits the server does not
    // have, asks whether to upload them all, keep them or discard them.
    // Uploading waits here, with the event loop running (the progress windows
    // can cancel), until every save-back has ended; what did not reach the
    // server is then kept like the answer "keep" keeps it: moved to
    // RecoveredFolder(), and the user is told where. Discarded copies are
    // deleted. Kept and discarded copies leave the pool.
    void ResolveBeforeClose(QWidget* parent);

private:
    void AskNext();
    void KeepUnsaved(QWidget* parent);

    COpenFilePool& m_pool;
    SubmitFunction m_submit;
    QPointer<QWidget> m_questionParent;
    std::deque<std::string> m_toAsk;
    bool m_asking = false;
    // Local path -> the content hash its running save-back sends.
    std::map<std::string, std::string> m_uploading;
    // Copies edited again while their save-back ran.
    std::set<std::string> m_uploadAgain;
    // Last: it reports into the members above until it is gone.
    std::unique_ptr<FileWatcher> m_watcher;
};
