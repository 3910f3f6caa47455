#pragma once

#include <string>

namespace webdav {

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
