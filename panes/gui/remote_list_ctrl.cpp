#include "panes/gui/remote_list_ctrl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <cerrno>
#include <ctime>

#include "log/log.h"
#include "openfiles/open_file_pool.h"
#include "openfiles/recovered_copies.h"
#include "panes/gui/file_ole_data_source.h"
#include "panes/gui/file_ole_drop_source.h"
#include "panes/gui/make_directory_dlg.h"
#include "panes/remote_pane_tasks.h"
#include "platform/desktop.h"
#include "platform/path_join.h"
#include "platform/temp_folder.h"
#include "transfer/messages.h"
#include "transfer/task_dispatcher.h"
#include "webdav/operation_line.h"
#include "webdav/remote_path.h"
#include "webdav/utils.h"
#include "widgets/message_box.h"
#include "widgets/qt_text.h"

namespace {

// A worker's end, carried to the window thread.
class TaskDoneEvent : public QEvent {
public:
    explicit TaskDoneEvent(std::uint32_t workerId)
        : QEvent(CRemoteListCtrl::kTaskDoneEvent), m_workerId(workerId) {}
    std::uint32_t WorkerId() const { return m_workerId; }

private:
    const std::uint32_t m_workerId;
};

// Whether the clipboard holds something a paste could take: entries cut or
// copied in a remote pane, or files from the desktop.
bool ClipboardOffersEntries() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    return HasEntryList(data) || HasShellFileList(data);
}

// Local paths as entries to upload: folders of type 1, anything else 0.
std::vector<webdav::Resource> LocalEntries(const std::vector<std::string>& paths) {
    std::vector<webdav::Resource> entries;
    for (const std::string& path : paths) {
        webdav::Resource entry;
        entry.SetPath(path);
        struct stat status {};
        const bool folder = ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        entry.SetType(folder ? webdav::Resource::Collection : webdav::Resource::File);
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace

const QEvent::Type CRemoteListCtrl::kTaskDoneEvent =
    static_cast<QEvent::Type>(QEvent::User + static_cast<int>(WM_TASK_DONE));

CRemoteListCtrl::CRemoteListCtrl(QWidget* parent)
    : CFileListCtrl(parent),
      m_openFiles(COpenFilePool::Instance()),
      m_dispatcher(TaskDispatcher::GetInstance()) {}

CRemoteListCtrl::~CRemoteListCtrl() {
    // From here on nothing may reach a window that is going: the log's sink
    // may already be gone with the main window.
    Log::Disable();
    // Every worker is cancelled and joined, so none posts to this object or
    // asks a question on its behalf after it is gone. Ends posted before are
    // dropped with the object's pending events.
    m_dispatcher.StopAll();
    if (m_dispatcher.GetNotifyTarget() == this) {
        m_dispatcher.SetNotifyTarget(nullptr);
    }
    m_copyHooks = OpenedCopyHooks();
    // A last look, so that an edit saved a moment ago is not taken for an
    // unchanged copy.
    m_openFiles.CheckAllNow(static_cast<std::int64_t>(std::time(nullptr)));
    m_openFiles.DeleteLocalCopies();
    for (const std::string& folder : m_dragFolders) {
        // rmdir only: the copies a drag left there may have been moved out by
        // the desktop or not; a folder still holding some stays.
        ::rmdir(folder.c_str());
    }
}

void CRemoteListCtrl::GoUp() {
    ShowFolder(RemoteParentPath(GetCurrentFolder()));
}

void CRemoteListCtrl::ShowFolder(const std::string& path) {
    m_goingTo.clear();
    SetCurrentFolder(path);
    SubmitTask(MakeListingTask(path));
}

void CRemoteListCtrl::GoToFolder(const std::string& path) {
    m_goingTo = path;
    SubmitTask(MakeListingTask(path));
}

void CRemoteListCtrl::OpenEntry(const webdav::Resource& entry, bool withTool) {
    if (IsFolder(entry)) {
        ShowFolder(entry.GetPath());
        return;
    }
    const std::string localCopy = OpenCopyPath(UserTempFolder(), entry.GetPath());
    if (localCopy.empty()) {
        // No private folder, or a name that is no file name here: fetching
        // would write outside the folder or over it.
        WriteOperationLine(
            false, "GET", entry.GetPath(),
            LocalFailure(UserTempFolder().empty() ? "一時フォルダがありません"
                                                  : "ローカルに保存できない名前です"));
        return;
    }
    if (const COpenFile* open = m_openFiles.Lookup(localCopy);
        open != nullptr && open->HasUnsavedEdit()) {
        // The fetch would replace an edit the server does not have: it is
        // kept first.
        const std::vector<KeptCopy> kept = MoveToRecovered({localCopy}, RecoveredFolder());
        if (kept.empty() || kept.front().to.empty()) {
            const std::string why = kept.empty() ? std::string() : kept.front().reason;
            Log::Write("ERROR OPEN \"" + localCopy +
                       "\" (編集したファイルを退避できません: " + why + ")");
            MessageBox::Inform(this,
                               ToQString(RemoteBaseName(localCopy)) +
                                   QStringLiteral(" の編集内容がまだアップロードされておらず、"
                                                  "退避もできないため、開き直しません。"),
                               QMessageBox::Warning);
            return;
        }
        Log::Write("SUCCESS 退避 \"" + localCopy + "\" -> \"" + kept.front().to + "\"");
        m_openFiles.Update(localCopy,
                           [](COpenFile& file) { file.state = OpenFileState::Unchanged; });
    }
    SubmitTask(MakeOpenTask(entry.GetPath(), localCopy, withTool));
}

void CRemoteListCtrl::NewFolder() {
    CMakeDirectoryDlg dialog(this);
    if (dialog.DoModal() != QDialog::Accepted) {
        return;
    }
    SubmitTask(MakeFolderTask(GetCurrentFolder(), dialog.GetName()));
}

void CRemoteListCtrl::UploadEntries(const std::vector<webdav::Resource>& entries) {
    SubmitTask(MakeUploadTask(entries, GetCurrentFolder()));
}

void CRemoteListCtrl::DownloadSelection() {
    emit DownloadRequested();
}

void CRemoteListCtrl::UploadSelection() {}

void CRemoteListCtrl::DeleteEntries(const std::vector<webdav::Resource>& entries) {
    SubmitTask(MakeDeleteTask(entries));
}

void CRemoteListCtrl::DeleteEntry(const webdav::Resource& entry) {
    SubmitTask(MakeDeleteTask({entry}));
}

void CRemoteListCtrl::RenameEntry(const std::string& path, const std::string& newName) {
    SubmitTask(MakeRenameTask(path, newName));
}

std::string CRemoteListCtrl::GetDisplayName(const webdav::Resource& entry) const {
    return RemoteBaseName(entry.GetPath());
}

void CRemoteListCtrl::ConnectHost(const Host& host) {
    m_host = host;
    ShowFolder(!host.remoteDir.empty() ? host.remoteDir : UrlPath(host.url));
}

void CRemoteListCtrl::DownloadSelectionTo(const std::string& folder) {
    const std::vector<webdav::Resource> selection = SelectedEntries();
    if (selection.empty()) {
        return;
    }
    SubmitTask(MakeDownloadTask(selection, folder));
}

void CRemoteListCtrl::SubmitTask(const Task& task) {
    Task copy = task;
    copy.endpoint = m_host.MakeEndpoint(m_proxy);
    copy.keepModifiedTime = m_keepModifiedTime;
    copy.connections = m_connections;
    m_dispatcher.SetNotifyTarget(this);
    m_dispatcher.AddTask(copy);
}

void CRemoteListCtrl::SubmitOwnHostTask(const Task& task) {
    m_dispatcher.SetNotifyTarget(this);
    m_dispatcher.AddTask(task);
}

void CRemoteListCtrl::PostTaskDone(std::uint32_t workerId) {
    QCoreApplication::postEvent(this, new TaskDoneEvent(workerId));
}

void CRemoteListCtrl::customEvent(QEvent* event) {
    if (event->type() == kTaskDoneEvent) {
        OnTaskFinished(static_cast<TaskDoneEvent*>(event)->WorkerId());
        return;
    }
    if (event->type() == CFileOleDataSource::kPrepareDragFilesEvent) {
        PrepareDragFiles(static_cast<PrepareDragFilesEvent*>(event)->Source());
        return;
    }
    CFileListCtrl::customEvent(event);
}

void CRemoteListCtrl::OnTaskFinished(std::uint32_t workerId) {
    Task task;
    bool cancelled = false;
    m_dispatcher.RetireTask(workerId, task, cancelled);
    if (task.kind == TaskKind::Upload && task.saveBack && m_copyHooks.savedBack) {
        m_copyHooks.savedBack(task, cancelled);
    }
    switch (ActionAfterTask(task.kind, cancelled)) {
        case FinishedAction::RefreshLocal:
            // Ends the wait of a drag's data for its local copies.
            if (CFileOleDataSource* source = GetDragData()) {
                source->SetRenderDone(1);
            }
            emit DownloadFinished();
            break;
        case FinishedAction::ListAgain:
            // Also after a failure: the rows follow the server.
            ShowFolder(GetCurrentFolder());
            break;
        case FinishedAction::ShowListing:
            if (!m_goingTo.empty() && !task.sources.empty() &&
                task.sources.front().GetPath() == m_goingTo) {
                const std::string path = m_goingTo;
                m_goingTo.clear();
                if (cancelled || task.failure.kind != webdav::FailureKind::None) {
                    // The rows and the folder stay as they were.
                    if (const std::string text = ListingFailureText(task, cancelled);
                        !text.empty()) {
                        MessageBox::Notify(this, ToQString(text), QMessageBox::Warning);
                    }
                    emit FolderNotListed(QString::fromStdString(path));
                    break;
                }
                SetCurrentFolder(path);
            }
            // Whatever came back, also nothing after a failure; the listed
            // folder is not compared with the current one, so the last
            // listing to finish wins.
            SetEntries(std::move(task.destinations));
            emit FolderShown();
            ClearCutState();
            FocusFirstEntry();
            if (const std::string text = ListingFailureText(task, cancelled); !text.empty()) {
                // The log line says the same, but a user who just asked to
                // connect looks at the empty list, not at the log.
                MessageBox::Notify(this, ToQString(text), QMessageBox::Warning);
            }
            break;
        case FinishedAction::OpenCopy:
            OpenFetchedCopy(task);
            break;
        case FinishedAction::None:
            break;
    }
}

void CRemoteListCtrl::OpenFetchedCopy(const Task& task) {
    if (task.sources.empty() || task.destinations.empty()) {
        return;
    }
    const std::string& localCopy = task.destinations.front().GetPath();
    if (m_copyHooks.fetched) {
        if (!m_copyHooks.fetched(task)) {
            // The fetch failed and its line says why; there is nothing to open.
            return;
        }
    } else {
        COpenFile file(localCopy, task.sources.front().GetPath());
        file.fetched = task.fetched;
        file.serverSha256 = task.fetched.sha256;
        m_openFiles.Add(file);
    }
    // The look-up ran in the worker: it starts other programs and may take
    // seconds.
    StartFile(localCopy, task.openWithTool == 1, task.hasDefaultApplication);
}

void CRemoteListCtrl::BuildContextMenu(QMenu& menu, bool withSelection) {
    if (withSelection) {
        AddMenuCommand(menu, kCommandOpen, true);
        AddMenuCommand(menu, kCommandOpenWithTool);
        menu.addSeparator();
        AddMenuCommand(menu, kCommandDownload);
        menu.addSeparator();
        AddMenuCommand(menu, kCommandCut);
        AddMenuCommand(menu, kCommandCopy);
        menu.addSeparator();
        AddMenuCommand(menu, kCommandDelete);
        AddMenuCommand(menu, kCommandRename);
    } else {
        AddMenuCommand(menu, kCommandMakeFolder);
        AddMenuCommand(menu, kCommandRefresh);
        AddMenuCommand(menu, kCommandPaste, false, ClipboardOffersEntries());
    }
}

void CRemoteListCtrl::BeginDrag() {
    if (m_dispatcher.IsBusy()) {
        return;
    }
    CFileOleDataSource* source = NewDragData();
    // The same block as BuildEntryList (0) gives.
    std::vector<std::string> paths;
    for (const webdav::Resource& entry : SelectedEntries()) {
        paths.push_back(entry.GetPath());
    }
    source->SetEntryList(paths, false);
    source->SetRenderPending(true);
    source->ClearFilePaths();
    source->DelayShellFileList();
    // Not from within the list's mouse handling, which is still under way.
    QPointer<CFileOleDataSource> guarded(source);
    QMetaObject::invokeMethod(
        this, [this, guarded] { RunDragLoop(guarded); }, Qt::QueuedConnection);
}

void CRemoteListCtrl::RunDragLoop(QPointer<CFileOleDataSource> source) {
    if (source.isNull()) {
        return;
    }
    // The drag owns its data from here on and deletes it when it is over.
    auto* drag = new QDrag(this);
    drag->setMimeData(source);
    CFileOleDropSource dropSource;
    qApp->installEventFilter(&dropSource);
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    qApp->removeEventFilter(&dropSource);
}

Qt::DropAction CRemoteListCtrl::OnDragEnter(const QMimeData* mime, Qt::KeyboardModifiers keyState,
                                            const QPoint&) {
    if (HasEntryList(mime)) {
        return (keyState & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
    }
    return HasShellFileList(mime) ? Qt::CopyAction : Qt::IgnoreAction;
}

Qt::DropAction CRemoteListCtrl::OnDragOver(const QMimeData* mime, Qt::KeyboardModifiers keyState,
                                           const QPoint& point) {
    if (!HasEntryList(mime) && !HasShellFileList(mime)) {
        return Qt::IgnoreAction;
    }
    const QModelIndex index = indexAt(point);
    const int row = index.isValid() && index.row() < GetEntryCount() ? index.row() : -1;
    // Only a folder can take entries; a file row is not marked.
    SetDropHighlightRow(row >= 0 && IsFolder(GetEntry(row)) ? row : -1);
    return OnDragEnter(mime, keyState, point);
}

bool CRemoteListCtrl::OnDrop(const QMimeData* mime, Qt::DropAction, const QPoint& point) {
    SetDropHighlightRow(-1);
    // Ctrl as it is at the drop, whatever the drag proposed.
    const bool move = !(DropKeyState() & Qt::ControlModifier);
    if (HasEntryList(mime)) {
        EntryList list;
        if (!ReadEntryList(mime, list) || list.paths.empty()) {
            return true;
        }
        const QModelIndex index = indexAt(point);
        const int row = index.isValid() && index.row() < GetEntryCount() ? index.row() : -1;
        const std::string current = GetCurrentFolder();
        bool moved = false;
        if (row < 0) {
            // Onto the folder shown: only a move, and only of entries that
            // come from another folder.
            if (move && RemoteParentPath(list.paths.front()) != current) {
                TransferEntries(list.paths, current, true);
                moved = true;
            }
        } else if (IsFolder(GetEntry(row))) {
            TransferEntries(list.paths,
                            JoinPath(current, RemoteBaseName(GetEntry(row).GetPath())) + "/", move);
            moved = move;
        }
        if (moved) {
            ShowFolder(current);
        }
        return true;
    }
    if (HasShellFileList(mime)) {
        UploadPaths(ReadShellFileList(mime));
        ShowFolder(GetCurrentFolder());
    }
    return true;
}

void CRemoteListCtrl::OnDragLeave() {
    SetDropHighlightRow(-1);
}

void CRemoteListCtrl::Paste() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    if (mime == nullptr) {
        return;
    }
    if (HasEntryList(mime)) {
        EntryList list;
        if (!ReadEntryList(mime, list)) {
            return;
        }
        TransferEntries(list.paths, GetCurrentFolder(), list.cut);
    } else if (HasShellFileList(mime)) {
        // A file manager's cut is uploaded like a copy: the originals are
        // the file manager's to remove, and stay.
        UploadPaths(ReadShellFileList(mime));
    }
    ShowFolder(GetCurrentFolder());
}

void CRemoteListCtrl::TransferEntries(const std::vector<std::string>& paths,
                                      const std::string& folder, bool move) {
    for (const std::string& path : paths) {
        const std::string target = JoinPath(folder, RemoteBaseName(path));
        SubmitTask(move ? MakeMoveTask(path, target) : MakeCopyTask(path, target));
    }
}

void CRemoteListCtrl::UploadPaths(const std::vector<std::string>& paths) {
    if (!paths.empty()) {
        UploadEntries(LocalEntries(paths));
    }
}

std::string CRemoteListCtrl::DragFolder() {
    const std::string temp = UserTempFolder();
    if (temp.empty()) {
        return {};
    }
    return temp + "mirle" + std::to_string(static_cast<long>(::getpid()));
}

void CRemoteListCtrl::PrepareDragFiles(CFileOleDataSource* source) {
    if (source == nullptr) {
        return;
    }
    SetDragData(source);
    std::vector<webdav::Resource> selection = SelectedEntries();
    const std::string folder = DragFolder();
    Task task = MakeDownloadTask({}, folder);
    if (!folder.empty() && (::mkdir(folder.c_str(), S_IRWXU) == 0 || errno == EEXIST)) {
        AddDragFolder(folder);
        for (const webdav::Resource& entry : selection) {
            const std::string name = GetDisplayName(entry);
            // A name the server made up to reach outside the folder ("..",
            // one with "/") is neither fetched nor handed to the desktop.
            if (webdav::IsUnsafeBaseName(name)) {
                continue;
            }
            source->AddFilePath(folder + "/" + name);
            task.sources.push_back(entry);
        }
    }
    if (task.sources.empty()) {
        // Nothing to fetch: no download will end the mime's wait.
        source->SetRenderDone(1);
        return;
    }
    const std::size_t queuedBefore = m_dispatcher.GetQueueCount();
    SubmitTask(task);
    if (m_dispatcher.GetQueueCount() == queuedBefore) {
        // The download could not even start and was retired at once; no end
        // will be reported for it.
        source->SetRenderDone(1);
    }
}
