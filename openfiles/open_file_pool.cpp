#include "openfiles/open_file_pool.h"

#include <unistd.h>

COpenFilePool& COpenFilePool::Instance() {
    // Never destroyed: the remote pane may still read it while statics are
    // torn down at exit.
    static COpenFilePool* pool = new COpenFilePool();
    return *pool;
}

void COpenFilePool::Add(const COpenFile& file) {
    m_files.insert_or_assign(file.localPath, file);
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

void COpenFilePool::ForEach(const std::function<void(const COpenFile&)>& visit) const {
    for (const auto& entry : m_files) {
        visit(entry.second);
    }
}

void COpenFilePool::DeleteLocalCopies() const {
    for (const auto& entry : m_files) {
        // unlink, not remove: a folder that has taken the copy's name is not
        // ours to delete.
        ::unlink(entry.first.c_str());
    }
}
