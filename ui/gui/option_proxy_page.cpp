/*
 * Edits the proxy's host, port, user name and password, starting from the record it is given.
 * IsValid() and Validate() apply the same two rules: the port must be an integer and the password
 * storable. Validate() also tells the user and selects the bad field. Settings() builds a new
 * record from the fields' text.
 */
#include "ui/gui/option_proxy_page.h"

#include <QFormLayout>
#include <QLineEdit>
#include <string>

#include "ui/field_rules.h"
#include "widgets/message_box.h"
#include "widgets/qt_text.h"

COptionProxyPage::COptionProxyPage(const ProxySettings& proxy, QWidget* parent)
    : QWidget(parent),
      m_host(new QLineEdit(ToQString(proxy.host), this)),
      m_port(new QLineEdit(QString::number(proxy.port), this)),
      m_user(new QLineEdit(ToQString(proxy.username), this)),
      m_password(new QLineEdit(ToQString(proxy.password), this)) {
    m_password->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("ホスト"), m_host);
    form->addRow(QStringLiteral("ポート"), m_port);
    form->addRow(QStringLiteral("ユーザ"), m_user);
    form->addRow(QStringLiteral("パスワード"), m_password);
    m_host->setFocus();
}

bool COptionProxyPage::Validate() {
    // The port is checked before the password, so only the first failure is reported.
    if (!FieldRules::ParseInteger(FromQString(m_port->text()))) {
        MessageBox::Inform(this, ToQString(FieldRules::kEnterInteger), QMessageBox::Warning);
        m_port->setFocus();
        m_port->selectAll();
        return false;
    }
    if (!FieldRules::IsStorablePassword(FromQString(m_password->text()))) {
        MessageBox::Inform(this, ToQString(FieldRules::kPasswordTooLong), QMessageBox::Warning);
        m_password->setFocus();
        m_password->selectAll();
        return false;
    }
    return true;
}

ProxySettings COptionProxyPage::Settings() const {
    ProxySettings proxy;
    proxy.host = FromQString(m_host->text());
    // A non-integer port becomes 0 here; the sheet's accept() refuses to close while IsValid() is
    // false.
    proxy.port = FieldRules::ParseInteger(FromQString(m_port->text())).value_or(0);
    proxy.username = FromQString(m_user->text());
    proxy.password = FromQString(m_password->text());
    return proxy;
}

bool COptionProxyPage::IsValid() const {
    return FieldRules::ParseInteger(FromQString(m_port->text())).has_value() &&
           FieldRules::IsStorablePassword(FromQString(m_password->text()));
}
