#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "log/log.h"

namespace testsupport {

// Collects the log lines written, from any thread, while it exists. The log
// has one sink: one capture at a time.
class CapturedLog {
public:
    // Runs on the writer's thread, after the line is kept.
    using Hook = std::function<void(const std::string& line)>;

    CapturedLog() { Log::SetSink(&Collect, this); }
    ~CapturedLog() { Log::SetSink(nullptr, nullptr); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }
    std::size_t Count() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines.size();
    }
    // How often exactly `line` was written.
    int CountOf(const std::string& line) const {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<int>(std::count(m_lines.begin(), m_lines.end(), line));
    }
    bool Contains(const std::string& line) const { return CountOf(line) > 0; }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.clear();
    }
    // For a test that acts at a given line, on the thread that writes it.
    void SetHook(Hook hook) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_hook = std::move(hook);
    }

private:
    static void Collect(std::int64_t, const char* text, void* context) {
        auto* self = static_cast<CapturedLog*>(context);
        Hook hook;
        {
            std::lock_guard<std::mutex> guard(self->m_lock);
            self->m_lines.push_back(text);
            hook = self->m_hook;
        }
        if (hook) {
            hook(text);
        }
    }
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;  // under m_lock
    Hook m_hook;                       // under m_lock
};

}  // namespace testsupport
