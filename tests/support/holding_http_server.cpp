/*
 * One background thread accepts a single connection, reads its request head, then waits on the
 * condition variable. That variable tells WaitForRequest the request has arrived and tells the
 * thread that Answer or the destructor has acted. The mutex guards the three flags they share.
 */
#include "support/holding_http_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

HoldingHttpServer::HoldingHttpServer() : m_listener(ListenOnLoopback(4)) {
    if (!m_listener.fd) {
        return;
    }
    // No thread starts when the listener failed, so the destructor has nothing to join.
    m_thread = std::thread([this] { Run(); });
}

HoldingHttpServer::~HoldingHttpServer() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::string HoldingHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_listener.port) + path;
}

bool HoldingHttpServer::WaitForRequest() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_requestSeen; });
}

void HoldingHttpServer::Answer(const std::string& reply) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answer = reply;
    }
    m_changed.notify_all();
}

void HoldingHttpServer::Run() {
    int connection = -1;
    // Polls in 50 ms steps instead of blocking in accept, so a stop set by the destructor is seen
    // within a step.
    while (connection < 0) {
        pollfd waiting{m_listener.fd.Get(), POLLIN, 0};
        if (::poll(&waiting, 1, 50) > 0) {
            connection = ::accept4(m_listener.fd.Get(), nullptr, nullptr, SOCK_CLOEXEC);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop) {
            if (connection >= 0) {
                ::close(connection);
            }
            return;
        }
    }
    std::string data;
    char buffer[4096];
    // Reads until the blank line ending the head; 5 s of silence or a closed peer ends it early,
    // and the request still counts as seen.
    while (data.find("\r\n\r\n") == std::string::npos) {
        pollfd waiting{connection, POLLIN, 0};
        if (::poll(&waiting, 1, 5000) <= 0) {
            break;
        }
        ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        data.append(buffer, static_cast<std::size_t>(got));
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_requestSeen = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_stop || m_answer.has_value(); });
    if (m_answer) {
        ::send(connection, m_answer->data(), m_answer->size(), MSG_NOSIGNAL);
    }
    ::close(connection);
}
