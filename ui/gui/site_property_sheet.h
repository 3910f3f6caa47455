#pragma once

#include <QDialog>
#include <string>

#include "app/profile.h"

class CSiteHostPage;
class QDialogButtonBox;
class QTabWidget;

// "ホストの設定": edits a copy of one host. The caller uses GetHost() only
// when the sheet ends with Accepted.
class CSitePropertySheet : public QDialog {
    Q_OBJECT
public:
    // `currentRemoteFolder` is what "現在のフォルダ" fills in (empty for a new host).
    explicit CSitePropertySheet(const Host& host, const std::string& currentRemoteFolder = {},
                                QWidget* parent = nullptr);

    const Host& GetHost() const { return m_host; }
    CSiteHostPage* Page() const { return m_page; }
    QDialogButtonBox* Buttons() const { return m_buttons; }

    void done(int result) override;

private:
    Host m_host;
    QTabWidget* m_tabs;
    CSiteHostPage* m_page;
    QDialogButtonBox* m_buttons;
};
