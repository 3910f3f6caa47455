#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ne_session_s;

// One part of a request body. Kind 0 holds its bytes in memory; no other kind
// is made in this program.
struct HttpBodyPart {
    std::int32_t kind = 0;
    std::string bytes;
};

// What to send. The request keeps a reference, so the spec must outlive it.
struct HttpRequestSpec {
    std::string url;  // absolute; http or https, with or without a port
    std::string method;
    std::string userAgent;
    // Further header lines ("Name: value\r\n"), sent only together with a body.
    std::string extraHeaders;
    std::vector<HttpBodyPart> body;
};

// Told when a step of the request has finished; called on the request's own thread.
class HttpCompletionCallback {
public:
    virtual void OnComplete() = 0;
    virtual ~HttpCompletionCallback() = default;
};

// An automatically reset event: OnComplete signals it, one Wait consumes it.
class DefaultHttpCompletionCallback : public HttpCompletionCallback {
public:
    void OnComplete() override;
    void Wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_signal;
    bool m_signalled = false;  // guarded by m_mutex
};

// The proxy list for a URL (see FindProxyForUrl), empty for a direct connection.
using HttpProxyFinder = std::function<std::string(const std::string& url)>;

// One HTTP request whose steps run on a thread of the request's own, so the
// caller waits for each step through its completion callback:
//   Send -> wait -> (no error and a 2xx status) RequestData -> wait -> ...
// until a read gives 0 bytes or the error flag is set. The error flag, status
// code and byte count are written before every notification.
//
// The URL's scheme and port are honoured; https is encrypted and the server's
// certificate must verify against the system's trusted authorities.
class HttpRequest {
public:
    // `findProxy` chooses the proxy; by default the desktop's proxy settings.
    explicit HttpRequest(HttpProxyFinder findProxy = {});
    // Waits for the request's thread, which ends at once unless it is still
    // inside a network call.
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // True once the request is under way; `callback` is then notified when the
    // reply's headers have arrived or an error occurred. False (no
    // notification) when the URL cannot be used. One Send per object.
    bool Send(const HttpRequestSpec& spec, HttpCompletionCallback* callback);
    // Reads up to `size` bytes of the reply body into `buffer`; the callback is
    // notified when the read has completed (BytesRead valid, 0 at the end) or
    // failed. The buffer must stay untouched until then.
    void RequestData(char* buffer, std::uint32_t size);

    std::uint32_t StatusCode() const { return m_statusCode.load(); }
    std::int32_t BytesRead() const { return m_bytesRead.load(); }
    bool Error() const { return m_error.load(); }

private:
    void Run();
    void Notify();
    void Fail();

    HttpProxyFinder m_findProxy;
    const HttpRequestSpec* m_spec = nullptr;
    HttpCompletionCallback* m_callback = nullptr;
    ne_session_s* m_session = nullptr;
    bool m_socketsInitialised = false;
    std::string m_target;  // path and query

    std::atomic<std::uint32_t> m_statusCode{0};
    std::atomic<std::int32_t> m_bytesRead{0};
    std::atomic<bool> m_error{false};

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_readWanted = false;  // guarded by m_mutex
    bool m_quit = false;        // guarded by m_mutex
    char* m_readBuffer = nullptr;
    std::uint32_t m_readSize = 0;
    bool m_running = false;  // the request's thread exists (caller's thread only)
    std::thread m_thread;
};
