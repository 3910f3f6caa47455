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

QLabel* MakeFigure(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Room for the longest text, so the row does not shift as figures change.
    label->setMinimumWidth(
        label->fontMetrics().horizontalAdvance(QStringLiteral("9999.99 MB / 9999.99 MB")) / 2 + 8);
    return label;
}

void SetTextIfChanged(QLabel* label, const std::string& text) {
    const QString value = ToQString(text);
    if (label->text() != value) {
        label->setText(value);
    }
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
    m_totalBar = new QProgressBar(this);
    m_totalBar->setObjectName(QStringLiteral("total"));
    m_totalBar->setRange(0, 100);
    m_totalBar->setValue(0);
    m_totalBar->setTextVisible(true);
    m_filesLabel = MakeFigure(this, "files");
    m_bytesLabel = MakeFigure(this, "bytes");
    m_speedLabel = MakeFigure(this, "speed");
    m_timeLabel = MakeFigure(this, "timeLeft");
    m_cancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancel"));
    m_cancelButton->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("ローカル:"), this), 0, 0);
    grid->addWidget(m_localBox, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("リモート:"), this), 1, 0);
    grid->addWidget(m_remoteBox, 1, 1);
    grid->addWidget(m_progressBar, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("全体:"), this), 3, 0);
    grid->addWidget(m_totalBar, 3, 1);
    auto* figures = new QHBoxLayout();
    figures->addWidget(m_filesLabel);
    figures->addWidget(m_bytesLabel);
    figures->addWidget(m_speedLabel);
    figures->addWidget(m_timeLabel);
    grid->addLayout(figures, 4, 0, 1, 2);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    grid->addLayout(buttons, 5, 0, 1, 2);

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
    m_clock.start();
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
    if (const TaskProgress* progress = m_source->GetTaskProgress()) {
        m_totalBar->setValue(TaskPercent(ReadProgress(*progress)));
    }
}

void CTransferDlg::UpdateFigures() {
    const TaskProgress* progress = m_source->GetTaskProgress();
    if (progress == nullptr) {
        return;
    }
    const ProgressSnapshot snapshot = ReadProgress(*progress);
    // Work that moves no files (a delete, a move) has no figures to show.
    if (snapshot.filesTotal == 0) {
        return;
    }
    m_rate.AddSample(m_clock.isValid() ? m_clock.elapsed() : 0, snapshot.bytesMoved);
    const double rate = m_rate.BytesPerSecond();
    SetTextIfChanged(m_filesLabel, FormatFileCount(snapshot.filesDone, snapshot.filesTotal));
    SetTextIfChanged(m_bytesLabel, FormatByteCount(snapshot.bytesDone, snapshot.bytesTotal));
    SetTextIfChanged(m_speedLabel, FormatRate(rate));
    SetTextIfChanged(m_timeLabel, "残り " + FormatDuration(SecondsLeft(
                                                snapshot.bytesTotal - snapshot.bytesDone, rate)));
}

void CTransferDlg::UpdatePaths() {
    if (m_source == nullptr) {
        return;
    }
    UpdateFigures();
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
