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

int CompareNameViews(std::string_view a, std::string_view b) {
    const int folded = CompareFolded(a, b);
    if (folded != 0) {
        return folded;
    }
    const int bytes = a.compare(b);
    return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

// Appends `value` in the UTF-8 layout, extended to 21 bits for the markers
// of invalid bytes. The layout keeps the order of the values byte by byte,
// and no encoding is the start of another.
void AppendOrdered(std::string& out, char32_t value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

}  // namespace

std::string_view SortName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

int CompareNames(const std::string& a, const std::string& b) {
    return CompareNameViews(a, b);
}

std::string NameSortKey(std::string_view name) {
    std::string key;
    key.reserve(name.size() * 2 + 1);
    AppendNameSortKey(key, name);
    return key;
}

void AppendNameSortKey(std::string& key, std::string_view name) {
    // The folded characters, each shifted up by one so that no character
    // encodes to a 0 byte; then a 0 byte, which ends the shorter of two names
    // that agree so far before any further character; then the name's own
    // bytes, which decide between names equal but for case.
    std::size_t pos = 0;
    while (pos < name.size()) {
        const auto byte = static_cast<unsigned char>(name[pos]);
        if (byte < 0x7F) {
            // ASCII, the common case, without the decoder.
            key += static_cast<char>((byte >= 'A' && byte <= 'Z' ? byte + 0x20 : byte) + 1);
            ++pos;
            continue;
        }
        AppendOrdered(key, FoldCase(NextCodePoint(name, pos)) + 1);
    }
    key += '\0';
    key.append(name);
}

bool Resource::operator<(const Resource& other) const {
    if (m_type != other.m_type) {
        return m_type > other.m_type;
    }
    const int byName = CompareNameViews(SortName(m_path), SortName(other.m_path));
    if (byName != 0) {
        return byName < 0;
    }
    // Equal names (the same name in two folders, or "b" and "b/") still get
    // one fixed order.
    return m_path < other.m_path;
}

}  // namespace webdav
