#pragma once

#include <cstdint>

// Receives the end of a task. The remote pane implements it by posting
// WM_TASK_DONE to itself; the window thread then hands the id to
// TaskDispatcher::RetireTask.
class TaskDoneTarget {
public:
    virtual ~TaskDoneTarget() = default;

    // Called on the worker's own thread as its very last act, so it must only
    // queue the notification, never act on it or wait for the window thread.
    virtual void PostTaskDone(std::uint32_t workerId) = 0;
};
