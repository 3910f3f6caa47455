#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <functional>
#include <string>
#include <vector>

#include "webdav/resource.h"

// The rows of a file pane: the pane's entries, answered cell by cell for the
// cells the view draws. No item objects exist per row, and the row count is
// set once per listing.
class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // `displayName` gives the name column's text of an entry (the pane's
    // GetDisplayName).
    using DisplayNameFunction = std::function<std::string(const webdav::Resource&)>;
    // Called when an in-place edit ends with a text (the edit was not
    // cancelled): the row and the typed text, in the program's code page.
    using RenameFunction = std::function<void(int row, const std::string& text)>;

    explicit FileListModel(QObject* parent = nullptr);

    void SetDisplayNameFunction(DisplayNameFunction function);
    void SetRenameFunction(RenameFunction function);

    // Replaces the rows. The view keeps its scroll position (as far as the new
    // count allows) and loses its selection; the cut marks are cleared.
    void SetEntries(std::vector<webdav::Resource> entries);
    const std::vector<webdav::Resource>& Entries() const { return m_entries; }
    // For reordering in place; call RowsReordered afterwards.
    std::vector<webdav::Resource>& MutableEntries() { return m_entries; }
    // Every visible cell is asked again; row numbers (and so the selection)
    // stay as they are.
    void RowsReordered();

    // Rows marked as cut are drawn ghosted until cleared or replaced.
    void SetCut(int row, bool cut);
    bool IsCut(int row) const;
    void ClearCut();

    // Row drawn as a drop target, -1 for none.
    void SetDropHighlightRow(int row);
    int DropHighlightRow() const { return m_dropHighlightRow; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The edited text goes to the rename function; the model never keeps it
    // (the pane lists its folder again after a rename).
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    void EmitRowChanged(int row);

    std::vector<webdav::Resource> m_entries;
    std::vector<bool> m_cut;
    int m_dropHighlightRow = -1;
    DisplayNameFunction m_displayName;
    RenameFunction m_rename;
    QIcon m_folderIcon;
    QIcon m_fileIcon;
};
