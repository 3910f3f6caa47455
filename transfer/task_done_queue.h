#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "transfer/task_notify.h"

// A notify target for a side without a window: workers post their done
// notification from their own threads, and the thread that owns the
// dispatcher waits here and retires the task. The ids are guarded by the mutex.
class TaskDoneQueue : public TaskDoneTarget {
public:
    void PostTaskDone(std::uint32_t workerId) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ids.push_back(workerId);
        m_ready.notify_all();
    }

    // The next finished worker's id, or nothing after `timeout`.
    std::optional<std::uint32_t> WaitPop(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_ready.wait_for(lock, timeout, [this] { return !m_ids.empty(); })) {
            return std::nullopt;
        }
        const std::uint32_t id = m_ids.front();
        m_ids.pop_front();
        return id;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::uint32_t> m_ids;
};
