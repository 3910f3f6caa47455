#include "webdav/server_url.h"

#include <neon/ne_uri.h>

#include "platform/ascii.h"
#include "webdav/utils.h"

namespace webdav {

namespace {

// Where the user information and host of a URL lie: [start, end) of the
// authority, and the "@" that ends the user information (npos when none).
// A password typed unescaped may hold an "@" itself: the host follows the
// last one.
struct Authority {
    std::string::size_type start = std::string::npos;
    std::string::size_type end = std::string::npos;
    std::string::size_type at = std::string::npos;
};

Authority FindAuthority(const std::string& url) {
    Authority result;
    const std::string::size_type schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0) {
        return result;
    }
    result.start = schemeEnd + 3;
    result.end = url.find_first_of("/?#", result.start);
    if (result.end == std::string::npos) {
        result.end = url.size();
    }
    const std::string::size_type at = url.rfind('@', result.end == 0 ? 0 : result.end - 1);
    if (at != std::string::npos && at >= result.start && at < result.end) {
        result.at = at;
    }
    return result;
}

std::string Decode(const std::string& text) {
    Utils utils;
    utils.Unescape(text);
    return utils.Result();
}

}  // namespace

bool IsServerUrl(const std::string& url) {
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F) {
            return false;
        }
    }
    const Authority authority = FindAuthority(url);
    if (authority.start == std::string::npos) {
        return false;
    }
    const std::string scheme = AsciiLowercase(url.substr(0, authority.start - 3));
    if (scheme != "http" && scheme != "https") {
        return false;
    }
    // Only the host and port are checked here, the user information being
    // free text.
    const std::string::size_type hostStart =
        authority.at == std::string::npos ? authority.start : authority.at + 1;
    const std::string hostPort = url.substr(hostStart, authority.end - hostStart);
    ne_uri uri{};
    const std::string plain = scheme + "://" + hostPort + "/";
    const bool ok =
        ne_uri_parse(plain.c_str(), &uri) == 0 && uri.host != nullptr && uri.host[0] != '\0';
    ne_uri_free(&uri);
    return ok;
}

std::string UrlWithoutUserInfo(const std::string& url) {
    const Authority authority = FindAuthority(url);
    if (authority.at == std::string::npos) {
        return url;
    }
    return url.substr(0, authority.start) + url.substr(authority.at + 1);
}

bool UrlUserInfo(const std::string& url, std::string* user, std::string* password) {
    const Authority authority = FindAuthority(url);
    if (authority.at == std::string::npos) {
        return false;
    }
    const std::string info = url.substr(authority.start, authority.at - authority.start);
    const std::string::size_type colon = info.find(':');
    *user = Decode(info.substr(0, colon));
    *password = colon == std::string::npos ? std::string() : Decode(info.substr(colon + 1));
    return true;
}

}  // namespace webdav
