#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

// The whole-task counters of one transfer, shared between the worker that
// moves the bytes (one or several connections at once) and the windows that
// show them. Every member is an atomic updated with relaxed read-modify-write
// operations: the numbers are shown, never acted upon, so no order with other
// memory is needed, and a writer never waits for a reader nor for another
// writer. A reader may see a file finished a moment before its last bytes;
// Snapshot keeps what it returns consistent enough to draw.
struct TaskProgress {
    // Set once the tree has been listed or searched, before the first byte.
    std::atomic<std::int64_t> filesTotal{0};
    std::atomic<std::int64_t> bytesTotal{0};
    // Files finished, whether they moved, failed or were skipped, and the
    // bytes of the task accounted so far: a finished file counts with its
    // listed size, the files in hand with what has arrived of them.
    std::atomic<std::int64_t> filesDone{0};
    std::atomic<std::int64_t> bytesDone{0};
    // Every byte that crossed the wire, repeated bytes of a restarted file
    // included; only ever grows, so it is what the speed is measured on.
    std::atomic<std::int64_t> bytesMoved{0};

    void SetTotals(std::int64_t files, std::int64_t bytes) {
        filesTotal.store(files, std::memory_order_relaxed);
        bytesTotal.store(bytes, std::memory_order_relaxed);
    }
    // A block of a file arrived or went out.
    void AddBytes(std::int64_t length) {
        bytesDone.fetch_add(length, std::memory_order_relaxed);
        bytesMoved.fetch_add(length, std::memory_order_relaxed);
    }
    // A file in hand goes back to `position` after `counted` of its bytes
    // were added (a restart from zero, or a resume from where it broke).
    void Rewind(std::int64_t counted, std::int64_t position) {
        bytesDone.fetch_add(position - counted, std::memory_order_relaxed);
    }
    // A file is finished: its bytes count as its listed `size`, whatever part
    // of it was `counted` before, so a skipped or failed file still brings the
    // whole-task bar to its end.
    void FinishFile(std::int64_t size, std::int64_t counted) {
        bytesDone.fetch_add(size - counted, std::memory_order_relaxed);
        filesDone.fetch_add(1, std::memory_order_relaxed);
    }
};

// One reading of the counters.
struct ProgressSnapshot {
    std::int64_t filesDone = 0;
    std::int64_t filesTotal = 0;
    std::int64_t bytesDone = 0;
    std::int64_t bytesTotal = 0;
    std::int64_t bytesMoved = 0;
};
ProgressSnapshot ReadProgress(const TaskProgress& progress);

// The speed of a transfer, averaged over the samples of the last few seconds
// so that it neither jumps with each block nor lags behind a change for long.
class RateMeter {
public:
    explicit RateMeter(std::int64_t windowMs = 5000) : m_windowMs(windowMs) {}

    // `bytes` is a running total (TaskProgress::bytesMoved) read at `timeMs`
    // of a steady clock.
    void AddSample(std::int64_t timeMs, std::int64_t bytes);
    // Bytes per second over the window; negative while fewer than half a
    // second's samples are there to tell.
    double BytesPerSecond() const;

private:
    struct Sample {
        std::int64_t timeMs;
        std::int64_t bytes;
    };
    std::int64_t m_windowMs;
    std::deque<Sample> m_samples;
};

// Seconds until `remaining` bytes are through at `bytesPerSecond`, rounded
// up; -1 when that cannot be told (no speed yet, or a stalled transfer).
std::int64_t SecondsLeft(std::int64_t remaining, double bytesPerSecond);

// The human forms the windows show.
// "512 B", "1.5 KB", "12.0 MB", "1.21 GB" (1024-based; three significant
// digits from KB on).
std::string FormatByteSize(std::int64_t bytes);
// "1.5 MB/s"; "-" when unknown (negative).
std::string FormatRate(double bytesPerSecond);
// "0:07", "12:34", "1:02:03"; "--:--" when unknown (negative).
std::string FormatDuration(std::int64_t seconds);
// "3 / 10 ファイル".
std::string FormatFileCount(std::int64_t done, std::int64_t total);
// "1.5 MB / 3.0 MB".
std::string FormatByteCount(std::int64_t done, std::int64_t total);
// The task manager's one line: "42%  1.5 MB/s  残り 0:30".
std::string FormatTaskStatus(const ProgressSnapshot& snapshot, double bytesPerSecond);
// The whole-task percent, 0..100, 0 while the total is unknown.
int TaskPercent(const ProgressSnapshot& snapshot);
