/*
 * Keeps the remote files opened in this run in a map keyed by local path, with a vector of the
 * same keys so rows can be addressed by index. Add and Remove rebuild that vector; Add, Remove,
 * Update, NoteContent and CheckAllNow then call every listener. An edit is found by comparing a
 * copy's content hash with serverSha256, the content the server is last known to hold.
 */
#include "openfiles/open_file_pool.h"

#include <unistd.h>

const char* OpenFileStateLabel(OpenFileState state) {
    switch (state) {
        case OpenFileState::Changed:
            return "変更あり";
        case OpenFileState::Uploaded:
            return "アップロード済み";
        case OpenFileState::UploadFailed:
            return "アップロード失敗";
        case OpenFileState::Unchanged:
        // Values outside the enumeration also read as unchanged.
        default:
            return "未変更";
    }
}

COpenFilePool& COpenFilePool::Instance() {
    // Never destroyed: the remote pane may still read it while statics are
    // torn down at exit.
    static COpenFilePool* pool = new COpenFilePool();
    return *pool;
}

void COpenFilePool::Add(const COpenFile& file) {
    // An existing entry of the same local path is replaced whole, with its state and hashes.
    m_files.insert_or_assign(file.localPath, file);
    RebuildKeys();
    Notify();
}

void COpenFilePool::Remove(const std::string& localPath) {
    // Nothing is rebuilt and no listener is called when the path was not in the pool.
    if (m_files.erase(localPath) != 0) {
        RebuildKeys();
        Notify();
    }
}

// m_keys follows the map's order, so row n is always the n-th local path in byte order.
void COpenFilePool::RebuildKeys() {
    m_keys.clear();
    m_keys.reserve(m_files.size());
    for (const auto& entry : m_files) {
        m_keys.push_back(entry.first);
    }
}

const COpenFile* COpenFilePool::Lookup(const std::string& localPath) const {
    auto found = m_files.find(localPath);
    return found != m_files.end() ? &found->second : nullptr;
}

void COpenFilePool::Update(const std::string& localPath,
                           const std::function<void(COpenFile&)>& change) {
    // The key set stays the same here, so m_keys is not rebuilt; unknown paths change nothing and
    // call no listener.
    auto found = m_files.find(localPath);
    if (found == m_files.end()) {
        return;
    }
    change(found->second);
    Notify();
}

void COpenFilePool::ForEach(const std::function<void(const COpenFile&)>& visit) const {
    for (const auto& entry : m_files) {
        visit(entry.second);
    }
}

bool COpenFilePool::NoteContent(const std::string& localPath, const FileSnapshot& now,
                                std::int64_t when) {
    auto found = m_files.find(localPath);
    // A copy whose hash matches the server's leaves its state as it was, so an edit undone by hand
    // does not turn back to Unchanged here.
    if (found == m_files.end() || now.sha256 == found->second.serverSha256) {
        return false;
    }
    found->second.state = OpenFileState::Changed;
    found->second.lastChange = when;
    Notify();
    return true;
}

void COpenFilePool::CheckAllNow(std::int64_t when) {
    for (auto& [path, file] : m_files) {
        // Without the fetched content's hash nothing can be told.
        if (file.HasUnsavedEdit() || file.serverSha256.empty()) {
            continue;
        }
        const auto now = SnapshotFile(path);
        // A copy that cannot be hashed (gone, unreadable) keeps its state.
        if (now && now->sha256 != file.serverSha256) {
            file.state = OpenFileState::Changed;
            file.lastChange = when;
        }
    }
    // Listeners are told once after the whole pass, even when nothing changed.
    Notify();
}

std::vector<std::string> COpenFilePool::UnsavedCopies() const {
    std::vector<std::string> paths;
    for (const auto& [path, file] : m_files) {
        if (file.HasUnsavedEdit()) {
            paths.push_back(path);
        }
    }
    return paths;
}

void COpenFilePool::DeleteLocalCopies() const {
    for (const auto& [path, file] : m_files) {
        if (file.HasUnsavedEdit()) {
            continue;
        }
        // unlink, not remove: a folder that has taken the copy's name is not
        // ours to delete.
        ::unlink(path.c_str());
    }
}

int COpenFilePool::AddListener(std::function<void()> listener) {
    // Ids start at 1 and only grow, so an id removed is never handed out again.
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void COpenFilePool::RemoveListener(int id) {
    m_listeners.erase(id);
}

void COpenFilePool::Notify() {
    // A copy: a listener may remove itself.
    const auto listeners = m_listeners;
    for (const auto& [id, listener] : listeners) {
        listener();
    }
}
