#include "panes/gui/local_list_ctrl.h"

#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>
#include <mutex>
#include <system_error>
#include <thread>

#include "panes/entry_list_block.h"
#include "panes/gui/file_ole_data_source.h"
#include "panes/gui/make_directory_dlg.h"
#include "panes/local_folder.h"
#include "platform/desktop.h"
#include "platform/path_join.h"
#include "webdav/operation_line.h"
#include "widgets/message_box.h"
#include "widgets/qt_text.h"

// Where a look-up thread hands its answer. The thread holds this, never the
// pane itself: the pane may be gone by the time the desktop answers.
struct CLocalListCtrl::LookUpReply {
    std::mutex mutex;
    // Guarded by `mutex`; null once the pane is being destroyed. An answer
    // is posted while the lock is held, so the pane cannot go in between.
    CLocalListCtrl* pane = nullptr;
};

CLocalListCtrl::CLocalListCtrl(QWidget* parent)
    : CFileListCtrl(parent), m_lookUpReply(std::make_shared<LookUpReply>()) {
    m_lookUpReply->pane = this;
}

CLocalListCtrl::~CLocalListCtrl() {
    // An answer already posted goes with the pane's pending events.
    std::lock_guard lock(m_lookUpReply->mutex);
    m_lookUpReply->pane = nullptr;
}

void CLocalListCtrl::GoUp() {
    ShowFolder(local_folder::ParentFolder(CurrentFolder()));
}

void CLocalListCtrl::ShowFolder(const std::string& path) {
    SetCurrentFolder(path);
    std::vector<webdav::Resource> entries;
    // A folder that cannot be read leaves `entries` empty: the pane shows no
    // rows and still stands at `path`.
    local_folder::ListFolder(path, entries);
    SetEntries(std::move(entries));
    emit FolderShown();
    FocusFirstEntry();
}

void CLocalListCtrl::OpenEntry(const webdav::Resource& entry, bool withTool) {
    if (IsFolder(entry)) {
        ShowFolder(entry.GetPath());
        return;
    }
    if (withTool) {
        StartFile(entry.GetPath(), true, false);
        return;
    }
    // The look-up starts xdg-mime twice, each bounded by its own time-out; a
    // look-up left running when the program ends just ends with it.
    const std::string path = entry.GetPath();
    auto lookUp = [reply = m_lookUpReply, path] {
        const bool hasDefaultApplication = Desktop::HasDefaultApplication(path);
        std::lock_guard lock(reply->mutex);
        if (reply->pane == nullptr) {
            return;
        }
        // Queued on the pane: dropped unrun should the pane go first.
        QMetaObject::invokeMethod(
            reply->pane,
            [pane = reply->pane, path, hasDefaultApplication] {
                pane->StartFile(path, false, hasDefaultApplication);
            },
            Qt::QueuedConnection);
    };
    try {
        std::thread(std::move(lookUp)).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the file still opens, the window waits.
        StartFile(path, false, Desktop::HasDefaultApplication(path));
    }
}

void CLocalListCtrl::NewFolder() {
    CMakeDirectoryDlg dialog(this);
    if (dialog.DoModal() != QDialog::Accepted) {
        return;
    }
    std::string why;
    if (!local_folder::MakeFolder(CurrentFolder(), dialog.GetName(), &why)) {
        ReportFailure(kLocalMakeFolderWord, JoinPath(CurrentFolder(), dialog.GetName()),
                      "フォルダ " + dialog.GetName() + " を作成できません", why);
    }
    ShowFolder(CurrentFolder());
}

void CLocalListCtrl::UploadEntries(const std::vector<webdav::Resource>&) {}

void CLocalListCtrl::DownloadSelection() {}

void CLocalListCtrl::UploadSelection() {
    // Posted, so the main window reads the selection after the menu or key
    // that asked for the upload has been handled.
    QMetaObject::invokeMethod(
        this, [this] { emit UploadSelectionRequested(); }, Qt::QueuedConnection);
}

void CLocalListCtrl::DeleteEntries(const std::vector<webdav::Resource>& entries) {
    for (const webdav::Resource& entry : entries) {
        DeleteEntry(entry);
    }
    ShowFolder(CurrentFolder());
}

void CLocalListCtrl::DeleteEntry(const webdav::Resource& entry) {
    // Gone for good, without a trash: the log keeps what was deleted.
    std::string why;
    const bool ok = local_folder::DeleteEntry(entry.GetPath(), &why);
    WriteOperationLine(ok, kLocalDeleteWord, entry.GetPath(), LocalFailure(why));
}

void CLocalListCtrl::RenameEntry(const std::string& path, const std::string& newName) {
    std::string why;
    if (!local_folder::RenameEntry(path, newName, &why)) {
        ReportFailure(
            kLocalRenameWord, path,
            local_folder::FileNamePart(path) + " の名前を " + newName + " に変更できません", why);
    }
    ShowFolder(CurrentFolder());
}

void CLocalListCtrl::ReportFailure(const char* word, const std::string& path,
                                   const std::string& what, const std::string& why) {
    WriteOperationLine(false, word, path, LocalFailure(why));
    MessageBox::Notify(this, ToQString(what + "。\n" + why + "。"), QMessageBox::Warning);
}

std::string CLocalListCtrl::GetDisplayName(const webdav::Resource& entry) const {
    return local_folder::FileNamePart(entry.GetPath());
}

void CLocalListCtrl::GetSelectedEntries(std::vector<webdav::Resource>& list) const {
    list = SelectedEntries();
}

bool CLocalListCtrl::OnCommand(int id) {
    switch (id) {
        case kCommandCopy: {
            std::vector<std::string> paths;
            for (const webdav::Resource& entry : SelectedEntries()) {
                paths.push_back(NormaliseLocalPath(entry.GetPath()));
            }
            if (!paths.empty()) {
                auto* source = new CFileOleDataSource(this);
                source->SetShellFileList(paths);
                QGuiApplication::clipboard()->setMimeData(source);
            }
            return true;
        }
        case kCommandCut:
        case kCommandPaste:
            return true;
        default:
            return CFileListCtrl::OnCommand(id);
    }
}

void CLocalListCtrl::BeginDrag() {
    std::vector<webdav::Resource> entries;
    GetSelectedEntries(entries);
    if (entries.empty()) {
        return;
    }
    std::vector<std::string> paths;
    for (const webdav::Resource& entry : entries) {
        paths.push_back(NormaliseLocalPath(entry.GetPath()));
    }
    CFileOleDataSource* source = NewDragData();
    source->SetShellFileList(paths);
    // The drag owns its data from here on.
    auto* drag = new QDrag(this);
    drag->setMimeData(source);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

Qt::DropAction CLocalListCtrl::OnDragEnter(const QMimeData*, Qt::KeyboardModifiers, const QPoint&) {
    return Qt::IgnoreAction;
}

Qt::DropAction CLocalListCtrl::OnDragOver(const QMimeData* mime, Qt::KeyboardModifiers,
                                          const QPoint&) {
    return HasEntryList(mime) ? Qt::CopyAction : Qt::IgnoreAction;
}

bool CLocalListCtrl::OnDrop(const QMimeData* mime, Qt::DropAction, const QPoint&) {
    if (!HasEntryList(mime)) {
        return false;
    }
    // The main window downloads the remote pane's selection; the list
    // itself is not read.
    emit DownloadRequested();
    return true;
}

void CLocalListCtrl::BuildContextMenu(QMenu& menu, bool withSelection) {
    if (withSelection) {
        AddMenuCommand(menu, kCommandOpen, true);
        AddMenuCommand(menu, kCommandOpenWithTool);
        menu.addSeparator();
        AddMenuCommand(menu, kCommandUpload);
        menu.addSeparator();
        AddMenuCommand(menu, kCommandDelete);
    } else {
        AddMenuCommand(menu, kCommandMakeFolder);
        AddMenuCommand(menu, kCommandRefresh);
    }
}
