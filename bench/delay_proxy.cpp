#include "bench/delay_proxy.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Turns off Nagle's algorithm so a small chunk leaves as soon as it is written, instead of waiting
// to be joined with later bytes and adding delay of its own.
void NoDelay(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Loops because send may take only part of the data. MSG_NOSIGNAL makes a closed peer give an
// error instead of SIGPIPE. Returns false on an error or on a send of zero bytes.
bool SendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// One direction of a connection: a reader stamps each chunk with the time it
// is due, a writer sends it then. An empty chunk stands for the end.
class Direction {
public:
    Direction(int from, int to, std::chrono::milliseconds delay)
        : m_from(from), m_to(to), m_delay(delay) {}

    // The end of the stream (0) and an error (negative) are both pushed as an empty chunk, so the
    // writer also passes the end on after the delay.
    void Read() {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(m_from, buffer, sizeof buffer, 0);
            Push(n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string());
            if (n <= 0) {
                return;
            }
        }
    }

    void Write() {
        for (;;) {
            std::pair<Clock::time_point, std::string> chunk;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_chunks.empty(); });
                chunk = std::move(m_chunks.front());
                m_chunks.pop_front();
            }
            // With a 10 ms delay, chunks read at 0 ms and 1 ms are due at 10 ms and 11 ms, so the
            // second leaves 1 ms after the first.
            std::this_thread::sleep_until(chunk.first);
            if (chunk.second.empty() || !SendAll(m_to, chunk.second)) {
                // The end passes on as the end of what this side sends.
                ::shutdown(m_to, SHUT_WR);
                ::shutdown(m_from, SHUT_RD);
                return;
            }
        }
    }

private:
    // Stamps the chunk when it arrives, not when the writer takes it, then wakes the writer, which
    // waits while the deque is empty.
    void Push(std::string data) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_chunks.emplace_back(Clock::now() + m_delay, std::move(data));
        }
        m_ready.notify_one();
    }

    const int m_from;
    const int m_to;
    const std::chrono::milliseconds m_delay;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::pair<Clock::time_point, std::string>> m_chunks;  // guarded by m_mutex
};

}  // namespace

// Both directions of one client's connection and their four threads.
struct DelayProxy::Link {
    Link(int clientFd, int serverFd, std::chrono::milliseconds delay)
        : client(clientFd),
          server(serverFd),
          up(clientFd, serverFd, delay),
          down(serverFd, clientFd, delay) {}
    // Joining waits until each writer has passed an end on or failed. The sockets are closed only
    // afterwards, so no thread uses a closed descriptor.
    ~Link() {
        for (std::thread& thread : threads) {
            thread.join();
        }
        ::close(client);
        ::close(server);
    }
    // The threads capture this, so the Link must stay where it is; it lives behind a shared_ptr.
    void Start() {
        threads.emplace_back([this] { up.Read(); });
        threads.emplace_back([this] { up.Write(); });
        threads.emplace_back([this] { down.Read(); });
        threads.emplace_back([this] { down.Write(); });
    }
    // Shutting both sockets down makes each blocked recv return, so each reader pushes the end and
    // each writer stops.
    void Stop() {
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
    }

    const int client;
    const int server;
    Direction up;
    Direction down;
    std::vector<std::thread> threads;
};

DelayProxy::DelayProxy(int serverPort, std::chrono::milliseconds delay)
    : m_serverPort(serverPort), m_delay(delay), m_listener(ListenOnLoopback(64)) {
    if (!m_listener.fd) {
        return;
    }
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

// Once m_stopping is set, Serve stops any link it accepts. Shutting the listener down makes accept
// fail, so AcceptLoop sees the flag and returns. The swapped-out links are joined and closed when
// the local vector is destroyed.
DelayProxy::~DelayProxy() {
    std::vector<std::shared_ptr<Link>> links;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        links.swap(m_links);
    }
    if (m_listener.fd) {
        ::shutdown(m_listener.fd.Get(), SHUT_RDWR);
        m_acceptor.join();
        m_listener.fd.Reset();
    }
    for (const auto& link : links) {
        link->Stop();
    }
}

std::string DelayProxy::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_listener.port) + path;
}

void DelayProxy::AcceptLoop() {
    for (;;) {
        // A failed accept ends the loop only once m_stopping is set; otherwise it is retried.
        const int client = ::accept4(m_listener.fd.Get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping) {
                return;
            }
            continue;
        }
        Serve(client);
    }
}

// Runs on the acceptor thread, so connections are set up one at a time. If the connection to the
// server fails, the client is closed at once.
void DelayProxy::Serve(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(m_serverPort));
    if (server < 0 ||
        ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        if (server >= 0) {
            ::close(server);
        }
        return;
    }
    NoDelay(client);
    NoDelay(server);
    auto link = std::make_shared<Link>(client, server, m_delay);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping) {
        link->Stop();
        return;
    }
    link->Start();
    m_links.push_back(std::move(link));
}

}  // namespace bench
