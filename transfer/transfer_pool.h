#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "webdav/my_webdav.h"

// One file of a tree download or upload, ready to move: its folder exists on
// the target side and the overwrite question, if any, has been answered.
struct FileJob {
    std::string local;
    std::string remote;
    // The user said to write it over the existing target: it moves even
    // after a later answer cancels the rest.
    bool confirmed = false;
    // From the walk: the size the whole-task counters expect of it, and the
    // listed modification time a download gives the file (0 when unknown).
    std::int64_t size = 0;
    std::int64_t modifiedTime = 0;
};

// The sessions of one task that a cancel has to reach, whichever thread runs
// them.
//
// Threads: every member from any thread; all state is guarded by m_mutex, so
// a session is aborted only while it is still registered (alive).
class SessionRegistry {
public:
    // Registers `dav` (on the thread that will use it). False when the task
    // is cancelled already: the session is then aborted at once and fails
    // every request.
    bool Add(MyWebDAV* dav);
    void Remove(MyWebDAV* dav);
    // Ends the request in flight of every registered session, and of every
    // one registered later (WebDAV::Abort).
    void CancelAll();

private:
    std::mutex m_mutex;
    std::vector<MyWebDAV*> m_sessions;  // guarded by m_mutex
    bool m_cancelled = false;           // guarded by m_mutex
};

// Moves the files of one tree over several connections at once. The walk
// (on the task's thread, with the task's own session) hands the files in with
// Add as it meets them; helper threads, each with a session of its own, take
// them in that order. Finish makes the task's thread one more worker with its
// own session until nothing is left, then waits for the helpers.
//
// The `helpers` helpers start and connect when the pool is made, so that
// their handshakes overlap the walk; the task asks for no more of them than
// there are files to share. A helper whose connection cannot be made ends;
// the files go to the others.
//
// Threads: Add, Drop and Finish on the task's thread; the queue is guarded by
// m_mutex, which the helpers take as well.
class TransferPool {
public:
    // A new, unconnected session for a helper (it counts into the task's
    // progress as the task's own one does).
    using SessionMaker = std::function<std::unique_ptr<MyWebDAV>()>;
    // Connects a fresh session as the task's own one is (on the helper's
    // thread); false leaves the helper without work.
    using Connector = std::function<bool(MyWebDAV& dav)>;
    // Moves one file with `dav` and writes its log line.
    using Runner = std::function<void(MyWebDAV& dav, const FileJob& job)>;
    // True once the task is cancelled: nothing more is taken.
    using Stopped = std::function<bool()>;

    // `ready`: sessions connected already (by the listing before), taken by
    // the first helpers instead of new ones.
    TransferPool(std::size_t helpers, SessionRegistry& sessions, SessionMaker make,
                 Connector connect, Runner run, Stopped stopped,
                 std::vector<std::unique_ptr<MyWebDAV>> ready = {});
    // Waits for the helpers (Finish, without working the queue).
    ~TransferPool();
    TransferPool(const TransferPool&) = delete;
    TransferPool& operator=(const TransferPool&) = delete;

    void Add(FileJob job);
    // Forgets the files not yet started, except the confirmed ones; those in
    // flight run to their end.
    void Drop();
    // Works the queue with `own` until it is empty and no more files come,
    // then waits for the helpers to end their last file.
    void Finish(MyWebDAV& own);

private:
    // Works with `session` when it is connected already, else with a new one.
    void Helper(std::unique_ptr<MyWebDAV> session);
    // The next file, waiting while the queue is empty and still open; false
    // when there is none to come.
    bool Take(FileJob& job);
    void Close();

    const std::size_t m_maxHelpers;
    SessionRegistry& m_sessions;
    const SessionMaker m_make;
    const Connector m_connect;
    const Runner m_run;
    const Stopped m_stopped;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<FileJob> m_queue;  // guarded by m_mutex
    bool m_closed = false;        // guarded by m_mutex: no more files will come
    // Started and joined on the task's thread only.
    std::vector<std::thread> m_helpers;
};
