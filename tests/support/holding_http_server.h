#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/loopback_listener.h"

// A server on 127.0.0.1 that accepts one connection, reads the request and
// then says nothing until the test calls Answer: the update server that
// accepts and never replies. Closing it without an answer resets the connection.
class HoldingHttpServer {
public:
    HoldingHttpServer();
    ~HoldingHttpServer();
    HoldingHttpServer(const HoldingHttpServer&) = delete;
    HoldingHttpServer& operator=(const HoldingHttpServer&) = delete;

    std::string Url(const std::string& path = "/") const;
    // Waits (up to 5 s) until a whole request head has arrived.
    bool WaitForRequest();
    // Sends `reply` on the held connection and closes it.
    void Answer(const std::string& reply);

private:
    void Run();

    LoopbackListener m_listener;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_requestSeen = false;           // guarded by m_mutex
    std::optional<std::string> m_answer;  // guarded by m_mutex
    bool m_stop = false;                  // guarded by m_mutex
    std::thread m_thread;
};
