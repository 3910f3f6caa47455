/*
 * Keeps the newest kCapacity lines in a deque behind one mutex; AddEntry raises the refresh flag,
 * which TakeRefresh reports once and then clears.
 */
#include "log/log_store.h"

void LogStore::AddEntry(std::int64_t time, const char* text) {
    // The entry is built before the lock is taken, so copying the text does not hold up the window
    // thread.
    LogEntry entry{time, text != nullptr ? text : ""};
    MutexLock guard(m_lock);
    m_entries.push_back(std::move(entry));
    if (m_entries.size() > kCapacity) {
        m_entries.pop_front();
    }
    m_refresh = true;
}

std::optional<std::size_t> LogStore::TakeRefresh() {
    MutexLock guard(m_lock);
    if (!m_refresh) {
        return std::nullopt;
    }
    m_refresh = false;
    return m_entries.size();
}

std::size_t LogStore::Count() const {
    MutexLock guard(m_lock);
    return m_entries.size();
}

std::optional<LogEntry> LogStore::EntryAt(std::size_t index) const {
    MutexLock guard(m_lock);
    if (index >= m_entries.size()) {
        return std::nullopt;
    }
    return m_entries[index];
}
