#include "webdav/resource.h"

#include <cstddef>
#include <string_view>

namespace webdav {

namespace {

// Bytes that are not valid UTF-8 sort after every character, by their value.
constexpr char32_t kInvalidByteBase = 0x110000;

// Reads one character at `pos` and advances past it.
char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        ++pos;
        return kInvalidByteBase + lead;
    }
    if (pos + length > text.size()) {
        ++pos;
        return kInvalidByteBase + lead;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[pos + i]);
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return kInvalidByteBase + lead;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms and surrogates are not characters.
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        ++pos;
        return kInvalidByteBase + lead;
    }
    pos += length;
    return cp;
}

// Upper-case letters of the scripts a file name commonly uses map to their
// lower-case forms; full-width Latin letters matter in Japanese names.
char32_t FoldCase(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F) ||
        (c >= 0xFF21 && c <= 0xFF3A)) {
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    return c;
}

// The last segment of a path; a trailing "/" (a folder's) is not part of it.
std::string_view BaseName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

int CompareFolded(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t ca = FoldCase(NextCodePoint(a, i));
        const char32_t cb = FoldCase(NextCodePoint(b, j));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (i < a.size()) {
        return 1;
    }
    if (j < b.size()) {
        return -1;
    }
    return 0;
}

}  // namespace

int CompareNames(const std::string& a, const std::string& b) {
    const int folded = CompareFolded(a, b);
    if (folded != 0) {
        return folded;
    }
    const int bytes = a.compare(b);
    return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

bool Resource::operator<(const Resource& other) const {
    if (m_type != other.m_type) {
        return m_type > other.m_type;
    }
    const std::string_view name = BaseName(m_path);
    const std::string_view otherName = BaseName(other.m_path);
    const int byName = CompareNames(std::string(name), std::string(otherName));
    if (byName != 0) {
        return byName < 0;
    }
    // Equal names (the same name in two folders, or "b" and "b/") still get
    // one fixed order.
    return m_path < other.m_path;
}

}  // namespace webdav
