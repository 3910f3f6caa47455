#include "webdav/webdav.h"

#include <fcntl.h>
#include <neon/ne_auth.h>
#include <neon/ne_basic.h>
#include <neon/ne_props.h>
#include <neon/ne_request.h>
#include <neon/ne_session.h>
#include <neon/ne_socket.h>
#include <neon/ne_ssl.h>
#include <neon/ne_string.h>
#include <neon/ne_uri.h>
#include <neon/ne_utils.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ascii.h"
#include "transfer/certificate_check.h"
#include "webdav/listing_entry.h"
#include "webdav/server_url.h"
#include "webdav/unparsed_members.h"
#include "webdav/utils.h"

namespace webdav {

namespace {

// Size of the blocks a download is read in; each block is one OnBytesDone.
constexpr std::size_t kBlockSize = 64 * 1024;

const ne_propname kListProperties[] = {
    {"DAV:", "resourcetype"},
    {"DAV:", "getcontentlength"},
    {"DAV:", "getlastmodified"},
    {nullptr, nullptr},
};

const char kExistsBody[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<propfind xmlns=\"DAV:\"><prop><resourcetype/></prop></propfind>";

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
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
            c == '`' || c == '{' || c == '|' || c == '}') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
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

// The process's file-creation mask, read without changing it (umask(2)
// can only be read by setting it, which would race with other threads).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
        }
    }
    return 022;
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

bool WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// The body of a PUT, read from the local file block by block as neon asks.
struct PutBody {
    WebDAV* dav;
    ne_session* session;
    int fd;
    ne_off_t size;
    ne_off_t position;
    bool cancelled;
    const char* localError;  // why reading the local file failed, or null
};

// One listing in progress.
struct ListContext {
    std::string requestedPath;
    std::vector<Resource>* members;
};

}  // namespace

// The C callbacks neon calls, with access to the object's private state.
struct WebDAV::Callbacks {
    // Credentials are offered once per request: a refused password fails the
    // request instead of being sent again and again.
    static int ServerCredentials(void* userdata, const char*, int attempt, char* userName,
                                 char* password) {
        auto* self = static_cast<WebDAV*>(userdata);
        if (self->m_userName.empty() && !self->m_urlUserName.empty()) {
            return Offer(attempt, self->m_urlUserName, self->m_urlPassword, userName, password);
        }
        return Offer(attempt, self->m_userName, self->m_password, userName, password);
    }

    static int ProxyCredentials(void* userdata, const char*, int attempt, char* userName,
                                char* password) {
        auto* self = static_cast<WebDAV*>(userdata);
        return Offer(attempt, self->m_proxyUserName, self->m_proxyPassword, userName, password);
    }

    static int Offer(int attempt, const std::string& name, const std::string& secret,
                     char* userName, char* password) {
        if (attempt > 0 || name.empty() || name.size() >= NE_ABUFSIZ ||
            secret.size() >= NE_ABUFSIZ) {
            return -1;
        }
        std::memcpy(userName, name.c_str(), name.size() + 1);
        std::memcpy(password, secret.c_str(), secret.size() + 1);
        return 0;
    }

    // No CA is trusted by the session, so neon asks here at every new
    // handshake: the chain is always recorded, and OnServerCertificate judges
    // it (with the system's trust store) before the first request goes out.
    static int Verify(void* userdata, int, const ne_ssl_certificate* certificate) {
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
        self->m_certificateWaited =
            std::chrono::steady_clock::now() - asked >= std::chrono::seconds(1);
        return 0;
    }

    static void Notify(void* userdata, ne_session_status status, const ne_session_status_info*) {
        if (status == ne_status_connecting) {
            static_cast<WebDAV*>(userdata)->m_abort.ExpectConnection();
        }
        if (status == ne_status_sending || status == ne_status_recving) {
            return;
        }
        static_cast<WebDAV*>(userdata)->OnNotice(static_cast<std::int32_t>(status), 0);
    }

    static ssize_t ProvideBody(void* userdata, char* buffer, size_t length) {
        auto* body = static_cast<PutBody*>(userdata);
        if (length == 0) {
            // The body starts (again, after an authentication challenge).
            body->position = 0;
            body->dav->OnTransferSize(0, body->size);
            return 0;
        }
        if (body->position >= body->size) {
            return 0;
        }
        std::size_t want = static_cast<std::size_t>(
            std::min<ne_off_t>(body->size - body->position, static_cast<ne_off_t>(length)));
        ssize_t got;
        do {
            got = ::pread(body->fd, buffer, want, body->position);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            body->localError = got == 0 ? "local file shrank" : "local read failed";
            ne_set_error(body->session, "%s", body->localError);
            return -1;
        }
        body->position += got;
        if (body->dav->OnBytesDone(buffer, static_cast<std::uint32_t>(got)) == -1) {
            body->cancelled = true;
            ne_set_error(body->session, "%s", "cancelled");
            return -1;
        }
        return got;
    }

    static void ListResult(void* userdata, const ne_uri* uri, const ne_prop_result_set* set) {
        auto* context = static_cast<ListContext*>(userdata);
        if (uri == nullptr || uri->path == nullptr) {
            return;
        }
        // Only the path of an absolute href counts: servers behind a proxy or
        // with several names often give their own host name, and a path is
        // all that a later request can use anyway.
        static const ne_propname kResourceType = {"DAV:", "resourcetype"};
        static const ne_propname kLength = {"DAV:", "getcontentlength"};
        static const ne_propname kModified = {"DAV:", "getlastmodified"};
        const char* type = ne_propset_value(set, &kResourceType);
        bool isCollection = type != nullptr && std::strstr(type, "<DAV:collection") != nullptr;
        std::optional<Resource> entry =
            MakeListingEntry(context->requestedPath, uri->path, isCollection,
                             ne_propset_value(set, &kLength), ne_propset_value(set, &kModified));
        if (entry) {
            context->members->push_back(std::move(*entry));
        }
    }
};

WebDAV::WebDAV() = default;

WebDAV::~WebDAV() {
    CloseSession();
    ClearCertificates();
}

bool WebDAV::Init() {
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
    std::string scheme = uri.scheme;
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), AsciiToLower);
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

    ne_request* request = CreateRequest("OPTIONS", EncodeRequestPath(path));
    int status = 0;
    m_certificateWaited = false;
    int result = Dispatch(request, &status);
    ne_request_destroy(request);
    if (result != NE_OK && m_certificateWaited && !IsAborted()) {
        // The server gave up on the silent connection while the user looked at
        // its certificate (Apache allows 20 s for a request line by default).
        // The certificate is trusted by now: once more, on a new connection.
        ne_close_connection(m_session);
        request = CreateRequest("OPTIONS", EncodeRequestPath(path));
        result = Dispatch(request, &status);
        ne_request_destroy(request);
    }
    m_connected = result == NE_OK && status != 0 && status != 401 && status != 403 && status != 407;
    return m_connected;
}

ne_request* WebDAV::CreateRequest(const char* method, const std::string& path) {
    if (m_session == nullptr) {
        NoteFailure(FailureKind::NotConnected);
        return nullptr;
    }
    ne_request* request = ne_request_create(m_session, method, path.c_str());
    if (!m_userAgent.empty()) {
        // Sent as the program gives it; neon's own agent setting would append
        // its name and version.
        ne_add_request_header(request, "User-Agent", m_userAgent.c_str());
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

namespace {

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

}  // namespace

bool WebDAV::SimpleOnce(const char* method, const std::string& path, bool* redirect) {
    *redirect = false;
    ne_request* request = CreateRequest(method, path);
    if (request == nullptr) {
        return false;
    }
    int status = 0;
    int result = Dispatch(request, &status);
    std::string redirected;
    if (result == NE_OK &&
        FindSlashRedirect(request, m_scheme, m_host, m_port, path, &redirected)) {
        *redirect = true;
    }
    if (result == NE_OK && status == 207) {
        NoteStatusFailure(request);
    }
    ne_request_destroy(request);
    // A 207 answer to DELETE, MOVE or COPY lists members that failed.
    return result == NE_OK && status / 100 == 2 && status != 207;
}

bool WebDAV::MakeCollection(const std::string& path) {
    bool redirect = false;
    return SimpleOnce("MKCOL", path, &redirect);
}

bool WebDAV::Delete(const std::string& path) {
    return ServerSide([&] {
        bool redirect = false;
        return SimpleOnce("DELETE", path, &redirect) ||
               (redirect && SimpleOnce("DELETE", path + "/", &redirect));
    });
}

bool WebDAV::ServerSide(const std::function<bool()>& call) {
    if (m_session == nullptr) {
        NoteFailure(FailureKind::NotConnected);
        return false;
    }
    UseReadTimeout(m_serverSideTimeout);
    const bool ok = call();
    UseReadTimeout(m_readTimeout);
    return ok;
}

bool WebDAV::GetFileProperty(const std::string& path) {
    ne_request* request = CreateRequest("PROPFIND", path);
    if (request == nullptr) {
        return false;
    }
    ne_add_request_header(request, "Depth", "0");
    ne_add_request_header(request, "Content-Type", "application/xml");
    ne_set_request_body_buffer(request, kExistsBody, sizeof kExistsBody - 1);
    int status = 0;
    int result = Dispatch(request, &status);
    std::string redirected;
    // A redirect to the same path with "/" names an existing collection.
    bool exists = result == NE_OK &&
                  (status / 100 == 2 ||
                   FindSlashRedirect(request, m_scheme, m_host, m_port, path, &redirected));
    ne_request_destroy(request);
    return exists;
}

bool WebDAV::Move(const std::string& source, const std::string& target, bool overwrite) {
    return ServerSide([&] { return CopyOrMove("MOVE", source, target, overwrite); });
}

bool WebDAV::Copy(const std::string& source, const std::string& target, bool overwrite) {
    return ServerSide([&] { return CopyOrMove("COPY", source, target, overwrite); });
}

bool WebDAV::CopyOrMove(const char* method, const std::string& source, const std::string& target,
                        bool overwrite) {
    if (m_session == nullptr) {
        NoteFailure(FailureKind::NotConnected);
        return false;
    }
    // The Destination header must be an absolute URL on this server.
    std::string destination = m_scheme + "://" + ne_get_server_hostport(m_session) + target;
    std::string from = source;
    for (int round = 0; round < 2; ++round) {
        ne_request* request = CreateRequest(method, from);
        ne_add_request_header(request, "Destination", destination.c_str());
        ne_add_request_header(request, "Overwrite", overwrite ? "T" : "F");
        if (std::strcmp(method, "COPY") == 0) {
            ne_add_request_header(request, "Depth", "infinity");
        }
        int status = 0;
        int result = Dispatch(request, &status);
        std::string redirected;
        bool follow = round == 0 && result == NE_OK &&
                      FindSlashRedirect(request, m_scheme, m_host, m_port, from, &redirected);
        if (result == NE_OK && status == 207) {
            NoteStatusFailure(request);
        }
        ne_request_destroy(request);
        // Whether the target existed does not show in the code: lighttpd
        // answers 200 for a folder, nginx 204 for a new file and 201 over an
        // existing folder, where RFC 4918 has 201 for new and 204 for replaced.
        if (result == NE_OK && status / 100 == 2 && status != 207) {
            return true;
        }
        if (!follow) {
            return false;
        }
        // The source is a collection after all: its Destination must name
        // one too, or some servers (nginx) refuse the pair.
        from = redirected;
        if (destination.back() != '/') {
            destination += '/';
        }
    }
    return false;
}

bool WebDAV::ListOnce(const std::string& path, std::vector<Resource>* members, bool* redirect) {
    *redirect = false;
    ne_propfind_handler* handler = ne_propfind_create(m_session, path.c_str(), NE_DEPTH_ONE);
    ne_request* request = ne_propfind_get_request(handler);
    if (!m_userAgent.empty()) {
        ne_add_request_header(request, "User-Agent", m_userAgent.c_str());
    }
    ListContext context{path, members};
    UnparsedMembers unparsed;
    unparsed.Attach(request);
    int result = ne_propfind_named(handler, kListProperties, &Callbacks::ListResult, &context);
    int status = ne_get_status(request)->code;
    OnStatusValue(status);
    if (result == NE_OK && status == 207) {
        AddUnparsedMembers(path, unparsed.Take(), members);
    }
    std::string redirected;
    if (FindSlashRedirect(request, m_scheme, m_host, m_port, path, &redirected)) {
        *redirect = true;
    }
    if (result != NE_OK) {
        NoteNeonFailure(result, request);
        // A multi-status reply that could not be read: broken XML, unless
        // the connection itself failed.
        if (status == 207 &&
            (m_failure.kind == FailureKind::BadReply || m_failure.kind == FailureKind::Status)) {
            NoteFailure(FailureKind::MalformedXml);
        }
    } else if (status != 207) {
        NoteStatusFailure(request);
        if (status / 100 == 2) {
            m_failure.kind = FailureKind::NotMultiStatus;
        }
    }
    ne_propfind_destroy(handler);
    // Only a multi-status reply is a listing; anything else (a 200 with a web
    // page, an error) is a failed listing, not an empty folder.
    return result == NE_OK && status == 207;
}

bool WebDAV::GetList(const std::string& path, Resource** array, unsigned* count) {
    *array = nullptr;
    *count = 0;
    if (m_session == nullptr) {
        NoteFailure(FailureKind::NotConnected);
        return false;
    }
    std::vector<Resource> members;
    bool redirect = false;
    bool ok = ListOnce(path, &members, &redirect);
    if (!ok && redirect) {
        members.clear();
        ok = ListOnce(path + "/", &members, &redirect);
    }
    if (!ok) {
        return false;
    }
    if (!members.empty()) {
        *array = new Resource[members.size()];
        std::copy(members.begin(), members.end(), *array);
    }
    *count = static_cast<unsigned>(members.size());
    return true;
}

bool WebDAV::OpenCol(const std::string& path) {
    CloseCol();
    Resource* array = nullptr;
    unsigned count = 0;
    if (!GetList(path, &array, &count)) {
        return false;
    }
    m_openCol.assign(array, array + count);
    delete[] array;
    return true;
}

bool WebDAV::ReadCol(Resource* resource) {
    if (m_openColNext >= m_openCol.size()) {
        return false;
    }
    *resource = m_openCol[m_openColNext++];
    return true;
}

void WebDAV::CloseCol() {
    m_openCol.clear();
    m_openColNext = 0;
}

bool WebDAV::GetOnce(const std::string& path, int fd, bool* redirect, bool* cancelled) {
    *redirect = false;
    *cancelled = false;
    ne_request* request = CreateRequest("GET", path);
    if (request == nullptr) {
        return false;
    }
    std::unique_ptr<char[]> buffer(new char[kBlockSize]);
    bool ok = false;
    bool broken = false;  // the response was left half-read
    int result;
    for (;;) {
        result = ne_begin_request(request);
        if (result != NE_OK) {
            break;
        }
        const ne_status* status = ne_get_status(request);
        if (status->klass == 2) {
            const char* lengthHeader = ne_get_response_header(request, "Content-Length");
            std::int64_t total = lengthHeader != nullptr ? ParseContentLength(lengthHeader) : 0;
            OnTransferSize(0, total);
            ok = true;
            for (;;) {
                ssize_t got = ne_read_response_block(request, buffer.get(), kBlockSize);
                if (got == 0) {
                    break;
                }
                if (got < 0) {
                    NoteNeonFailure(NE_ERROR, request);
                    ok = false;
                    broken = true;
                    break;
                }
                if (!WriteAll(fd, buffer.get(), static_cast<std::size_t>(got))) {
                    m_lastError = std::string("local write failed: ") + std::strerror(errno);
                    NoteFailure(FailureKind::Local, m_lastError);
                    ok = false;
                    broken = true;
                    break;
                }
                if (OnBytesDone(buffer.get(), static_cast<std::uint32_t>(got)) == -1) {
                    m_lastError = "cancelled";
                    NoteFailure(FailureKind::Cancelled);
                    *cancelled = true;
                    ok = false;
                    broken = true;
                    break;
                }
            }
            if (broken) {
                break;
            }
        } else {
            std::string redirected;
            *redirect = FindSlashRedirect(request, m_scheme, m_host, m_port, path, &redirected);
            if (ne_discard_response(request) != NE_OK) {
                NoteNeonFailure(NE_ERROR, request);
                broken = true;
                break;
            }
        }
        result = ne_end_request(request);
        if (result != NE_RETRY) {
            break;
        }
        ok = false;
    }
    int code = ne_get_status(request)->code;
    OnStatusValue(code);
    if (result != NE_OK && !broken) {
        NoteNeonFailure(result, request);
        ok = false;
    } else if (!broken && code / 100 != 2) {
        NoteStatusFailure(request);
    }
    ne_request_destroy(request);
    if (broken) {
        // Unread response bytes would be taken for the next reply.
        ne_close_connection(m_session);
    }
    return ok && code / 100 == 2;
}

bool WebDAV::Get(const std::string& remotePath, const std::string& localFile) {
    if (m_session == nullptr) {
        NoteFailure(FailureKind::NotConnected);
        return false;
    }
    if (localFile.empty()) {
        NoteFailure(FailureKind::Local, "no local file name");
        return false;
    }
    std::size_t slash = localFile.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : localFile.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? localFile : localFile.substr(slash + 1);
    if (name.empty()) {
        NoteFailure(FailureKind::Local, "no local file name");
        return false;
    }
    // Keep the temporary name within the file system's name length.
    if (name.size() > 200) {
        name.resize(200);
    }
    std::string temporary =
        folder + (folder.back() == '/' ? "" : "/") + "." + name + ".mirle-XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        m_lastError = std::string("cannot create temporary file: ") + std::strerror(errno);
        NoteFailure(FailureKind::Local, m_lastError);
        return false;
    }
    // mkstemp makes the file private (0600); the download gets the mode any
    // new file of the user gets, never executable.
    ::fchmod(fd, 0666 & ~CurrentUmask());

    bool redirect = false;
    bool cancelled = false;
    bool ok = GetOnce(remotePath, fd, &redirect, &cancelled);
    if (!ok && redirect && !cancelled) {
        ok = ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 &&
             GetOnce(remotePath + "/", fd, &redirect, &cancelled);
    }
    // A download that replaces a file reaches the disk before the rename, so
    // that a crash cannot leave an empty file where the earlier one was. A new
    // file has nothing earlier to protect, and flushing each one would make a
    // tree of small files many times slower to download.
    struct stat existing {};
    if (ok && ::lstat(localFile.c_str(), &existing) == 0 && ::fsync(fd) != 0) {
        NoteFailure(FailureKind::Local, std::string("local write failed: ") + std::strerror(errno));
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        NoteFailure(FailureKind::Local, std::string("local write failed: ") + std::strerror(errno));
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), localFile.c_str()) != 0) {
        m_lastError = std::string("cannot rename into place: ") + std::strerror(errno);
        NoteFailure(FailureKind::Local, m_lastError);
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

bool WebDAV::Put(const std::string& remotePath, const std::string& localFile) {
    if (m_session == nullptr) {
        NoteFailure(FailureKind::NotConnected);
        return false;
    }
    int fd = ::open(localFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_lastError = std::string("cannot open local file: ") + std::strerror(errno);
        NoteFailure(FailureKind::Local, m_lastError);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        m_lastError = "not a regular file";
        NoteFailure(FailureKind::Local, m_lastError);
        return false;
    }
    PutBody body{this, m_session, fd, static_cast<ne_off_t>(info.st_size), 0, false, nullptr};
    ne_request* request = CreateRequest("PUT", remotePath);
    ne_set_request_body_provider(request, body.size, &Callbacks::ProvideBody, &body);
    int status = 0;
    int result = Dispatch(request, &status);
    ne_request_destroy(request);
    ::close(fd);
    if (body.cancelled) {
        NoteFailure(FailureKind::Cancelled);
    } else if (body.localError != nullptr) {
        NoteFailure(FailureKind::Local, body.localError);
    }
    return result == NE_OK && !body.cancelled && status / 100 == 2;
}

void WebDAV::OnNotice(std::int32_t, std::int32_t) {}

void WebDAV::OnTransferSize(std::int64_t, std::int64_t) {}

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
