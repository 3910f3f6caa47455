// The work of the task kinds that read or change the server without moving
// file contents: listing, delete, make folder, move and copy.

#include "platform/path_join.h"
#include "transfer/transfer_thread.h"
#include "webdav/operation_line.h"
#include "webdav/remote_path.h"
#include "webdav/utils.h"

namespace {

// A plain path as the server compares it: escaped, without a trailing "/".
std::string EntryKey(const std::string& path) {
    std::string escaped = EscapePath(path);
    while (escaped.size() > 1 && escaped.back() == '/') {
        escaped.pop_back();
    }
    return escaped;
}

// Whether two plain paths name one entry on the server: compared as sent, so
// "a" and "a/" (a folder with or without its "/") are one, "a" and "A" two.
bool SameRemoteEntry(const std::string& a, const std::string& b) {
    return EntryKey(a) == EntryKey(b);
}

// Whether `path` lies below the folder `folder`, compared as sent.
bool BelowFolder(const std::string& folder, const std::string& path) {
    const std::string prefix = WithTrailingSlash(EntryKey(folder));
    const std::string key = EntryKey(path);
    return key.size() > prefix.size() && key.starts_with(prefix);
}

// A folder is named with its trailing "/" in every request that changes it:
// nginx refuses a DELETE, MOVE or COPY of a collection without it (409), and
// a MOVE or COPY whose source and Destination differ in it. Callers may give
// either sign of a folder, the type or the "/".
std::string RequestPath(const webdav::Resource& entry, bool folder) {
    std::string path = entry.GetPath();
    if (folder && (path.empty() || path.back() != '/')) {
        path += '/';
    }
    return path;
}

bool IsFolder(const webdav::Resource& entry) {
    const std::string& path = entry.GetPath();
    return entry.GetType() == webdav::Resource::Collection || (!path.empty() && path.back() == '/');
}

}  // namespace

bool CTransferThread::ListFolderEntries(const std::string& folderPath,
                                        std::vector<ListedEntry>& entries) {
    return ListFolderEntries(m_dav, folderPath, entries);
}

bool CTransferThread::ListFolderEntries(MyWebDAV& dav, const std::string& folderPath,
                                        std::vector<ListedEntry>& entries) {
    // Listed by its collection name too: nginx takes a PROPFIND of the
    // folder its DAV location serves, named without the "/", for a plain
    // page request (405); Apache redirects it, which costs a round trip.
    const std::string folder =
        folderPath.empty() || folderPath.back() == '/' ? folderPath : folderPath + '/';
    std::vector<webdav::Resource> members;
    const bool ok = dav.GetList(folder, &members);
    WriteOperationLine(ok, "PROPFIND", folder, dav.GetLastFailure());
    entries.clear();
    entries.reserve(members.size());
    for (const webdav::Resource& member : members) {
        ListedEntry entry{member, member.GetPath()};
        if (webdav::HasUnsafeBaseName(entry.escapedPath)) {
            // Unescaped, the name would read as another entry ("a%2Fb" as
            // "b" in a folder "a") and every later request on it would
            // reach that one.
            std::string kept = PlainPathKeepingName(entry.escapedPath);
            if (entry.resource.GetType() == webdav::Resource::Collection) {
                kept += '/';
            }
            entry.resource.SetPath(kept);
        } else {
            entry.resource.SetPath(UnescapePath(entry.escapedPath));
        }
        entries.push_back(std::move(entry));
    }
    return ok;
}

bool CTransferThread::ListFolder(const std::string& folder,
                                 std::vector<webdav::Resource>& entries) {
    std::vector<ListedEntry> listed;
    const bool ok = ListFolderEntries(folder, listed);
    entries.clear();
    entries.reserve(listed.size());
    for (const ListedEntry& entry : listed) {
        entries.push_back(entry.resource);
    }
    return ok;
}

void CTransferThread::ChangeFolderTask() {
    if (m_task.sources.empty()) {
        return;
    }
    if (!ListFolder(m_task.sources.front().GetPath(), m_task.destinations)) {
        m_task.failure = m_dav.GetLastFailure();
    }
}

void CTransferThread::DeleteTask() {
    // No cancel test: every entry the user confirmed gets its line. After a
    // cancel the connection is aborted, so the DELETE in flight and every one
    // after it fails at once and says ERROR: the log names each entry that
    // may still exist.
    for (const webdav::Resource& source : m_task.sources) {
        const std::string path = RequestPath(source, IsFolder(source));
        const bool ok = m_dav.Delete(path);
        WriteOperationLine(ok, "DELETE", path, m_dav.GetLastFailure());
    }
}

void CTransferThread::MakeFolderTask() {
    if (m_task.sources.empty()) {
        return;
    }
    const std::string& path = m_task.sources.front().GetPath();
    const bool ok = m_dav.MakeCollection(path);
    WriteOperationLine(ok, "MKDIR", path, m_dav.GetLastFailure());
}

void CTransferThread::MoveOrCopyTask(bool copy) {
    if (m_task.sources.empty() || m_task.destinations.empty()) {
        return;
    }
    const bool folder = IsFolder(m_task.sources.front());
    const std::string source = RequestPath(m_task.sources.front(), folder);
    const std::string target = RequestPath(m_task.destinations.front(), folder);
    const char* word = copy ? "COPY" : "MOVE";
    if (SameRemoteEntry(source, target)) {
        // Pasting a cut entry into its own folder, say. Asked to replace an
        // entry by itself, some servers (nginx) delete it or empty it.
        WriteOperationLine(false, word, source, target, LocalFailure("元と同じ場所です"));
        return;
    }
    if (folder && BelowFolder(source, target)) {
        // Asked to move a folder into itself, nginx reports success and the
        // folder is gone; rclone copies a folder into itself until it fails.
        WriteOperationLine(false, word, source, target, LocalFailure("元のフォルダの中です"));
        return;
    }
    bool overwrite = false;
    switch (TargetPresence(target)) {
        case Presence::Unknown:
            // Whether the target exists is unknown: nothing is replaced that
            // the user was not asked about.
            WriteOperationLine(false, word, source, target, m_dav.GetLastFailure());
            return;
        case Presence::Present:
            if (Ask(false, nullptr, OverwriteTargetQuestion(target)) != kAnswerYes) {
                return;
            }
            overwrite = true;
            break;
        case Presence::Absent:
            // Without the answer, the server must not replace what may have
            // appeared at the target since.
            break;
    }
    const bool ok =
        copy ? m_dav.Copy(source, target, overwrite) : m_dav.Move(source, target, overwrite);
    WriteOperationLine(ok, word, source, target, m_dav.GetLastFailure());
}

CTransferThread::Presence CTransferThread::TargetPresence(const std::string& path) {
    if (m_dav.GetFileProperty(path)) {
        return Presence::Present;
    }
    return webdav::IsNotFound(m_dav.GetLastFailure()) ? Presence::Absent : Presence::Unknown;
}
