/*
 * Builds the untrusted-certificate question as a warning icon beside a plain, selectable text
 * label, with three buttons underneath. Each button ends the dialog with its CertificateAnswer as
 * the result code, and reject maps Escape and the close box to Cancel. SetFacts fills the label
 * from CertificateQuestionText. Button returns the button that belongs to an answer.
 */
#include "ui/gui/certificate_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "widgets/qt_text.h"

CCertificateDlg::CCertificateDlg(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("サーバ証明書の確認"));

    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);

    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("text"));
    // The text comes from the server's certificate, so it is shown as plain text and any markup in
    // it is not rendered.
    m_text->setTextFormat(Qt::PlainText);
    // The fingerprint is to be compared with one obtained another way.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    m_once = new QPushButton(QStringLiteral("今回だけ接続する"), this);
    m_always = new QPushButton(QStringLiteral("常に信頼する"), this);
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    // Enter must not trust a certificate by accident.
    m_cancel->setDefault(true);
    // Cancel also takes the first focus, so a key press has to move away from it before it can
    // reach a trusting button.
    m_cancel->setFocus();

    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout();
    body->addWidget(icon);
    body->addWidget(m_text, 1);
    layout->addLayout(body);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    for (QPushButton* button : {m_once, m_always, m_cancel}) {
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    // Builds one slot per answer, each capturing its answer by value, so the three connections
    // below differ only in the result they pass to done.
    const auto answerWith = [this](CertificateAnswer answer) {
        return [this, answer] { done(static_cast<int>(answer)); };
    };
    connect(m_once, &QPushButton::clicked, this, answerWith(CertificateAnswer::ConnectOnce));
    connect(m_always, &QPushButton::clicked, this, answerWith(CertificateAnswer::AlwaysTrust));
    connect(m_cancel, &QPushButton::clicked, this, answerWith(CertificateAnswer::Cancel));
}

void CCertificateDlg::SetFacts(const ServerCertificateFacts& facts) {
    m_text->setText(ToQString(CertificateQuestionText(facts)));
}

// Without this override, Escape and the close box would give QDialog's own rejected code instead
// of the Cancel answer.
void CCertificateDlg::reject() {
    done(static_cast<int>(CertificateAnswer::Cancel));
}

QPushButton* CCertificateDlg::Button(CertificateAnswer answer) const {
    switch (answer) {
        case CertificateAnswer::ConnectOnce:
            return m_once;
        case CertificateAnswer::AlwaysTrust:
            return m_always;
        case CertificateAnswer::Cancel:
        // Any value that is not a known answer also maps to the cancel button.
        default:
            return m_cancel;
    }
}
