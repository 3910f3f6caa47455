#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A tiny HTTP server on 127.0.0.1 that answers each request with whatever
// bytes the test gives it, for replies no real server sends (a 200 where a 207
// belongs, broken XML, a body cut short). One connection at a time; the
// connection is closed after every reply.
class CannedHttpServer {
public:
    // Gets the method and the request target, returns the raw reply bytes
    // (status line, headers, body).
    using Handler = std::function<std::string(const std::string& method, const std::string& path)>;

    explicit CannedHttpServer(Handler handler);
    ~CannedHttpServer();
    CannedHttpServer(const CannedHttpServer&) = delete;
    CannedHttpServer& operator=(const CannedHttpServer&) = delete;

    bool IsRunning() const { return m_listener >= 0; }
    int Port() const { return m_port; }
    std::string Url(const std::string& path = "/") const;
    // "METHOD target" of every request so far.
    std::vector<std::string> Requests() const;
    // The whole header block of every request so far.
    std::vector<std::string> Heads() const;

private:
    void Run();
    void Serve(int connection);

    Handler m_handler;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_heads;
};

// A whole reply with Content-Length and "Connection: close".
std::string CannedReply(int status, const std::string& reason, const std::string& contentType,
                        const std::string& body, const std::string& extraHeaders = "");
