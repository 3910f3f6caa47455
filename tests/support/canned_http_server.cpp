/*
 * Runs a minimal HTTP server on loopback: an acceptor thread polls the listening socket and starts
 * one thread per connection. That thread reads one request head and its Content-Length body,
 * records the request, asks the handler for an answer and sends it at the requested pace. m_stop
 * is the signal every loop checks; m_mutex guards the records and the thread list, and
 * m_handlerMutex makes handler calls take turns.
 */
#include "support/canned_http_server.h"

#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

CannedHttpServer::CannedHttpServer(Handler handler)
    : CannedHttpServer(PacedHandler(
          [handler = std::move(handler)](const std::string& method, const std::string& path) {
              return CannedAnswer{handler(method, path), CannedPace{}};
          })) {}

CannedHttpServer::CannedHttpServer(PacedHandler handler)
    : m_handler(std::move(handler)), m_listener(ListenOnLoopback(8)) {
    if (!m_listener.fd) {
        return;
    }
    m_thread = std::thread([this] { Run(); });
}

CannedHttpServer::~CannedHttpServer() {
    // Set first, so the acceptor's poll loop and every Serve or Linger on a connection thread
    // return soon.
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // The acceptor has ended, so the list no longer grows.
    for (std::thread& connection : m_connections) {
        connection.join();
    }
}

std::string CannedHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_listener.port) + path;
}

std::vector<std::string> CannedHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<std::string> CannedHttpServer::Heads() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_heads;
}

void CannedHttpServer::Run() {
    while (!m_stop) {
        pollfd waiting{m_listener.fd.Get(), POLLIN, 0};
        // The 50 ms timeout bounds how long the acceptor takes to see m_stop; a timeout or error
        // just loops.
        if (::poll(&waiting, 1, 50) <= 0) {
            continue;
        }
        int connection = ::accept4(m_listener.fd.Get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connections.emplace_back([this, connection] {
                Serve(connection);
                ::close(connection);
            });
        }
    }
}

void CannedHttpServer::Serve(int connection) {
    std::string data;
    // Appends what arrives next; false when the client is gone, silent for
    // 2 s, or the server stops.
    const auto receiveMore = [&] {
        char buffer[4096];
        pollfd waiting{connection, POLLIN, 0};
        if (m_stop || ::poll(&waiting, 1, 2000) <= 0) {
            return false;
        }
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return false;
        }
        data.append(buffer, static_cast<std::size_t>(got));
        return true;
    };
    std::size_t headEnd;
    // A client that stays silent for 2 s or closes before the head is complete gets no answer and
    // leaves no record.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (!receiveMore()) {
            return;
        }
    }
    std::string head = data.substr(0, headEnd);
    std::size_t bodyLength = 0;
    for (std::size_t at = head.find("\r\n"); at != std::string::npos;
         at = head.find("\r\n", at + 2)) {
        // at points at the "\r\n" before each header, so the value starts at at + 17 (2 + the 15
        // characters of "Content-Length:"); strtoul skips the space, so "Content-Length: 12" gives
        // 12. A later duplicate overrides, and with none the length is 0.
        if (::strncasecmp(head.c_str() + at + 2, "Content-Length:", 15) == 0) {
            bodyLength = std::strtoul(head.c_str() + at + 17, nullptr, 10);
        }
    }
    while (data.size() < headEnd + 4 + bodyLength) {
        if (!receiveMore()) {
            return;
        }
    }
    std::string requestLine = head.substr(0, head.find("\r\n"));
    // The method runs to the first space and the target to the second, so "GET /dav/a.txt
    // HTTP/1.1" gives "GET" and "/dav/a.txt".
    std::string method = requestLine.substr(0, requestLine.find(' '));
    std::size_t targetStart = method.size() + 1;
    std::string target =
        requestLine.substr(targetStart, requestLine.find(' ', targetStart) - targetStart);
    {
        // Recorded before the handler runs, so a request is listed even when its reply is slow or
        // never sent.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(method + " " + target);
        m_heads.push_back(head);
    }
    CannedAnswer answer;
    {
        // One call at a time, as when connections were served in turn: the
        // tests' handlers keep state without locks of their own.
        std::lock_guard<std::mutex> lock(m_handlerMutex);
        answer = m_handler(method, target);
    }
    Send(connection, answer);
}

void CannedHttpServer::Send(int connection, const CannedAnswer& answer) {
    if (!Linger(connection, answer.pace.delay)) {
        return;
    }
    const char* cursor = answer.bytes.data();
    std::size_t left = answer.bytes.size();
    // With the default atOnce of npos, the first burst is the whole reply. With atOnce 4 and 10
    // bytes, 4 go out, then each of the other 6 goes alone after interval; burst counts down by
    // the bytes send actually took.
    std::size_t burst = std::min(left, answer.pace.atOnce);
    while (left > 0) {
        ssize_t sent = ::send(connection, cursor, burst, MSG_NOSIGNAL);
        if (sent <= 0) {
            return;
        }
        cursor += sent;
        left -= static_cast<std::size_t>(sent);
        burst -= static_cast<std::size_t>(sent);
        if (burst == 0 && left > 0) {
            if (!Linger(connection, answer.pace.interval)) {
                return;
            }
            burst = 1;
        }
    }
    ::shutdown(connection, SHUT_WR);
}

bool CannedHttpServer::Linger(int connection, std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end) {
        if (m_stop) {
            return false;
        }
        // Checks every 20 ms for the peer closing or an error, so a dripped reply stops soon after
        // the client gives up.
        pollfd watch{connection, POLLRDHUP, 0};
        if (::poll(&watch, 1, 20) > 0 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
            return false;
        }
    }
    return !m_stop;
}

std::string CannedReply(int status, const std::string& reason, const std::string& contentType,
                        const std::string& body, const std::string& extraHeaders) {
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    if (!contentType.empty()) {
        reply += "Content-Type: " + contentType + "\r\n";
    }
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // extraHeaders are copied as they are, so each must end in "\r\n".
    reply += extraHeaders;
    reply += "Connection: close\r\n\r\n";
    return reply + body;
}

CannedAnswer OneFileFolderAnswer(const std::string& method, const std::string& slowMethod,
                                 const CannedPace& pace) {
    static const char kListing[] =
        "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response>"
        "<D:href>/dav/a.txt</D:href><D:propstat><D:prop><D:resourcetype/></D:prop>"
        "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>";
    CannedAnswer answer;
    if (method == "PROPFIND") {
        answer.bytes = CannedReply(207, "Multi-Status", "application/xml", kListing);
    } else if (method == "GET") {
        answer.bytes = CannedReply(200, "OK", "text/plain", std::string(1000, 'x'));
    } else {
        answer.bytes = CannedReply(204, "No Content", "", "");
    }
    if (method == slowMethod) {
        answer.pace = pace;
    }
    return answer;
}
