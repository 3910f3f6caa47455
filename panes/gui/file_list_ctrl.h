#pragma once

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTableView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "panes/file_list_rules.h"
#include "panes/gui/file_list_model.h"
#include "panes/gui/file_ole_data_source.h"
#include "webdav/resource.h"

class CFileOleDropTarget;
class QMenu;
class QMimeData;
class QAction;
class QTimer;

// The list both file panes are made of: the entries of one folder in four
// columns, sorted on header clicks, with type-ahead find and in-place
// renaming. Keys, double-clicks and menu commands become the operations
// below; what they mean on the local disk or on the server is the pane's
// business (CLocalListCtrl, CRemoteListCtrl).
//
// Events: the base uses queued calls (not customEvent) for the commands it
// posts to itself, so a pane may override customEvent for its own events.
class CFileListCtrl : public QTableView {
    Q_OBJECT
public:
    explicit CFileListCtrl(QWidget* parent = nullptr);
    ~CFileListCtrl() override;

    // ---- Operations the panes implement --------------------------------

    // Backspace and the main window's up button.
    virtual void GoUp() = 0;
    // Refresh (command 1001) and navigation.
    virtual void ShowFolder(const std::string& path) = 0;
    // A copy of the current folder.
    virtual std::string GetCurrentFolder() const { return m_currentFolder; }

    // Drag and drop. `point` is in viewport coordinates. The defaults accept
    // nothing.
    virtual Qt::DropAction OnDragEnter(const QMimeData* data, Qt::KeyboardModifiers keyState,
                                       const QPoint& point);
    virtual Qt::DropAction OnDragOver(const QMimeData* data, Qt::KeyboardModifiers keyState,
                                      const QPoint& point);
    virtual bool OnDrop(const QMimeData* data, Qt::DropAction effect, const QPoint& point);
    virtual void OnDragLeave();
    // The user starts dragging rows. The default does nothing.
    virtual void BeginDrag();

    // Row 0 gets the focus (not the selection). Panes call it after a listing.
    virtual void FocusFirstEntry();
    // Enter, double-click, commands 1003 and 1004.
    virtual void OpenEntry(const webdav::Resource& entry, bool withTool) = 0;
    // Command 1002.
    virtual void NewFolder() = 0;
    // Local entries to upload into the current folder (main window, drops).
    virtual void UploadEntries(const std::vector<webdav::Resource>& entries) = 0;
    // Command 1005.
    virtual void DownloadSelection() = 0;
    // Command 1006.
    virtual void UploadSelection() = 0;
    // Command 1000, after the question; the selected entries in row order.
    virtual void DeleteEntries(const std::vector<webdav::Resource>& entries) = 0;
    virtual void DeleteEntry(const webdav::Resource& entry) = 0;
    // Command 1010. The default does nothing.
    virtual void Paste();
    // The end of an in-place edit with a non-empty name.
    virtual void RenameEntry(const std::string& path, const std::string& newName) = 0;
    // The name column's text, also what type-ahead find compares.
    virtual std::string GetDisplayName(const webdav::Resource& entry) const = 0;
    // The side the pane shows, as its delete question names it.
    virtual std::string SideName() const = 0;

    // ---- Commands, keys and menus ---------------------------------------

    // Handles a command ID (kCommand...). Returns false for an ID it does
    // not know; a pane may override to add its own and call the base.
    virtual bool OnCommand(int id);
    // Runs OnCommand(id) once the current event has been handled.
    void PostCommand(int id);
    // The context menu as a right-click would show it now (with or without
    // a selection); the chosen action's data() is its command ID. Public so
    // tests can read it without running the menu.
    std::unique_ptr<QMenu> CreateContextMenu();

    // Cut and copy of the selection to the clipboard (commands 1008, 1009):
    // the entry list of the selected rows on a fresh data source, which the
    // clipboard owns from then on. A cut also draws the rows ghosted until
    // the pane lists a folder again.
    void CutSelection();
    void CopySelection();
    // The entry-list block of the selected rows' paths, in row order.
    std::string BuildEntryList(bool cutFlag) const;

    // The data source of the pane's last drag; null before the first and
    // once the drag's data has gone with the drag.
    CFileOleDataSource* GetDragData() const { return m_dragData; }

    // ---- Entries and state -----------------------------------------------

    int GetEntryCount() const { return static_cast<int>(m_model.Entries().size()); }
    // The entry of a row; an empty entry for a row out of range.
    const webdav::Resource& GetEntry(int row) const;
    const std::vector<webdav::Resource>& Entries() const { return m_model.Entries(); }
    // Selected rows, ascending.
    std::vector<int> GetSelectedRows() const;
    // The selected entries in row order.
    std::vector<webdav::Resource> SelectedEntries() const;

    // A header click: see SortFileList. Redraws the list.
    void SortByColumn(int column);
    const FileListSortState& GetSortState() const { return m_sortState; }

    // Type-ahead find from `start`, with wrap-around; -1 if no match.
    int FindEntryByPrefix(const std::string& prefix, int start) const;

    // In-place rename of a row (command 1007 posts it), or of the entry at
    // `path` wherever it stands now (nothing when it is gone).
    void StartLabelEdit(int row);
    void StartLabelEditOf(const std::string& path);
    using QTableView::edit;
    bool IsLabelEditing() const { return m_labelEditing; }
    // The path of the entry whose name is being edited, "" when none.
    const std::string& LabelEditEntry() const { return m_labelEditEntry; }
    // The row of the entry at `path`, or -1.
    int RowOfPath(const std::string& path) const;

    // A new model drops every editor without closing it.
    void reset() override;

    // The external tool (the main window copies it from the settings).
    void SetToolPath(const std::string& path) { m_toolPath = path; }
    const std::string& GetToolPath() const { return m_toolPath; }
    // Starts the tool with `path` as its one argument; not waited for. False
    // when no tool is set or it could not be started.
    bool LaunchTool(const std::string& path);
    // Opens a file: with the tool when `withTool` or when the desktop knows
    // no program for it, else with the desktop's program (xdg-open). When
    // nothing could be started the user gets a message box and the log an
    // ERROR line saying why; false then.
    bool StartFile(const std::string& path, bool withTool, bool hasDefaultApplication);

    int GetDropHighlightRow() const { return m_model.DropHighlightRow(); }
    FileListModel& Model() { return m_model; }

protected:
    // Replaces the rows by a fresh listing, in the listing's default order
    // (webdav::Resource::operator<); the sort state is kept. The view does not
    // scroll.
    void SetEntries(std::vector<webdav::Resource> entries);
    void SetCurrentFolder(const std::string& path) { m_currentFolder = path; }
    const std::string& CurrentFolder() const { return m_currentFolder; }
    // Drop highlight (-1: none) and the cut marks, drawn by the model.
    void SetDropHighlightRow(int row) { m_model.SetDropHighlightRow(row); }
    void SetCutState(int row, bool cut) { m_model.SetCut(row, cut); }
    void ClearCutState() { m_model.ClearCut(); }
    // A fresh data source for a drag, owned by the pane until a drag takes it.
    CFileOleDataSource* NewDragData();
    void SetDragData(CFileOleDataSource* source) { m_dragData = source; }
    // The keys held when the last drop arrived.
    Qt::KeyboardModifiers DropKeyState() const;

    // Fills the context menu; `withSelection` is true when at least one row
    // is selected. Use AddMenuCommand and menu.addSeparator().
    virtual void BuildContextMenu(QMenu& menu, bool withSelection) = 0;
    // Appends the command's item; the default item is drawn bold.
    QAction* AddMenuCommand(QMenu& menu, int id, bool isDefault = false, bool enabled = true);

    // Opens every selected entry, in row order.
    void OpenSelectedEntries(bool withTool);
    // Asks the delete question and deletes the selection on Yes.
    void DeleteSelection();

    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyboardSearch(const QString& search) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnEndLabelEdit(int row, const std::string& text);
    // Runs `change` (a re-sort or a new listing, which move the rows) with
    // the open editor, if any, taken off its row and put back on its entry's
    // new row with the text typed so far; gone with the entry.
    void KeepLabelEditAcross(const std::function<void()>& change);
    void ShowSortIndicator();
    void RestoreSelection(const std::vector<int>& rows);

    std::string m_currentFolder;
    FileListModel m_model;
    QPointer<CFileOleDataSource> m_dragData;
    std::unique_ptr<CFileOleDropTarget> m_dropTarget;
    FileListSortState m_sortState;
    // The order the rows are in, which the header shows: a fresh listing
    // comes in name order whatever the sort state holds.
    FileListSortState m_shownOrder;
    std::string m_toolPath;
    bool m_labelEditing = false;
    // The entry the open editor renames and the cell it sits in: a commit
    // renames this entry, whatever the row holds by then.
    std::string m_labelEditEntry;
    QPersistentModelIndex m_labelEditIndex;
    // A click on the name of the row that was already selected starts its
    // rename once the double-click time has passed without a second click;
    // the entry is known by its path, as a listing may come meanwhile.
    QTimer* m_labelEditTimer;
    std::string m_clickRenamePath;
    int m_pressedSelectedRow = -1;
    // The selection before the first click of a double-click: the click
    // narrows it to one row, the double-click opens all of it.
    std::vector<int> m_selectionAtPress;
    int m_lastPressRow = -1;
    QElapsedTimer m_lastPressTimer;
    FileListTypeAhead m_typeAhead;
};
