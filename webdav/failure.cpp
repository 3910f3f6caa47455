/*
 * Turns a Failure into the short English cause that names it and into the FailureGroup that sorts
 * it. HTTP statuses are written as number and reason phrase, using the standard phrase from the
 * table when the code is listed and otherwise a tidied copy of the server's own phrase taken from
 * the failure's detail.
 */
#include "webdav/failure.h"

#include <cstddef>

namespace webdav {

namespace {

// One row of the reason table; rows are searched in order by code.
struct StatusText {
    int code;
    const char* reason;
};

// RFC 9110 and RFC 4918 reason phrases of the statuses a WebDAV server sends.
constexpr StatusText kReasons[] = {
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {204, "No Content"},
    {207, "Multi-Status"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {429, "Too Many Requests"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
};

// The longest part of a server's own reason phrase that is kept.
constexpr std::size_t kMaxOwnReason = 40;

// A status with its reason: the standard phrase, else the server's own made
// printable and short, else the number alone.
std::string StatusWithReason(int code, const std::string& ownReason) {
    // A listed code ignores the server's phrase entirely: 404 with "Missing" gives "404 Not
    // Found".
    std::string text = std::to_string(code);
    for (const StatusText& known : kReasons) {
        if (known.code == code) {
            return text + " " + known.reason;
        }
    }
    std::string reason;
    // Copies at most 40 characters, each outside printable ASCII (control characters, DEL and
    // every byte of UTF-8) turned into '?'; trailing spaces then go, including those left by the
    // cut. E.g. 599 with "Network Error  " gives "599 Network Error", and a phrase of spaces alone
    // gives "599".
    for (char c : ownReason) {
        if (reason.size() >= kMaxOwnReason) {
            break;
        }
        reason += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    while (!reason.empty() && reason.back() == ' ') {
        reason.pop_back();
    }
    return reason.empty() ? text : text + " " + reason;
}

}  // namespace

std::string FailureCause(const Failure& failure) {
    switch (failure.kind) {
        case FailureKind::None:
            return {};
        case FailureKind::Status:
            return StatusWithReason(failure.status, failure.detail);
        case FailureKind::NotMultiStatus:
            // The status is still written first, e.g. a 200 becomes "200 OK, not 207".
            return StatusWithReason(failure.status, failure.detail) + ", not 207";
        case FailureKind::MalformedXml:
            return "malformed XML";
        case FailureKind::ConnectionRefused:
            return "connection refused";
        case FailureKind::HostUnreachable:
            return "host unreachable";
        case FailureKind::CannotConnect:
            return "cannot connect";
        case FailureKind::NameNotFound:
            return "name not found";
        case FailureKind::TimedOut:
            return "timed out";
        case FailureKind::CertificateRefused:
            return "certificate refused";
        case FailureKind::ConnectionClosed:
            return "connection closed";
        case FailureKind::BadReply:
            return "not an HTTP reply";
        case FailureKind::Cancelled:
            return "cancelled";
        case FailureKind::InvalidUrl:
            return "invalid URL";
        case FailureKind::NotConnected:
            return "not connected";
        case FailureKind::Local:
            // Local carries its own text in detail, with a fixed fallback when that is empty.
            return failure.detail.empty() ? "local error" : failure.detail;
    }
    // Reached only for a value outside the enumeration, which yields no text.
    return {};
}

FailureGroup GroupOf(const Failure& failure) {
    switch (failure.kind) {
        case FailureKind::None:
        // A cancel is grouped with no failure at all.
        case FailureKind::Cancelled:
            return FailureGroup::None;
        case FailureKind::Status:
            // 401 and 407 ask for credentials from the server or the proxy, so they form the Login
            // group; every other status is Other.
            return failure.status == 401 || failure.status == 407 ? FailureGroup::Login
                                                                  : FailureGroup::Other;
        case FailureKind::CertificateRefused:
            return FailureGroup::Certificate;
        case FailureKind::ConnectionRefused:
        case FailureKind::HostUnreachable:
        case FailureKind::CannotConnect:
        case FailureKind::NameNotFound:
        case FailureKind::TimedOut:
        case FailureKind::ConnectionClosed:
        case FailureKind::BadReply:
        case FailureKind::InvalidUrl:
        case FailureKind::NotConnected:
            return FailureGroup::Unreachable;
        case FailureKind::NotMultiStatus:
        case FailureKind::MalformedXml:
        case FailureKind::Local:
            return FailureGroup::Other;
    }
    // A value outside the enumeration is Other.
    return FailureGroup::Other;
}

}  // namespace webdav
