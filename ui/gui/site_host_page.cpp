/*
 * Edits one Host as a form. The constructor copies the host's fields into line edits and a check
 * box. Validate checks the URL and then the password, and reports only the first problem.
 * StoreIntoHost writes the fields back without checking anything, so a caller that wants only
 * valid values runs Validate first. The "..." button asks a folder picker for the local folder:
 * g_folderPicker when one is set, else the standard folder chooser. The other button copies in the
 * remote folder handed over by SetCurrentRemoteFolder.
 */
#include "ui/gui/site_host_page.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "ui/field_rules.h"
#include "webdav/server_url.h"
#include "widgets/message_box.h"
#include "widgets/qt_text.h"

namespace {

// getExistingDirectory returns an empty string when the chooser is cancelled, and that becomes
// nullopt, so OnBrowse leaves the field as it was.
std::optional<std::string> PickFolderWithFileDialog(QWidget* parent,
                                                    const std::string& initialFolder) {
    const QString folder = QFileDialog::getExistingDirectory(
        parent, QString(), ToQString(initialFolder), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return FromQString(folder);
}

// Window thread only.
CSiteHostPage::FolderPicker g_folderPicker;

}  // namespace

CSiteHostPage::CSiteHostPage(Host& host, QWidget* parent)
    : QWidget(parent),
      m_host(host),
      m_name(new QLineEdit(this)),
      m_url(new QLineEdit(this)),
      m_user(new QLineEdit(this)),
      m_password(new QLineEdit(this)),
      m_localDir(new QLineEdit(this)),
      m_browse(new QPushButton(QStringLiteral("..."), this)),
      m_remoteDir(new QLineEdit(this)),
      m_currentFolder(new QPushButton(QStringLiteral("現在のフォルダ"), this)),
      m_remember(new QCheckBox(
          QStringLiteral("最後にアクセスしたフォルダを次回の初期フォルダとする"), this)) {
    m_password->setEchoMode(QLineEdit::Password);
    // Not auto-default: a focused auto-default button in a dialog would take the Enter meant for
    // the dialog's own default button. The same holds for the other button below.
    m_browse->setAutoDefault(false);
    // Just wide enough for its dots, leaving the room to the folder.
    m_browse->setMaximumWidth(m_browse->fontMetrics().horizontalAdvance(m_browse->text()) + 24);
    m_currentFolder->setAutoDefault(false);

    auto* localRow = new QHBoxLayout;
    localRow->addWidget(m_localDir, 1);
    localRow->addWidget(m_browse);
    auto* remoteRow = new QHBoxLayout;
    remoteRow->addWidget(m_remoteDir, 1);
    remoteRow->addWidget(m_currentFolder);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("ホストの設定名"), m_name);
    form->addRow(QStringLiteral("URL"), m_url);
    form->addRow(QStringLiteral("ユーザー"), m_user);
    form->addRow(QStringLiteral("パスワード"), m_password);
    form->addRow(QStringLiteral("ローカルの初期フォルダ"), localRow);
    form->addRow(QStringLiteral("リモートの初期フォルダ"), remoteRow);
    form->addRow(m_remember);

    // The tab order follows the form's rows, and each row's button comes right after its edit
    // field.
    setTabOrder(m_name, m_url);
    setTabOrder(m_url, m_user);
    setTabOrder(m_user, m_password);
    setTabOrder(m_password, m_localDir);
    setTabOrder(m_localDir, m_browse);
    setTabOrder(m_browse, m_remoteDir);
    setTabOrder(m_remoteDir, m_currentFolder);
    setTabOrder(m_currentFolder, m_remember);

    // The URL is shown as stored; it is trimmed only when it is validated and stored.
    m_name->setText(ToQString(m_host.name));
    m_url->setText(ToQString(m_host.url));
    m_user->setText(ToQString(m_host.username));
    m_password->setText(ToQString(m_host.password));
    m_localDir->setText(ToQString(m_host.localDir));
    m_remoteDir->setText(ToQString(m_host.remoteDir));
    m_remember->setChecked(m_host.rememberDir);

    connect(m_browse, &QPushButton::clicked, this, &CSiteHostPage::OnBrowse);
    connect(m_currentFolder, &QPushButton::clicked, this, &CSiteHostPage::OnCurrentFolder);
}

bool CSiteHostPage::Validate() {
    // The URL is checked trimmed, the same form StoreIntoHost keeps, so spaces around it never
    // fail the check. The failing field gets the focus with its text selected, so typing replaces
    // it.
    if (!webdav::IsServerUrl(FromQString(m_url->text().trimmed()))) {
        MessageBox::Inform(this, ToQString(FieldRules::kInvalidServerUrl), QMessageBox::Warning);
        m_url->setFocus();
        m_url->selectAll();
        return false;
    }
    // The password is checked untrimmed, as it is stored, so spaces at its ends count toward its
    // length.
    if (FieldRules::IsStorablePassword(FromQString(m_password->text()))) {
        return true;
    }
    MessageBox::Inform(this, ToQString(FieldRules::kPasswordTooLong), QMessageBox::Warning);
    m_password->setFocus();
    m_password->selectAll();
    return false;
}

void CSiteHostPage::StoreIntoHost() {
    m_host.name = FromQString(m_name->text());
    m_host.url = FromQString(m_url->text().trimmed());
    m_host.username = FromQString(m_user->text());
    m_host.password = FromQString(m_password->text());
    m_host.localDir = FromQString(m_localDir->text());
    m_host.remoteDir = FromQString(m_remoteDir->text());
    m_host.rememberDir = m_remember->isChecked();
}

// The picker is kept in a file-level variable shared by every page. OnBrowse tests it on each
// click, so a change also applies to pages that are already open.
void CSiteHostPage::SetFolderPicker(FolderPicker picker) {
    g_folderPicker = std::move(picker);
}

void CSiteHostPage::OnBrowse() {
    const std::string start = FromQString(m_localDir->text());
    // The field's current text is the starting folder even when it is empty or names no folder;
    // what happens then depends on the picker.
    const auto chosen =
        g_folderPicker ? g_folderPicker(this, start) : PickFolderWithFileDialog(this, start);
    if (chosen) {
        m_localDir->setText(ToQString(*chosen));
    }
}

// Overwrites whatever was typed with the folder set by SetCurrentRemoteFolder. When none was set,
// that string is empty and the field is cleared.
void CSiteHostPage::OnCurrentFolder() {
    m_remoteDir->setText(ToQString(m_currentRemoteFolder));
}
