#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "update/http_request.h"

// The update URL built into the program (MIRLE_UPDATE_CHECK_URL).
std::string DefaultUpdateCheckUrl();

// Once per start, sends the program's version (in the User-Agent) to the
// update server and writes whatever it answers to the log as one line. The
// program itself never compares versions.
//
// Closing the main window must not hang on a server that accepts the
// connection and never answers, so Close waits only a bounded time. A check
// still running then is abandoned: its thread goes on alone with nothing but
// its own state and ends when its request does, and it never writes to the
// log after Close has returned, so the log's sink (the pane) may go at once.
class CheckUpdateThread {
public:
    static constexpr std::chrono::milliseconds kCloseWait{1000};

    explicit CheckUpdateThread(std::string url = DefaultUpdateCheckUrl(),
                               HttpProxyFinder findProxy = {});
    // Close(kCloseWait).
    ~CheckUpdateThread();
    CheckUpdateThread(const CheckUpdateThread&) = delete;
    CheckUpdateThread& operator=(const CheckUpdateThread&) = delete;

    // Starts the check; later calls do nothing.
    void Start();
    // Waits at most `limit` for the check to end; true when it has. A check
    // still running is abandoned (see above).
    bool Close(std::chrono::milliseconds limit = kCloseWait);
    // Whether the check has ended, abandoned or not.
    bool HasEnded() const;

    // The check itself on the calling thread: the line to log, or nothing when
    // the request failed or the status is not 2xx. At most 1023 bytes of the
    // reply, converted from UTF-8 to the program's code page.
    static std::optional<std::string> Check(const std::string& url,
                                            const HttpProxyFinder& findProxy);

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable endedSignal;
        bool ended = false;      // guarded by mutex
        bool abandoned = false;  // guarded by mutex
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::string m_url;
    HttpProxyFinder m_findProxy;
    std::thread m_thread;
    bool m_started = false;
};
