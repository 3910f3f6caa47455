// In-place rename. The editor belongs to an entry, known by its path, not to
// a row: a click on a header re-sorts the rows and a listing that arrives
// replaces them while the editor is open, and the commit must still rename
// the entry the user started on.
#include <QLineEdit>

#include "panes/gui/file_list_ctrl.h"

int CFileListCtrl::RowOfPath(const std::string& path) const {
    const std::vector<webdav::Resource>& entries = m_model.Entries();
    for (std::size_t row = 0; row < entries.size(); ++row) {
        if (entries[row].GetPath() == path) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

void CFileListCtrl::StartLabelEdit(int row) {
    if (row < 0 || row >= GetEntryCount()) {
        return;
    }
    const QModelIndex index = m_model.index(row, kColumnName);
    scrollTo(index);
    edit(index);
}

void CFileListCtrl::StartLabelEditOf(const std::string& path) {
    if (!path.empty()) {
        StartLabelEdit(RowOfPath(path));
    }
}

bool CFileListCtrl::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool result = QTableView::edit(index, trigger, event);
    if (result && state() == QAbstractItemView::EditingState) {
        m_labelEditing = true;
        m_labelEditEntry = GetEntry(index.row()).GetPath();
        m_labelEditIndex = index;
    }
    return result;
}

void CFileListCtrl::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
    m_labelEditing = false;
    m_labelEditEntry.clear();
    m_labelEditIndex = QPersistentModelIndex();
}

void CFileListCtrl::reset() {
    QTableView::reset();
    // Otherwise the pane would go on taking Enter, Delete, F5 and Backspace
    // for the editor's.
    m_labelEditing = false;
    m_labelEditEntry.clear();
    m_labelEditIndex = QPersistentModelIndex();
}

void CFileListCtrl::OnEndLabelEdit(int row, const std::string& text) {
    // The entry the editor was opened on; the row may hold another by now.
    std::string path = m_labelEditEntry;
    if (path.empty() && row >= 0 && row < GetEntryCount()) {
        path = GetEntry(row).GetPath();
    }
    if (path.empty()) {
        return;
    }
    if (text.empty()) {
        QMetaObject::invokeMethod(
            this, [this, path] { StartLabelEditOf(path); }, Qt::QueuedConnection);
        return;
    }
    // The rename lists the folder again; that must wait until the view has
    // finished with its editor.
    QMetaObject::invokeMethod(
        this, [this, path, text] { RenameEntry(path, text); }, Qt::QueuedConnection);
}

void CFileListCtrl::KeepLabelEditAcross(const std::function<void()>& change) {
    auto* editor =
        m_labelEditing ? qobject_cast<QLineEdit*>(indexWidget(m_labelEditIndex)) : nullptr;
    if (editor == nullptr) {
        change();
        return;
    }
    const std::string path = m_labelEditEntry;
    const QString typed = editor->text();
    const int cursor = editor->cursorPosition();
    // Closed without a commit: nothing is renamed on the way.
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    change();
    StartLabelEditOf(path);
    if (auto* reopened = qobject_cast<QLineEdit*>(indexWidget(m_labelEditIndex))) {
        reopened->setText(typed);
        reopened->setCursorPosition(cursor);
    }
}
