#pragma once

#include <QDialog>

#include "app/profile.h"

class COptionGeneralPage;
class COptionProxyPage;
class QDialogButtonBox;
class QTabWidget;

// The options: the external tool and the proxy, edited on a copy of the
// caller's Profile. On Accepted the caller takes Result().
class COptionPropertySheet : public QDialog {
    Q_OBJECT
public:
    explicit COptionPropertySheet(const Profile& profile, QWidget* parent = nullptr);

    // The sheet's Profile with the tool path and a new proxy record from the
    // pages. The proxy's stored password is empty: with the master password
    // unknown the proxy password is then saved empty.
    Profile Result() const;

    QTabWidget* Tabs() const { return m_tabs; }
    COptionGeneralPage* GeneralPage() const { return m_general; }
    COptionProxyPage* ProxyPage() const { return m_proxy; }
    QDialogButtonBox* Buttons() const { return m_buttons; }

    void accept() override;

private:
    void OnPageChanged(int index);

    Profile m_profile;
    QTabWidget* m_tabs;
    COptionGeneralPage* m_general;
    COptionProxyPage* m_proxy;
    QDialogButtonBox* m_buttons;
    int m_currentPage = 0;
};
