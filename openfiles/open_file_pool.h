#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_digest.h"
#include "webdav/endpoint.h"
#include "webdav/validators.h"

// Where an opened copy stands against the server's file.
enum class OpenFileState : std::int32_t {
    Unchanged = 0,     // as fetched: "未変更"
    Changed = 1,       // edited and not written back: "変更あり"
    Uploaded = 2,      // the edit is on the server: "アップロード済み"
    UploadFailed = 3,  // writing it back failed or was declined: "アップロード失敗"
};

// The word the open files window shows for a state.
const char* OpenFileStateLabel(OpenFileState state);

// A remote file opened locally: the local copy in the temporary folder, the
// server file it was fetched from, and what is needed to tell and write back
// its edits.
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

    // True when the copy holds an edit the server does not have.
    bool HasUnsavedEdit() const {
        return state == OpenFileState::Changed || state == OpenFileState::UploadFailed;
    }

    std::string localPath;
    std::string remotePath;
    // The server it came from, for writing it back there whatever the remote
    // pane is connected to by then.
    webdav::Endpoint endpoint;
    // The copy right after the fetch.
    FileSnapshot fetched;
    // The content the server holds as far as this run knows: the fetched
    // one, then the last one written back.
    std::string serverSha256;
    // The server's version of the file the copy was fetched from or last
    // written over; the next write-back expects it.
    webdav::Validators remoteVersion;
    OpenFileState state = OpenFileState::Unchanged;
    std::int64_t lastChange = 0;  // seconds since the epoch of the last edit seen, 0 none
    bool alwaysUpload = false;    // "常にアップロード（このファイル）" was chosen
};

// The remote files opened locally during this run, keyed by local path. Keys
// compare byte-wise, so two spellings of one path are two entries. Only the
// window thread uses the pool, so it takes no lock.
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
    // Forgets an entry; its local copy stays where it is.
    void Remove(const std::string& localPath);

    // Rows for the open files window: the number of local paths and the one at
    // an index (the index must be below the count).
    std::size_t GetCount() const { return m_keys.size(); }
    const std::string& GetKeyAt(std::size_t index) const { return m_keys.at(index); }

    // The entry under a local path, or null.
    const COpenFile* Lookup(const std::string& localPath) const;
    // Changes the entry under a local path (nothing when there is none) and
    // tells the listeners.
    void Update(const std::string& localPath, const std::function<void(COpenFile&)>& change);

    // Visits every entry once.
    void ForEach(const std::function<void(const COpenFile&)>& visit) const;

    // The copy now holds `now`: an entry whose server content differs becomes
    // Changed, with `when` as its last change. True when it did; false when
    // the content is the server's or the path is not in the pool.
    bool NoteContent(const std::string& localPath, const FileSnapshot& now, std::int64_t when);
    // Hashes every copy now and notes what differs, so that an edit saved
    // just before the program closes counts although no watcher saw it yet.
    // A copy whose fetched content is unknown is left as it is.
    void CheckAllNow(std::int64_t when);
    // The local paths of the copies holding an edit the server does not have.
    std::vector<std::string> UnsavedCopies() const;

    // Deletes the local copy of every entry that holds no unsaved edit. A
    // copy that cannot be deleted (already gone, a folder under its name) is
    // skipped; the entries stay. Used when the main window closes.
    void DeleteLocalCopies() const;

    // Called after every change of the pool, on the window thread. Returns
    // the id RemoveListener takes.
    int AddListener(std::function<void()> listener);
    void RemoveListener(int id);

private:
    void RebuildKeys();
    void Notify();

    std::map<std::string, COpenFile> m_files;
    // Exactly the keys of m_files, addressed by row.
    std::vector<std::string> m_keys;
    std::map<int, std::function<void()>> m_listeners;
    int m_nextListener = 1;
};
