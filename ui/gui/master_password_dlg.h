#pragma once

#include <QDialog>
#include <string>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "マスターパスワード": asks for the master password at start-up, or for a
// new one (change mode), where it also offers the reset to the default. A new
// master password is typed twice: a typing error would otherwise lock the
// user out of every saved password at the next start.
class CMasterPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit CMasterPasswordDlg(bool changeMode, QWidget* parent = nullptr);

    // After the dialog: the typed text, and whether the reset was confirmed.
    const std::string& Password() const { return m_password; }
    bool ResetRequested() const { return m_resetRequested; }

    QLineEdit* PasswordEdit() const { return m_edit; }
    // Change mode only: the second typing of the new master password.
    QLineEdit* ConfirmEdit() const { return m_confirm; }
    QLabel* PasswordLabel() const { return m_label; }
    QLabel* ConfirmLabel() const { return m_confirmLabel; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* ResetButton() const { return m_reset; }

    void accept() override;
    void done(int result) override;

private:
    void OnReset();

    bool m_changeMode;
    bool m_resetRequested = false;
    std::string m_password;
    QLabel* m_label;
    QLineEdit* m_edit;
    QLabel* m_confirmLabel;
    QLineEdit* m_confirm;
    QDialogButtonBox* m_buttons;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_reset;
};
