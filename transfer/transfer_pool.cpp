/*
 * Spreads the file moves of one tree over helper threads, each with its own session. The helpers
 * are fed from a queue under m_mutex that the walk fills with Add. Close marks the queue as
 * finished and wakes every waiting Take, which then hands out what is left before it returns
 * false. SessionRegistry lets one cancel abort every session in use, including those registered
 * after it.
 */
#include "transfer/transfer_pool.h"

#include <algorithm>
#include <utility>

bool SessionRegistry::Add(MyWebDAV* dav) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessions.push_back(dav);
    if (m_cancelled) {
        dav->Abort();
        return false;
    }
    return true;
}

void SessionRegistry::Remove(MyWebDAV* dav) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessions.erase(std::remove(m_sessions.begin(), m_sessions.end(), dav), m_sessions.end());
}

void SessionRegistry::CancelAll() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The flag is set under the lock before the loop, so a session whose Add comes later sees it
    // and is aborted there.
    m_cancelled = true;
    for (MyWebDAV* dav : m_sessions) {
        dav->Abort();
    }
}

TransferPool::TransferPool(std::size_t helpers, SessionRegistry& sessions, SessionMaker make,
                           Connector connect, Runner run, Stopped stopped,
                           std::vector<std::unique_ptr<MyWebDAV>> ready)
    : m_maxHelpers(helpers),
      m_sessions(sessions),
      m_make(std::move(make)),
      m_connect(std::move(connect)),
      m_run(std::move(run)),
      m_stopped(std::move(stopped)) {
    // Every helper starts now, the first ones with the sessions connected
    // already, and the others connect while the walk makes the first folders
    // or lists them: the handshake then costs no round trip of its own.
    // Connected sessions beyond the helpers are closed here.
    for (std::size_t i = 0; i < m_maxHelpers; ++i) {
        // Sessions in `ready` from index m_maxHelpers on are never moved out, and are destroyed
        // with the vector when the constructor returns.
        std::unique_ptr<MyWebDAV> session = i < ready.size() ? std::move(ready[i]) : nullptr;
        m_helpers.emplace_back(
            [this, session = std::move(session)]() mutable { Helper(std::move(session)); });
    }
}

TransferPool::~TransferPool() {
    // Close comes first, because a helper blocked in Take on an empty queue would otherwise wait
    // for ever and its join would never return.
    Close();
    for (std::thread& helper : m_helpers) {
        helper.join();
    }
}

void TransferPool::Add(FileJob job) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_changed.notify_one();
}

void TransferPool::Drop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [](const FileJob& job) { return !job.confirmed; }),
                  m_queue.end());
}

void TransferPool::Close() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
}

bool TransferPool::Take(FileJob& job) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_queue.empty() || m_closed; });
    // A closed queue still hands out what it holds. m_stopped is checked on every take, so once it
    // is true no queued file is taken.
    if (m_queue.empty() || m_stopped()) {
        return false;
    }
    job = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

void TransferPool::Finish(MyWebDAV& own) {
    Close();
    FileJob job;
    while (Take(job)) {
        m_run(own, job);
    }
    for (std::thread& helper : m_helpers) {
        helper.join();
    }
    // Emptied so that the destructor's loop finds no thread to join a second time.
    m_helpers.clear();
}

void TransferPool::Helper(std::unique_ptr<MyWebDAV> session) {
    const bool ready = session != nullptr;
    if (!ready) {
        session = m_make();
    }
    MyWebDAV& dav = *session;
    // When Add returns false the connect is skipped, and a session handed over already connected
    // skips it too.
    if (m_sessions.Add(&dav) && (ready || m_connect(dav))) {
        FileJob job;
        while (Take(job)) {
            m_run(dav, job);
        }
    }
    // The session is unregistered before ExitThread, so a later CancelAll does not abort a session
    // that is being shut down.
    m_sessions.Remove(&dav);
    dav.ExitThread();
}
