#pragma once

#include <QDialog>
#include <string>

#include "webdav/certificate_trust.h"

class QLabel;
class QPushButton;

// "サーバ証明書の確認": the server's certificate does not verify; connect
// this time, trust it always, or send nothing. The dialog's result is a
// CertificateAnswer value: "今回だけ接続する" 1, "常に信頼する" 2,
// "キャンセル" (the default button, Escape and the close box) 0. A worker's
// question takes a CertificateAnswer queued in DialogScript instead of
// showing the dialog.
class CCertificateDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCertificateDlg(QWidget* owner = nullptr);

    void SetFacts(const ServerCertificateFacts& facts);

    QLabel* TextLabel() const { return m_text; }
    QPushButton* Button(CertificateAnswer answer) const;

public slots:
    void reject() override;

private:
    QLabel* m_text;
    QPushButton* m_once;
    QPushButton* m_always;
    QPushButton* m_cancel;
};
