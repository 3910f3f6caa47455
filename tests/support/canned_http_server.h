#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/loopback_listener.h"

// How a reply goes out when the server is to be slow: silent for `delay`,
// then `atOnce` bytes, then the rest one byte every `interval`. A delay of
// hours is a server that accepted the connection and never answers.
struct CannedPace {
    std::chrono::milliseconds delay{0};
    std::size_t atOnce = std::string::npos;
    std::chrono::milliseconds interval{0};
};

struct CannedAnswer {
    std::string bytes;
    CannedPace pace;
};

// A tiny HTTP server on 127.0.0.1 that answers each request with whatever
// bytes the test gives it, for replies no real server sends (a 200 where a 207
// belongs, broken XML, a body cut short, a reply dripped or never sent). Each
// connection is served by a thread of its own and closed after one reply; a
// slow reply stops when the client closes its end or the server is destroyed.
// The handler is called by one thread at a time.
class CannedHttpServer {
public:
    // Gets the method and the request target, returns the raw reply bytes
    // (status line, headers, body).
    using Handler = std::function<std::string(const std::string& method, const std::string& path)>;
    // The same, with the pace of the reply.
    using PacedHandler =
        std::function<CannedAnswer(const std::string& method, const std::string& path)>;

    explicit CannedHttpServer(Handler handler);
    explicit CannedHttpServer(PacedHandler handler);
    ~CannedHttpServer();
    CannedHttpServer(const CannedHttpServer&) = delete;
    CannedHttpServer& operator=(const CannedHttpServer&) = delete;

    bool IsRunning() const { return static_cast<bool>(m_listener.fd); }
    int Port() const { return m_listener.port; }
    std::string Url(const std::string& path = "/") const;
    // "METHOD target" of every request so far.
    std::vector<std::string> Requests() const;
    // The whole header block of every request so far.
    std::vector<std::string> Heads() const;

private:
    void Run();
    void Serve(int connection);
    void Send(int connection, const CannedAnswer& answer);
    // Waits up to `wait`; false when the server stops or the client has gone.
    bool Linger(int connection, std::chrono::milliseconds wait);

    PacedHandler m_handler;
    std::mutex m_handlerMutex;  // held while m_handler runs
    LoopbackListener m_listener;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_heads;
    std::vector<std::thread> m_connections;  // under m_mutex; joined at the end
};

// A whole reply with Content-Length and "Connection: close".
std::string CannedReply(int status, const std::string& reason, const std::string& contentType,
                        const std::string& body, const std::string& extraHeaders = "");

// The replies of a folder /dav/ that holds one file, a.txt of 1000 bytes:
// PROPFIND lists it, GET sends it, every other method succeeds (204). The
// request of `slowMethod` is answered at `pace`, the others at once.
CannedAnswer OneFileFolderAnswer(const std::string& method, const std::string& slowMethod,
                                 const CannedPace& pace);
