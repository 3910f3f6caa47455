/*
 * Answers the start-up questions with modal dialogs over the given parent: the master-password
 * dialog, run through DialogScript::Exec, gives the typed password or nothing when not accepted,
 * and message boxes take the yes/no questions and notices.
 */
#include "ui/gui/qt_master_password_prompter.h"

#include "ui/gui/master_password_dlg.h"
#include "widgets/dialog_script.h"
#include "widgets/message_box.h"
#include "widgets/qt_text.h"

std::optional<std::string> QtMasterPasswordPrompter::AskMasterPassword() {
    CMasterPasswordDlg dialog(false, m_parent);
    if (DialogScript::Exec(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Password();
}

bool QtMasterPasswordPrompter::AskYesNo(const std::string& text) {
    return MessageBox::Ask(m_parent, ToQString(text), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void QtMasterPasswordPrompter::ShowMessage(const std::string& text) {
    MessageBox::Inform(m_parent, ToQString(text));
}
