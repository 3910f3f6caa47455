#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/loopback_listener.h"

namespace bench {

// A TCP relay on a free 127.0.0.1 port in front of a local server that holds
// every chunk of bytes for a fixed time in each direction before passing it
// on, so that a loopback server answers as one far away would: a delay of
// 10 ms makes a round trip of 20 ms. Chunks are held, not queued behind one
// another: a chunk that arrives 1 ms after the one before leaves 1 ms after
// it, as on a real line. Bandwidth is not limited.
class DelayProxy {
public:
    DelayProxy(int serverPort, std::chrono::milliseconds delay);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    bool IsRunning() const { return static_cast<bool>(m_listener.fd); }
    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const;

private:
    struct Link;
    void AcceptLoop();
    void Serve(int client);

    const int m_serverPort;
    const std::chrono::milliseconds m_delay;
    LoopbackListener m_listener;
    std::thread m_acceptor;
    std::mutex m_mutex;
    bool m_stopping = false;                     // guarded by m_mutex
    std::vector<std::shared_ptr<Link>> m_links;  // guarded by m_mutex
};

}  // namespace bench
