#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace webdav {

// One entry of a listing, local or remote.
class Resource {
public:
    enum Type { File = 0, Collection = 1 };

    const std::string& GetPath() const { return m_path; }
    void SetPath(const std::string& path) { m_path = path; }
    Type GetType() const { return m_type; }
    void SetType(Type type) { m_type = type; }
    std::int64_t GetSize() const { return m_size; }
    void SetSize(std::int64_t size) { m_size = size; }
    // Seconds since 1970-01-01 UTC.
    std::int64_t GetModifiedTime() const { return m_modifiedTime; }
    void SetModifiedTime(std::int64_t time) { m_modifiedTime = time; }

    // The default order of a fresh listing: folders first, then names without
    // regard to case.
    bool operator<(const Resource& other) const;

private:
    std::string m_path;
    Type m_type = File;
    std::int64_t m_size = 0;
    std::int64_t m_modifiedTime = 0;
};

// The name order of the file lists: <0, 0 or >0 as `a` sorts before, with or
// after `b`. Letters compare without regard to case (ASCII, Latin-1 and
// full-width Latin letters); every other character, punctuation included,
// compares by its code point. Equal names under that rule are ordered by
// their bytes, so the order is total and the same on every run.
int CompareNames(const std::string& a, const std::string& b);

// A key for sorting many names: comparing two keys as byte strings
// (std::string::compare) gives the order of CompareNames, ties included. A
// sort then folds each name once instead of at every comparison.
std::string NameSortKey(std::string_view name);
// The same key appended to `key`, for keys kept side by side in one buffer.
void AppendNameSortKey(std::string& key, std::string_view name);

// The name an entry is ordered by: the last segment of its path, a folder's
// trailing "/" not counted.
std::string_view SortName(std::string_view path);

}  // namespace webdav
