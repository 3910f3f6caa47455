#include "ui/gui/master_password_command.h"

#include "log/log.h"
#include "ui/gui/master_password_dlg.h"
#include "ui/master_password_change.h"
#include "widgets/dialog_script.h"
#include "widgets/message_box.h"
#include "widgets/qt_text.h"

bool RunMasterPasswordCommand(QWidget* parent, Profile& profile) {
    CMasterPasswordDlg dialog(true, parent);
    if (DialogScript::Exec(dialog) != QDialog::Accepted) {
        return false;
    }
    // The reset loses the unreadable saved passwords just as a typed one does,
    // so it is confirmed the same way.
    if (MasterPasswordChange::NeedsConfirmation(profile) &&
        MessageBox::Ask(parent, ToQString(MasterPasswordChange::kUnknownConfirmation),
                        QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
        return false;
    }
    MasterPasswordChange::Apply(profile, dialog.ResetRequested(), dialog.Password());
    Log::Write(dialog.ResetRequested() ? MasterPasswordChange::kResetLog
                                       : MasterPasswordChange::kChangedLog);
    return true;
}
