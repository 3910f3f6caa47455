#include "ui/gui/path_box.h"

#include <QLineEdit>
#include <QMetaObject>

namespace {

// Enough for a session's browsing; older folders drop off the end.
constexpr int kMaxFolders = 30;

}  // namespace

CPathBox::CPathBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // The list is kept by ShowFolder, newest first; a typed text is only a
    // request until the pane has shown the folder.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxCount(kMaxFolders);
    setFocusPolicy(Qt::ClickFocus);
    // No completion from the list: a path completed inline would take the
    // user to a folder they did not type, and a completion popup would take
    // the Enter that confirms the typed one.
    setCompleter(nullptr);
    connect(this, &QComboBox::textActivated, this, &CPathBox::Enter);
    connect(lineEdit(), &QLineEdit::returnPressed, this, [this] { Enter(lineEdit()->text()); });
}

void CPathBox::ShowFolder(const QString& folder) {
    m_shown = folder;
    const QSignalBlocker quiet(this);
    const int existing = findText(folder, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (existing >= 0) {
        removeItem(existing);
    }
    if (count() >= kMaxFolders) {
        removeItem(count() - 1);
    }
    insertItem(0, folder);
    setCurrentIndex(0);
    setEditText(folder);
}

void CPathBox::RestoreFolder() {
    setEditText(m_shown);
}

void CPathBox::Enter(const QString& text) {
    const QString folder = text.trimmed();
    if (folder.isEmpty()) {
        RestoreFolder();
        return;
    }
    if (folder == m_justEntered) {
        return;
    }
    m_justEntered = folder;
    // Cleared once this key or click has been handled in full.
    QMetaObject::invokeMethod(
        this, [this] { m_justEntered.clear(); }, Qt::QueuedConnection);
    emit FolderEntered(folder);
}
