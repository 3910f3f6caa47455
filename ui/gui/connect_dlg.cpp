/*
 * Quick-connect form with URL, user and password fields. done checks the trimmed URL with
 * webdav::IsServerUrl whenever the dialog is accepted. A failing URL shows a warning and keeps the
 * dialog open. Otherwise, and on every other close including Cancel, the three fields are copied
 * into m_host before QDialog::done closes the dialog.
 */
#include "ui/gui/connect_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/field_rules.h"
#include "webdav/server_url.h"
#include "widgets/message_box.h"
#include "widgets/qt_text.h"

CConnectDlg::CConnectDlg(QWidget* parent)
    : QDialog(parent),
      m_url(new QComboBox(this)),
      m_user(new QLineEdit(this)),
      m_password(new QLineEdit(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(QStringLiteral("接続先"));
    // Typed only: its list stays empty, and what is typed is not added to it.
    m_url->setEditable(true);
    m_url->setInsertPolicy(QComboBox::NoInsert);
    m_password->setEchoMode(QLineEdit::Password);
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    m_buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("URL"), m_url);
    form->addRow(QStringLiteral("ユーザー"), m_user);
    form->addRow(QStringLiteral("パスワード"), m_password);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_buttons);
    // Fixed starting width of 460 pixels; the height is just what the form and buttons need.
    resize(460, minimumSizeHint().height());
    m_url->setFocus();
}

void CConnectDlg::done(int result) {
    // Only the URL is trimmed; the user name and password are kept exactly as typed.
    const std::string url = FromQString(m_url->currentText().trimmed());
    if (result == QDialog::Accepted && !webdav::IsServerUrl(url)) {
        // Stays open, the URL selected for typing it anew.
        MessageBox::Inform(this, ToQString(FieldRules::kInvalidServerUrl), QMessageBox::Warning);
        m_url->setFocus();
        m_url->lineEdit()->selectAll();
        return;
    }
    // This copy also runs on Cancel, so GetHost then holds whatever was typed.
    m_host.url = url;
    m_host.username = FromQString(m_user->text());
    m_host.password = FromQString(m_password->text());
    QDialog::done(result);
}
