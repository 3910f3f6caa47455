#pragma once

#include <atomic>

struct ne_socket_s;

namespace webdav {

// Ends the request that one WebDAV object has in flight, from any thread, at
// once, whatever the server does: drips its reply a byte every few seconds,
// or accepted the connection and never answers.
//
// Why this way. neon waits for the server in poll() and read() on its own
// socket and goes on waiting after a signal (EINTR). Its read time-out fails
// the whole request, so it cannot serve as a short tick that looks at a
// cancel flag: a slow but live server would be cut off. Its session and
// socket may be used only by the thread that runs the request. What any
// thread may do is shutdown(2) on the socket: the blocked read returns end of
// file at once, neon fails the request as a dropped connection and closes the
// socket itself on its own thread.
//
// neon gives no way to reach a session's socket, so the two functions through
// which neon opens and closes every connection, ne_sock_connect and
// ne_sock_close, are wrapped (request_abort.cpp): the program's definitions
// take the place of the library's for every caller, neon included, and pass
// on to the library's own. The wrapper of ne_sock_connect hands the new socket
// to the object that announced the connection on this thread
// (ExpectConnection); the wrapper of ne_sock_close takes it away before the
// descriptor is closed. Both, and Abort, hold one process-wide lock, so Abort
// never shuts down a descriptor number that has been closed and perhaps
// reused.
//
// Where the wrappers are not reached (a neon that calls its socket functions
// directly), Abort only marks the object and a request ends at its read
// time-out, as before. Name resolution and the TCP connect itself cannot be
// interrupted; the connect time-out bounds them, and an abort that comes
// during them shuts the socket the moment it is connected.
class RequestAbort {
public:
    RequestAbort();
    ~RequestAbort();
    RequestAbort(const RequestAbort&) = delete;
    RequestAbort& operator=(const RequestAbort&) = delete;

    // The request thread, just before neon connects (its "connecting"
    // notice): the connection that neon opens next on this thread is ours.
    void ExpectConnection();
    // Any thread. Shuts the open connection down and every later one as soon
    // as it is made. For good: an aborted object fails all further requests.
    void Abort();
    // Any thread.
    bool IsAborted() const { return m_aborted.load(); }
    // The request thread: the socket of the open connection, or null.
    ne_socket_s* Socket() const;

private:
    friend struct RequestAbortAccess;

    // Set under the process-wide lock and then never cleared; atomic so that
    // IsAborted can look without the lock.
    std::atomic<bool> m_aborted{false};
    // Guarded by the process-wide lock of request_abort.cpp: written by the
    // socket wrappers on the request thread, read by Abort on any thread.
    ne_socket_s* m_socket = nullptr;
    int m_fd = -1;
};

}  // namespace webdav
