/*
 * Edits one host in a dialog with a single "基本" tab, a CSiteHostPage built on the sheet's own
 * m_host. m_host is declared before m_page, so the copy already exists when the page is built.
 * done() lets OK close only when the page's Validate passes, then has the page write its fields
 * into m_host, which GetHost returns.
 */
#include "ui/gui/site_property_sheet.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/gui/site_host_page.h"

CSitePropertySheet::CSitePropertySheet(const Host& host, const std::string& currentRemoteFolder,
                                       QWidget* parent)
    : QDialog(parent),
      m_host(host),
      m_tabs(new QTabWidget(this)),
      m_page(new CSiteHostPage(m_host, m_tabs)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(QStringLiteral("ホストの設定"));
    // The page receives the remote pane's folder for its "現在のフォルダ" field.
    m_page->SetCurrentRemoteFolder(currentRemoteFolder);
    m_tabs->addTab(m_page, QStringLiteral("基本"));
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_buttons);
    resize(520, 330);
    // The name field has focus when the sheet opens.
    m_page->NameEdit()->setFocus();
}

void CSitePropertySheet::done(int result) {
    // When validation fails, the sheet stays open without closing. Cancel skips validation.
    if (result == QDialog::Accepted && !m_page->Validate()) {
        return;
    }
    // Written on Cancel too, like on OK: only the result decides whether the
    // caller uses the host.
    m_page->StoreIntoHost();
    QDialog::done(result);
}
