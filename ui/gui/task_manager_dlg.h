#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <map>
#include <string>

#include "transfer/messages.h"
#include "transfer/task_progress.h"

class TaskDispatcher;

// The Qt event types of the application's two task manager messages.
inline const QEvent::Type kShowTaskManagerEvent =
    static_cast<QEvent::Type>(QEvent::User + WM_SHOW_TASK_MANAGER);
inline const QEvent::Type kTaskManagerClosedEvent =
    static_cast<QEvent::Type>(QEvent::User + WM_TASK_MANAGER_CLOSED);

// Rows of the task manager: the dispatcher's queue, read directly on the
// window thread. The row count is published by the list; a cell beyond the
// queue reads empty.
class TaskListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TaskListModel(const TaskDispatcher& dispatcher, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetRowCount(int count);
    // Takes a reading of each running transfer's bytes for its speed, and
    // forgets the tasks that are gone. Called on the list's timer.
    void SampleRates(std::int64_t timeMs);

private:
    const TaskDispatcher& m_dispatcher;
    int m_rowCount = 0;
    // Task id -> the speed of its transfer.
    std::map<std::string, RateMeter> m_rates;
};

// The task manager's list: one row per queued task, running or waiting, in
// order of arrival. It checks the queue every second.
class CTaskListCtrl : public QTableView {
    Q_OBJECT
public:
    explicit CTaskListCtrl(const TaskDispatcher& dispatcher, QWidget* parent = nullptr);

    // Takes the queue's length as the row count and repaints.
    void Refresh();
    void StopTimer() { m_timer.stop(); }

private:
    void OnTimer();

    const TaskDispatcher& m_dispatcher;
    TaskListModel m_model;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

// "タスクマネージャ": a modeless window that shows the dispatcher's queue; it
// neither starts nor stops tasks. Enter, Escape and the close box close it;
// it then posts kTaskManagerClosedEvent to `closedTarget` (the application),
// whose answer is to delete it.
class CTaskManagerDlg : public QDialog {
    Q_OBJECT
public:
    CTaskManagerDlg(const TaskDispatcher& dispatcher, QObject* closedTarget,
                    QWidget* parent = nullptr);
    // Posts the closed event too when the window was still open, so the
    // target hears of the window's end exactly once.
    ~CTaskManagerDlg() override;

    void Refresh() { m_list->Refresh(); }
    CTaskListCtrl* List() const { return m_list; }
    bool IsClosed() const { return m_closed; }

public slots:
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void NotifyClosed();

    CTaskListCtrl* m_list;
    QPointer<QObject> m_closedTarget;
    bool m_closed = false;
};

// The application's side of the task manager: at most one window at a time,
// opened on kShowTaskManagerEvent and deleted on kTaskManagerClosedEvent.
// The application object owns one and passes its events to HandleEvent.
class TaskManagerSlot {
public:
    // `application` receives the closed events; `dispatcher` is the queue shown.
    TaskManagerSlot(QObject* application, const TaskDispatcher& dispatcher);
    TaskManagerSlot(const TaskManagerSlot&) = delete;
    TaskManagerSlot& operator=(const TaskManagerSlot&) = delete;
    // A window still open at exit goes with the slot.
    ~TaskManagerSlot();

    // True for the two task manager events (which it has then answered).
    bool HandleEvent(QEvent* event);

    // The window on show: opens one, owned by the main window, centred on the
    // screen and in front, unless one is open.
    void Show();
    CTaskManagerDlg* Get() const { return m_dialog; }

private:
    QObject* m_application;
    const TaskDispatcher& m_dispatcher;
    // Owned by the main window as well, which deletes it when it goes first.
    QPointer<CTaskManagerDlg> m_dialog;
};
