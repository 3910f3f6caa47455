#pragma once

#include <QWidget>

#include "app/profile.h"

class QLineEdit;

// "Proxy": host, port, user name and password of the proxy.
class COptionProxyPage : public QWidget {
    Q_OBJECT
public:
    explicit COptionProxyPage(const ProxySettings& proxy, QWidget* parent = nullptr);

    // False, after telling the user why and putting the focus on the field,
    // when the port is not an integer or the password cannot be stored.
    bool Validate();
    bool IsValid() const;
    // A new record from the fields: the stored password is empty. Only after
    // Validate() succeeded.
    ProxySettings Settings() const;

    QLineEdit* HostEdit() const { return m_host; }
    QLineEdit* PortEdit() const { return m_port; }
    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* PasswordEdit() const { return m_password; }

private:
    QLineEdit* m_host;
    QLineEdit* m_port;
    QLineEdit* m_user;
    QLineEdit* m_password;
};
