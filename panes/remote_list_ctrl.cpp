#include "panes/remote_list_ctrl.h"

#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QMenu>
#include <QMimeData>

#include "log/log.h"
#include "openfiles/open_file_pool.h"
#include "panes/remote_pane_tasks.h"
#include "platform/desktop.h"
#include "platform/temp_folder.h"
#include "transfer/messages.h"
#include "transfer/task_dispatcher.h"
#include "ui/make_directory_dlg.h"
#include "webdav/operation_line.h"
#include "webdav/remote_path.h"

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
    if (data == nullptr) {
        return false;
    }
    return data->hasUrls() || data->hasFormat(QStringLiteral("application/x-mirle"));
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
    SetCurrentFolder(path);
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
        WriteOperationLine(false, "GET", entry.GetPath());
        return;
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
    copy.host = m_host;
    copy.proxy = m_proxy;
    m_dispatcher.SetNotifyTarget(this);
    m_dispatcher.AddTask(copy);
}

void CRemoteListCtrl::PostTaskDone(std::uint32_t workerId) {
    QCoreApplication::postEvent(this, new TaskDoneEvent(workerId));
}

void CRemoteListCtrl::customEvent(QEvent* event) {
    if (event->type() == kTaskDoneEvent) {
        OnTaskFinished(static_cast<TaskDoneEvent*>(event)->WorkerId());
        return;
    }
    CFileListCtrl::customEvent(event);
}

void CRemoteListCtrl::OnTaskFinished(std::uint32_t workerId) {
    Task task;
    bool cancelled = false;
    m_dispatcher.RetireTask(workerId, task, cancelled);
    switch (ActionAfterTask(task.kind, cancelled)) {
        case FinishedAction::RefreshLocal:
            m_renderDone = 1;
            emit DownloadFinished();
            break;
        case FinishedAction::ListAgain:
            // Also after a failure: the rows follow the server.
            ShowFolder(GetCurrentFolder());
            break;
        case FinishedAction::ShowListing:
            // Whatever came back, also nothing after a failure; the listed
            // folder is not compared with the current one, so the last
            // listing to finish wins.
            SetEntries(std::move(task.destinations));
            emit FolderShown();
            ClearCutState();
            FocusFirstEntry();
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
    if (OpenCopyWithTool(task, Desktop::HasDefaultApplication(localCopy))) {
        LaunchTool(localCopy);
    } else {
        Desktop::Open(localCopy);
    }
    // Recorded also when the fetch failed: only a cancel tells here, and a
    // copy left from an earlier fetch is still ours to delete at the end.
    m_openFiles.Add(COpenFile(localCopy, task.sources.front().GetPath()));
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
