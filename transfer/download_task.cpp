// Downloads: the remote tree is listed in full first, then walked depth first
// into the local folder, each local folder made before its files are handed
// out (tree_transfer.cpp moves them).

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "log/log.h"
#include "platform/path_join.h"
#include "transfer/transfer_thread.h"
#include "transfer/tree_lister.h"
#include "webdav/operation_line.h"
#include "webdav/remote_path.h"
#include "webdav/utils.h"

namespace {

// A folder path in one spelling, so that "/a/b" and "/a/b/" compare equal.
std::string FolderKey(std::string path) {
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// How the log names an entry whose name is refused: the name as the server
// escaped it, so that a "/" or a NUL in it shows as what it is.
std::string RefusedEntryText(const Node& node) {
    return PlainPathKeepingName(node.listedPath.empty() ? EscapePath(node.resource.GetPath())
                                                        : node.listedPath);
}

bool LocalEntryExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

void CTransferThread::DownloadTask() {
    std::vector<Node> top;
    for (const webdav::Resource& source : m_task.sources) {
        Node node(source);
        node.unsafeName = webdav::IsUnsafeBaseName(RemoteBaseName(source.GetPath()));
        top.push_back(std::move(node));
    }
    std::vector<std::unique_ptr<MyWebDAV>> connected = ListRemoteTrees(top);
    if (WasCancelled()) {
        return;
    }
    // Without a local folder the files would land relative to "/".
    if (m_task.destinations.empty() || m_task.destinations.front().GetPath().empty()) {
        return;
    }
    const TreeTotals totals = CountTree(top);
    m_progress.SetTotals(totals.files, totals.bytes);
    const std::string base = m_task.destinations.front().GetPath();
    TransferTree(
        static_cast<std::size_t>(totals.files),
        [&](WalkState& state) { DownloadWalk(base, top, state); }, std::move(connected));
}

std::vector<std::unique_ptr<MyWebDAV>> CTransferThread::ListRemoteTrees(std::vector<Node>& top) {
    const auto isFolder = [](const Node& node) {
        return node.resource.GetType() == webdav::Resource::Collection;
    };
    const std::size_t helpers = ConnectionsFor(SIZE_MAX) - 1;
    if (helpers == 0) {
        for (Node& node : top) {
            if (isFolder(node)) {
                std::vector<std::string> branch;
                BuildRemoteTree(node, branch);
            }
        }
        return {};
    }
    TreeLister lister(
        helpers, m_sessions,
        [this]() -> std::unique_ptr<MyWebDAV> {
            return std::make_unique<CountingWebDAV>(m_progress);
        },
        [this](MyWebDAV& dav) { return !WasCancelled() && ConnectSession(dav); },
        [this] { return WasCancelled(); });
    // Each listing posts the listings of the folders it found. A node's
    // children are complete before their own listings are posted, so the
    // nodes the work points at stay where they are.
    std::function<void(MyWebDAV&, Node&, std::vector<std::string>)> list =
        [&](MyWebDAV& dav, Node& node, std::vector<std::string> branch) {
            ListTreeFolder(dav, node, branch);
            for (Node& child : node.children) {
                if (isFolder(child)) {
                    lister.Post(
                        [&list, &child, branch](MyWebDAV& next) { list(next, child, branch); });
                }
            }
        };
    for (Node& node : top) {
        if (isFolder(node)) {
            lister.Post([&list, &node](MyWebDAV& dav) { list(dav, node, {}); });
        }
    }
    lister.Run(m_dav);
    return lister.TakeSessions();
}

void CTransferThread::BuildRemoteTree(Node& node, std::vector<std::string>& branch) {
    if (!ListTreeFolder(m_dav, node, branch)) {
        return;
    }
    for (Node& child : node.children) {
        if (child.resource.GetType() == webdav::Resource::Collection) {
            BuildRemoteTree(child, branch);
        }
    }
    branch.pop_back();
}

bool CTransferThread::ListTreeFolder(MyWebDAV& dav, Node& node, std::vector<std::string>& branch) {
    if (WasCancelled() || node.unsafeName) {
        return false;
    }
    const std::string& folder = node.resource.GetPath();
    if (branch.size() >= kMaxRemoteFolderDepth) {
        WriteOperationLine(false, "PROPFIND", folder, LocalFailure("フォルダの階層が深すぎます"));
        return false;
    }
    std::vector<ListedEntry> listed;
    ListFolderEntries(dav, folder, listed);
    // The folders from the top of the tree down to this one: a listing that
    // names one of them again would otherwise be walked without end.
    branch.push_back(FolderKey(folder));
    for (ListedEntry& entry : listed) {
        Node child(entry.resource);
        child.listedPath = std::move(entry.escapedPath);
        child.unsafeName = webdav::HasUnsafeBaseName(child.listedPath);
        if (!child.unsafeName && std::find(branch.begin(), branch.end(),
                                           FolderKey(child.resource.GetPath())) != branch.end()) {
            continue;
        }
        node.children.push_back(std::move(child));
    }
    return true;
}

void CTransferThread::DownloadWalk(const std::string& base, const std::vector<Node>& list,
                                   WalkState& state) {
    if (state.abortTransfer) {
        return;
    }
    std::string folder = base;
    for (const std::string& name : state.folderStack) {
        folder = JoinPath(folder, name);
    }
    // Errors show up as the failed downloads into the folder.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);

    for (const Node& node : list) {
        if (WasCancelled()) {
            break;
        }
        const std::string& remote = node.resource.GetPath();
        if (node.unsafeName) {
            WriteOperationLine(false, "GET", RefusedEntryText(node),
                               LocalFailure("ローカルに保存できない名前です"));
            FinishFile(node.resource.GetSize(), 0);
            continue;
        }
        const std::string name = RemoteBaseName(remote);
        if (node.resource.GetType() == webdav::Resource::Collection) {
            state.folderStack.push_back(name);
            DownloadWalk(base, node.children, state);
            if (state.abortTransfer) {
                return;
            }
            state.folderStack.pop_back();
            continue;
        }
        const std::string local = JoinPath(folder, name);
        const bool exists = LocalEntryExists(local);
        OfferFile(
            FileJob{local, remote, false, node.resource.GetSize(), node.resource.GetModifiedTime()},
            exists, state);
        if (state.abortTransfer) {
            return;
        }
    }
}

void CTransferThread::OpenTask() {
    if (m_task.sources.empty() || m_task.destinations.empty()) {
        return;
    }
    // The local copy in the temporary folder is ours to replace: no question.
    const Node node(m_task.sources.front());
    const std::int64_t size = std::max<std::int64_t>(node.resource.GetSize(), 0);
    m_progress.SetTotals(1, size);
    const bool ok = GetFile(m_dav, node.resource.GetPath(), m_task.destinations.front().GetPath());
    FinishFile(size, m_dav.bytesDone.load(std::memory_order_relaxed));
    if (!ok) {
        return;
    }
    m_task.remoteVersion = m_dav.GetLastValidators();
    if (const auto copy = SnapshotFile(m_task.destinations.front().GetPath())) {
        m_task.fetched = *copy;
    }
    if (!WasCancelled()) {
        LookUpDefaultApplication();
    }
}

void CTransferThread::SetCurrentFiles(const std::string& localPath, const std::string& remotePath) {
    MutexLock lock(m_lock);
    m_currentLocal = localPath;
    m_currentRemote = remotePath;
}

bool CTransferThread::GetFile(MyWebDAV& dav, const std::string& remotePath,
                              const std::string& localPath, std::int64_t listedTime) {
    SetCurrentFiles(localPath, remotePath);
    // A NUL would end the name at the system call, writing some other file.
    if (localPath.find('\0') != std::string::npos) {
        WriteOperationLine(false, "GET", remotePath, localPath,
                           LocalFailure("ローカルに保存できない名前です"));
        return false;
    }
    const bool ok = dav.Get(remotePath, localPath);
    WriteOperationLine(ok, "GET", remotePath, localPath, dav.GetLastFailure());
    // The copy that Open makes keeps the time of its making: whether it was
    // edited since is told by that time.
    if (ok && m_task.kind == TaskKind::Download && m_task.keepModifiedTime) {
        const std::int64_t time = listedTime > 0 ? listedTime : dav.GetLastModifiedOfGet();
        if (time > 0) {
            const struct timespec times[2] = {{static_cast<time_t>(time), 0},
                                              {static_cast<time_t>(time), 0}};
            // A file system that cannot take the time keeps the file as it is.
            ::utimensat(AT_FDCWD, localPath.c_str(), times, 0);
        }
    }
    return ok;
}
