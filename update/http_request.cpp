#include "update/http_request.h"

#include <neon/ne_request.h>
#include <neon/ne_session.h>
#include <neon/ne_socket.h>
#include <neon/ne_ssl.h>
#include <neon/ne_uri.h>
#include <neon/ne_utils.h>

#include <cstdlib>
#include <memory>

#include "update/proxy_config.h"

namespace {

constexpr int kConnectTimeoutSeconds = 90;
// A server that accepts the connection and then stays silent would otherwise
// hold the request's thread for ever.
constexpr int kReadTimeoutSeconds = 120;

// The first proxy of a list ("host:port", separated by blanks or ";").
bool FirstProxy(const std::string& list, std::string* host, unsigned int* port) {
    std::size_t start = list.find_first_not_of(" ;");
    if (start == std::string::npos) {
        return false;
    }
    std::string entry = list.substr(start, list.find_first_of(" ;", start) - start);
    std::size_t scheme = entry.find("://");
    if (scheme != std::string::npos) {
        entry.erase(0, scheme + 3);
    }
    *port = 80;
    std::size_t colon = entry.rfind(':');
    std::size_t bracket = entry.rfind(']');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        *port = static_cast<unsigned int>(std::strtoul(entry.c_str() + colon + 1, nullptr, 10));
        entry.erase(colon);
    }
    if (entry.size() > 2 && entry.front() == '[' && entry.back() == ']') {
        entry = entry.substr(1, entry.size() - 2);
    }
    *host = entry;
    return !entry.empty() && *port != 0;
}

}  // namespace

void DefaultHttpCompletionCallback::OnComplete() {
    // Notified under the lock: once the waiter can return, this object is no
    // longer touched, so the waiter may destroy it at once.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = true;
    m_signal.notify_one();
}

void DefaultHttpCompletionCallback::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_signal.wait(lock, [this] { return m_signalled; });
    m_signalled = false;
}

HttpRequest::HttpRequest(HttpProxyFinder findProxy) : m_findProxy(std::move(findProxy)) {}

HttpRequest::~HttpRequest() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_session != nullptr) {
        ne_session_destroy(m_session);
    }
    if (m_socketsInitialised) {
        ne_sock_exit();
    }
}

bool HttpRequest::Send(const HttpRequestSpec& spec, HttpCompletionCallback* callback) {
    if (m_running || m_session != nullptr || callback == nullptr) {
        return false;
    }
    const std::string proxy = m_findProxy ? m_findProxy(spec.url) : FindProxyForUrl(spec.url);

    ne_uri uri{};
    if (ne_uri_parse(spec.url.c_str(), &uri) != 0 || uri.scheme == nullptr || uri.host == nullptr ||
        uri.path == nullptr) {
        ne_uri_free(&uri);
        return false;
    }
    const std::string scheme = uri.scheme;
    const bool secure = scheme == "https";
    if ((!secure && scheme != "http") || (secure && !ne_has_support(NE_FEATURE_SSL))) {
        ne_uri_free(&uri);
        return false;
    }
    const unsigned int port = uri.port != 0 ? uri.port : ne_uri_defaultport(uri.scheme);
    m_target = uri.path[0] != '\0' ? uri.path : "/";
    if (uri.query != nullptr) {
        m_target += std::string("?") + uri.query;
    }
    const std::string host = uri.host;
    ne_uri_free(&uri);

    if (ne_sock_init() != 0) {
        return false;
    }
    m_socketsInitialised = true;
    m_session = ne_session_create(scheme.c_str(), host.c_str(), port);
    ne_set_connect_timeout(m_session, kConnectTimeoutSeconds);
    ne_set_read_timeout(m_session, kReadTimeoutSeconds);
    if (secure) {
        // No verification callback: neon then fails the request on any
        // certificate problem, which is what a program that trusts the reply
        // as coming from its maker needs.
        ne_ssl_trust_default_ca(m_session);
    }
    std::string proxyHost;
    unsigned int proxyPort = 0;
    if (FirstProxy(proxy, &proxyHost, &proxyPort)) {
        ne_session_proxy(m_session, proxyHost.c_str(), proxyPort);
    }

    m_spec = &spec;
    m_callback = callback;
    m_error = false;
    m_statusCode = 0;
    m_bytesRead = 0;
    m_running = true;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void HttpRequest::RequestData(char* buffer, std::uint32_t size) {
    if (!m_running) {
        Fail();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_readBuffer = buffer;
        m_readSize = size;
        m_readWanted = true;
    }
    m_wake.notify_one();
}

void HttpRequest::Notify() {
    if (m_callback != nullptr) {
        m_callback->OnComplete();
    }
}

void HttpRequest::Fail() {
    m_error = true;
    Notify();
}

void HttpRequest::Run() {
    const std::unique_ptr<ne_request, decltype(&ne_request_destroy)> owned(
        ne_request_create(m_session, m_spec->method.c_str(), m_target.c_str()),
        &ne_request_destroy);
    ne_request* request = owned.get();
    if (!m_spec->userAgent.empty()) {
        ne_add_request_header(request, "User-Agent", m_spec->userAgent.c_str());
    }
    std::string body;
    if (!m_spec->body.empty()) {
        // All parts go out as one block, and Content-Length must count every
        // byte that is sent or the server reads the exchange wrongly.
        for (const HttpBodyPart& part : m_spec->body) {
            body += part.bytes;
        }
        ne_set_request_body_buffer(request, body.data(), body.size());
        const std::string& extra = m_spec->extraHeaders;
        for (std::size_t start = 0; start < extra.size();) {
            std::size_t end = extra.find("\r\n", start);
            std::string line = extra.substr(start, end - start);
            start = end == std::string::npos ? extra.size() : end + 2;
            std::size_t colon = line.find(':');
            if (colon == std::string::npos || colon == 0) {
                continue;
            }
            std::size_t value = line.find_first_not_of(" \t", colon + 1);
            ne_add_request_header(request, line.substr(0, colon).c_str(),
                                  value == std::string::npos ? "" : line.c_str() + value);
        }
    }

    const bool begun = ne_begin_request(request) == NE_OK;
    bool ended = false;
    if (begun) {
        m_statusCode = static_cast<std::uint32_t>(ne_get_status(request)->code);
        Notify();
    } else {
        Fail();
    }

    for (;;) {
        char* buffer;
        std::uint32_t size;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || m_readWanted; });
            if (m_quit) {
                break;
            }
            m_readWanted = false;
            buffer = m_readBuffer;
            size = m_readSize;
        }
        if (!begun) {
            Fail();
            continue;
        }
        if (ended) {
            m_bytesRead = 0;
            Notify();
            continue;
        }
        ssize_t got = ne_read_response_block(request, buffer, size);
        if (got < 0) {
            m_bytesRead = 0;
            Fail();
            ended = true;  // the connection is gone; further reads find the end
            continue;
        }
        if (got == 0) {
            ended = true;
            if (ne_end_request(request) != NE_OK) {
                ne_close_connection(m_session);
            }
        }
        m_bytesRead = static_cast<std::int32_t>(got);
        Notify();
    }
    if (begun && !ended) {
        // The reply was not read to its end: the connection cannot be reused.
        ne_close_connection(m_session);
    }
}
