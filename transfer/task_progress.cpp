#include "transfer/task_progress.h"

#include <cmath>
#include <cstdio>

ProgressSnapshot ReadProgress(const TaskProgress& progress) {
    ProgressSnapshot snapshot;
    snapshot.filesTotal = progress.filesTotal.load(std::memory_order_relaxed);
    snapshot.bytesTotal = progress.bytesTotal.load(std::memory_order_relaxed);
    snapshot.filesDone = progress.filesDone.load(std::memory_order_relaxed);
    snapshot.bytesDone = progress.bytesDone.load(std::memory_order_relaxed);
    snapshot.bytesMoved = progress.bytesMoved.load(std::memory_order_relaxed);
    // The counters are read one by one while writers go on: a file whose
    // size the listing understated, or a read between two updates, must not
    // show more done than there is.
    if (snapshot.bytesDone < 0) {
        snapshot.bytesDone = 0;
    }
    if (snapshot.bytesTotal > 0 && snapshot.bytesDone > snapshot.bytesTotal) {
        snapshot.bytesDone = snapshot.bytesTotal;
    }
    if (snapshot.filesDone > snapshot.filesTotal) {
        snapshot.filesDone = snapshot.filesTotal;
    }
    return snapshot;
}

void RateMeter::AddSample(std::int64_t timeMs, std::int64_t bytes) {
    if (!m_samples.empty() && timeMs <= m_samples.back().timeMs) {
        m_samples.back().bytes = bytes;
        return;
    }
    m_samples.push_back({timeMs, bytes});
    // One sample older than the window stays, so the window is always
    // spanned in full once the transfer has run that long.
    while (m_samples.size() > 2 && m_samples[1].timeMs <= timeMs - m_windowMs) {
        m_samples.pop_front();
    }
}

double RateMeter::BytesPerSecond() const {
    if (m_samples.size() < 2) {
        return -1.0;
    }
    const Sample& first = m_samples.front();
    const Sample& last = m_samples.back();
    const std::int64_t spanMs = last.timeMs - first.timeMs;
    if (spanMs < 500) {
        return -1.0;
    }
    const std::int64_t moved = last.bytes - first.bytes;
    return moved <= 0 ? 0.0 : static_cast<double>(moved) * 1000.0 / static_cast<double>(spanMs);
}

std::int64_t SecondsLeft(std::int64_t remaining, double bytesPerSecond) {
    if (remaining <= 0) {
        return 0;
    }
    if (!(bytesPerSecond > 0.0)) {
        return -1;
    }
    const double seconds = std::ceil(static_cast<double>(remaining) / bytesPerSecond);
    // Past a hundred days the number says nothing more than "unknown".
    return seconds > 8640000.0 ? -1 : static_cast<std::int64_t>(seconds);
}

std::string FormatByteSize(std::int64_t bytes) {
    if (bytes < 1024) {
        return std::to_string(bytes < 0 ? 0 : bytes) + " B";
    }
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // 1000 KB and up shows as MB, so the number never needs four digits.
    while (value >= 999.5 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    if (value < 9.995) {
        std::snprintf(text, sizeof text, "%.2f %s", value, kUnits[unit]);
    } else if (value < 99.95) {
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    } else {
        std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
    }
    return text;
}

std::string FormatRate(double bytesPerSecond) {
    if (bytesPerSecond < 0.0) {
        return "-";
    }
    return FormatByteSize(static_cast<std::int64_t>(bytesPerSecond)) + "/s";
}

std::string FormatDuration(std::int64_t seconds) {
    if (seconds < 0) {
        return "--:--";
    }
    char text[32];
    const std::int64_t hours = seconds / 3600;
    const auto minutes = static_cast<int>(seconds / 60 % 60);
    const auto secs = static_cast<int>(seconds % 60);
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(hours), minutes,
                      secs);
    } else {
        std::snprintf(text, sizeof text, "%d:%02d", minutes, secs);
    }
    return text;
}

std::string FormatFileCount(std::int64_t done, std::int64_t total) {
    return std::to_string(done) + " / " + std::to_string(total) + " ファイル";
}

std::string FormatByteCount(std::int64_t done, std::int64_t total) {
    return FormatByteSize(done) + " / " + FormatByteSize(total);
}

int TaskPercent(const ProgressSnapshot& snapshot) {
    if (snapshot.bytesTotal > 0) {
        const double percent = static_cast<double>(snapshot.bytesDone) /
                               static_cast<double>(snapshot.bytesTotal) * 100.0;
        return percent >= 100.0 ? 100 : percent <= 0.0 ? 0 : static_cast<int>(percent);
    }
    // A tree of empty files moves no bytes: its files tell how far it is.
    if (snapshot.filesTotal > 0) {
        return static_cast<int>(snapshot.filesDone * 100 / snapshot.filesTotal);
    }
    return 0;
}

std::string FormatTaskStatus(const ProgressSnapshot& snapshot, double bytesPerSecond) {
    return std::to_string(TaskPercent(snapshot)) + "%  " + FormatRate(bytesPerSecond) + "  残り " +
           FormatDuration(SecondsLeft(snapshot.bytesTotal - snapshot.bytesDone, bytesPerSecond));
}
