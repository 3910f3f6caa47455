/*
 * Picks a folder: DoModal first takes a test answer queued in DialogScript, and only without one
 * runs a folder-only QFileDialog. On kOk the path is stored with native separators in the
 * program's code page; every kCancel return leaves the stored path unchanged.
 */
#include "widgets/folder_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include "widgets/dialog_script.h"
#include "widgets/qt_text.h"

CFolderDialog::CFolderDialog(const std::string& title, const std::string& initialFolder,
                             QWidget* parent)
    : m_title(title), m_initialFolder(initialFolder), m_parent(parent) {}

int CFolderDialog::DoModal() {
    Answer answer;
    if (DialogScript::TakeAnswer(answer)) {
        if (!answer.folder) {
            return kCancel;
        }
        m_folderPath = *answer.folder;
        return kOk;
    }
    QWidget* owner = m_parent != nullptr ? m_parent : QApplication::activeWindow();
    QFileDialog dialog(owner, ToQString(m_title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Empty leaves the dialog on its own starting directory.
    if (!m_initialFolder.empty()) {
        dialog.setDirectory(ToQString(m_initialFolder));
    }
    if (dialog.exec() != QDialog::Accepted) {
        return kCancel;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) {
        return kCancel;
    }
    m_folderPath = FromQString(QDir::toNativeSeparators(chosen.front()));
    return kOk;
}
