#include "widgets/folder_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include "widgets/qt_text.h"

namespace {

// Set by tests: the next picker's answer.
bool g_hasNextAnswer = false;
std::optional<std::string> g_nextAnswer;

}  // namespace

CFolderDialog::CFolderDialog(const std::string& title, const std::string& initialFolder,
                             QWidget* parent)
    : m_title(title), m_initialFolder(initialFolder), m_parent(parent) {}

int CFolderDialog::DoModal() {
    if (g_hasNextAnswer) {
        g_hasNextAnswer = false;
        const std::optional<std::string> answer = std::move(g_nextAnswer);
        g_nextAnswer.reset();
        if (!answer) {
            return kCancel;
        }
        m_folderPath = *answer;
        return kOk;
    }
    QWidget* owner = m_parent != nullptr ? m_parent : QApplication::activeWindow();
    QFileDialog dialog(owner, ToQString(m_title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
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

void CFolderDialog::SetNextAnswer(std::optional<std::string> folder) {
    g_hasNextAnswer = true;
    g_nextAnswer = std::move(folder);
}
