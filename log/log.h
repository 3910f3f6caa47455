#pragma once

#include <cstdint>
#include <string>

// Receives every line written through Log::Write, on the writer's thread.
using LogSinkFunction = void (*)(std::int64_t time, const char* text, void* context);

// The process-wide operation log. Any thread may write; the line is stamped with
// the current time and handed to the registered sink synchronously.
//
// The sink, its context and the disabled flag are atomics: they are set on the
// window thread (the sink before any worker exists, the flag before workers are
// stopped) and read by every writer.
class Log {
public:
    static void Destroy();
    static void SetSink(LogSinkFunction function, void* context);
    // Drops every later line; never undone for the rest of the run.
    static void Disable();
    static void Write(const char* text);
    static void Write(const std::string& text) { Write(text.c_str()); }
};
