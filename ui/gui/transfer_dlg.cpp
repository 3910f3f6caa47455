#include "ui/gui/transfer_dlg.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "transfer/transfer_progress.h"
#include "widgets/qt_text.h"

namespace {

constexpr int kProgressPeriodMs = 10;
constexpr int kPathPeriodMs = 200;

QLineEdit* MakePathBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignRight);
    box->setMinimumWidth(360);
    return box;
}

}  // namespace

void ShowPathEnd(QLineEdit* box, const std::string& path) {
    box->setText(ToQString(path));
    // The box scrolls to keep the caret in view, so the caret at the end shows
    // the file name of a path longer than the box.
    box->end(false);
}

CTransferDlg::CTransferDlg(TransferProgressSource& source) : m_source(&source) {
    setWindowTitle(QStringLiteral("転送"));
    setModal(false);

    m_localBox = MakePathBox(this, "local");
    m_remoteBox = MakePathBox(this, "remote");
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progress"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_cancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancel"));
    m_cancelButton->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("ローカル:"), this), 0, 0);
    grid->addWidget(m_localBox, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("リモート:"), this), 1, 0);
    grid->addWidget(m_remoteBox, 1, 1);
    grid->addWidget(m_progressBar, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    grid->addLayout(buttons, 3, 0, 1, 2);

    connect(m_cancelButton, &QPushButton::clicked, this, &CTransferDlg::OnCancel);
    m_progressTimer.setInterval(kProgressPeriodMs);
    m_pathTimer.setInterval(kPathPeriodMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &CTransferDlg::UpdateProgress);
    connect(&m_pathTimer, &QTimer::timeout, this, &CTransferDlg::UpdatePaths);
}

bool CTransferDlg::Create(QWidget* owner) {
    // A caption but no close box.
    setParent(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Centred over the owner's window before it shows, so it does not jump.
    adjustSize();
    QRect area;
    if (owner != nullptr) {
        area = owner->window()->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isValid()) {
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    m_progressTimer.start();
    m_pathTimer.start();
    return true;
}

void CTransferDlg::DestroyWindow() {
    m_progressTimer.stop();
    m_pathTimer.stop();
    m_source = nullptr;
    hide();
    deleteLater();
}

void CTransferDlg::UpdateProgress() {
    if (m_source == nullptr) {
        return;
    }
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(TransferPercent(m_source->GetBytesDone(), m_source->GetBytesTotal()));
}

void CTransferDlg::UpdatePaths() {
    if (m_source == nullptr) {
        return;
    }
    bool changed = false;
    std::string remote = m_source->GetCurrentRemote();
    if (remote != m_remoteText) {
        m_remoteText = std::move(remote);
        changed = true;
    }
    std::string local = m_source->GetCurrentLocal();
    if (local != m_localText) {
        m_localText = std::move(local);
        changed = true;
    }
    // Rewriting unchanged boxes would flicker; and a task that never names a
    // file keeps the window's own caption.
    if (!changed) {
        return;
    }
    ShowPathEnd(m_localBox, m_localText);
    ShowPathEnd(m_remoteBox, m_remoteText);
    setWindowTitle(ToQString(m_source->GetTitle()));
}

void CTransferDlg::closeEvent(QCloseEvent* event) {
    // No close box, and the window manager's close shortcut must not end the
    // window either: it goes when its task is retired.
    event->ignore();
}

void CTransferDlg::OnCancel() {
    // The window stays and keeps polling until the worker has ended.
    if (m_source != nullptr) {
        m_source->RequestCancel();
    }
}
