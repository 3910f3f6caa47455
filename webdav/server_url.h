#pragma once

#include <string>
#include <string_view>

namespace webdav {

// A URL as the user typed it, cut where the user information, host and path
// begin. The authority ends at the first "/", "?" or "#" after "://"; a
// password typed unescaped may hold an "@" itself, so the host follows the
// last "@" of the authority. Nothing is decoded or checked here.
struct UrlParts {
    std::string scheme;  // before "://", as typed; may be empty
    bool hasUserInfo = false;
    std::string userInfo;  // before that "@", as typed
    std::string hostPort;  // "host", "host:port", "[v6]:port", as typed
    std::string rest;      // the path, query and fragment; "" when none
};

// False when the URL has no "://".
bool SplitUrl(std::string_view url, UrlParts* parts);

// The host of "host[:port]" or "[v6][:port]", without the brackets, and
// what follows it (":port", or anything else after a "]"). False for an
// unclosed bracket.
bool SplitHostPort(std::string_view hostPort, std::string* host, std::string* afterHost);

// The path of `parts.rest` without query and fragment; "" when the URL
// names none.
std::string UrlPathPart(const UrlParts& parts);

// Whether `url` can name a WebDAV server: http:// or https:// (any case)
// followed by a host name, optionally a port, path and user information.
bool IsServerUrl(const std::string& url);

// The URL with any "user:password@" taken out, for showing it: no log line,
// message or title may carry a password.
std::string UrlWithoutUserInfo(const std::string& url);

// The user name and password a URL carries before its host ("user:pass@"),
// percent-decoded as curl does. False when it carries none; a URL with a user
// but no ":" gives an empty password.
bool UrlUserInfo(const std::string& url, std::string* user, std::string* password);

}  // namespace webdav
