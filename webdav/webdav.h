#pragma once

#include <openssl/types.h>
#include <openssl/x509.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "webdav/failure.h"
#include "webdav/request_abort.h"
#include "webdav/resource.h"
#include "webdav/validators.h"

struct ne_session_s;
struct ne_request_s;

namespace webdav {

// The WebDAV client: one server session (HTTP or HTTPS, persistent connection,
// Basic or Digest authentication, optional proxy) over neon. One object per
// worker thread; an object is used by one thread at a time, except for Abort
// and IsAborted, which any thread may call.
//
// Remote paths are absolute, escaped UTF-8 ("/dav/a%20b.txt") and are sent as
// given; local file paths are plain POSIX paths. Every operation reports
// success as a bool and never throws.
//
// The operations are virtual so that the program's subclass can convert paths
// and count bytes; the callbacks (OnTransferSize, OnBytesDone, ...) are called
// on the calling thread while a Get or Put runs.
class WebDAV {
public:
    // Time limits of every request, so that a dead or silent server can never
    // hang a worker: establishing a connection (including name resolution)...
    static constexpr int kConnectTimeoutSeconds = 15;
    // ...and waiting for the next bytes of a response once connected.
    static constexpr int kReadTimeoutSeconds = 60;
    // DELETE, MOVE and COPY of a large tree keep the server busy, and silent,
    // for minutes before it answers; Abort ends them sooner.
    static constexpr int kServerSideTimeoutSeconds = 3600;
    // Tries of one Get or Put, the first included.
    static constexpr int kMaxTries = 3;

    WebDAV();
    virtual ~WebDAV();
    WebDAV(const WebDAV&) = delete;
    WebDAV& operator=(const WebDAV&) = delete;

    virtual void SetUserName(const std::string& userName);
    virtual void SetPassword(const std::string& password);
    // Sent as the User-Agent header of every later request.
    virtual void SetUserAgent(const std::string& userAgent);
    // An empty host means no proxy. Takes effect at the next Connect.
    virtual void SetProxy(const std::string& host, int port, const std::string& userName,
                          const std::string& password);
    // The read time-outs (seconds) of the sessions opened from now on: for
    // every request, and for DELETE, MOVE and COPY.
    void SetReadTimeouts(int readSeconds, int serverSideSeconds);
    // The pause before the second try of a Get or Put, for every object of
    // the process; it doubles before each further one. One second unless set
    // (tests shorten it).
    static void SetRetryPause(int milliseconds);
    // True after a successful Connect.
    virtual bool IsConnected() const;
    // As Connect(url), but probes `probePath` (escaped, absolute) instead of
    // the URL's own path; an empty `probePath` means the URL's path.
    virtual bool Connect(const std::string& url, const std::string& probePath);
    // Opens a session to the server of an http or https URL (with or without
    // a port) and sends OPTIONS on its path. True only when the server
    // answered and accepted the credentials: a missing path (404) is no
    // failure here, but name-resolution, connect and TLS failures, time-outs,
    // 401, 403 and 407 are. Some servers answer OPTIONS without asking for
    // credentials at all: a refused password may then show only at the
    // first request that needs it, as that request's 401.
    //
    // A URL with "user:password@" gives the credentials (percent-decoded)
    // when no user name was set; a user name set wins, as curl's -u does.
    virtual bool Connect(const std::string& url);

    // The members of a collection (PROPFIND, Depth 1), never the collection
    // itself, each with an absolute escaped path, type, size and modification
    // time, in the order the server gave them; on failure `members` is empty.
    //
    // What a broken or hostile server gets:
    //   - any reply but 207 (a 200 with a web page, an error) is a failure,
    //     not an empty folder;
    //   - malformed XML, or a body or document cut short, is a failure: a
    //     listing is never returned half-read;
    //   - an href that is the folder itself in any spelling, lies outside it
    //     (".." included), is deeper than a direct child, or is empty is
    //     dropped; of an absolute URL only the path counts, whatever the host;
    //     a relative href is resolved against the folder;
    //   - a name that would be unsafe as a local file name (decoding to "/",
    //     NUL, "." or "..") keeps its escapes, and HasUnsafeBaseName (utils.h)
    //     is true for it: callers check that before using the name;
    //   - a missing, negative, unreadable or larger than 2^63-1 size is 0; a
    //     missing or unreadable date is 0; RFC 1123, RFC 850 and asctime
    //     dates are read;
    //   - only DAV:collection in resourcetype makes a collection.
    virtual bool GetList(const std::string& path, std::vector<Resource>* members);
    // Downloads the whole resource into `localFile`, streaming. The bytes go
    // to a temporary file in the same folder that replaces `localFile` only
    // when everything arrived, so a failed or cancelled download leaves any
    // earlier file untouched and no partial file behind.
    //
    // A connection that drops or times out is tried again, up to kMaxTries
    // in all with a short pause between (OnRetry before each). The next try
    // asks only for the rest ("Range: bytes=N-") on the condition that the
    // resource is still the one that was started ("If-Range" with its strong
    // ETag, else its Last-Modified); a server that sends the whole resource
    // instead (it ignores Range, or the resource changed) starts the file
    // over. Without either validator the next try starts over as well. A
    // cancel or Abort is never tried again.
    virtual bool Get(const std::string& remotePath, const std::string& localFile);
    // Uploads the whole local file, streaming; 64-bit sizes. A connection
    // that drops or times out is tried again from the start, as Get does.
    virtual bool Put(const std::string& remotePath, const std::string& localFile);
    // Makes the next Put write only over the version `expected` names:
    // If-Match with its ETag (a strong one), else If-Unmodified-Since with its
    // Last-Modified; nothing when it names neither. A server that finds
    // another version answers 412 and the Put fails with that status.
    void SetPutPrecondition(const Validators& expected) { m_putPrecondition = expected; }
    // HEAD: true when the resource answered 2xx.
    virtual bool Head(const std::string& path);
    // The validators of the last successful Get, Put or Head.
    const Validators& GetLastValidators() const { return m_validators; }
    virtual bool MakeCollection(const std::string& path);
    virtual bool Delete(const std::string& path);
    // `overwrite` false makes the server refuse an existing target.
    virtual bool Move(const std::string& source, const std::string& target, bool overwrite);
    virtual bool Copy(const std::string& source, const std::string& target, bool overwrite);
    // True when the resource exists.
    virtual bool GetFileProperty(const std::string& path);

    // Connection progress (neon's session status and 0); informational.
    virtual void OnNotice(std::int32_t status, std::int32_t detail);
    // Before data of a Get or Put flows, and again whenever the body has to be
    // sent anew (authentication retry): the position the transfer starts at
    // (0) and the total size in bytes (0 when the server did not say).
    virtual void OnTransferSize(std::int64_t position, std::int64_t total);
    // Before a Get or Put is tried again after `why`: the try that follows
    // (2 or 3) and the byte it resumes at (0 when it starts over).
    virtual void OnRetry(const char* method, int nextTry, const Failure& why,
                         std::int64_t resumeAt);
    // Once per block of data moved; −1 stops the transfer, which then fails.
    virtual int OnBytesDone(const void* data, std::uint32_t length);
    // Not called by this implementation; −1 would stop as OnBytesDone.
    virtual int OnBytesMore(const void* data, std::uint32_t length);
    // The HTTP status code of each request's final response; informational.
    virtual int OnStatusValue(std::int64_t value);
    // Called during each TLS handshake, after the certificate has been
    // recorded (GetSslServerCert) and before anything is sent on the
    // connection. True accepts the certificate; false ends the handshake, the
    // request fails without a byte of it sent, and WasCertificateRefused is
    // true. By default only a certificate that verifies against the system's
    // trust store for the host name is accepted.
    virtual bool OnServerCertificate(X509* cert, STACK_OF(X509) * chain);
    // Called once by a worker thread as it ends. neon keeps no per-thread
    // state of its own (its error strings live in the session), so this
    // closes the connection and the session early instead of waiting for the
    // object's end.
    virtual void ExitThread();

    // Process-wide socket and TLS set-up of neon; call once before any
    // object connects, and Exit once at the end.
    static bool Init();
    static void Exit();

    // The certificate the HTTPS server presented at the last handshake, or
    // null (plain HTTP, not yet connected). Owned by this object and valid
    // until the next Connect or the object's end; X509_dup it to keep it.
    X509* GetSslServerCert() const;
    // The whole chain the server sent, server certificate first, for building
    // the verification path; null when GetSslServerCert is null. Owned as
    // above.
    STACK_OF(X509) * GetSslServerChain() const;

    // True when the last Connect (or a request since) failed because
    // OnServerCertificate refused the server's certificate.
    bool WasCertificateRefused() const;
    // The host and port of the last Connect, as the handshake saw them.
    const std::string& GetHost() const { return m_host; }
    unsigned GetPort() const { return m_port; }

    // The server's modification time of the last Get that succeeded, from the
    // Last-Modified of its answer (seconds since 1970); 0 when it sent none.
    std::int64_t GetLastModifiedOfGet() const { return m_getModifiedTime; }

    // neon's description of the last failure (diagnostics only); "cancelled"
    // after Abort.
    std::string GetLastError() const;
    // Why the last operation that failed did: set by every failing call,
    // cleared by none, so it is read right after a call returned false.
    // Cancelled after Abort.
    const Failure& GetLastFailure() const;

    // Any thread: ends the request in flight at once (its call fails) and
    // makes every later request of this object fail before anything is sent.
    // For good; see RequestAbort.
    void Abort();
    bool IsAborted() const;

private:
    struct Callbacks;
    friend struct Callbacks;

    void CloseSession();
    void ClearCertificates();
    // Owns a neon request, so that no return path leaks one.
    struct RequestDeleter {
        void operator()(ne_request_s* request) const;
    };
    using RequestPtr = std::unique_ptr<ne_request_s, RequestDeleter>;

    // A request on the current session, or null when not connected.
    RequestPtr CreateRequest(const char* method, const std::string& path);
    // Runs one simple request (no body) and reports the final status.
    int Dispatch(ne_request_s* request, int* status);
    bool CopyOrMove(const char* method, const std::string& source, const std::string& target,
                    bool overwrite);
    bool ListOnce(const std::string& path, std::vector<Resource>* members, bool* redirect);
    struct GetProgress;
    bool GetOnce(const std::string& path, int fd, GetProgress& state, bool* redirect,
                 bool* cancelled);
    // `expected` as SetPutPrecondition took it, sent with every try.
    bool PutOnce(const std::string& remotePath, int fd, std::int64_t size,
                 const Validators& expected, bool* stop);
    // Whether a Get or Put that failed as last noted is worth another try,
    // and the pause before try `nextTry`; false when cancelled meanwhile.
    bool PauseBeforeRetry(int nextTry);
    bool SimpleOnce(const char* method, const std::string& path, bool* redirect);
    // Record why a request failed: neon's result, or the final status.
    void NoteNeonFailure(int result, ne_request_s* request);
    void NoteStatusFailure(ne_request_s* request);
    void NoteFailure(FailureKind kind, const std::string& detail = std::string());
    // The ETag and Last-Modified the response to `request` carries.
    static Validators ResponseValidators(ne_request_s* request);
    // The read time-out of the session and of its open connection.
    void UseReadTimeout(int seconds);
    // Runs DELETE, MOVE or COPY under the server-side read time-out.
    bool ServerSide(const std::function<bool()>& call);

    ne_session_s* m_session = nullptr;
    bool m_connected = false;
    std::string m_scheme;
    std::string m_host;
    unsigned m_port = 0;
    std::string m_userName;
    std::string m_password;
    std::string m_userAgent;
    std::string m_proxyHost;
    int m_proxyPort = 0;
    std::string m_proxyUserName;
    std::string m_proxyPassword;
    X509* m_serverCert = nullptr;
    STACK_OF(X509) * m_serverChain = nullptr;
    bool m_certificateRefused = false;
    // The last certificate took a while to be accepted (a question to the user).
    bool m_certificateWaited = false;
    std::string m_lastError;
    Failure m_failure;
    // The credentials of the URL given to Connect, used when no user name
    // was set.
    std::string m_urlUserName;
    std::string m_urlPassword;
    Validators m_putPrecondition;
    Validators m_validators;
    int m_readTimeout = kReadTimeoutSeconds;
    int m_serverSideTimeout = kServerSideTimeoutSeconds;
    std::int64_t m_getModifiedTime = 0;
    // The one member shared with other threads (Abort); it keeps its own lock.
    RequestAbort m_abort;
};

}  // namespace webdav
