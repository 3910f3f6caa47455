#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "log/log.h"

namespace testsupport {

// Collects the log lines written, from any thread, while it exists.
class CapturedLog {
public:
    CapturedLog() { Log::SetSink(&Collect, this); }
    ~CapturedLog() { Log::SetSink(nullptr, nullptr); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }

private:
    static void Collect(std::int64_t, const char* text, void* context) {
        auto* self = static_cast<CapturedLog*>(context);
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_lines.push_back(text);
    }
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

}  // namespace testsupport
