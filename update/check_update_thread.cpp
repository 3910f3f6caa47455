#include "update/check_update_thread.h"

#include "log/log.h"
#include "platform/code_page.h"
#include "platform/file_version_info.h"
#include "update/build_config.h"

namespace {

constexpr std::size_t kReplyBufferSize = 1024;  // the last byte stays a terminator

}  // namespace

std::string DefaultUpdateCheckUrl() {
    return kUpdateCheckUrl;
}

CheckUpdateThread::CheckUpdateThread(std::string url, HttpProxyFinder findProxy)
    : m_url(std::move(url)), m_findProxy(std::move(findProxy)) {}

CheckUpdateThread::~CheckUpdateThread() {
    Close();
}

void CheckUpdateThread::Start() {
    if (m_started) {
        return;
    }
    m_started = true;
    // The thread holds copies and the shared state only, never this object,
    // because it may outlive it when abandoned.
    m_thread = std::thread([state = m_state, url = m_url, findProxy = m_findProxy] {
        std::optional<std::string> line = Check(url, findProxy);
        std::lock_guard<std::mutex> lock(state->mutex);
        // Written under the lock: Close either waits for this write to finish
        // or has marked the check abandoned before it starts.
        if (line && !state->abandoned) {
            Log::Write(*line);
        }
        state->ended = true;
        state->endedSignal.notify_all();
    });
}

bool CheckUpdateThread::Close(std::chrono::milliseconds limit) {
    if (!m_thread.joinable()) {
        return HasEnded() || !m_started;
    }
    bool ended;
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        ended = m_state->endedSignal.wait_for(lock, limit, [this] { return m_state->ended; });
        if (!ended) {
            m_state->abandoned = true;
        }
    }
    if (ended) {
        m_thread.join();
    } else {
        m_thread.detach();
    }
    return ended;
}

bool CheckUpdateThread::HasEnded() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->ended;
}

std::optional<std::string> CheckUpdateThread::Check(const std::string& url,
                                                    const HttpProxyFinder& findProxy) {
    HttpRequestSpec spec;
    spec.url = url;
    spec.method = "GET";
    spec.userAgent = UserAgent();
    DefaultHttpCompletionCallback callback;
    HttpRequest request(findProxy);  // goes before the spec and the callback it uses
    if (!request.Send(spec, &callback)) {
        return std::nullopt;
    }
    callback.Wait();
    if (request.Error() || request.StatusCode() / 100 != 2) {
        return std::nullopt;
    }
    char buffer[kReplyBufferSize] = {};
    std::size_t filled = 0;
    while (filled < kReplyBufferSize - 1) {
        request.RequestData(buffer + filled,
                            static_cast<std::uint32_t>(kReplyBufferSize - 1 - filled));
        callback.Wait();
        if (request.Error() || request.BytesRead() <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(request.BytesRead());
    }
    // Whatever arrived is logged, also when it is empty or a read error cut it short.
    return FromUtf8(std::string_view(buffer, filled));
}
