/*
 * A password dialog with OK, cancel and a reset button that shows only in change mode. The accept
 * override checks the text with MasterPasswordChange::AcceptsText before it lets the dialog end.
 * The done override records the edit's text on every ending, so the caller reads the password and
 * the reset flag after exec returns. The reset path asks for confirmation and then ends the dialog
 * as accepted without that text check.
 */
#include "ui/master_password_dlg.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/master_password_change.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"

CMasterPasswordDlg::CMasterPasswordDlg(bool changeMode, QWidget* parent)
    : QDialog(parent),
      m_changeMode(changeMode),
      m_edit(new QLineEdit(this)),
      m_buttons(new QDialogButtonBox(this)),
      m_ok(m_buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)),
      m_cancel(m_buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole)),
      m_reset(
          m_buttons->addButton(QStringLiteral("パスワードリセット"), QDialogButtonBox::ResetRole)) {
    setWindowTitle(QStringLiteral("マスターパスワード"));
    m_edit->setEchoMode(QLineEdit::Password);
    m_ok->setDefault(true);
    // With auto-default off, Enter still presses OK even after the reset button has taken the
    // focus.
    m_reset->setAutoDefault(false);
    m_reset->setVisible(changeMode);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_reset, &QPushButton::clicked, this, &CMasterPasswordDlg::OnReset);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addWidget(m_buttons);
    // The width is fixed and the height is the layout's minimum, just enough for the edit and the
    // button row.
    resize(380, minimumSizeHint().height());
    m_edit->setFocus();
}

void CMasterPasswordDlg::accept() {
    // Only an empty text in change mode is refused; the dialog stays open and the focus goes back
    // to the edit.
    if (!MasterPasswordChange::AcceptsText(FromQString(m_edit->text()), m_changeMode)) {
        MessageBox::Inform(this, ToQString(MasterPasswordChange::kEmptyRefused),
                           QMessageBox::Warning);
        m_edit->setFocus();
        return;
    }
    QDialog::accept();
}

void CMasterPasswordDlg::done(int result) {
    // Both accept and OnReset end the dialog here, so the text is kept on cancel too.
    m_password = FromQString(m_edit->text());
    QDialog::done(result);
}

void CMasterPasswordDlg::OnReset() {
    if (MessageBox::Ask(this, ToQString(MasterPasswordChange::kResetQuestion),
                        QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
        return;
    }
    // Whatever the edit holds: the reset needs no text.
    m_resetRequested = true;
    // Calling done rather than accept skips the empty-text check, so a reset works with an empty
    // edit.
    done(QDialog::Accepted);
}
