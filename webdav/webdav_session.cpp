// The session: connecting, TLS, authentication, time-outs, and how a
// request's failure is recorded.
#include <libxml/parser.h>
#include <neon/ne_auth.h>
#include <neon/ne_basic.h>
#include <neon/ne_request.h>
#include <neon/ne_session.h>
#include <neon/ne_socket.h>
#include <neon/ne_ssl.h>
#include <neon/ne_string.h>
#include <neon/ne_uri.h>
#include <neon/ne_utils.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/ascii.h"
#include "webdav/certificate_check.h"
#include "webdav/server_url.h"
#include "webdav/utils.h"
#include "webdav/webdav.h"
#include "webdav/webdav_internal.h"

namespace webdav {

namespace {

// Percent-decodes for comparing two escapings of one path; never used to
// build a request.
std::string Decode(const std::string& text) {
    Utils utils;
    utils.Unescape(text);
    return utils.Result();
}

// A URL typed by a user may carry blanks or raw UTF-8 in its path; a request
// line cannot. Escapes already present are kept.
std::string EncodeRequestPath(const std::string& path) {
    return PercentEncodeRawBytes(path, "\"<>\\^`{|}");
}

// Whether neon's message holds the system's text for `error`. Both come from
// strerror in the same locale, so this holds whatever the language.
bool MentionsErrno(const std::string& message, int error) {
    char buffer[256];
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return text != nullptr && text[0] != '\0' && message.find(text) != std::string::npos;
}

bool Mentions(const std::string& message, const char* words) {
    return ::strcasestr(message.c_str(), words) != nullptr;
}

// neon tells the kind of a failure by its result code only for name lookup,
// connect and time-outs; the rest is in its message (whose own texts are not
// translated; the system's part is matched in the current locale).
Failure ClassifyNeonFailure(int result, const std::string& message, int status,
                            const char* reason) {
    Failure failure;
    switch (result) {
        case NE_LOOKUP:
            failure.kind = FailureKind::NameNotFound;
            return failure;
        case NE_TIMEOUT:
            failure.kind = FailureKind::TimedOut;
            return failure;
        case NE_CONNECT:
            if (MentionsErrno(message, ECONNREFUSED)) {
                failure.kind = FailureKind::ConnectionRefused;
            } else if (MentionsErrno(message, EHOSTUNREACH) ||
                       MentionsErrno(message, ENETUNREACH)) {
                failure.kind = FailureKind::HostUnreachable;
            } else if (MentionsErrno(message, ETIMEDOUT) || Mentions(message, "timed out")) {
                failure.kind = FailureKind::TimedOut;
            } else {
                failure.kind = FailureKind::CannotConnect;
            }
            return failure;
        case NE_AUTH:
        case NE_PROXYAUTH:
            failure.kind = FailureKind::Status;
            failure.status = status != 0 ? status : (result == NE_AUTH ? 401 : 407);
            failure.detail = reason != nullptr ? reason : "";
            return failure;
        default:
            break;
    }
    if (Mentions(message, "certificate")) {
        failure.kind = FailureKind::CertificateRefused;
    } else if (Mentions(message, "connection was closed") || Mentions(message, "closed by") ||
               Mentions(message, "connection reset") || Mentions(message, "truncated") ||
               MentionsErrno(message, ECONNRESET) || MentionsErrno(message, EPIPE)) {
        failure.kind = FailureKind::ConnectionClosed;
    } else if (Mentions(message, "timed out") || MentionsErrno(message, ETIMEDOUT)) {
        failure.kind = FailureKind::TimedOut;
    } else if (status >= 100 && status / 100 != 2) {
        failure.kind = FailureKind::Status;
        failure.status = status;
        failure.detail = reason != nullptr ? reason : "";
    } else {
        failure.kind = FailureKind::BadReply;
    }
    return failure;
}

bool IsRedirectStatus(int code) {
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

X509* ToX509(const ne_ssl_certificate* certificate) {
    char* exported = ne_ssl_cert_export(certificate);
    if (exported == nullptr) {
        return nullptr;
    }
    unsigned char* der = nullptr;
    std::size_t length = ne_unbase64(exported, &der);
    ne_free(exported);
    if (length == 0 || der == nullptr) {
        return nullptr;
    }
    const unsigned char* cursor = der;
    X509* result = d2i_X509(nullptr, &cursor, static_cast<long>(length));
    ne_free(der);
    return result;
}

}  // namespace

// Credentials are offered once per request: a refused password fails the
// request instead of being sent again and again.
int WebDAV::Callbacks::ServerCredentials(void* userdata, const char*, int attempt, char* userName,
                                         char* password) {
    auto* self = static_cast<WebDAV*>(userdata);
    if (self->m_userName.empty() && !self->m_urlUserName.empty()) {
        return Offer(attempt, self->m_urlUserName, self->m_urlPassword, userName, password);
    }
    return Offer(attempt, self->m_userName, self->m_password, userName, password);
}

int WebDAV::Callbacks::ProxyCredentials(void* userdata, const char*, int attempt, char* userName,
                                        char* password) {
    auto* self = static_cast<WebDAV*>(userdata);
    return Offer(attempt, self->m_proxyUserName, self->m_proxyPassword, userName, password);
}

int WebDAV::Callbacks::Offer(int attempt, const std::string& name, const std::string& secret,
                             char* userName, char* password) {
    if (attempt > 0 || name.empty() || name.size() >= NE_ABUFSIZ || secret.size() >= NE_ABUFSIZ) {
        return -1;
    }
    std::memcpy(userName, name.c_str(), name.size() + 1);
    std::memcpy(password, secret.c_str(), secret.size() + 1);
    return 0;
}

// No CA is trusted by the session, so neon asks here at every new
// handshake: the chain is always recorded, and OnServerCertificate judges
// it (with the system's trust store) before the first request goes out.
int WebDAV::Callbacks::Verify(void* userdata, int, const ne_ssl_certificate* certificate) {
    auto* self = static_cast<WebDAV*>(userdata);
    self->ClearCertificates();
    self->m_serverChain = sk_X509_new_null();
    for (const ne_ssl_certificate* c = certificate; c != nullptr; c = ne_ssl_cert_signedby(c)) {
        X509* x509 = ToX509(c);
        if (x509 == nullptr) {
            break;
        }
        if (self->m_serverChain == nullptr || sk_X509_push(self->m_serverChain, x509) == 0) {
            X509_free(x509);
            break;
        }
    }
    if (self->m_serverChain != nullptr && sk_X509_num(self->m_serverChain) > 0) {
        self->m_serverCert = sk_X509_value(self->m_serverChain, 0);
    } else {
        self->ClearCertificates();
    }
    const auto asked = std::chrono::steady_clock::now();
    if (self->m_serverCert == nullptr ||
        !self->OnServerCertificate(self->m_serverCert, self->m_serverChain)) {
        self->m_certificateRefused = true;
        return 1;
    }
    self->m_certificateWaited = std::chrono::steady_clock::now() - asked >= std::chrono::seconds(1);
    return 0;
}

void WebDAV::Callbacks::Notify(void* userdata, ne_session_status status,
                               const ne_session_status_info*) {
    if (status == ne_status_connecting) {
        static_cast<WebDAV*>(userdata)->m_abort.ExpectConnection();
    }
    if (status == ne_status_sending || status == ne_status_recving) {
        return;
    }
    static_cast<WebDAV*>(userdata)->OnNotice(static_cast<std::int32_t>(status), 0);
}

WebDAV::WebDAV() = default;

WebDAV::~WebDAV() {
    CloseSession();
    ClearCertificates();
}

namespace {

// neon parses its replies with libxml2, which sets its global state up on
// first use; that set-up is not safe when two threads do it at once, as the
// connections of one tree do with their first listings. A parse on one
// thread first does not help: only the library's own initialiser sets up
// the state that later threads share.
void PrepareXmlParser() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

bool WebDAV::Init() {
    PrepareXmlParser();
    return ne_sock_init() == 0;
}

void WebDAV::Exit() {
    ne_sock_exit();
}

void WebDAV::SetUserName(const std::string& userName) {
    m_userName = userName;
}

void WebDAV::SetPassword(const std::string& password) {
    m_password = password;
}

void WebDAV::SetUserAgent(const std::string& userAgent) {
    m_userAgent = userAgent;
}

void WebDAV::SetProxy(const std::string& host, int port, const std::string& userName,
                      const std::string& password) {
    m_proxyHost = host;
    m_proxyPort = port;
    m_proxyUserName = userName;
    m_proxyPassword = password;
}

void WebDAV::SetReadTimeouts(int readSeconds, int serverSideSeconds) {
    m_readTimeout = readSeconds;
    m_serverSideTimeout = serverSideSeconds;
}

void WebDAV::UseReadTimeout(int seconds) {
    ne_set_read_timeout(m_session, seconds);
    // The session's time-out reaches only connections made later.
    if (ne_socket* socket = m_abort.Socket()) {
        ne_sock_read_timeout(socket, seconds);
    }
}

bool WebDAV::IsConnected() const {
    return m_connected;
}

bool WebDAV::Connect(const std::string& url) {
    return Connect(url, std::string());
}

bool WebDAV::Connect(const std::string& url, const std::string& probePath) {
    PrepareXmlParser();
    CloseSession();
    ClearCertificates();
    m_certificateRefused = false;
    m_urlUserName.clear();
    m_urlPassword.clear();
    UrlUserInfo(url, &m_urlUserName, &m_urlPassword);
    // The user information is kept apart: neon would not take a password
    // with an unescaped "@" or ":" in it, and it has no place in a request.
    const std::string plainUrl = UrlWithoutUserInfo(url);
    ne_uri uri{};
    if (ne_uri_parse(plainUrl.c_str(), &uri) != 0 || uri.scheme == nullptr || uri.host == nullptr ||
        uri.host[0] == '\0') {
        ne_uri_free(&uri);
        m_lastError = "invalid URL";
        NoteFailure(FailureKind::InvalidUrl);
        return false;
    }
    const std::string scheme = AsciiLowercase(uri.scheme);
    if ((scheme != "http" && scheme != "https") ||
        (scheme == "https" && !ne_has_support(NE_FEATURE_SSL))) {
        ne_uri_free(&uri);
        m_lastError = "unsupported scheme";
        NoteFailure(FailureKind::InvalidUrl);
        return false;
    }
    m_scheme = scheme;
    m_host = uri.host;
    m_port = uri.port != 0 ? uri.port : ne_uri_defaultport(scheme.c_str());
    std::string path = probePath.empty() ? (uri.path != nullptr ? uri.path : "") : probePath;
    ne_uri_free(&uri);
    if (path.empty()) {
        path = "/";
    }

    m_session = ne_session_create(m_scheme.c_str(), m_host.c_str(), m_port);
    ne_set_connect_timeout(m_session, kConnectTimeoutSeconds);
    ne_set_read_timeout(m_session, m_readTimeout);
    ne_set_server_auth(m_session, &Callbacks::ServerCredentials, this);
    ne_set_notifier(m_session, &Callbacks::Notify, this);
    if (m_scheme == "https") {
        ne_ssl_set_verify(m_session, &Callbacks::Verify, this);
    }
    if (!m_proxyHost.empty()) {
        ne_session_proxy(m_session, m_proxyHost.c_str(),
                         static_cast<unsigned>(m_proxyPort > 0 ? m_proxyPort : 8080));
        ne_set_proxy_auth(m_session, &Callbacks::ProxyCredentials, this);
    }

    int status = 0;
    m_certificateWaited = false;
    int result = Dispatch(CreateRequest("OPTIONS", EncodeRequestPath(path)).get(), &status);
    if (result != NE_OK && m_certificateWaited && !IsAborted()) {
        // The server gave up on the silent connection while the user looked at
        // its certificate (Apache allows 20 s for a request line by default).
        // The certificate is trusted by now: once more, on a new connection.
        ne_close_connection(m_session);
        result = Dispatch(CreateRequest("OPTIONS", EncodeRequestPath(path)).get(), &status);
    }
    m_connected = result == NE_OK && status != 0 && status != 401 && status != 403 && status != 407;
    return m_connected;
}

void WebDAV::RequestDeleter::operator()(ne_request* request) const {
    ne_request_destroy(request);
}

WebDAV::RequestPtr WebDAV::CreateRequest(const char* method, const std::string& path) {
    if (m_session == nullptr) {
        NoteFailure(FailureKind::NotConnected);
        return nullptr;
    }
    RequestPtr request(ne_request_create(m_session, method, path.c_str()));
    if (!m_userAgent.empty()) {
        // Sent as the program gives it; neon's own agent setting would append
        // its name and version.
        ne_add_request_header(request.get(), "User-Agent", m_userAgent.c_str());
    }
    return request;
}

int WebDAV::Dispatch(ne_request* request, int* status) {
    int result = ne_request_dispatch(request);
    *status = ne_get_status(request)->code;
    if (result != NE_OK) {
        NoteNeonFailure(result, request);
    } else if (*status / 100 != 2) {
        NoteStatusFailure(request);
    }
    OnStatusValue(*status);
    return result;
}

void WebDAV::NoteNeonFailure(int result, ne_request* request) {
    m_lastError = ne_get_error(m_session);
    const ne_status* status = ne_get_status(request);
    m_failure = ClassifyNeonFailure(result, m_lastError, status->code, status->reason_phrase);
}

void WebDAV::NoteStatusFailure(ne_request* request) {
    const ne_status* status = ne_get_status(request);
    m_failure = Failure{FailureKind::Status, status->code,
                        status->reason_phrase != nullptr ? status->reason_phrase : ""};
}

void WebDAV::NoteFailure(FailureKind kind, const std::string& detail) {
    m_failure = Failure{kind, 0, detail};
}

// When `request` was answered by a redirect from `path` to the same path with
// a "/" added, on the same server, gives that path in our own escaping.
bool FindSlashRedirect(ne_request* request, const std::string& scheme, const std::string& host,
                       unsigned port, const std::string& path, std::string* redirected) {
    if (!IsRedirectStatus(ne_get_status(request)->code) || path.empty() || path.back() == '/') {
        return false;
    }
    const char* location = ne_get_response_header(request, "Location");
    if (location == nullptr) {
        return false;
    }
    ne_uri uri{};
    bool same = false;
    if (ne_uri_parse(location, &uri) == 0 && uri.path != nullptr) {
        bool sameServer = true;
        if (uri.host != nullptr) {
            unsigned uriPort =
                uri.port != 0
                    ? uri.port
                    : ne_uri_defaultport(uri.scheme != nullptr ? uri.scheme : scheme.c_str());
            sameServer =
                (uri.scheme == nullptr || ne_strcasecmp(uri.scheme, scheme.c_str()) == 0) &&
                ne_strcasecmp(uri.host, host.c_str()) == 0 && uriPort == port;
        }
        same = sameServer && Decode(uri.path) == Decode(path) + "/";
    }
    ne_uri_free(&uri);
    if (same) {
        *redirected = path + "/";
    }
    return same;
}

void WebDAV::OnNotice(std::int32_t, std::int32_t) {}

void WebDAV::OnTransferSize(std::int64_t, std::int64_t) {}

void WebDAV::OnRetry(const char*, int, const Failure&, std::int64_t) {}

int WebDAV::OnBytesDone(const void*, std::uint32_t) {
    return 0;
}

int WebDAV::OnBytesMore(const void*, std::uint32_t) {
    return 1;
}

int WebDAV::OnStatusValue(std::int64_t) {
    return 0;
}

void WebDAV::ExitThread() {
    CloseSession();
}

bool WebDAV::OnServerCertificate(X509* cert, STACK_OF(X509) * chain) {
    return VerifyServerCertificate(m_host, cert, chain) == 0;
}

bool WebDAV::WasCertificateRefused() const {
    return m_certificateRefused;
}

X509* WebDAV::GetSslServerCert() const {
    return m_serverCert;
}

STACK_OF(X509) * WebDAV::GetSslServerChain() const {
    return m_serverChain;
}

std::string WebDAV::GetLastError() const {
    return m_abort.IsAborted() ? std::string("cancelled") : m_lastError;
}

const Failure& WebDAV::GetLastFailure() const {
    // What an aborted request ran into (a closed socket) is the abort's
    // doing, not the server's.
    static const Failure kCancelled{FailureKind::Cancelled, 0, ""};
    return m_abort.IsAborted() ? kCancelled : m_failure;
}

void WebDAV::Abort() {
    m_abort.Abort();
}

bool WebDAV::IsAborted() const {
    return m_abort.IsAborted();
}

void WebDAV::CloseSession() {
    if (m_session != nullptr) {
        ne_session_destroy(m_session);
        m_session = nullptr;
    }
    m_connected = false;
}

void WebDAV::ClearCertificates() {
    if (m_serverChain != nullptr) {
        sk_X509_pop_free(m_serverChain, X509_free);
        m_serverChain = nullptr;
    }
    m_serverCert = nullptr;
}

}  // namespace webdav
