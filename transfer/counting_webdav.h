#pragma once

#include <atomic>
#include <cstdint>

#include "transfer/task_progress.h"
#include "webdav/my_webdav.h"

// A worker's connection: every block of a Get or Put counts towards the
// whole task's counters as well as towards the file's. Several connections of
// one task may share the counters; they are atomics.
class CountingWebDAV : public MyWebDAV {
public:
    explicit CountingWebDAV(TaskProgress& progress) : m_progress(progress) {}

    void OnTransferSize(std::int64_t position, std::int64_t total) override {
        // A body sent anew, or a download that starts over, takes back what
        // it had counted of this file.
        m_progress.Rewind(bytesDone.load(std::memory_order_relaxed), position);
        MyWebDAV::OnTransferSize(position, total);
    }
    int OnBytesDone(const void* data, std::uint32_t length) override {
        m_progress.AddBytes(static_cast<std::int64_t>(length));
        return MyWebDAV::OnBytesDone(data, length);
    }
    int OnBytesMore(const void* data, std::uint32_t length) override {
        m_progress.AddBytes(static_cast<std::int64_t>(length));
        return MyWebDAV::OnBytesMore(data, length);
    }

private:
    TaskProgress& m_progress;
};
