#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "transfer/progress_window.h"
#include "transfer/task.h"
#include "transfer/task_worker.h"

class TaskDoneTarget;

// Keeps the queue of tasks and runs each on a worker of its own. Listings
// (ChangeFolder) start at once, so browsing stays possible; every other kind
// starts only when no worker at all runs, so transfers and server changes
// happen strictly one after the other, in queue order.
//
// Every method runs on the window thread: the queue and both maps are touched
// nowhere else, so there is no lock. Workers never touch the dispatcher; they
// report their end through their notify target, and the window thread answers
// that with RetireTask.
class TaskDispatcher {
public:
    // Makes the worker for a task; the argument is its notify target. Null
    // when no worker can be made.
    using WorkerFactory = std::function<std::unique_ptr<TaskWorker>(TaskDoneTarget*)>;

    // Without a worker factory every task fails to start (see StartTask) until
    // SetWorkerFactory installs one.
    TaskDispatcher();
    explicit TaskDispatcher(WorkerFactory workerFactory);
    TaskDispatcher(const TaskDispatcher&) = delete;
    TaskDispatcher& operator=(const TaskDispatcher&) = delete;
    // Stops the workers still registered (as StopAll) so that none outlives
    // its object; the queued tasks and the progress-window handles go with
    // the dispatcher.
    virtual ~TaskDispatcher();

    // The process-wide instance, made on first use. DestroyInstance deletes it
    // at exit, while the window toolkit is still up; a later GetInstance would
    // make a fresh one. One never destroyed goes with the program's statics.
    static TaskDispatcher& GetInstance();
    static void DestroyInstance();

    void SetWorkerFactory(WorkerFactory workerFactory);
    // Not owned; null means no progress windows. Must outlive its use here.
    void SetProgressWindowFactory(ProgressWindowFactory* factory);

    // Where the workers of the tasks added from now on report their end. The
    // submitter sets itself before each AddTask.
    void SetNotifyTarget(TaskDoneTarget* target);
    TaskDoneTarget* GetNotifyTarget() const { return m_notifyTarget; }

    // Queues a copy of the task under the next id ("0", "1", …) and starts it
    // when it is a ChangeFolder or no worker runs. The caller's task is left
    // as it was.
    void AddTask(const Task& task);

    // True while any worker is registered.
    bool IsBusy() const;

    // The answer to a worker's done notification. Waits for the worker's
    // thread to end, copies its task with the results into `task` and whether
    // it was cancelled into `cancelled`, deletes the worker, closes its
    // progress window, removes the task from the queue and starts the next
    // waiting task when no worker is left. For an id without a registered
    // worker (say, after StopAll) nothing changes, `task` and `cancelled`
    // included.
    void RetireTask(std::uint32_t workerId, Task& task, bool& cancelled);

    // Cancels every registered worker, then joins and deletes them in id
    // order and closes their progress windows (which poll the worker and must
    // not outlive it). The queue stays as it is. Used when the remote pane goes
    // away.
    void StopAll();

    // The queue in order of arrival, running tasks included, for the task
    // manager.
    const std::deque<Task>& GetQueue() const { return m_queue; }
    std::size_t GetQueueCount() const { return m_queue.size(); }

    // The registered worker under an id, or null.
    TaskWorker* FindWorker(std::uint32_t workerId) const;
    // The worker running the queued task with this id; null while the task
    // waits (or is no longer queued).
    const TaskWorker* FindRunningWorker(const std::string& taskId) const;

protected:
    // Makes, registers, prepares and starts a worker for `task`, which is in
    // the queue, and opens its progress window unless it is a listing. When
    // the worker cannot be made or its thread cannot be created, the worker
    // is unregistered, its window closed, an "ERROR" line logged and the task
    // retired, and false is returned.
    bool StartTask(const Task& task);

private:
    // Starts queued tasks in order while no worker runs; one that fails to
    // start is retired and the next is tried.
    void StartWaitingTasks();
    void RemoveFromQueue(const std::string& id);
    void DestroyProgressWindow(std::uint32_t workerId);

    std::deque<Task> m_queue;
    TaskDoneTarget* m_notifyTarget = nullptr;
    std::int64_t m_nextId = 0;
    // Entries holding null count as absent.
    std::map<std::uint32_t, std::unique_ptr<TaskWorker>> m_workers;
    // One entry per registered worker that has its window open; the entry
    // goes when the window is closed.
    std::map<std::uint32_t, std::unique_ptr<ProgressWindow>> m_progressWindows;
    // The task id each registered worker runs.
    std::map<std::uint32_t, std::string> m_runningTaskIds;
    WorkerFactory m_workerFactory;
    ProgressWindowFactory* m_progressWindowFactory = nullptr;
};
