#pragma once

#include <string>

namespace webdav {

// Why a server operation failed, as short as the operation log needs it: the
// line ends with FailureCause in parentheses, "ERROR GET \"/a\" (404 Not
// Found)". The texts are fixed here once, so that the same cause always reads
// the same way, whichever operation met it.
enum class FailureKind {
    None,
    Status,              // the server answered with a failure status
    NotMultiStatus,      // a listing answered with another success than 207
    MalformedXml,        // a listing whose body could not be read as XML
    ConnectionRefused,   // nothing listens on the port
    HostUnreachable,     // no route to the host or its network
    CannotConnect,       // the connection failed for another reason
    NameNotFound,        // the host name does not resolve
    TimedOut,            // connecting or waiting for the reply took too long
    CertificateRefused,  // the server's certificate was not accepted
    ConnectionClosed,    // the server closed or reset the connection mid-way
    BadReply,            // something came back that is no HTTP reply
    Cancelled,           // the user stopped it
    InvalidUrl,          // not an http:// or https:// URL with a host
    NotConnected,        // no session to send the request on
    Local,               // the local side: `detail` says what
};

struct Failure {
    FailureKind kind = FailureKind::None;
    int status = 0;      // the HTTP status of Status and NotMultiStatus
    std::string detail;  // Local: the reason; Status: the server's reason phrase
};

// "403 Forbidden", "connection refused", "200 OK, not 207", ... Empty for None.
// The reason phrase of a status is the standard one where there is one: a
// server's own phrase may be long, or anything.
std::string FailureCause(const Failure& failure);

// Failures the user can act on at the window, one message each.
enum class FailureGroup {
    None,
    Login,        // the server (or the proxy) refused the user name or password
    Unreachable,  // the server could not be reached or did not answer sensibly
    Certificate,  // the server's certificate was refused
    Other,        // the server answered, but refused or failed the request
};
FailureGroup GroupOf(const Failure& failure);

// The server answered that nothing is there (404).
inline bool IsNotFound(const Failure& failure) {
    return failure.kind == FailureKind::Status && failure.status == 404;
}

// The server refused a conditional write: its resource is another version (412).
inline bool IsPreconditionFailed(const Failure& failure) {
    return failure.kind == FailureKind::Status && failure.status == 412;
}

}  // namespace webdav
