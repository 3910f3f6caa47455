/*
 * Shows the dispatcher's task queue in a modeless window. TaskListModel reads the queue each time
 * a cell is drawn, but its row count changes only through SetRowCount. CTaskListCtrl's one-second
 * timer samples transfer rates and brings the row count up to date. CTaskManagerDlg posts
 * kTaskManagerClosedEvent once when it closes or is destroyed. TaskManagerSlot opens the window on
 * kShowTaskManagerEvent and deletes it when that closed event comes back.
 */
#include "ui/gui/task_manager_dlg.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>

#include "transfer/task_dispatcher.h"
#include "ui/task_list_text.h"
#include "widgets/auto_resize.h"
#include "widgets/qt_text.h"
#include "widgets/window_front.h"

namespace {

constexpr int kTimerMilliseconds = 1000;

}  // namespace

TaskListModel::TaskListModel(const TaskDispatcher& dispatcher, QObject* parent)
    : QAbstractTableModel(parent), m_dispatcher(dispatcher) {}

int TaskListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no item has children.
    return parent.isValid() ? 0 : m_rowCount;
}

int TaskListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kTaskListColumnCount;
}

QVariant TaskListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    // The published row count can run ahead of the queue until the next tick. Cells past the queue
    // read empty.
    if (row >= m_dispatcher.GetQueueCount()) {
        return {};
    }
    const Task& task = m_dispatcher.GetQueue()[row];
    // The last column is the status. A task with a running worker counts as running, and the speed
    // is -1 when no rate meter exists for it.
    if (index.column() == kTaskListColumnCount - 1) {
        const TaskWorker* worker = m_dispatcher.FindRunningWorker(task.id);
        const auto rate = m_rates.find(task.id);
        return ToQString(
            TaskStatusText(worker != nullptr, worker != nullptr ? worker->GetProgress() : nullptr,
                           rate != m_rates.end() ? rate->second.BytesPerSecond() : -1.0));
    }
    return ToQString(TaskListCellText(task, index.column()));
}

QVariant TaskListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return ToQString(TaskListHeading(section));
}

void TaskListModel::SampleRates(std::int64_t timeMs) {
    // The map is rebuilt on each call. Meters of running tasks with progress are moved over with
    // their earlier samples; every other task's meter is dropped.
    std::map<std::string, RateMeter> kept;
    for (const Task& task : m_dispatcher.GetQueue()) {
        const TaskWorker* worker = m_dispatcher.FindRunningWorker(task.id);
        if (worker == nullptr || worker->GetProgress() == nullptr) {
            continue;
        }
        auto found = m_rates.find(task.id);
        RateMeter meter = found != m_rates.end() ? std::move(found->second) : RateMeter();
        meter.AddSample(timeMs, ReadProgress(*worker->GetProgress()).bytesMoved);
        kept.emplace(task.id, std::move(meter));
    }
    m_rates = std::move(kept);
}

void TaskListModel::SetRowCount(int count) {
    if (count > m_rowCount) {
        // Going from 3 to 5 rows inserts rows 3 and 4. Going from 5 to 2 removes rows 2 to 4. An
        // equal count does nothing.
        beginInsertRows(QModelIndex(), m_rowCount, count - 1);
        m_rowCount = count;
        endInsertRows();
    } else if (count < m_rowCount) {
        beginRemoveRows(QModelIndex(), count, m_rowCount - 1);
        m_rowCount = count;
        endRemoveRows();
    }
}

CTaskListCtrl::CTaskListCtrl(const TaskDispatcher& dispatcher, QWidget* parent)
    : QTableView(parent), m_dispatcher(dispatcher), m_model(dispatcher) {
    setModel(&m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setShowGrid(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < kTaskListColumnCount; ++column) {
        // Wide enough for the longest label and status in this font, with
        // the cell's margins on both sides.
        const int needed =
            fontMetrics().horizontalAdvance(ToQString(TaskListWidestText(column))) + 16;
        setColumnWidth(column, std::max(TaskListColumnWidth(column), needed));
    }
    m_clock.start();
    // A first reading at time 0 gives running transfers a starting point, so the first tick
    // already has two samples.
    m_model.SampleRates(0);
    connect(&m_timer, &QTimer::timeout, this, &CTaskListCtrl::OnTimer);
    m_timer.start(kTimerMilliseconds);
}

void CTaskListCtrl::Refresh() {
    m_model.SetRowCount(static_cast<int>(m_dispatcher.GetQueueCount()));
    viewport()->update();
}

void CTaskListCtrl::OnTimer() {
    m_model.SampleRates(m_clock.elapsed());
    // Only a change in the queue's length needs a row insert or remove.
    if (m_model.rowCount() != static_cast<int>(m_dispatcher.GetQueueCount())) {
        Refresh();
    } else {
        // One task retired and another queued within the second keeps the
        // length but changes the rows: draw them again all the same.
        viewport()->update();
    }
}

CTaskManagerDlg::CTaskManagerDlg(const TaskDispatcher& dispatcher, QObject* closedTarget,
                                 QWidget* parent)
    : QDialog(parent), m_list(new CTaskListCtrl(dispatcher, this)), m_closedTarget(closedTarget) {
    setWindowTitle(QStringLiteral("タスクマネージャ"));
    setModal(false);
    setSizeGripEnabled(false);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const QRect frame = DialogUnitRect(this, 0, 0, 528, 182);
    setFixedSize(frame.size());
    m_list->setGeometry(DialogUnitRect(this, 0, 1, 527, 180));
}

CTaskManagerDlg::~CTaskManagerDlg() {
    // Covers a window destroyed while still open, such as one deleted along with its owner.
    NotifyClosed();
}

void CTaskManagerDlg::done(int result) {
    // The closed event is posted rather than sent, so the slot deletes the window only after done
    // has returned.
    QDialog::done(result);
    NotifyClosed();
}

void CTaskManagerDlg::keyPressEvent(QKeyEvent* event) {
    // Enter closes the window like Escape, instead of going to a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CTaskManagerDlg::NotifyClosed() {
    // Both done and the destructor come here; m_closed keeps it to one notice.
    if (m_closed) {
        return;
    }
    m_closed = true;
    // A closed window stops reading the dispatcher while it waits to be deleted.
    m_list->StopTimer();
    // The QPointer is null once the target object is gone; then nothing is posted.
    if (!m_closedTarget.isNull()) {
        QCoreApplication::postEvent(m_closedTarget.data(), new QEvent(kTaskManagerClosedEvent));
    }
}

TaskManagerSlot::TaskManagerSlot(QObject* application, const TaskDispatcher& dispatcher)
    : m_application(application), m_dispatcher(dispatcher) {}

TaskManagerSlot::~TaskManagerSlot() {
    // m_dialog is cleared before the delete, so the pointer is already empty while the window is
    // destroyed.
    CTaskManagerDlg* dialog = m_dialog;
    m_dialog = nullptr;
    delete dialog;
}

bool TaskManagerSlot::HandleEvent(QEvent* event) {
    if (event->type() == kShowTaskManagerEvent) {
        Show();
        return true;
    }
    if (event->type() == kTaskManagerClosedEvent) {
        // Only a closed window is deleted: the event of an earlier window may
        // arrive after a new one has opened.
        if (m_dialog != nullptr && m_dialog->IsClosed()) {
            CTaskManagerDlg* dialog = m_dialog;
            m_dialog = nullptr;
            delete dialog;
        }
        return true;
    }
    return false;
}

void TaskManagerSlot::Show() {
    // At most one open window; a second show request only returns.
    if (m_dialog != nullptr && !m_dialog->IsClosed()) {
        return;
    }
    // Deletes a window that is closed but whose closed event has not yet arrived. That event then
    // finds either no window or an open one, and deletes neither.
    delete m_dialog;
    m_dialog = new CTaskManagerDlg(m_dispatcher, m_application, OwnerWindow());
    m_dialog->show();
    // Centred on the screen the window opened on, using its frame rectangle so the title bar
    // counts too.
    if (const QScreen* screen = m_dialog->screen()) {
        QRect frame = m_dialog->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_dialog->move(frame.topLeft());
    }
    ShowInFront(m_dialog);
}
