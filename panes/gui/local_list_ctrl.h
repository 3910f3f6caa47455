#pragma once

#include <memory>
#include <string>
#include <vector>

#include "panes/gui/file_list_ctrl.h"
#include "webdav/resource.h"

// The left-hand pane: one folder of the local disk. Everything happens at once
// on the window thread (listing, renaming, deleting, making folders) and the
// folder is listed again right afterwards. Transfers it only names: the main
// window carries out an upload with the remote pane.
//
// A folder that cannot be read shows no rows. A rename or new folder that
// fails leaves the disk as it was and says why, in the log and in a box; a
// deletion writes its log line either way, and a file that cannot be opened
// says why (CFileListCtrl::StartFile).
//
// The one exception to "at once" is opening a file with the desktop's
// program: asking the desktop whether it has one starts other programs and
// may take seconds, so a thread of its own asks and the answer comes back to
// the window thread.
class CLocalListCtrl : public CFileListCtrl {
    Q_OBJECT
public:
    // The operation word of a local deletion's log line, told apart from a
    // deletion on the server.
    static constexpr const char* kLocalDeleteWord = "DELETE-LOCAL";
    // The same for a local rename and a new local folder, which are logged
    // only when they fail.
    static constexpr const char* kLocalRenameWord = "RENAME-LOCAL";
    static constexpr const char* kLocalMakeFolderWord = "MKDIR-LOCAL";

    explicit CLocalListCtrl(QWidget* parent = nullptr);
    // Look-ups still running answer nobody.
    ~CLocalListCtrl() override;

    // The parent of the current folder, normalised and with a trailing "/";
    // at "/" the pane stays at "/".
    void GoUp() override;
    // Lists `path` (kept exactly as given as the current folder), hidden
    // entries included, then announces FolderShown.
    void ShowFolder(const std::string& path) override;
    // A folder is shown; a file is opened with the desktop's default
    // application, or with the tool when asked for or when the desktop has
    // no application for it. With the tool the file opens at once; else it
    // opens later, on the window thread, once the desktop has said whether
    // it has a program for it (the window goes on meanwhile).
    void OpenEntry(const webdav::Resource& entry, bool withTool) override;
    // Asks for a name and creates that folder, with every missing level, in
    // the current folder.
    void NewFolder() override;
    void UploadEntries(const std::vector<webdav::Resource>& entries) override;
    void DownloadSelection() override;
    // Asks the main window (UploadSelectionRequested, after the current event)
    // to upload GetSelectedEntries into the remote folder.
    void UploadSelection() override;
    // Each entry for good, then one fresh listing. The question was asked
    // before (the base's delete command).
    void DeleteEntries(const std::vector<webdav::Resource>& entries) override;
    // For good and without the desktop's trash: a folder with its content, a
    // symbolic link as the link alone.
    void DeleteEntry(const webdav::Resource& entry) override;
    // Within the entry's own folder only: a name with "/", or "." or "..",
    // and a name already taken are refused and the disk stays as it was.
    void RenameEntry(const std::string& path, const std::string& newName) override;
    // The part of the path after its last "/".
    std::string GetDisplayName(const webdav::Resource& entry) const override;
    std::string SideName() const override { return kLocalSideName; }

    // Empties `list`, then appends the selected entries in row order.
    void GetSelectedEntries(std::vector<webdav::Resource>& list) const;

    // Copy (Ctrl+C) offers the selected files as a URL list, as a drag does,
    // for a file manager or the remote pane to take. Cut and paste are the
    // remote pane's: here they do nothing.
    bool OnCommand(int id) override;

    // The selected files as a URL list, offered for copying only; nothing
    // is removed afterwards, whatever the target did.
    void BeginDrag() override;
    // Entering takes nothing; moving over the pane with a remote pane's
    // entries offers a copy, and dropping them asks the main window
    // (DownloadRequested) to download the remote selection here.
    Qt::DropAction OnDragEnter(const QMimeData* mime, Qt::KeyboardModifiers keyState,
                               const QPoint& point) override;
    Qt::DropAction OnDragOver(const QMimeData* mime, Qt::KeyboardModifiers keyState,
                              const QPoint& point) override;
    bool OnDrop(const QMimeData* mime, Qt::DropAction effect, const QPoint& point) override;

signals:
    // To the main window, posted: upload this pane's GetSelectedEntries into
    // the remote pane's current folder.
    void UploadSelectionRequested();
    // To the main window, at once after each listing: show GetCurrentFolder in
    // the local path box.
    void FolderShown();
    // To the main window, at once: download the remote selection into this
    // pane's current folder (a drop of remote rows on this pane).
    void DownloadRequested();

protected:
    void BuildContextMenu(QMenu& menu, bool withSelection) override;

private:
    // Writes the ERROR line of a local operation and shows `what` and `why`.
    void ReportFailure(const char* word, const std::string& path, const std::string& what,
                       const std::string& why);

    struct LookUpReply;
    // Shared with the look-up threads, which may outlive the pane.
    std::shared_ptr<LookUpReply> m_lookUpReply;
};
