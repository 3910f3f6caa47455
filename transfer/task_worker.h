#pragma once

#include <cstdint>
#include <thread>

#include "transfer/task.h"

class TaskDoneTarget;
struct TaskProgress;

// The worker that carries out one task on a thread of its own, as the
// dispatcher sees it. The dispatcher creates it, prepares it, starts it, and
// after the worker has reported the end through its notify target it joins
// and deletes it; the worker never deletes itself.
//
// Ids: the dispatcher's maps and the done notification carry a 32-bit worker
// id. std::thread::id is neither an integer nor known before the thread
// exists, so every worker takes its id from a process-wide counter when it is
// constructed: unique for the run (1, 2, 3 …; 0 is never handed out), fixed
// before the thread starts, and rising in creation order.
//
// Threads: the constructor, Prepare, Start, Join, WasCancelled and GetTask
// are called on the window thread; RequestCancel may be called while Run
// works. GetTask is read only after Join.
class TaskWorker {
public:
    // `notifyTarget` receives the end of the task; it may be null, then
    // nothing is reported.
    explicit TaskWorker(TaskDoneTarget* notifyTarget);
    TaskWorker(const TaskWorker&) = delete;
    TaskWorker& operator=(const TaskWorker&) = delete;
    // Joins a thread that is still joinable. A derived class whose Run uses
    // its own members must Join in its own destructor (or rely on its owner
    // having joined), since those members are gone by the time this runs.
    virtual ~TaskWorker();

    std::uint32_t GetThreadId() const { return m_threadId; }
    TaskDoneTarget* GetNotifyTarget() const { return m_notifyTarget; }

    // Takes its own copy of the task, with the server it names, and the
    // message number to report when done. Called before Start.
    virtual void Prepare(const Task& task, std::uint32_t doneMessage) = 0;

    // Creates the thread, which runs Run. False when the thread cannot be
    // created (or was started before); Run then never runs.
    virtual bool Start();

    // Waits without time-out for the thread to end; returns at once when no
    // thread was started or it was joined before.
    virtual void Join();

    // Asks the work to stop at its next chance. The flag stays set.
    virtual void RequestCancel() = 0;
    virtual bool WasCancelled() const = 0;

    // The worker's copy of the task with its results (a listing's entries).
    virtual const Task& GetTask() const = 0;
    // The same, moved out of a worker that is done with it (the dispatcher
    // retiring it), so a large listing is not copied. By default a copy.
    virtual Task TakeTask() { return GetTask(); }

    // The whole-task counters of a transfer, which any thread may read while
    // the work runs; null for a worker that moves no files.
    virtual const TaskProgress* GetProgress() const { return nullptr; }

protected:
    // The whole job, on the worker's thread. Its last act is
    // PostTaskDone(GetThreadId()) on the notify target, when there is one.
    virtual void Run() = 0;

private:
    const std::uint32_t m_threadId;
    TaskDoneTarget* const m_notifyTarget;
    std::thread m_thread;
};
