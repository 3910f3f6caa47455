#pragma once

#include <QEvent>
#include <QMimeData>
#include <QPointer>
#include <QStringList>
#include <string>
#include <vector>

#include "panes/entry_list_block.h"
#include "transfer/messages.h"

class CFileListCtrl;
class CFileOleDataSource;
class QEventLoop;

// The data a file pane offers for a drag or puts on the clipboard. Besides
// what is stored in it at once (the entry list of a remote selection, the
// file URLs of a local one), a remote drag announces text/uri-list without
// having the files yet: the remote entries exist only on the server. When a
// file manager asks for that format after the user has let go, the data
// source asks its owner pane to download the entries into a drag folder,
// waits for that download while the window thread keeps handling its events,
// and answers with the URLs of the local copies.
//
// Window thread only.
class CFileOleDataSource : public QMimeData {
    Q_OBJECT
public:
    // The request to the owner pane to fetch the files of a drag, numbered
    // after the window message it stands for.
    static const QEvent::Type kPrepareDragFilesEvent;

    // `owner` may go before the data source (the clipboard keeps it).
    explicit CFileOleDataSource(CFileListCtrl* owner = nullptr);
    ~CFileOleDataSource() override;

    CFileListCtrl* GetOwner() const { return m_owner; }

    // True when made and at the start of every remote drag; false once the
    // URL list has been rendered.
    bool IsRenderPending() const { return m_renderPending; }
    void SetRenderPending(bool pending) { m_renderPending = pending; }
    // 0 while the owner fetches the files of a drop; nonzero when the
    // download has finished (also after a failure or a cancel), which ends
    // the renderer's wait.
    int GetRenderDone() const { return m_renderDone; }
    void SetRenderDone(int done);

    // The local copies the rendered URL list will name.
    const std::vector<std::string>& GetFilePaths() const { return m_filePaths; }
    void AddFilePath(const std::string& path) { m_filePaths.push_back(path); }
    void ClearFilePaths() { m_filePaths.clear(); }

    // Stores the entry-list block of `paths` under kEntryListMimeType. The
    // paths are also kept whole, so a drop or paste within this program is
    // not limited to the block's 260 bytes a path.
    void SetEntryList(const std::vector<std::string>& paths, bool cut);
    const std::vector<std::string>& GetEntryPaths() const { return m_entryPaths; }
    bool IsCut() const { return m_cut; }

    // Stores the URL list of local `paths` (made absolute and normalised).
    void SetShellFileList(const std::vector<std::string>& paths);
    // Offers text/uri-list to be rendered on demand; a list stored earlier
    // is dropped.
    void DelayShellFileList();

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    // text/uri-list when it was announced and not yet rendered: see
    // RenderShellFileList. Everything else as stored.
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    // Refuses (false) unless the owner exists, the primary mouse button is
    // up (a file manager asking during the drag gets nothing, so nothing is
    // fetched while the user still drags), render pending is set and no
    // rendering is under way already. Otherwise asks the owner to fetch the
    // files, waits until the render is done, the owner goes or the
    // application quits, then stores the URL list of the file paths.
    bool RenderShellFileList();

    QPointer<CFileListCtrl> m_owner;
    bool m_renderPending = true;
    int m_renderDone = 0;
    std::vector<std::string> m_filePaths;
    std::vector<std::string> m_entryPaths;
    bool m_cut = false;
    bool m_shellFileListDelayed = false;
    bool m_rendering = false;
    QEventLoop* m_waitLoop = nullptr;
};

// The owner pane's request to fetch the files of a drag, naming the data
// source that waits for them.
class PrepareDragFilesEvent : public QEvent {
public:
    explicit PrepareDragFilesEvent(CFileOleDataSource* source)
        : QEvent(CFileOleDataSource::kPrepareDragFilesEvent), m_source(source) {}
    CFileOleDataSource* Source() const { return m_source; }

private:
    QPointer<CFileOleDataSource> m_source;
};

// ---- Reading what was dropped or pasted --------------------------------

// Whether `data` offers the entry list of a remote pane.
bool HasEntryList(const QMimeData* data);
// The entry list of `data`. From a data source of this program the whole
// paths; from a block of another program the records, leaving out paths that
// may have been cut to the record's size. False when there is none or the
// block is malformed.
bool ReadEntryList(const QMimeData* data, EntryList& list);

// Whether `data` offers local files: text/uri-list or GNOME's copied files.
// Only the formats are looked at, so a list announced for rendering on
// demand is not rendered by asking.
bool HasShellFileList(const QMimeData* data);
// The local paths `data` offers, from text/uri-list or else from GNOME's
// copied files. `cut` tells whether a file manager cut them (KDE's or GNOME's
// mark); the panes copy them all the same.
std::vector<std::string> ReadShellFileList(const QMimeData* data, bool* cut = nullptr);
