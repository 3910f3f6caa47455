#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "transfer/transfer_pool.h"
#include "webdav/my_webdav.h"

// Lists the folders of a remote tree over several connections at once: each
// listing is a piece of work, posted as its folder is found and taken by
// whichever connection is free. Over a real network a tree of many folders
// otherwise waits one round trip per folder before its first file moves.
//
// A helper (a thread with a session of its own) starts only when work is
// waiting and no one is free to take it, up to `helpers` of them, so a tree
// of one folder opens no second connection. Their sessions stay connected
// for the transfer that follows (TakeSessions).
//
// Threads: Post from any thread (work posts the folders it finds); Run and
// TakeSessions on the task's thread. All state is guarded by m_mutex.
class TreeLister {
public:
    using Work = std::function<void(MyWebDAV& dav)>;

    TreeLister(std::size_t helpers, SessionRegistry& sessions, TransferPool::SessionMaker make,
               TransferPool::Connector connect, TransferPool::Stopped stopped);
    // Waits for the helpers.
    ~TreeLister();
    TreeLister(const TreeLister&) = delete;
    TreeLister& operator=(const TreeLister&) = delete;

    void Post(Work work);
    // Works with `own` until no work is waiting or running (or the task is
    // cancelled), then waits for the helpers to end.
    void Run(MyWebDAV& own);
    // The helpers' sessions, still connected, once Run has returned.
    std::vector<std::unique_ptr<MyWebDAV>> TakeSessions();

private:
    void Helper();
    // The next work, waiting while there is none but some still runs; false
    // once all is done.
    bool Take(Work& work);
    void Done();
    void JoinHelpers();

    const std::size_t m_maxHelpers;
    SessionRegistry& m_sessions;
    const TransferPool::SessionMaker m_make;
    const TransferPool::Connector m_connect;
    const TransferPool::Stopped m_stopped;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Work> m_queue;   // guarded by m_mutex
    std::size_t m_running = 0;  // guarded by m_mutex: work taken, not yet done
    // Guarded by m_mutex: threads waiting in Take, and before Run the task's
    // thread, which will take work then.
    std::size_t m_idle = 1;
    bool m_finished = false;             // guarded by m_mutex: nothing more will come
    std::vector<std::thread> m_helpers;  // guarded by m_mutex
    std::vector<std::unique_ptr<MyWebDAV>> m_connected;  // guarded by m_mutex
};
