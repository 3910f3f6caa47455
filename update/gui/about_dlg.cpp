#include "update/gui/about_dlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/file_version_info.h"
#include "widgets/qt_text.h"

namespace {

constexpr const char* kCopyright = "Copyright (C) mirle developers";
constexpr const char* kWebAddress = "https://mirle.invalid/";

}  // namespace

std::string CAboutDlg::Text(const std::string& productVersion) {
    return std::string(kCopyright) + "\n" + kWebAddress + "\n" + "\n" + "mirle " + productVersion;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_text(new QLabel(this)) {
    setWindowTitle(QStringLiteral("バージョン情報"));
    auto* icon = new QLabel(this);
    QIcon programIcon = QApplication::windowIcon();
    if (programIcon.isNull()) {
        programIcon = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    }
    icon->setPixmap(programIcon.pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);

    m_text->setObjectName(QStringLiteral("text"));
    m_text->setText(ToQString(Text(ProductVersionString())));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(m_text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    setFixedSize(sizeHint());
}

QString CAboutDlg::ShownText() const {
    return m_text->text();
}
