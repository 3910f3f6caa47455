#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A settings document in the private-profile (INI) format, read and written as a
// whole. It behaves like the private-profile functions the settings file was
// designed for:
//   - "[name]" lines open sections, "key=value" lines give values; a line
//     without "=" carries nothing; CR LF, LF and CR all end a line;
//   - section and key names match without regard to ASCII case;
//   - names and values are trimmed of surrounding white space, and a value
//     enclosed in a pair of matching quotes (' or ") loses the pair;
//   - every value read is cut at kIniValueLimit bytes;
//   - of two sections (or two keys in one section) with the same name, the
//     first one is the one read;
//   - integers read as an optional sign and the leading digits.
// Sections keep the order in which they were first written.
inline constexpr std::size_t kIniValueLimit = 255;

class IniFile {
public:
    // Any bytes are accepted: text, garbage, NUL bytes, CR LF or LF line ends.
    static IniFile Parse(std::string_view bytes);
    // A missing or unreadable file (or one of more than 16 MiB) gives an empty document.
    static IniFile Load(const std::string& path);

    // The value, or `defaultValue` when the section or key does not exist.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue = {}) const;
    // The value read as ParseLeadingInt does; `defaultValue` when the key does
    // not exist or its value is empty.
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
    bool HasKey(std::string_view section, std::string_view key) const;

    // Appends the section unless a section of that name exists.
    void AddSection(std::string_view section);
    // Replaces the key's value in the (first) section of that name, or appends
    // the key, or the section with the key. The format cannot hold a line
    // break or a NUL byte inside a value, so these are dropped from `value`;
    // a value that would otherwise lose surrounding white space or quotes when
    // read is written enclosed in double quotes, so that it reads back as given.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);

    // The document as file bytes, LF line ends.
    std::string Serialize() const;

private:
    struct Entry {
        std::string key;
        std::string text;  // the value as it stands in the file
    };
    struct Section {
        std::string name;
        bool hasHeader = true;  // false for lines before the first section header
        std::vector<Entry> entries;
    };

    void AppendSection(std::string name);
    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);
    const Entry* FindEntry(std::string_view section, std::string_view key) const;

    std::vector<Section> m_sections;
    // Folded section name -> index of its first section; a file may hold very
    // many sections, and a reader looks them up one by one.
    std::unordered_map<std::string, std::size_t> m_firstSection;
};

// Reads an integer the way the private-profile integer reader and atoi do: an
// optional sign and the digits that follow; no digits give 0. Too many digits
// wrap around modulo 2^32 instead of overflowing.
int ParseLeadingInt(std::string_view text);
