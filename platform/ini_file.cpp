#include "platform/ini_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/ascii.h"
#include "platform/posix_handles.h"

namespace {

// The white space the private-profile reader trims; 0x1A is the old
// end-of-file mark that some editors still leave behind.
bool IsIniSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0x1A;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsIniSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsIniSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

bool EnclosedInQuotes(std::string_view text) {
    return text.size() >= 2 && IsQuote(text.front()) && text.back() == text.front();
}

// A line break would end the line early and a NUL byte ends the text for
// every C-string reader of the file, so neither can be part of a name or value.
std::string DropLineBreaks(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n' && c != '\0') {
            result.push_back(c);
        }
    }
    return result;
}

// The file text of a value: the reader trims white space and strips one pair
// of enclosing quotes, so a value those would change is quoted to survive.
std::string EncodeValue(std::string_view value) {
    std::string text = DropLineBreaks(value);
    if (!text.empty() &&
        (IsIniSpace(text.front()) || IsIniSpace(text.back()) || EnclosedInQuotes(text))) {
        return '"' + text + '"';
    }
    return text;
}

std::string DecodeValue(std::string_view text) {
    if (EnclosedInQuotes(text)) {
        text = text.substr(1, text.size() - 2);
    }
    // Readers see the value as a C string.
    const auto nul = text.find('\0');
    if (nul != std::string_view::npos) {
        text = text.substr(0, nul);
    }
    if (text.size() > kIniValueLimit) {
        text = text.substr(0, kIniValueLimit);
    }
    return std::string(text);
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr std::size_t kMaxFileSize = std::size_t{16} * 1024 * 1024;

}  // namespace

IniFile IniFile::Parse(std::string_view bytes) {
    IniFile file;
    // Editors on some systems put a byte order mark before the first section.
    if (bytes.starts_with(kByteOrderMark)) {
        bytes.remove_prefix(3);
    }
    Section* current = nullptr;
    while (!bytes.empty()) {
        // CR LF, LF and a lone CR all end a line, so no value read ever holds a
        // line break and every value read can be written back unchanged.
        const auto end = bytes.find_first_of("\r\n");
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);

        line = Trim(line);
        if (line.empty()) {
            continue;
        }
        if (line.front() == '[') {
            const auto close = line.rfind(']');
            // A "[" line without "]" is no header; it is read as a key line.
            if (close != std::string_view::npos && close > 0) {
                file.AppendSection(std::string(Trim(line.substr(1, close - 1))));
                current = &file.m_sections.back();
                continue;
            }
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        if (current == nullptr) {
            file.m_sections.push_back(Section{{}, false, {}});
            current = &file.m_sections.back();
        }
        current->entries.push_back(Entry{std::string(Trim(line.substr(0, equals))),
                                         std::string(Trim(line.substr(equals + 1)))});
    }
    return file;
}

IniFile IniFile::Load(const std::string& path) {
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return {};
    }
    std::string bytes;
    char buffer[65536];
    bool failed = false;
    while (true) {
        const ssize_t count = read(fd.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            failed = true;
            break;
        }
        if (count == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
        // No settings file comes near this; a device or a runaway file read
        // as one would only exhaust the memory.
        if (bytes.size() > kMaxFileSize) {
            failed = true;
            break;
        }
    }
    if (failed) {
        return {};
    }
    return Parse(bytes);
}

void IniFile::AppendSection(std::string name) {
    // emplace keeps an existing entry, so the index points at the first section.
    m_firstSection.emplace(AsciiLowercase(name), m_sections.size());
    m_sections.push_back(Section{std::move(name), true, {}});
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
    const auto found = m_firstSection.find(AsciiLowercase(name));
    return found == m_firstSection.end() ? nullptr : &m_sections[found->second];
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

const IniFile::Entry* IniFile::FindEntry(std::string_view section, std::string_view key) const {
    const Section* found = FindSection(section);
    if (found == nullptr) {
        return nullptr;
    }
    for (const Entry& entry : found->entries) {
        if (AsciiEqualsIgnoringCase(entry.key, key)) {
            return &entry;
        }
    }
    return nullptr;
}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view defaultValue) const {
    const Entry* entry = FindEntry(section, key);
    if (entry == nullptr) {
        return std::string(defaultValue);
    }
    return DecodeValue(entry->text);
}

int IniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
    const Entry* entry = FindEntry(section, key);
    if (entry == nullptr) {
        return defaultValue;
    }
    const std::string value = DecodeValue(entry->text);
    // The platform reader cannot tell an empty value from a missing one.
    if (value.empty()) {
        return defaultValue;
    }
    return ParseLeadingInt(value);
}

bool IniFile::HasKey(std::string_view section, std::string_view key) const {
    return FindEntry(section, key) != nullptr;
}

void IniFile::AddSection(std::string_view section) {
    const std::string name(Trim(DropLineBreaks(section)));
    if (FindSection(name) == nullptr) {
        AppendSection(name);
    }
}

void IniFile::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    const std::string sectionName(Trim(DropLineBreaks(section)));
    // A key must not contain "=" or it would be split elsewhere when read.
    std::string keyName(Trim(DropLineBreaks(key)));
    keyName = keyName.substr(0, keyName.find('='));
    keyName = std::string(Trim(keyName));

    AddSection(sectionName);
    Section* target = FindSection(sectionName);
    for (Entry& entry : target->entries) {
        if (AsciiEqualsIgnoringCase(entry.key, keyName)) {
            entry.text = EncodeValue(value);
            return;
        }
    }
    target->entries.push_back(Entry{keyName, EncodeValue(value)});
}

std::string IniFile::Serialize() const {
    std::string out;
    // Reading drops a byte order mark at the start; a document whose first
    // line (keys read before any section) starts with one keeps it by writing
    // a second.
    if (!m_sections.empty() && !m_sections.front().hasHeader &&
        !m_sections.front().entries.empty() &&
        m_sections.front().entries.front().key.starts_with(kByteOrderMark)) {
        out += kByteOrderMark;
    }
    for (const Section& section : m_sections) {
        if (section.hasHeader) {
            out += '[';
            out += section.name;
            out += "]\n";
        }
        for (const Entry& entry : section.entries) {
            out += entry.key;
            out += '=';
            out += entry.text;
            out += '\n';
        }
    }
    return out;
}

int ParseLeadingInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsIniSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    }
    if (negative) {
        value = 0u - value;
    }
    return static_cast<int>(value);
}
