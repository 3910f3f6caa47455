/*
 * Cuts a typed server URL into scheme, user information, host and port, and the rest by plain
 * string searches in SplitUrl, which every other function here starts from. SplitHostPort and
 * UrlPathPart take its pieces further. IsServerUrl hands only the scheme and host:port to neon's
 * URI parser, and the two user-information functions either drop the part before the host or
 * percent-decode it.
 */
#include "webdav/server_url.h"

#include <neon/ne_uri.h>

#include <algorithm>

#include "platform/ascii.h"
#include "webdav/utils.h"

namespace webdav {

namespace {

// Returns Result() rather than the returned pointer, so bytes after a decoded "%00" are kept.
std::string Decode(const std::string& text) {
    Utils utils;
    utils.Unescape(text);
    return utils.Result();
}

}  // namespace

bool SplitUrl(std::string_view url, UrlParts* parts) {
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) {
        return false;
    }
    const std::size_t start = schemeEnd + 3;
    const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
    std::string_view authority = url.substr(start, end - start);
    UrlParts result;
    result.scheme = url.substr(0, schemeEnd);
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        result.hasUserInfo = true;
        result.userInfo = authority.substr(0, at);
        authority.remove_prefix(at + 1);
    }
    result.hostPort = authority;
    result.rest = url.substr(end);
    *parts = std::move(result);
    return true;
}

bool SplitHostPort(std::string_view hostPort, std::string* host, std::string* afterHost) {
    if (hostPort.starts_with('[')) {
        const std::size_t close = hostPort.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        *host = hostPort.substr(1, close - 1);
        *afterHost = hostPort.substr(close + 1);
        return true;
    }
    // Without brackets the first ":" ends the host, and with none the whole text is the host:
    // "h:80" gives "h" and ":80", while "h" gives "h" and "".
    const std::size_t colon = std::min(hostPort.find(':'), hostPort.size());
    *host = hostPort.substr(0, colon);
    *afterHost = hostPort.substr(colon);
    return true;
}

std::string UrlPathPart(const UrlParts& parts) {
    if (!parts.rest.starts_with('/')) {
        return {};
    }
    return parts.rest.substr(0, parts.rest.find_first_of("?#"));
}

bool IsServerUrl(const std::string& url) {
    for (unsigned char c : url) {
        // Control bytes, space and DEL anywhere in the text refuse the URL before it is split.
        if (c <= 0x20 || c == 0x7F) {
            return false;
        }
    }
    UrlParts parts;
    if (!SplitUrl(url, &parts) || parts.scheme.empty()) {
        return false;
    }
    const std::string scheme = AsciiLowercase(parts.scheme);
    if (scheme != "http" && scheme != "https") {
        return false;
    }
    // Only the host and port are checked here, the user information being
    // free text.
    ne_uri uri{};
    const std::string plain = scheme + "://" + parts.hostPort + "/";
    const bool ok =
        ne_uri_parse(plain.c_str(), &uri) == 0 && uri.host != nullptr && uri.host[0] != '\0';
    ne_uri_free(&uri);
    return ok;
}

std::string UrlWithoutUserInfo(const std::string& url) {
    UrlParts parts;
    if (!SplitUrl(url, &parts) || parts.scheme.empty() || !parts.hasUserInfo) {
        return url;
    }
    return parts.scheme + "://" + parts.hostPort + parts.rest;
}

bool UrlUserInfo(const std::string& url, std::string* user, std::string* password) {
    UrlParts parts;
    if (!SplitUrl(url, &parts) || parts.scheme.empty() || !parts.hasUserInfo) {
        return false;
    }
    // The first ":" splits, so "u:a:b" gives user "u" and password "a:b".
    const std::string::size_type colon = parts.userInfo.find(':');
    *user = Decode(parts.userInfo.substr(0, colon));
    *password =
        colon == std::string::npos ? std::string() : Decode(parts.userInfo.substr(colon + 1));
    return true;
}

}  // namespace webdav
