#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

// The version record of an executable file: the twelve names below and their
// values, as the build embedded them. A file without the record gives empty
// values.
class FileVersionInfo {
public:
    static constexpr std::array<const char*, 12> kNames = {
        "Comments",       "InternalName",   "ProductName",      "CompanyName",
        "LegalCopyright", "ProductVersion", "FileDescription",  "LegalTrademarks",
        "PrivateBuild",   "FileVersion",    "OriginalFilename", "SpecialBuild"};

    explicit FileVersionInfo(const std::string& path);
    virtual ~FileVersionInfo() = default;

    // The value stored under `name`, or an empty string.
    std::string Get(const std::string& name) const;

    std::string ProductVersion() const { return Get("ProductVersion"); }
    std::string ProductName() const { return Get("ProductName"); }
    std::string FileVersion() const { return Get("FileVersion"); }

    // The values of a record that starts at `data` (its marker included);
    // false when it is not a whole record. Exposed for the tests.
    static bool ParseRecord(std::string_view data, std::map<std::string, std::string>* values);

private:
    std::map<std::string, std::string> m_values;
};

// The product version of the running program ("1.0.0.0"), read from its own
// executable once and then remembered; the value built into this code when
// the file cannot be read.
std::string ProductVersionString();

// "mirle " followed by the product version: the User-Agent of every request.
std::string UserAgent();
