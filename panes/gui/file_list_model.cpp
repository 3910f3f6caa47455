/*
 * Serves a file pane's cells from a vector of resources. Each cell can supply text, an icon, an
 * alignment, a greyed colour for rows marked as cut, and a highlighted background for the
 * drop-target row. The name column's text comes from a function the pane installs; the other
 * columns come from the file-list text helpers. A new listing goes through SetEntries, which
 * resets the model and clears the cut marks and the drop highlight. A reorder that keeps the same
 * rows edits MutableEntries and then calls RowsReordered, which repaints without changing the row
 * count. Edits go to the pane's rename function.
 */
#include "panes/gui/file_list_model.h"

#include <QApplication>
#include <QBrush>
#include <QPalette>
#include <QStyle>

#include "panes/file_list_rules.h"
#include "widgets/qt_text.h"

FileListModel::FileListModel(QObject* parent)
    : QAbstractTableModel(parent),
      m_folderIcon(QApplication::style()->standardIcon(QStyle::SP_DirIcon)),
      m_fileIcon(QApplication::style()->standardIcon(QStyle::SP_FileIcon)) {}

void FileListModel::SetDisplayNameFunction(DisplayNameFunction function) {
    m_displayName = std::move(function);
}

void FileListModel::SetRenameFunction(RenameFunction function) {
    m_rename = std::move(function);
}

void FileListModel::SetEntries(std::vector<webdav::Resource> entries) {
    // One reset tells the view the new count; it asks only for the rows it
    // shows and keeps its scroll position within the new range.
    beginResetModel();
    m_entries = std::move(entries);
    // After this, m_cut is empty, so IsCut reports every row as not cut until SetCut sizes it
    // again.
    m_cut.clear();
    m_dropHighlightRow = -1;
    endResetModel();
}

void FileListModel::RowsReordered() {
    if (!m_entries.empty()) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, kFileListColumnCount - 1));
    }
}

void FileListModel::SetCut(int row, bool cut) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    // m_cut is sized on first use: with 5 entries and m_cut empty, SetCut(2, true) fills five
    // false flags and then sets index 2. A size mismatch also drops any marks left over from an
    // earlier listing.
    if (m_cut.size() != m_entries.size()) {
        m_cut.assign(m_entries.size(), false);
    }
    m_cut[static_cast<std::size_t>(row)] = cut;
    EmitRowChanged(row);
}

bool FileListModel::IsCut(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < m_cut.size() &&
           m_cut[static_cast<std::size_t>(row)];
}

void FileListModel::ClearCut() {
    if (m_cut.empty()) {
        return;
    }
    m_cut.clear();
    // Every row is repainted, because the cleared marks could have been on any row.
    RowsReordered();
}

void FileListModel::SetDropHighlightRow(int row) {
    if (row == m_dropHighlightRow) {
        return;
    }
    // Both the old and the new row must repaint. EmitRowChanged skips -1, so moving from -1 to 3
    // repaints only row 3.
    const int previous = m_dropHighlightRow;
    m_dropHighlightRow = row;
    EmitRowChanged(previous);
    EmitRowChanged(row);
}

void FileListModel::EmitRowChanged(int row) {
    if (row >= 0 && row < rowCount()) {
        emit dataChanged(index(row, 0), index(row, kFileListColumnCount - 1));
    }
}

// The model is a flat table, so a valid parent has no child rows.
int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kFileListColumnCount;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const webdav::Resource& entry = m_entries[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            switch (column) {
                case kColumnName:
                    // Without a display-name function, the name column stays blank.
                    return m_displayName ? ToQString(m_displayName(entry)) : QString();
                case kColumnSize:
                    return QString::fromUtf8(FileSizeText(entry));
                case kColumnType:
                    return QString::fromUtf8(FileTypeText(entry));
                case kColumnModified:
                    return QString::fromUtf8(FileTimeText(entry.GetModifiedTime()));
                default:
                    return {};
            }
        case Qt::DecorationRole:
            if (column == kColumnName) {
                // An icon index of 0 gets the folder icon; any other value gets the file icon.
                return FileIconIndex(entry) == 0 ? m_folderIcon : m_fileIcon;
            }
            return {};
        case Qt::TextAlignmentRole:
            if (FileListColumnAt(column).alignRight) {
                return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
            }
            return {};
        case Qt::ForegroundRole:
            if (IsCut(index.row())) {
                return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
            }
            return {};
        case Qt::BackgroundRole:
            // The highlight colour is taken from the palette on each call, so it follows palette
            // changes.
            if (index.row() == m_dropHighlightRow) {
                return QApplication::palette().brush(QPalette::Active, QPalette::Highlight);
            }
            return {};
        default:
            return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kFileListColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return QString::fromUtf8(FileListColumnAt(section).header);
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(
            Qt::Alignment((FileListColumnAt(section).alignRight ? Qt::AlignRight : Qt::AlignLeft) |
                          Qt::AlignVCenter));
    }
    return {};
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        // The empty area below the rows still accepts drops, which makes the folder itself a drop
        // target.
        return Qt::ItemIsDropEnabled;
    }
    Qt::ItemFlags result =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // Only the name cell opens an editor; the other columns can be selected but not edited.
    if (index.column() == kColumnName) {
        result |= Qt::ItemIsEditable;
    }
    return result;
}

bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() != kColumnName) {
        return false;
    }
    // Any committed text, including an empty one, is passed on together with the row; the receiver
    // decides what it means.
    if (m_rename) {
        m_rename(index.row(), FromQString(value.toString()));
    }
    return false;
}
