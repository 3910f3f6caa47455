// Uploads: the local tree is searched in full first, then walked depth first,
// making each remote folder and putting one file at a time into it.

#include <sys/stat.h>

#include <set>

#include "log/log.h"
#include "transfer/transfer_thread.h"
#include "webdav/operation_line.h"

namespace {

std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// True when the path names something other than a regular file (a device,
// a pipe, whose reading could wait forever). Paths that cannot be looked at
// are left to the upload, which then fails and says so.
bool IsSpecialFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

}  // namespace

void CTransferThread::UploadTask() {
    std::vector<Node> top;
    std::vector<LocalSkip> skipped;
    const auto cancelled = [this] { return IsCancelled(); };
    for (const webdav::Resource& source : m_task.sources) {
        // A cancel still lets the walk below start: it makes the base folder
        // and stops at its first test.
        if (IsCancelled()) {
            break;
        }
        Node node(source);
        if (node.resource.GetType() == webdav::Resource::Collection) {
            BuildLocalTree(node, cancelled, skipped);
        }
        top.push_back(std::move(node));
    }
    for (const LocalSkip& skip : skipped) {
        Log::Write(FormatOperationLine(false, "PUT", skip.path, skip.reason));
    }
    if (m_task.destinations.empty()) {
        return;
    }
    WalkState state;
    UploadWalk(m_task.destinations.front().GetPath(), top, state);
}

void CTransferThread::UploadWalk(const std::string& base, const std::vector<Node>& list,
                                 WalkState& state) {
    std::string folder = base;
    if (folder.empty() || folder.back() != '/') {
        folder += "/";
    }
    for (const std::string& name : state.folderStack) {
        folder += name + "/";
    }
    // Fails harmlessly for a folder that exists. Made by this task, the folder
    // held nothing a moment ago, so asking the server whether each file
    // exists would only cost a request per file; the names put so far are
    // enough (folded to lower case, for servers that ignore case).
    const bool createdNow = m_dav.MakeCollection(folder);
    std::set<std::string> namesPut;

    for (const Node& node : list) {
        if (IsCancelled()) {
            break;
        }
        const std::string name = LocalBaseName(node.resource.GetPath());
        const bool mayExist = !createdNow || !namesPut.insert(AsciiLower(name)).second;
        if (node.resource.GetType() == webdav::Resource::Collection) {
            state.folderStack.push_back(name);
            UploadWalk(base, node.children, state);
            if (state.abortTransfer) {
                return;
            }
            state.folderStack.pop_back();
            continue;
        }
        const std::string remote = folder + name;
        if (mayExist && state.askOverwrite && m_dav.GetFileProperty(remote) &&
            !DecideOverwrite(remote, GetNotifyTarget(), state)) {
            if (state.abortTransfer) {
                return;
            }
            continue;
        }
        PutFile(node.resource.GetPath(), remote);
    }
}

void CTransferThread::PutFile(const std::string& localPath, const std::string& remotePath) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_currentLocal = localPath;
        m_currentRemote = remotePath;
    }
    const bool ok = !IsSpecialFile(localPath) && m_dav.Put(remotePath, localPath);
    WriteOperationLine(ok, "PUT", localPath, remotePath);
}
