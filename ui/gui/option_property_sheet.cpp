/*
 * Shows the general and proxy pages as tabs over a copy of the caller's settings. The proxy page's
 * values are checked in two places: on OK, and when the user switches away from its tab. Either
 * way a failure brings the proxy tab forward and lets Validate() tell the user why. Result()
 * merges the pages' values into the copy.
 */
#include "ui/gui/option_property_sheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/gui/option_general_page.h"
#include "ui/gui/option_proxy_page.h"

COptionPropertySheet::COptionPropertySheet(const Profile& profile, QWidget* parent)
    : QDialog(parent),
      m_profile(profile),
      m_tabs(new QTabWidget(this)),
      m_general(new COptionGeneralPage(profile.toolPath, m_tabs)),
      m_proxy(new COptionProxyPage(profile.proxy, m_tabs)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(QString());
    // The general page is built with the tool path only, so the keep-time flag is set here.
    m_general->SetKeepModifiedTime(profile.keepModifiedTime);
    m_tabs->addTab(m_general, QStringLiteral("全般"));
    m_tabs->addTab(m_proxy, QStringLiteral("Proxy"));
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_tabs, &QTabWidget::currentChanged, this, &COptionPropertySheet::OnPageChanged);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_buttons);
    resize(440, 260);
}

Profile COptionPropertySheet::Result() const {
    // Every field other than the three below keeps the value the sheet was given.
    Profile result = m_profile;
    result.toolPath = m_general->ToolPath();
    result.keepModifiedTime = m_general->KeepModifiedTime();
    result.proxy = m_proxy->Settings();
    return result;
}

void COptionPropertySheet::accept() {
    // The quiet check comes first; Validate() then repeats it to show its message over the proxy
    // tab.
    if (!m_proxy->IsValid()) {
        m_tabs->setCurrentWidget(m_proxy);
        m_proxy->Validate();
        return;
    }
    QDialog::accept();
}

void COptionPropertySheet::OnPageChanged(int index) {
    // Leaving the proxy page takes its values: a bad one keeps the user there.
    const int left = m_currentPage;
    m_currentPage = index;
    // With the proxy tab at index 1, leaving it for 0 sets it back to 1. That nested change runs
    // this slot again with left 0, which checks nothing, so Validate() reports the fault once.
    if (left == m_tabs->indexOf(m_proxy) && index != left && !m_proxy->IsValid()) {
        m_tabs->setCurrentWidget(m_proxy);
        m_proxy->Validate();
    }
}
