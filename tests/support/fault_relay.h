#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/loopback_listener.h"

namespace testsupport {

// A TCP relay on a free 127.0.0.1 port that passes HTTP requests on to a real
// server and breaks the exchanges a rule picks: it resets the connection
// (with a reset, or in order) within a reply body or a request body, stalls, or answers with a
// status of its own. Every request goes out with "Connection: close", so each connection carries
// one request and a rule sees every request on its own.
class FaultRelay {
public:
    enum class Action {
        Pass,
        CutAtReplyStart,     // after the reply's header, before its body
        CutInReplyMiddle,    // after half the reply body
        CutAtReplyEnd,       // one byte before the reply body ends; in a
                             // chunked body, before its last chunk
        CutAtRequestStart,   // after the request's header, before its body
        CutInRequestMiddle,  // after half the request body
        CutAtRequestEnd,     // one byte before the request body ends
        Stall,               // takes the request and never answers
        Answer,              // answers `status` itself; the server sees nothing
    };
    struct Rule {
        std::string method = {};  // the request method it applies to ("GET", "PUT")
        Action action = Action::Pass;
        int status = 0;  // for Answer
        // A cut ends the connection in order (as a server that stops early
        // does) rather than with a reset.
        bool orderly = false;
        // A part of the request target it must contain; empty: any.
        std::string target = {};
        // How many requests it breaks before it lets all through; -1: all.
        int times = -1;
    };

    // Relays to 127.0.0.1:`serverPort`. IsRunning() is false when no port
    // could be taken.
    explicit FaultRelay(int serverPort);
    ~FaultRelay();
    FaultRelay(const FaultRelay&) = delete;
    FaultRelay& operator=(const FaultRelay&) = delete;

    bool IsRunning() const { return static_cast<bool>(m_listener.fd); }
    int Port() const { return m_listener.port; }
    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const;

    // Applies to the requests that start from now on; Pass lets all through.
    void SetRule(const Rule& rule);
    // How many requests a rule other than Pass has broken so far.
    int Broken() const { return m_broken.load(); }

private:
    void AcceptLoop();
    void Serve(int client);
    // The rule for one request: Pass when the current one does not apply to
    // it or has been used up.
    Rule RuleFor(const std::string& method, const std::string& target);

    int m_serverPort;
    LoopbackListener m_listener;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_broken{0};
    std::mutex m_mutex;
    Rule m_rule;                         // guarded by m_mutex
    int m_ruleUses = 0;                  // requests m_rule was applied to, guarded by m_mutex
    std::vector<int> m_open;             // sockets in use, guarded by m_mutex
    std::vector<std::thread> m_threads;  // guarded by m_mutex
    std::thread m_acceptor;
};

}  // namespace testsupport
