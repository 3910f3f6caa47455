#include "support/fault_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace testsupport {

namespace {

bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool SendAll(int fd, const std::string& data) {
    return SendAll(fd, data.data(), data.size());
}

// Reads until the blank line that ends a header. `header` gets the header with
// that line, `rest` whatever came after it. False at the end of the stream.
bool ReadHeader(int fd, std::string& header, std::string& rest) {
    std::string data;
    char buffer[4096];
    for (;;) {
        const std::size_t end = data.find("\r\n\r\n");
        if (end != std::string::npos) {
            header = data.substr(0, end + 4);
            rest = data.substr(end + 4);
            return true;
        }
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count <= 0) {
            return false;
        }
        data.append(buffer, static_cast<std::size_t>(count));
    }
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The value of Content-Length, or -1 without one.
long long ContentLength(const std::string& header) {
    std::istringstream lines(header);
    for (std::string line; std::getline(lines, line);) {
        if (Lower(line).rfind("content-length:", 0) == 0) {
            return std::stoll(line.substr(15));
        }
    }
    return -1;
}

// The header with any connection options replaced by "Connection: close".
std::string ClosingHeader(const std::string& header) {
    std::istringstream lines(header);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        const std::string lower = Lower(line);
        if (line == "\r" || lower.rfind("connection:", 0) == 0 ||
            lower.rfind("keep-alive:", 0) == 0) {
            continue;
        }
        out += line + "\n";
    }
    return out + "Connection: close\r\n\r\n";
}

const char* ReasonOf(int status) {
    switch (status) {
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 507:
            return "Insufficient Storage";
        default:
            return "Failure";
    }
}

// Closes with a reset rather than an orderly end.
void Reset(int fd) {
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

// How many body bytes of `total` pass before a cut at that point; -1 when
// the action is no cut of that body.
long long ResetPoint(FaultRelay::Action action, long long total, bool reply) {
    using Action = FaultRelay::Action;
    const Action start = reply ? Action::CutAtReplyStart : Action::CutAtRequestStart;
    const Action middle = reply ? Action::CutInReplyMiddle : Action::CutInRequestMiddle;
    const Action end = reply ? Action::CutAtReplyEnd : Action::CutAtRequestEnd;
    if (total < 0) {
        return -1;
    }
    if (action == start) {
        return 0;
    }
    if (action == middle) {
        return total / 2;
    }
    if (action == end) {
        return std::max(0LL, total - 1);
    }
    return -1;
}

// Passes up to `count` body bytes from `from` to `to`, `pending` first.
// False when either side ended early.
bool PassBody(int from, int to, std::string& pending, long long count) {
    const std::size_t first = static_cast<std::size_t>(
        std::min<long long>(count, static_cast<long long>(pending.size())));
    if (!SendAll(to, pending.data(), first)) {
        return false;
    }
    count -= static_cast<long long>(first);
    char buffer[16384];
    while (count > 0) {
        const ssize_t got = ::recv(
            from, buffer, static_cast<std::size_t>(std::min<long long>(count, sizeof buffer)), 0);
        if (got <= 0 || !SendAll(to, buffer, static_cast<std::size_t>(got))) {
            return false;
        }
        count -= got;
    }
    return true;
}

// Appends everything up to the end of the stream.
void ReadRest(int from, std::string& data) {
    char buffer[16384];
    for (ssize_t got; (got = ::recv(from, buffer, sizeof buffer, 0)) > 0;) {
        data.append(buffer, static_cast<std::size_t>(got));
    }
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Reads and drops the rest of a body of `total` bytes, `got` of them read.
void Discard(int from, long long got, long long total) {
    char buffer[16384];
    while (got < total) {
        const ssize_t count = ::recv(from, buffer, sizeof buffer, 0);
        if (count <= 0) {
            return;
        }
        got += count;
    }
}

}  // namespace

FaultRelay::FaultRelay(int serverPort)
    : m_serverPort(serverPort), m_listener(ListenOnLoopback(16)) {
    if (!m_listener.fd) {
        return;
    }
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

FaultRelay::~FaultRelay() {
    if (!m_listener.fd) {
        return;
    }
    m_stopping = true;
    ::shutdown(m_listener.fd.Get(), SHUT_RDWR);
    m_acceptor.join();
    m_listener.fd.Reset();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int fd : m_open) {
            ::shutdown(fd, SHUT_RDWR);
        }
        threads.swap(m_threads);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

std::string FaultRelay::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_listener.port) + path;
}

void FaultRelay::SetRule(const Rule& rule) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rule = rule;
    m_ruleUses = 0;
}

FaultRelay::Rule FaultRelay::RuleFor(const std::string& method, const std::string& target) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Rule rule = m_rule;
    if (rule.method != method || target.find(rule.target) == std::string::npos ||
        (rule.times >= 0 && m_ruleUses >= rule.times)) {
        rule.action = Action::Pass;
    } else if (rule.action != Action::Pass) {
        ++m_ruleUses;
    }
    return rule;
}

void FaultRelay::AcceptLoop() {
    while (!m_stopping) {
        const int client = ::accept4(m_listener.fd.Get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (m_stopping || (errno != EINTR && errno != ECONNABORTED)) {
                return;
            }
            continue;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open.push_back(client);
        m_threads.emplace_back([this, client] { Serve(client); });
    }
}

void FaultRelay::Serve(int client) {
    int server = -1;
    auto finish = [&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int fd : {client, server}) {
            if (fd >= 0) {
                m_open.erase(std::remove(m_open.begin(), m_open.end(), fd), m_open.end());
                ::close(fd);
            }
        }
    };
    std::string header;
    std::string body;
    if (!ReadHeader(client, header, body)) {
        finish();
        return;
    }
    const std::string method = header.substr(0, header.find(' '));
    const std::size_t targetStart = header.find(' ') + 1;
    const std::string target =
        header.substr(targetStart, header.find(' ', targetStart) - targetStart);
    const Rule rule = RuleFor(method, target);
    const long long requestLength = std::max(0LL, ContentLength(header));

    if (rule.action == Action::Stall || rule.action == Action::Answer) {
        ++m_broken;
        // The whole request is read first, so that the client is not cut
        // off while it still sends.
        Discard(client, static_cast<long long>(body.size()), requestLength);
        if (rule.action == Action::Answer) {
            const std::string text =
                std::to_string(rule.status) + " " + ReasonOf(rule.status) + "\n";
            SendAll(client,
                    "HTTP/1.1 " + std::to_string(rule.status) + " " + ReasonOf(rule.status) +
                        "\r\nContent-Type: text/plain\r\nContent-Length: " +
                        std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text);
        } else {
            // Until the client gives up or the relay stops.
            char buffer[256];
            while (::recv(client, buffer, sizeof buffer, 0) > 0) {
            }
        }
        finish();
        return;
    }

    server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open.push_back(server);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(m_serverPort));
    if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        !SendAll(server, ClosingHeader(header))) {
        finish();
        return;
    }
    const long long requestCut = ResetPoint(rule.action, requestLength, false);
    if (requestCut >= 0) {
        ++m_broken;
        PassBody(client, server, body, requestCut);
        Reset(server);
        if (rule.orderly) {
            // The client may go on sending; what it sends is dropped, so that
            // closing does not turn into a reset after all.
            ::shutdown(client, SHUT_WR);
            Discard(client, std::max(requestCut, static_cast<long long>(body.size())),
                    requestLength);
        } else {
            Reset(client);
        }
        finish();
        return;
    }
    if (!PassBody(client, server, body, requestLength)) {
        finish();
        return;
    }

    std::string reply;
    std::string replyBody;
    if (!ReadHeader(server, reply, replyBody)) {
        finish();
        return;
    }
    long long replyLength = ContentLength(reply);
    const bool chunked = replyLength < 0 && Lower(reply).find("chunked") != std::string::npos;
    if (chunked && ResetPoint(rule.action, 0, true) >= 0) {
        // A body of unknown length (a listing) is read whole first, so that
        // the cut can fall at a known point of it: its end is the last
        // chunk, which says that the body is complete.
        ReadRest(server, replyBody);
        replyLength = static_cast<long long>(replyBody.size());
        if (rule.action == Action::CutAtReplyEnd && EndsWith(replyBody, "0\r\n\r\n")) {
            replyLength -= 4;
        }
    }
    const long long replyCut = ResetPoint(rule.action, replyLength, true);
    if (replyCut >= 0) {
        ++m_broken;
        if (SendAll(client, reply)) {
            PassBody(server, client, replyBody, replyCut);
        }
        if (!rule.orderly) {
            Reset(client);
        }
        finish();
        return;
    }
    // The rest of the reply, to the server's end of the connection.
    if (SendAll(client, reply) && SendAll(client, replyBody)) {
        char buffer[16384];
        for (ssize_t got; (got = ::recv(server, buffer, sizeof buffer, 0)) > 0;) {
            if (!SendAll(client, buffer, static_cast<std::size_t>(got))) {
                break;
            }
        }
    }
    ::shutdown(client, SHUT_WR);
    finish();
}

}  // namespace testsupport
