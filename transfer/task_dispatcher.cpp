#include "transfer/task_dispatcher.h"

#include <algorithm>
#include <string>
#include <utility>

#include "log/log.h"
#include "transfer/messages.h"

namespace {

// Owns the process-wide instance; a run that never called DestroyInstance
// still has its workers stopped at exit.
std::unique_ptr<TaskDispatcher> g_instance;

}  // namespace

TaskDispatcher::TaskDispatcher() = default;

TaskDispatcher::TaskDispatcher(WorkerFactory workerFactory)
    : m_workerFactory(std::move(workerFactory)) {}

TaskDispatcher::~TaskDispatcher() {
    StopAll();
}

TaskDispatcher& TaskDispatcher::GetInstance() {
    if (g_instance == nullptr) {
        g_instance = std::make_unique<TaskDispatcher>();
    }
    return *g_instance;
}

void TaskDispatcher::DestroyInstance() {
    g_instance.reset();
}

void TaskDispatcher::SetWorkerFactory(WorkerFactory workerFactory) {
    m_workerFactory = std::move(workerFactory);
}

void TaskDispatcher::SetProgressWindowFactory(ProgressWindowFactory* factory) {
    m_progressWindowFactory = factory;
}

void TaskDispatcher::SetNotifyTarget(TaskDoneTarget* target) {
    m_notifyTarget = target;
}

void TaskDispatcher::AddTask(const Task& task) {
    Task copy = task;
    copy.id = std::to_string(m_nextId);
    ++m_nextId;
    m_queue.push_back(std::move(copy));
    const Task& queued = m_queue.back();
    if (queued.kind == TaskKind::ChangeFolder || !IsBusy()) {
        // A failed start retires the task at once; nothing else waits then,
        // since tasks only wait while a worker runs.
        StartTask(queued);
    }
}

bool TaskDispatcher::StartTask(const Task& task) {
    std::unique_ptr<TaskWorker> created;
    if (m_workerFactory) {
        created = m_workerFactory(m_notifyTarget);
    }
    if (created) {
        TaskWorker* worker = created.get();
        const std::uint32_t workerId = worker->GetThreadId();
        m_workers[workerId] = std::move(created);
        m_runningTaskIds[workerId] = task.id;
        worker->Prepare(task, WM_TASK_DONE);
        if (task.kind != TaskKind::ChangeFolder && m_progressWindowFactory != nullptr) {
            m_progressWindows[workerId] =
                m_progressWindowFactory->Create(workerId, *worker, m_notifyTarget);
        }
        if (worker->Start()) {
            return true;
        }
        // The thread never ran, so no done notification will come: retire
        // here, or every later transfer would wait for this one for good.
        DestroyProgressWindow(workerId);
        m_workers.erase(workerId);
        m_runningTaskIds.erase(workerId);
    }
    // `task` may be the queue's own element; take what is needed before the
    // queue changes.
    const std::string id = task.id;
    Log::Write(std::string("ERROR タスク[") + TaskKindLabel(task.kind) +
               "]のスレッドを作成できませんでした。");
    RemoveFromQueue(id);
    return false;
}

bool TaskDispatcher::IsBusy() const {
    return std::any_of(m_workers.begin(), m_workers.end(),
                       [](const auto& entry) { return entry.second != nullptr; });
}

void TaskDispatcher::RetireTask(std::uint32_t workerId, Task& task, bool& cancelled) {
    auto found = m_workers.find(workerId);
    if (found == m_workers.end() || found->second == nullptr) {
        // Already stopped or never ours. Starting anything here could restart
        // a task whose worker StopAll has ended, so leave everything alone.
        return;
    }
    TaskWorker& worker = *found->second;
    worker.Join();
    // The worker goes next: its results are moved, not copied.
    task = worker.TakeTask();
    cancelled = worker.WasCancelled();
    m_workers.erase(found);
    m_runningTaskIds.erase(workerId);
    DestroyProgressWindow(workerId);
    RemoveFromQueue(task.id);
    StartWaitingTasks();
}

void TaskDispatcher::StopAll() {
    // Every worker hears the cancel before the first is waited for, so they
    // all wind down together and the wait is that of the slowest, not the sum.
    for (auto& entry : m_workers) {
        if (entry.second != nullptr) {
            entry.second->RequestCancel();
        }
    }
    for (auto& [workerId, worker] : m_workers) {
        if (worker != nullptr) {
            worker->Join();
            worker.reset();
            m_runningTaskIds.erase(workerId);
            // A progress window polls its worker; it must not outlive it.
            DestroyProgressWindow(workerId);
        }
    }
}

TaskWorker* TaskDispatcher::FindWorker(std::uint32_t workerId) const {
    auto found = m_workers.find(workerId);
    return found != m_workers.end() ? found->second.get() : nullptr;
}

const TaskWorker* TaskDispatcher::FindRunningWorker(const std::string& taskId) const {
    for (const auto& [workerId, id] : m_runningTaskIds) {
        if (id == taskId) {
            return FindWorker(workerId);
        }
    }
    return nullptr;
}

void TaskDispatcher::StartWaitingTasks() {
    while (!m_queue.empty() && !IsBusy()) {
        if (StartTask(m_queue.front())) {
            return;
        }
    }
}

void TaskDispatcher::RemoveFromQueue(const std::string& id) {
    auto found = std::find_if(m_queue.begin(), m_queue.end(),
                              [&id](const Task& queued) { return queued.id == id; });
    if (found != m_queue.end()) {
        m_queue.erase(found);
    }
}

void TaskDispatcher::DestroyProgressWindow(std::uint32_t workerId) {
    auto found = m_progressWindows.find(workerId);
    if (found == m_progressWindows.end()) {
        return;
    }
    // Out of the map before Destroy, which may run the window toolkit.
    std::unique_ptr<ProgressWindow> window = std::move(found->second);
    m_progressWindows.erase(found);
    if (window != nullptr) {
        window->Destroy();
    }
}
