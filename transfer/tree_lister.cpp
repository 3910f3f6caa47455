/*
 * Shares a queue of listing work between the task's thread (from Run) and up to m_maxHelpers
 * helper threads, each with its own session. Post adds work and starts a helper only when the
 * queue outgrows the idle takers. Take blocks until work arrives or everything is done. Run
 * returns once the queue is empty with nothing running, and TakeSessions then hands over the
 * sessions the helpers left connected.
 */
#include "transfer/tree_lister.h"

#include <utility>

TreeLister::TreeLister(std::size_t helpers, SessionRegistry& sessions,
                       TransferPool::SessionMaker make, TransferPool::Connector connect,
                       TransferPool::Stopped stopped)
    : m_maxHelpers(helpers),
      m_sessions(sessions),
      m_make(std::move(make)),
      m_connect(std::move(connect)),
      m_stopped(std::move(stopped)) {}

// Setting m_finished makes every waiting Take return false, so the helpers can end before they are
// joined.
TreeLister::~TreeLister() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
    JoinHelpers();
}

void TreeLister::Post(Work work) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_finished) {
        return;
    }
    m_queue.push_back(std::move(work));
    // One more connection only when there is more work than hands free to
    // take it.
    if (m_queue.size() > m_idle && m_helpers.size() < m_maxHelpers) {
        m_helpers.emplace_back([this] { Helper(); });
    } else {
        m_changed.notify_one();
    }
}

bool TreeLister::Take(Work& work) {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_idle;
    m_changed.wait(
        lock, [this] { return m_finished || !m_queue.empty() || m_running == 0 || m_stopped(); });
    --m_idle;
    // The first taker to see the end sets m_finished and wakes the rest, so they stop too.
    if (m_finished || m_queue.empty() || m_stopped()) {
        // Nothing waits and nothing runs that could post more, or the task
        // is cancelled: everyone stops.
        m_finished = true;
        m_changed.notify_all();
        return false;
    }
    work = std::move(m_queue.front());
    m_queue.pop_front();
    ++m_running;
    return true;
}

void TreeLister::Done() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_running;
    }
    m_changed.notify_all();
}

void TreeLister::Run(MyWebDAV& own) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_idle;  // the task's thread is counted by Take from now on
    }
    Work work;
    while (Take(work)) {
        work(own);
        Done();
    }
    JoinHelpers();
}

void TreeLister::JoinHelpers() {
    std::vector<std::thread> helpers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Joined outside the lock, because helpers still need m_mutex in Take to finish.
        helpers.swap(m_helpers);
    }
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

std::vector<std::unique_ptr<MyWebDAV>> TreeLister::TakeSessions() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::move(m_connected);
}

void TreeLister::Helper() {
    std::unique_ptr<MyWebDAV> session = m_make();
    MyWebDAV& dav = *session;
    // If registration fails, connect is not attempted.
    const bool connected = m_sessions.Add(&dav) && m_connect(dav);
    if (connected) {
        Work work;
        while (Take(work)) {
            work(dav);
            Done();
        }
    }
    m_sessions.Remove(&dav);
    // Only a session that connected and was not stopped is kept; any other gets ExitThread.
    if (connected && !m_stopped()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connected.push_back(std::move(session));
        return;
    }
    dav.ExitThread();
}
