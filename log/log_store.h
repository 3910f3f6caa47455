#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/mutex.h"

struct LogEntry {
    std::int64_t time = 0;  // seconds since 1970-01-01 UTC, taken when the line was written
    std::string message;
};

// The last lines of the log, shared between any number of writer threads and
// the window thread that shows them. Writers never wait for the window: they
// append under the lock and raise the refresh flag; the window's timer asks
// TakeRefresh() whether the row count must be updated.
class LogStore {
public:
    static constexpr std::size_t kCapacity = 1000;

    void AddEntry(std::int64_t time, const char* text);

    // The entry count if anything was added since the last call, and clears the flag.
    std::optional<std::size_t> TakeRefresh();

    std::size_t Count() const;
    // A copy of entry `index` (0 is the oldest kept), or nothing past the end.
    std::optional<LogEntry> EntryAt(std::size_t index) const;

private:
    mutable Mutex m_lock;
    std::deque<LogEntry> m_entries GUARDED_BY(m_lock);
    bool m_refresh GUARDED_BY(m_lock) = false;
};
