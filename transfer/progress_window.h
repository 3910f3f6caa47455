#pragma once

#include <cstdint>
#include <memory>

class TaskDoneTarget;
class TaskWorker;

// The dispatcher's handle on the progress window of one running task. The
// window itself polls its worker; the dispatcher only ever ends it.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;

    // Closes the window. Called once, on the window thread, when the task is
    // retired; the dispatcher deletes the handle right after. A handle that is
    // deleted without Destroy (the dispatcher itself going away at exit) must
    // not touch a window that its owner may already have taken down.
    virtual void Destroy() = 0;
};

// Opens the progress window for a task the dispatcher starts; every kind but
// ChangeFolder gets one. Runs on the window thread.
class ProgressWindowFactory {
public:
    virtual ~ProgressWindowFactory() = default;

    // A modeless window owned by `owner` (the task's notify target, the remote
    // pane) and centred on it, showing `worker`, which stays valid until the
    // handle is destroyed. Null when no window could be made; the task runs
    // anyway.
    virtual std::unique_ptr<ProgressWindow> Create(std::uint32_t workerId, TaskWorker& worker,
                                                   TaskDoneTarget* owner) = 0;
};
