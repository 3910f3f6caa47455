#pragma once

#include <cstdint>
#include <string>

#include "transfer/task_progress.h"
#include "transfer/transfer_thread.h"

// What the progress window reads of the worker it shows. The window polls it
// on its timers and never waits for the worker: the strings are copies taken
// under the worker's lock, the counters are single atomic reads.
class TransferProgressSource {
public:
    virtual ~TransferProgressSource() = default;

    virtual std::string GetTitle() const = 0;
    virtual std::string GetCurrentLocal() const = 0;
    virtual std::string GetCurrentRemote() const = 0;
    // Bytes of the current file so far, and its size as last learned (0 while
    // unknown).
    virtual std::int64_t GetBytesDone() const = 0;
    virtual std::int64_t GetBytesTotal() const = 0;
    // Asks the work to stop; returns at once.
    virtual void RequestCancel() = 0;
    // The whole-task counters, or null for work that moves no files.
    virtual const TaskProgress* GetTaskProgress() const { return nullptr; }
};

// The progress of a real transfer thread.
class TransferThreadProgress : public TransferProgressSource {
public:
    explicit TransferThreadProgress(CTransferThread& thread) : m_thread(thread) {}

    std::string GetTitle() const override { return m_thread.GetTitle(); }
    std::string GetCurrentLocal() const override { return m_thread.GetCurrentLocal(); }
    std::string GetCurrentRemote() const override { return m_thread.GetCurrentRemote(); }
    std::int64_t GetBytesDone() const override {
        return m_thread.GetDav().bytesDone.load(std::memory_order_relaxed);
    }
    std::int64_t GetBytesTotal() const override {
        return m_thread.GetDav().bytesTotal.load(std::memory_order_relaxed);
    }
    void RequestCancel() override { m_thread.RequestCancel(); }
    const TaskProgress* GetTaskProgress() const override { return m_thread.GetProgress(); }

private:
    CTransferThread& m_thread;
};

// A worker that is no transfer thread (it publishes no paths or counters) can
// still be cancelled from its window.
class TaskWorkerProgress : public TransferProgressSource {
public:
    explicit TaskWorkerProgress(TaskWorker& worker) : m_worker(worker) {}

    std::string GetTitle() const override { return {}; }
    std::string GetCurrentLocal() const override { return {}; }
    std::string GetCurrentRemote() const override { return {}; }
    std::int64_t GetBytesDone() const override { return 0; }
    std::int64_t GetBytesTotal() const override { return 0; }
    void RequestCancel() override { m_worker.RequestCancel(); }

private:
    TaskWorker& m_worker;
};

// The bar's position in percent: done ÷ total × 100 in double precision, cut
// towards zero. 0 while the size is unknown (0), so there is never a division
// by zero. Kept within 0..100: a server that sends more than it announced, or
// a negative size, must not push the bar out of its range (the bar would then
// freeze at its last position).
inline int TransferPercent(std::int64_t done, std::int64_t total) {
    if (total <= 0 || done <= 0) {
        return 0;
    }
    const double percent = static_cast<double>(done) / static_cast<double>(total) * 100.0;
    if (percent >= 100.0) {
        return 100;
    }
    return static_cast<int>(percent);
}
