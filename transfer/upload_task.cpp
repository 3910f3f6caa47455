// Uploads: the local tree is searched in full first, then walked depth first,
// making each remote folder before its files are handed out
// (tree_transfer.cpp moves them).

#include <sys/stat.h>

#include <set>

#include "log/log.h"
#include "platform/ascii.h"
#include "platform/code_page.h"
#include "platform/path_join.h"
#include "transfer/transfer_thread.h"
#include "webdav/operation_line.h"
#include "webdav/utils.h"

namespace {

// True when the path names something other than a regular file (a device,
// a pipe, whose reading could wait forever). Paths that cannot be looked at
// are left to the upload, which then fails and says so.
bool IsSpecialFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

}  // namespace

void CTransferThread::UploadTask() {
    if (m_task.saveBack) {
        SaveBackTask();
        return;
    }
    std::vector<Node> top;
    std::vector<LocalSkip> skipped;
    const auto cancelled = [this] { return WasCancelled(); };
    for (const webdav::Resource& source : m_task.sources) {
        // A cancel still lets the walk below start: it makes the base folder
        // and stops at its first test.
        if (WasCancelled()) {
            break;
        }
        Node node(source);
        struct stat info {};
        if (node.resource.GetType() == webdav::Resource::Collection) {
            BuildLocalTree(node, cancelled, skipped);
        } else if (node.resource.GetSize() <= 0 &&
                   ::stat(node.resource.GetPath().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            // The pane may hand over a file without its size; the totals need it.
            node.resource.SetSize(info.st_size);
        }
        top.push_back(std::move(node));
    }
    for (const LocalSkip& skip : skipped) {
        WriteOperationLine(false, "PUT", skip.path, LocalFailure(skip.reason));
    }
    if (m_task.destinations.empty()) {
        return;
    }
    const TreeTotals totals = CountTree(top);
    m_progress.SetTotals(totals.files, totals.bytes);
    const std::string base = m_task.destinations.front().GetPath();
    TransferTree(static_cast<std::size_t>(totals.files),
                 [&](WalkState& state) { UploadWalk(base, top, state); });
}

void CTransferThread::UploadWalk(const std::string& base, const std::vector<Node>& list,
                                 WalkState& state) {
    std::string folder = WithTrailingSlash(base);
    for (const std::string& name : state.folderStack) {
        folder += name + "/";
    }
    // The result tells nothing about what the folder holds: an existing
    // folder makes it fail, and some servers (rclone) answer 201 even for a
    // folder that exists with files in it.
    m_dav.MakeCollection(folder);
    // What the folder holds comes from one listing, made when its first file
    // needs the answer; the names put since are added, so that two local
    // names that fold to one are asked about as well.
    bool listed = false;
    bool namesKnown = false;
    webdav::Failure namesFailure;
    std::set<std::string> present;

    for (const Node& node : list) {
        if (WasCancelled()) {
            break;
        }
        const std::string name = LocalBaseName(node.resource.GetPath());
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
        bool exists = false;
        if (state.askOverwrite) {
            if (!listed) {
                listed = true;
                namesKnown = ListTargetNames(folder, present);
                namesFailure = m_dav.GetLastFailure();
                if (WasCancelled()) {
                    break;
                }
            }
            if (!namesKnown) {
                // Whether the file exists is unknown: it is not written, for
                // it could replace a file nobody was asked about.
                WriteOperationLine(false, "PUT", node.resource.GetPath(), remote, namesFailure);
                FinishFile(node.resource.GetSize(), 0);
                continue;
            }
            exists = present.count(AsciiLowercase(name)) != 0;
        }
        // Taken as written from here on, so that a second local name that
        // folds to this one is asked about.
        present.insert(AsciiLowercase(name));
        OfferFile(FileJob{node.resource.GetPath(), remote, false, node.resource.GetSize(), 0},
                  exists, state);
        if (state.abortTransfer) {
            return;
        }
    }
}

bool CTransferThread::ListTargetNames(const std::string& folder, std::set<std::string>& names) {
    names.clear();
    std::vector<webdav::Resource> members;
    const bool ok = m_dav.GetList(folder, &members);
    webdav::Utils utils;
    for (const webdav::Resource& member : members) {
        // The name decoded as one segment: one that holds a "/" cannot be a
        // local name, so it matches none.
        utils.GetBaseName(member.GetPath());
        names.insert(AsciiLowercase(FromUtf8(utils.Result())));
    }
    return ok || webdav::IsNotFound(m_dav.GetLastFailure());
}

void CTransferThread::PutFile(MyWebDAV& dav, const std::string& localPath,
                              const std::string& remotePath) {
    SetCurrentFiles(localPath, remotePath);
    if (IsSpecialFile(localPath)) {
        WriteOperationLine(false, "PUT", localPath, remotePath, LocalFailure("not a regular file"));
        return;
    }
    const bool ok = dav.Put(remotePath, localPath);
    WriteOperationLine(ok, "PUT", localPath, remotePath, dav.GetLastFailure());
}
