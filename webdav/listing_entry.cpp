#include "webdav/listing_entry.h"

#include <ne_dates.h>

#include <cstddef>
#include <limits>
#include <mutex>
#include <string_view>
#include <vector>

#include "webdav/utils.h"

namespace webdav {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool IsSchemeChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// The path part of an absolute path or absolute URL, query and fragment cut
// off; nullopt for any other form.
std::optional<std::string_view> HrefPath(std::string_view href) {
    std::size_t start = 0;
    if (href.starts_with("//")) {
        // A network-path reference: "//host/path".
        start = href.find_first_of("/?#", 2);
    } else if (href.starts_with("/")) {
        start = 0;
    } else {
        const std::size_t colon = href.find("://");
        if (colon == std::string_view::npos || colon == 0) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < colon; ++i) {
            if (!IsSchemeChar(href[i])) {
                return std::nullopt;
            }
        }
        start = href.find_first_of("/?#", colon + 3);
    }
    if (start == std::string_view::npos || href[start] != '/') {
        return std::string_view("/");
    }
    const std::size_t end = href.find_first_of("?#", start);
    return href.substr(start, end == std::string_view::npos ? href.npos : end - start);
}

// The decoded segments of a path, with empty, "." and ".." segments resolved.
// Decoding comes first because "%2E%2E" is the same segment as "..".
std::optional<std::vector<std::string>> DecodedSegments(std::string_view href) {
    const std::optional<std::string_view> path = HrefPath(Trim(href));
    if (!path) {
        return std::nullopt;
    }
    std::vector<std::string> segments;
    Utils utils;
    std::size_t pos = 0;
    while (pos <= path->size()) {
        std::size_t slash = path->find('/', pos);
        if (slash == std::string_view::npos) {
            slash = path->size();
        }
        const std::string_view raw = path->substr(pos, slash - pos);
        pos = slash + 1;
        if (raw.empty()) {
            continue;
        }
        utils.Unescape(std::string(raw));
        const std::string& segment = utils.Result();
        if (segment == ".") {
            continue;
        }
        if (segment == "..") {
            if (!segments.empty()) {
                segments.pop_back();
            }
            continue;
        }
        segments.push_back(segment);
    }
    return segments;
}

// One decoded segment in the canonical escaping. A "/" inside it is escaped
// too: it is part of the name, not a boundary.
std::string EscapeSegment(Utils& utils, const std::string& segment) {
    utils.Escape(segment);
    std::string escaped;
    for (char c : utils.Result()) {
        if (c == '/') {
            escaped += "%2F";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::optional<Resource> MakeListingEntry(const std::string& requestedEscapedPath,
                                         const std::string& href, bool isCollection,
                                         const char* contentLength, const char* lastModified) {
    const auto folder = DecodedSegments(requestedEscapedPath);
    const auto entry = DecodedSegments(href);
    if (!folder || !entry) {
        return std::nullopt;
    }
    if (entry->size() != folder->size() + 1) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < folder->size(); ++i) {
        if ((*folder)[i] != (*entry)[i]) {
            return std::nullopt;
        }
    }

    Utils utils;
    std::string path;
    for (const std::string& segment : *entry) {
        path += '/';
        path += EscapeSegment(utils, segment);
    }
    if (isCollection) {
        path += '/';
    }

    Resource resource;
    resource.SetPath(path);
    resource.SetType(isCollection ? Resource::Collection : Resource::File);
    resource.SetSize(isCollection ? 0 : ParseContentLength(contentLength));
    resource.SetModifiedTime(ParseLastModified(lastModified));
    return resource;
}

std::int64_t ParseContentLength(const char* value) {
    if (value == nullptr) {
        return 0;
    }
    std::string_view text = Trim(value);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return 0;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t size = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        const int digit = c - '0';
        if (size > (kMax - digit) / 10) {
            return 0;
        }
        size = size * 10 + digit;
    }
    return size;
}

std::int64_t ParseLastModified(const char* value) {
    if (value == nullptr) {
        return 0;
    }
    const std::string text(Trim(value));
    if (text.empty()) {
        return 0;
    }
    // neon's parsers go through mktime, which rereads the process's time
    // zone; the connections of one task parse dates at once, so they take
    // turns here.
    static std::mutex parseLock;
    const std::lock_guard<std::mutex> lock(parseLock);
    // ne_httpdate_parse tries RFC 1123, RFC 850/1036 and asctime in turn. Some
    // servers send the ISO 8601 form of creationdate here instead.
    time_t time = ne_httpdate_parse(text.c_str());
    if (time == static_cast<time_t>(-1)) {
        time = ne_iso8601_parse(text.c_str());
    }
    if (time == static_cast<time_t>(-1)) {
        return 0;
    }
    return static_cast<std::int64_t>(time);
}

}  // namespace webdav
