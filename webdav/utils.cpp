/*
 * Converts between UTF-8 and percent-escaped remote paths and takes paths apart. Each Utils method
 * writes its answer into the one m_result string and returns its c_str, so the next call
 * overwrites it. That holds inside the object too: GetBaseName ends in Unescape, and ResolvePath
 * may start with Escape. GetPath leans on SplitUrl and UrlPathPart. The free functions check a
 * decoded base name or escape raw bytes for the wire.
 */
#include "webdav/utils.h"

#include <cstddef>

#include "platform/ascii.h"
#include "webdav/server_url.h"

namespace webdav {

namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// The path without its trailing slashes; "/" (or "//") stays "/".
std::string_view WithoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path;
}

}  // namespace

const char* Utils::Escape(const std::string& utf8Path) {
    static const char kHex[] = "0123456789ABCDEF";
    m_result.clear();
    m_result.reserve(utf8Path.size());
    for (char ch : utf8Path) {
        const auto c = static_cast<unsigned char>(ch);
        // Example: "a b/ü" becomes "a%20b/%C3%BC"; "/" stays, so the segments survive.
        if (c == '/' || IsUnreserved(c)) {
            m_result += ch;
        } else {
            m_result += '%';
            m_result += kHex[c >> 4];
            m_result += kHex[c & 0x0F];
        }
    }
    return m_result.c_str();
}

const char* Utils::Unescape(const std::string& escapedPath) {
    m_result.clear();
    m_result.reserve(escapedPath.size());
    for (std::size_t i = 0; i < escapedPath.size(); ++i) {
        // Only a "%" with two hex digits decodes ("%41" to "A"); a lone "%" or "%zz" is copied as
        // it stands.
        if (escapedPath[i] == '%' && i + 2 < escapedPath.size() &&
            HexDigitValue(escapedPath[i + 1]) >= 0 && HexDigitValue(escapedPath[i + 2]) >= 0) {
            m_result += static_cast<char>(HexDigitValue(escapedPath[i + 1]) * 16 +
                                          HexDigitValue(escapedPath[i + 2]));
            i += 2;
        } else {
            m_result += escapedPath[i];
        }
    }
    return m_result.c_str();
}

const char* Utils::GetBaseName(const std::string& escapedPath) {
    const std::string_view path = WithoutTrailingSlashes(escapedPath);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return Unescape(std::string(name));
}

const char* Utils::GetParentPath(const std::string& escapedPath) {
    std::string_view path = WithoutTrailingSlashes(escapedPath);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        // A bare name lies in the root, where every remote path starts.
        m_result = "/";
        return m_result.c_str();
    }
    // Example: "/a/b/" gives "/a/", "a//b" gives "a/", and "/a" gives "/".
    path = WithoutTrailingSlashes(path.substr(0, slash + 1));
    m_result.assign(path);
    if (m_result.empty() || m_result.back() != '/') {
        m_result += '/';
    }
    return m_result.c_str();
}

const char* Utils::ResolvePath(const std::string& escapedFolder, const std::string& utf8Name,
                               bool escapeName) {
    // Escape writes m_result, so its result is copied into name before m_result is assigned below.
    std::string name = escapeName ? std::string(Escape(utf8Name)) : utf8Name;
    std::string folder = escapedFolder;
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    // Leading slashes go so that folder and name meet in one "/": "/dav" with "/x y", escaped,
    // gives "/dav/x%20y".
    while (!name.empty() && name.front() == '/') {
        name.erase(0, 1);
    }
    m_result = folder + name;
    return m_result.c_str();
}

const char* Utils::GetPath(const std::string& utf8Url) {
    UrlParts parts;
    if (!SplitUrl(utf8Url, &parts)) {
        // A path alone, or "host:port/path" typed without a scheme.
        const std::size_t start = utf8Url.starts_with('/') ? 0 : utf8Url.find_first_of("/?#");
        parts.rest = start == std::string::npos ? std::string() : utf8Url.substr(start);
    }
    m_result = UrlPathPart(parts);
    if (m_result.empty()) {
        m_result = "/";
    }
    return m_result.c_str();
}

bool HasUnsafeBaseName(const std::string& escapedPath) {
    Utils utils;
    utils.GetBaseName(escapedPath);
    return IsUnsafeBaseName(utils.Result());
}

bool IsUnsafeBaseName(const std::string& unescapedName) {
    return unescapedName.empty() || unescapedName == "." || unescapedName == ".." ||
           unescapedName.find('/') != std::string::npos ||
           unescapedName.find('\0') != std::string::npos;
}

std::string PercentEncodeRawBytes(std::string_view text, std::string_view alsoEscape) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Unlike Escape, "%" and other printable ASCII stay unless named in alsoEscape: "a b[1]"
        // with "[]" gives "a%20b%5B1%5D".
        if (c <= 0x20 || c >= 0x7F || alsoEscape.find(ch) != std::string_view::npos) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace webdav
