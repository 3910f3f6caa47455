/*
 * Builds the general options page: a tool-path edit with a browse button, and a check box for
 * keeping the server's time. The browse button asks a file picker for a program. A picker set
 * through SetFilePicker lives in one file-level function, so it replaces the file dialog for every
 * page until an empty one restores the dialog. The sheet reads the values back through ToolPath()
 * and KeepModifiedTime().
 */
#include "ui/gui/option_general_page.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "widgets/qt_text.h"

namespace {

// Returns the absolute path of the chosen file, or nothing when the dialog is cancelled or hands
// back no file.
std::optional<std::string> PickToolWithFileDialog(QWidget* parent, const std::string& startFolder) {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Programs here seldom end in ".exe", so every file is offered first.
    dialog.setNameFilters(
        {QStringLiteral("すべてのファイル (*)"), QStringLiteral("EXEファイル (*.exe)")});
    if (!startFolder.empty()) {
        dialog.setDirectory(ToQString(startFolder));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return FromQString(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath());
}

// Window thread only.
COptionGeneralPage::FilePicker g_filePicker;

}  // namespace

COptionGeneralPage::COptionGeneralPage(const std::string& toolPath, QWidget* parent)
    : QWidget(parent),
      m_tool(new QLineEdit(ToQString(toolPath), this)),
      m_browse(new QPushButton(QStringLiteral("..."), this)),
      m_keepTime(new QCheckBox(
          QStringLiteral("ダウンロードしたファイルにサーバーの更新日時を設定する"), this)) {
    m_keepTime->setObjectName(QStringLiteral("keepModifiedTime"));
    // Stays checked until the owner calls SetKeepModifiedTime with its setting.
    m_keepTime->setChecked(true);
    m_browse->setAutoDefault(false);
    // Just wide enough for its dots, leaving the room to the folder.
    m_browse->setMaximumWidth(m_browse->fontMetrics().horizontalAdvance(m_browse->text()) + 24);
    auto* row = new QHBoxLayout;
    row->addWidget(m_tool, 1);
    row->addWidget(m_browse);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("ツール"), row);
    form->addRow(m_keepTime);
    connect(m_browse, &QPushButton::clicked, this, &COptionGeneralPage::OnBrowse);
    m_tool->setFocus();
}

std::string COptionGeneralPage::ToolPath() const {
    return FromQString(m_tool->text());
}

void COptionGeneralPage::SetKeepModifiedTime(bool keep) {
    m_keepTime->setChecked(keep);
}

bool COptionGeneralPage::KeepModifiedTime() const {
    return m_keepTime->isChecked();
}

void COptionGeneralPage::SetFilePicker(FilePicker picker) {
    g_filePicker = std::move(picker);
}

void COptionGeneralPage::OnBrowse() {
    // The picker starts in the tool path only when that names a folder.
    const std::string current = ToolPath();
    // A tool path naming an existing file gives an empty start, leaving the folder to the picker;
    // an existing folder is passed on as it is.
    const std::string start = QFileInfo(ToQString(current)).isDir() ? current : std::string();
    const auto chosen =
        g_filePicker ? g_filePicker(this, start) : PickToolWithFileDialog(this, start);
    // A cancelled pick leaves the typed path untouched.
    if (chosen) {
        m_tool->setText(ToQString(*chosen));
    }
}
