#include "log/log.h"

#include <atomic>
#include <ctime>

namespace {

struct LogState {
    std::atomic<LogSinkFunction> sink{nullptr};
    std::atomic<void*> context{nullptr};
    std::atomic<bool> disabled{false};
};

// A static object rather than a heap instance: a writer that races with
// Destroy() at exit then sees a cleared sink instead of freed memory.
LogState g_state;

}  // namespace

void Log::Destroy() {
    g_state.sink.store(nullptr);
    g_state.context.store(nullptr);
    g_state.disabled.store(false);
}

void Log::SetSink(LogSinkFunction function, void* context) {
    g_state.context.store(context);
    g_state.sink.store(function);
}

void Log::Disable() {
    g_state.disabled.store(true);
}

void Log::Write(const char* text) {
    if (g_state.disabled.load()) {
        return;
    }
    LogSinkFunction sink = g_state.sink.load();
    if (sink == nullptr) {
        return;
    }
    sink(static_cast<std::int64_t>(std::time(nullptr)), text != nullptr ? text : "",
         g_state.context.load());
}
