/*
 * Asks for the master password in one of two modes fixed at construction: start-up mode shows a
 * single field, while change mode adds a confirmation field, a hint and a reset button. OK goes
 * through accept(), which checks the text and, in change mode, that both fields match before
 * closing. The reset button calls done() directly, so its text needs no check. done() captures the
 * typed text on every close, so Password() and ResetRequested() are read after the dialog returns.
 */
#include "ui/gui/master_password_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/master_password_change.h"
#include "widgets/message_box.h"
#include "widgets/qt_text.h"

// The button pointers come from addButton, which needs m_buttons to exist first; members are
// initialised in declaration order, and the header declares m_buttons before the three buttons.
CMasterPasswordDlg::CMasterPasswordDlg(bool changeMode, QWidget* parent)
    : QDialog(parent),
      m_changeMode(changeMode),
      m_label(new QLabel(ToQString(changeMode ? MasterPasswordChange::kNewLabel
                                              : MasterPasswordChange::kStartUpLabel),
                         this)),
      m_edit(new QLineEdit(this)),
      m_confirmLabel(new QLabel(ToQString(MasterPasswordChange::kConfirmLabel), this)),
      m_confirm(new QLineEdit(this)),
      m_buttons(new QDialogButtonBox(this)),
      m_ok(m_buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)),
      m_cancel(m_buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole)),
      m_reset(
          m_buttons->addButton(QStringLiteral("パスワードリセット"), QDialogButtonBox::ResetRole)) {
    setWindowTitle(QStringLiteral("マスターパスワード"));
    m_edit->setEchoMode(QLineEdit::Password);
    m_confirm->setEchoMode(QLineEdit::Password);
    m_label->setBuddy(m_edit);
    m_confirmLabel->setBuddy(m_confirm);
    // OK takes Enter, and the reset never becomes the default even when it has focus, so Enter
    // never starts a reset.
    m_ok->setDefault(true);
    m_reset->setAutoDefault(false);
    m_reset->setToolTip(ToQString(MasterPasswordChange::kResetHint));
    // Only the accept and reject roles emit these signals; the reset role emits neither, so it
    // gets its own slot.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_reset, &QPushButton::clicked, this, &CMasterPasswordDlg::OnReset);

    auto* fields = new QFormLayout;
    fields->addRow(m_label, m_edit);
    fields->addRow(m_confirmLabel, m_confirm);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    if (changeMode) {
        auto* hint = new QLabel(ToQString(MasterPasswordChange::kResetHint), this);
        hint->setWordWrap(true);
        layout->addWidget(hint);
    }
    layout->addWidget(m_buttons);
    // At start-up the password is only checked: one field, no reset.
    m_confirmLabel->setVisible(changeMode);
    m_confirm->setVisible(changeMode);
    m_reset->setVisible(changeMode);
    // Width fixed at 420 pixels, height only what the layout needs once the hidden rows are
    // dropped.
    resize(420, sizeHint().height());
    m_edit->setFocus();
}

void CMasterPasswordDlg::accept() {
    if (!MasterPasswordChange::AcceptsText(FromQString(m_edit->text()), m_changeMode)) {
        MessageBox::Inform(this, ToQString(MasterPasswordChange::kEmptyRefused),
                           QMessageBox::Warning);
        m_edit->setFocus();
        return;
    }
    // On a mismatch only the confirmation is cleared, so the user retypes it against the first
    // entry.
    if (m_changeMode && m_confirm->text() != m_edit->text()) {
        MessageBox::Inform(this, ToQString(MasterPasswordChange::kMismatchRefused),
                           QMessageBox::Warning);
        m_confirm->clear();
        m_confirm->setFocus();
        return;
    }
    QDialog::accept();
}

void CMasterPasswordDlg::done(int result) {
    // Runs for every result, Cancel included, so m_password always holds the edit's text at close;
    // the caller decides from the result whether to use it.
    m_password = FromQString(m_edit->text());
    QDialog::done(result);
}

void CMasterPasswordDlg::OnReset() {
    if (MessageBox::Ask(this, ToQString(MasterPasswordChange::kResetQuestion),
                        QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
        return;
    }
    // Whatever the edits hold: the reset needs no text.
    m_resetRequested = true;
    // done() rather than accept(): the empty and mismatch checks would otherwise refuse a reset
    // with blank fields.
    done(QDialog::Accepted);
}
