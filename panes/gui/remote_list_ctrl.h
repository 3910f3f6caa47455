#pragma once

#include <QEvent>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/profile.h"
#include "panes/gui/file_list_ctrl.h"
#include "transfer/task.h"
#include "transfer/task_notify.h"
#include "webdav/resource.h"

class COpenFilePool;
class TaskDispatcher;

// The right-hand pane: one folder on the connected WebDAV server. It never
// talks to the server itself. Every operation becomes a task that the pane
// fills in with its host and proxy and hands to the dispatcher; a worker
// carries it out, and the pane acts when the worker reports the end. The pane
// is the only submitter of tasks and the notify target of every worker.
//
// The rows change only when a listing comes back: ShowFolder makes the
// folder current at once and queues the listing.
//
// Threads: everything runs on the window thread except PostTaskDone, which a
// worker calls as its last act; it only posts an event to the pane.
//
// Destroying the pane is the end of the program's server work: later log
// lines are dropped, every running worker is cancelled and waited for, the
// local copies of opened files are deleted (unless they hold an edit the
// server does not have) and the drag folders removed.
class CRemoteListCtrl : public CFileListCtrl, public TaskDoneTarget {
    Q_OBJECT
public:
    // The event a worker's end arrives as, numbered after WM_TASK_DONE.
    static const QEvent::Type kTaskDoneEvent;

    explicit CRemoteListCtrl(QWidget* parent = nullptr);
    ~CRemoteListCtrl() override;

    // ---- Operations of the list ------------------------------------------

    // The parent of the current folder (RemoteParentPath).
    void GoUp() override;
    // `path` becomes the current folder now; a listing task is queued and
    // the rows change when it comes back.
    void ShowFolder(const std::string& path) override;
    // A folder is shown; a file is fetched into the private temporary folder
    // and opened when the fetch has finished.
    void OpenEntry(const webdav::Resource& entry, bool withTool) override;
    // Asks for a name (CMakeDirectoryDlg) and queues the folder's creation.
    void NewFolder() override;
    // An upload of local entries into the current folder.
    void UploadEntries(const std::vector<webdav::Resource>& entries) override;
    // Asks the main window (DownloadRequested) to call DownloadSelectionTo
    // with the local pane's folder.
    void DownloadSelection() override;
    // Nothing: uploads start from the local pane.
    void UploadSelection() override;
    // One delete task for all entries (the question was asked before).
    void DeleteEntries(const std::vector<webdav::Resource>& entries) override;
    void DeleteEntry(const webdav::Resource& entry) override;
    // A move to the same folder under `newName`, as typed.
    void RenameEntry(const std::string& path, const std::string& newName) override;
    // The base name of the server path.
    std::string GetDisplayName(const webdav::Resource& entry) const override;
    std::string SideName() const override { return kRemoteSideName; }

    // ---- Drag and drop and the clipboard -----------------------------------

    // Refused while any worker runs, a listing included. Otherwise the drag
    // data gets the selection's entry list and announces the URL list of the
    // local copies, which are fetched only when a file manager takes the
    // drop; the drag (move only) starts once the list's own handling of the
    // mouse has returned.
    void BeginDrag() override;
    // Entries of a remote pane: copy with Ctrl, else move. Local files: copy.
    Qt::DropAction OnDragEnter(const QMimeData* mime, Qt::KeyboardModifiers keyState,
                               const QPoint& point) override;
    // As OnDragEnter; a folder row under the point is drawn as the target.
    Qt::DropAction OnDragOver(const QMimeData* mime, Qt::KeyboardModifiers keyState,
                              const QPoint& point) override;
    // Entries of a remote pane: on no row, moved here from another folder;
    // on a folder row, moved (copied with Ctrl) into it; on a file row,
    // nothing. Local files are uploaded into the current folder, whatever row
    // is under the point. Always true.
    bool OnDrop(const QMimeData* mime, Qt::DropAction effect, const QPoint& point) override;
    void OnDragLeave() override;
    // Entries on the clipboard are moved (after a cut) or copied into the
    // current folder, local files uploaded; then the folder is listed again.
    // The clipboard keeps its content.
    void Paste() override;
    // A drag's data asks for the local copies: the selection is downloaded
    // into the drag folder, and the data source's render done is set when
    // that download ends (at once when there is nothing to fetch).
    void PrepareDragFiles(CFileOleDataSource* source);
    // The drag folder of this process under the private temporary folder.
    static std::string DragFolder();

    // ---- Operations of its own -------------------------------------------

    // What the keeper of opened copies (made by the main window) does when
    // an open task has fetched a copy (record and watch it; false when there
    // is nothing to open) and when a save-back upload has ended. Without
    // hooks a fetched copy is only recorded in the pool.
    struct OpenedCopyHooks {
        std::function<bool(const Task& openTask)> fetched;
        std::function<void(const Task& saveBack, bool cancelled)> savedBack;
    };
    void SetOpenedCopyHooks(OpenedCopyHooks hooks) { m_copyHooks = std::move(hooks); }
    // Queues a task that brings its own host (a save-back goes to the server
    // the copy came from, whatever this pane shows now).
    void SubmitOwnHostTask(const Task& task);

    // A folder typed by the user: listed first, and made the current folder
    // only when the server lists it; otherwise the user is told why, and
    // FolderNotListed is announced, and the pane stays where it was.
    // ShowFolder meanwhile drops the request.
    void GoToFolder(const std::string& path);

    // Takes `host` for every later task and lists its remote folder, or the
    // path of its URL when it has none. Tasks already queued keep their host.
    void ConnectHost(const Host& host);
    const Host& GetHost() const { return m_host; }
    // The proxy copied into every later task (the main window sets it).
    void SetProxySettings(const ProxySettings& proxy) { m_proxy = proxy; }
    const ProxySettings& GetProxySettings() const { return m_proxy; }
    // Whether later downloads give their files the server's modification time.
    void SetKeepModifiedTime(bool keep) { m_keepModifiedTime = keep; }
    // The connections of every later download and upload (the main window
    // sets it from the options).
    void SetTransferConnections(int connections) { m_connections = connections; }
    int GetTransferConnections() const { return m_connections; }

    // A download of the selected entries, in row order, into the local
    // `folder`; nothing without a selection.
    void DownloadSelectionTo(const std::string& folder);

    // Queues a copy of `task` with the pane's host and proxy, the pane being
    // the notify target of its worker.
    void SubmitTask(const Task& task);

    // Worker threads: posts kTaskDoneEvent to the pane.
    void PostTaskDone(std::uint32_t workerId) override;

    // The folders made for drags to the desktop; removed (when empty) when
    // the pane goes.
    void AddDragFolder(const std::string& folder) { m_dragFolders.push_back(folder); }
    const std::vector<std::string>& GetDragFolders() const { return m_dragFolders; }

signals:
    // To the main window; each is delivered before the pane goes on, so the
    // main window sees the pane as it is at that moment.
    //
    // Download the selection: answered by DownloadSelectionTo with the local
    // pane's current folder.
    void DownloadRequested();
    // A download has finished: the local pane lists its folder again.
    void DownloadFinished();
    // A listing has been shown: the remote path box shows GetCurrentFolder.
    void FolderShown();
    // The folder asked for with GoToFolder could not be listed (the user has
    // been told).
    void FolderNotListed(const QString& path);

protected:
    // The handler of a worker's end, on the window thread: retires the task
    // and acts by its kind.
    void OnTaskFinished(std::uint32_t workerId);

    void customEvent(QEvent* event) override;
    void BuildContextMenu(QMenu& menu, bool withSelection) override;

private:
    // Starts the fetched copy of an Open task and records it as opened.
    void OpenFetchedCopy(const Task& task);
    // The drag loop with the prepared data, move being the only effect.
    void RunDragLoop(QPointer<CFileOleDataSource> source);
    // Moves (or copies) each path to `folder` + its base name.
    void TransferEntries(const std::vector<std::string>& paths, const std::string& folder,
                         bool move);
    // Uploads the local paths into the current folder.
    void UploadPaths(const std::vector<std::string>& paths);

    ProxySettings m_proxy;
    bool m_keepModifiedTime = true;
    int m_connections = kDefaultTransferConnections;
    Host m_host;
    // The folder GoToFolder waits for, "" when none.
    std::string m_goingTo;
    std::vector<std::string> m_dragFolders;
    COpenFilePool& m_openFiles;
    TaskDispatcher& m_dispatcher;
    OpenedCopyHooks m_copyHooks;
};
