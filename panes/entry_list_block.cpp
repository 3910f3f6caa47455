/*
 * Carries lists of local paths between this program and the clipboard or a drop.
 * BuildEntryListBlock and ParseEntryListBlock write and read a fixed-layout binary block: a
 * little-endian count, a cut flag, then one zero-filled record per path. The other functions turn
 * paths into file URLs for text/uri-list and back, read the GNOME and KDE clipboard variants, and
 * make every path absolute and free of "." and ".." on the way.
 */
#include "panes/entry_list_block.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/ascii.h"

namespace {

bool IsUnreservedPathByte(unsigned char c) {
    // The slash is kept literal so the URL keeps its path structure; every other byte is
    // percent-encoded.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

bool PercentDecode(const std::string& text, std::string& decoded) {
    decoded.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // A '%' needs two digits after it, so "%4" at the end of the text fails the whole decode.
        if (i + 2 >= text.size()) {
            return false;
        }
        const int high = HexDigitValue(text[i + 1]);
        const int low = HexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return false;
        }
        // Two hex digits make one byte: "%41" gives 4 * 16 + 1 = 65, the letter 'A'.
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // On ERANGE the buffer doubles from 4096 bytes; once a 2 MiB buffer still does not fit, or
        // on any other error, "/" is used.
        if (errno != ERANGE || buffer.size() > (1u << 20)) {
            return "/";
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// The lines of a text in order, without their CR LF or LF.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        // Only a single CR right before the LF is removed, so CR LF and LF texts split alike; a
        // final newline adds no empty line.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::string BuildEntryListBlock(const std::vector<std::string>& paths, bool cut) {
    const std::size_t count = paths.size();
    // The block is zero-filled first, so unused record bytes and the trailer stay zero.
    std::string block(kEntryListHeaderSize + count * kEntryRecordSize + kEntryListTrailerSize,
                      '\0');
    const auto n = static_cast<std::uint32_t>(count);
    for (int i = 0; i < 4; ++i) {
        // The count is written low byte first: 3 paths give the bytes 3, 0, 0, 0.
        block[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    }
    block[4] = cut ? 1 : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& path = paths[i];
        // A longer path is cut at kEntryPathLimit bytes; MayBeCutEntryPath tells a reader when
        // that may have happened.
        const std::size_t length = std::min(path.size(), kEntryPathLimit);
        std::copy_n(path.data(), length,
                    block.begin() +
                        static_cast<std::ptrdiff_t>(kEntryListHeaderSize + i * kEntryRecordSize));
    }
    return block;
}

bool ParseEntryListBlock(const std::string& block, EntryList& list) {
    list = EntryList();
    if (block.size() < kEntryListHeaderSize) {
        return false;
    }
    std::uint32_t raw = 0;
    // The same little-endian count, read from the fourth byte down to the first.
    for (int i = 3; i >= 0; --i) {
        raw = (raw << 8) | static_cast<unsigned char>(block[static_cast<std::size_t>(i)]);
    }
    const auto count = static_cast<std::int32_t>(raw);
    // A count with its top bit set reads as negative here and is refused.
    if (count < 0) {
        return false;
    }
    const std::size_t records = static_cast<std::size_t>(count);
    // Dividing rather than multiplying keeps a large count from overflowing; the check needs every
    // record wholly inside the block.
    if ((block.size() - kEntryListHeaderSize) / kEntryRecordSize < records) {
        return false;
    }
    list.cut = block[4] != 0;
    for (std::size_t i = 0; i < records; ++i) {
        const char* record = block.data() + kEntryListHeaderSize + i * kEntryRecordSize;
        // strnlen stops at the first zero byte or at the record's end, so a record filled to its
        // last byte still yields a bounded path.
        list.paths.emplace_back(record, ::strnlen(record, kEntryRecordSize));
    }
    return true;
}

bool MayBeCutEntryPath(const std::string& path) {
    return path.size() >= kEntryPathLimit;
}

std::string NormaliseLocalPath(const std::string& path) {
    if (path.empty()) {
        return path;
    }
    // A relative path is taken from the working folder before "." and ".." are resolved.
    const std::string absolute = path.front() == '/' ? path : CurrentFolder() + "/" + path;
    std::vector<std::string> levels;
    std::size_t start = 0;
    while (start <= absolute.size()) {
        std::size_t end = absolute.find('/', start);
        if (end == std::string::npos) {
            end = absolute.size();
        }
        const std::string level = absolute.substr(start, end - start);
        // ".." at the root stays at the root: "/a/./b/../c" gives "/a/c", and "/.." gives "/".
        if (level == "..") {
            if (!levels.empty()) {
                levels.pop_back();
            }
        } else if (!level.empty() && level != ".") {
            levels.push_back(level);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& level : levels) {
        result += "/" + level;
    }
    // All levels resolved away leave "/", never "".
    return result.empty() ? "/" : result;
}

std::string FileUrlFromPath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreservedPathByte(byte)) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0F];
        }
    }
    return url;
}

bool PathFromFileUrl(const std::string& url, std::string& path) {
    path.clear();
    // The scheme is case-insensitive; the rest is not.
    if (url.size() < 5) {
        return false;
    }
    if (!AsciiStartsWithIgnoringCase(url, "file:")) {
        return false;
    }
    std::string rest = url.substr(5);
    if (rest.starts_with("//")) {
        rest.erase(0, 2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string::npos) {
            return false;
        }
        const std::string host = AsciiLowercase(rest.substr(0, slash));
        // Another machine's file cannot be read here.
        if (!host.empty() && host != "localhost") {
            return false;
        }
        rest.erase(0, slash);
    }
    if (rest.empty() || rest.front() != '/') {
        return false;
    }
    std::string decoded;
    // A decoded zero byte is refused because the path would be cut short where the system reads
    // it.
    if (!PercentDecode(rest, decoded) || decoded.find('\0') != std::string::npos) {
        return false;
    }
    path = NormaliseLocalPath(decoded);
    return true;
}

std::string EncodeUriList(const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths) {
        text += FileUrlFromPath(NormaliseLocalPath(path));
        // Each URL ends in CR LF, as text/uri-list lines do.
        text += "\r\n";
    }
    return text;
}

std::vector<std::string> DecodeUriList(const std::string& text) {
    std::vector<std::string> paths;
    for (const std::string& line : SplitLines(text)) {
        // Blank lines and '#' comment lines of text/uri-list are skipped, as is any line that is
        // not a local file URL.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::string path;
        if (PathFromFileUrl(line, path)) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

bool DecodeGnomeCopiedFiles(const std::string& text, bool& cut, std::vector<std::string>& paths) {
    cut = false;
    paths.clear();
    const std::vector<std::string> lines = SplitLines(text);
    // The first line must be exactly "cut" or "copy"; otherwise the text is refused with cut false
    // and no paths.
    if (lines.empty() || (lines.front() != "cut" && lines.front() != "copy")) {
        return false;
    }
    cut = lines.front() == "cut";
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string path;
        // Lines that are not local file URLs are dropped without failing the whole text.
        if (!lines[i].empty() && PathFromFileUrl(lines[i], path)) {
            paths.push_back(std::move(path));
        }
    }
    return true;
}

bool DecodeKdeCutSelection(const std::string& text) {
    // Only a first byte of '1' means cut; empty text or any other start means copy.
    return !text.empty() && text.front() == '1';
}
