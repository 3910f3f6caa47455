#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <string>

#include "transfer/task_progress.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TransferProgressSource;

// The progress window of one running task: which local and remote file the
// worker is on, a bar for the current file, a bar for the whole task with its
// files and bytes so far, the speed and the time left, and Cancel. It learns
// everything by polling the worker (the bars every 10 ms, the paths and
// figures every 200 ms); the worker never talks to it. It has no close box: Cancel is the user's
// only control, and the window stays until the dispatcher retires the task.
class CTransferDlg : public QDialog {
    Q_OBJECT
public:
    // `source` must stay valid until DestroyWindow.
    explicit CTransferDlg(TransferProgressSource& source);

    // Shows the window, modeless and owned by `owner` (may be null), and starts
    // both timers. Returns whether the window was created.
    bool Create(QWidget* owner);

    // Stops polling at once, forgets the worker and deletes the window once
    // control is back in the event loop. The worker may be gone right after.
    void DestroyWindow();

    // One step of each timer; public so tests need not wait for them.
    void UpdateProgress();
    void UpdatePaths();

    QLineEdit* LocalBox() const { return m_localBox; }
    QLineEdit* RemoteBox() const { return m_remoteBox; }
    QProgressBar* ProgressBar() const { return m_progressBar; }
    QProgressBar* TotalBar() const { return m_totalBar; }
    QLabel* FilesLabel() const { return m_filesLabel; }
    QLabel* BytesLabel() const { return m_bytesLabel; }
    QLabel* SpeedLabel() const { return m_speedLabel; }
    QLabel* TimeLeftLabel() const { return m_timeLabel; }
    QPushButton* CancelButton() const { return m_cancelButton; }
    bool IsPolling() const { return m_progressTimer.isActive() || m_pathTimer.isActive(); }

protected:
    void closeEvent(QCloseEvent* event) override;

public slots:
    // Escape would end a dialog; this window ends only with its task.
    void reject() override {}

private:
    void OnCancel();
    // The files, bytes, speed and time left, from one reading of the counters.
    void UpdateFigures();

    TransferProgressSource* m_source;
    std::string m_localText;
    std::string m_remoteText;
    QLineEdit* m_localBox;
    QLineEdit* m_remoteBox;
    QProgressBar* m_progressBar;
    QProgressBar* m_totalBar;
    QLabel* m_filesLabel;
    QLabel* m_bytesLabel;
    QLabel* m_speedLabel;
    QLabel* m_timeLabel;
    QPushButton* m_cancelButton;
    RateMeter m_rate;
    QElapsedTimer m_clock;
    QTimer m_progressTimer;
    QTimer m_pathTimer;
};

// Puts a path into a read-only box so that its end, the file name, shows.
void ShowPathEnd(QLineEdit* box, const std::string& path);
