#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A remote file opened locally: the local copy in the temporary folder and the
// server path it was fetched from.
class COpenFile {
public:
    COpenFile() = default;
    COpenFile(std::string local, std::string remote)
        : localPath(std::move(local)), remotePath(std::move(remote)) {}
    COpenFile(const COpenFile&) = default;
    COpenFile& operator=(const COpenFile&) = default;
    COpenFile(COpenFile&&) = default;
    COpenFile& operator=(COpenFile&&) = default;
    virtual ~COpenFile() = default;

    std::string localPath;
    std::string remotePath;
};

// The remote files opened locally during this run, keyed by local path. Keys
// compare byte-wise, so two spellings of one path are two entries. Entries are
// added or replaced, never removed. Only the window thread uses the pool, so
// it takes no lock.
class COpenFilePool {
public:
    COpenFilePool() = default;
    COpenFilePool(const COpenFilePool&) = delete;
    COpenFilePool& operator=(const COpenFilePool&) = delete;
    virtual ~COpenFilePool() = default;

    // The process-wide pool, empty on first use; it lives until the process
    // ends.
    static COpenFilePool& Instance();

    // Stores a copy under its local path, replacing an entry of the same path.
    void Add(const COpenFile& file);

    // Rows for the open files window: the number of local paths and the one at
    // an index (the index must be below the count).
    std::size_t GetCount() const { return m_keys.size(); }
    const std::string& GetKeyAt(std::size_t index) const { return m_keys.at(index); }

    // The entry under a local path, or null.
    const COpenFile* Lookup(const std::string& localPath) const;

    // Visits every entry once.
    void ForEach(const std::function<void(const COpenFile&)>& visit) const;

    // Deletes the local copy of every entry. A copy that cannot be deleted
    // (still locked by its program, already gone) is skipped; the entries
    // stay. Used when the main window closes.
    void DeleteLocalCopies() const;

private:
    std::map<std::string, COpenFile> m_files;
    // Exactly the keys of m_files, addressed by row.
    std::vector<std::string> m_keys;
};
