/*
 * Gives each worker a process-wide id when it is constructed, and runs its Run on the one thread
 * that Start creates and Join waits for.
 */
#include "transfer/task_worker.h"

#include <atomic>
#include <system_error>

namespace {

std::uint32_t NextWorkerId() {
    static std::atomic<std::uint32_t> counter{0};
    // fetch_add returns the old value, so the first worker gets 1 and the second 2.
    std::uint32_t id = counter.fetch_add(1) + 1;
    // After four thousand million workers the counter wraps; skip 0 so it
    // never looks like "no worker".
    while (id == 0) {
        id = counter.fetch_add(1) + 1;
    }
    return id;
}

}  // namespace

TaskWorker::TaskWorker(TaskDoneTarget* notifyTarget)
    : m_threadId(NextWorkerId()), m_notifyTarget(notifyTarget) {}

TaskWorker::~TaskWorker() {
    Join();
}

bool TaskWorker::Start() {
    if (m_thread.joinable()) {
        return false;
    }
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void TaskWorker::Join() {
    // Joining from the worker's own thread would throw instead of waiting, so that case returns
    // without joining.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}
