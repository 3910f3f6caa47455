#pragma once

#include <QDialog>

#include "app/profile.h"

class QComboBox;
class QDialogButtonBox;
class QLineEdit;

// "接続先", quick connect: a URL, user name and password for a connection
// that is not saved. On Accepted the caller connects to GetHost(), whose
// other fields keep their initial values.
class CConnectDlg : public QDialog {
    Q_OBJECT
public:
    explicit CConnectDlg(QWidget* parent = nullptr);

    const Host& GetHost() const { return m_host; }

    QComboBox* UrlBox() const { return m_url; }
    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QDialogButtonBox* Buttons() const { return m_buttons; }

    void done(int result) override;

private:
    Host m_host;
    QComboBox* m_url;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QDialogButtonBox* m_buttons;
};
