/*
 * Builds the Task values the remote pane hands to the dispatcher, and maps each retired task to
 * the pane's next step. The builders set only kind, sources, destinations and the open flag,
 * starting from a default Task, and the pane adds host and proxy when it submits. ActionAfterTask
 * runs when a task comes back, and ListingFailureText turns a failed listing into the message
 * shown to the user. ShownHost serves only that message.
 */
#include "panes/remote_pane_tasks.h"

#include "platform/path_join.h"
#include "transfer/transfer_tree.h"
#include "webdav/remote_path.h"
#include "webdav/server_url.h"
#include "webdav/utils.h"

namespace {

webdav::Resource MakeEntry(const std::string& path, webdav::Resource::Type type) {
    webdav::Resource entry;
    entry.SetPath(path);
    entry.SetType(type);
    return entry;
}

Task MakeTask(TaskKind kind) {
    Task task;
    task.kind = kind;
    return task;
}

// Both entries are typed File whatever the path names: the source is the entry acted on, and the
// single destination holds the target path.
Task MakeTwoPathTask(TaskKind kind, const std::string& source, const std::string& target) {
    Task task = MakeTask(kind);
    task.sources.push_back(MakeEntry(source, webdav::Resource::File));
    task.destinations.push_back(MakeEntry(target, webdav::Resource::File));
    return task;
}

}  // namespace

Task MakeListingTask(const std::string& folder) {
    Task task = MakeTask(TaskKind::ChangeFolder);
    // Destinations stay empty here; the worker fills them with the listing.
    task.sources.push_back(MakeEntry(folder, webdav::Resource::Collection));
    return task;
}

Task MakeDownloadTask(const std::vector<webdav::Resource>& entries,
                      const std::string& localFolder) {
    Task task = MakeTask(TaskKind::Download);
    task.sources = entries;
    // A single Collection entry names the local folder, so every source lands in that one folder.
    task.destinations.push_back(MakeEntry(localFolder, webdav::Resource::Collection));
    return task;
}

Task MakeUploadTask(const std::vector<webdav::Resource>& entries, const std::string& remoteFolder) {
    Task task = MakeTask(TaskKind::Upload);
    task.sources = entries;
    task.destinations.push_back(MakeEntry(remoteFolder, webdav::Resource::Collection));
    return task;
}

Task MakeMoveTask(const std::string& source, const std::string& target) {
    return MakeTwoPathTask(TaskKind::Move, source, target);
}

Task MakeCopyTask(const std::string& source, const std::string& target) {
    return MakeTwoPathTask(TaskKind::Copy, source, target);
}

Task MakeRenameTask(const std::string& path, const std::string& newName) {
    // The target is the parent path with newName appended as given. No separator is added and the
    // name is not checked here.
    return MakeMoveTask(path, RemoteParentPath(path) + newName);
}

Task MakeDeleteTask(const std::vector<webdav::Resource>& entries) {
    Task task = MakeTask(TaskKind::Delete);
    task.sources = entries;
    return task;
}

Task MakeFolderTask(const std::string& currentFolder, const std::string& name) {
    // The name is resolved against the current folder first and unescaped afterwards, so the task
    // carries the unescaped path.
    std::string path = UnescapePath(ResolveRemotePath(currentFolder, name));
    // A collection's own spelling: servers answer a MKCOL without the slash
    // just as well, but the log then shows the same folder two ways.
    path = WithTrailingSlash(path);
    Task task = MakeTask(TaskKind::MakeFolder);
    task.sources.push_back(MakeEntry(path, webdav::Resource::Collection));
    return task;
}

std::string OpenCopyPath(const std::string& tempFolder, const std::string& remotePath) {
    const std::string name = RemoteBaseName(remotePath);
    // An empty result means the caller must refuse the open rather than fetch.
    if (tempFolder.empty() || webdav::IsUnsafeBaseName(name)) {
        return {};
    }
    return JoinPath(tempFolder, name);
}

Task MakeOpenTask(const std::string& remotePath, const std::string& localCopy, bool withTool) {
    Task task = MakeTwoPathTask(TaskKind::Open, remotePath, localCopy);
    task.openWithTool = withTool ? 1 : 0;
    return task;
}

// Only Open looks at `cancelled`. A cancelled download still refreshes the local side, and a
// cancelled listing still shows whatever came back.
FinishedAction ActionAfterTask(TaskKind kind, bool cancelled) {
    switch (kind) {
        case TaskKind::Download:
            return FinishedAction::RefreshLocal;
        case TaskKind::Upload:
        case TaskKind::Move:
        case TaskKind::Copy:
        case TaskKind::Delete:
        case TaskKind::MakeFolder:
            return FinishedAction::ListAgain;
        case TaskKind::ChangeFolder:
            return FinishedAction::ShowListing;
        case TaskKind::Open:
            return cancelled ? FinishedAction::None : FinishedAction::OpenCopy;
        case TaskKind::Unknown:
            return FinishedAction::None;
    }
    // Reached only by a value outside the enumerators handled above.
    return FinishedAction::None;
}

namespace {

// "host:port" as the URL gives it, without any user name or password.
std::string ShownHost(const std::string& url) {
    webdav::UrlParts parts;
    if (!webdav::SplitUrl(url, &parts)) {
        // Without a parsable URL, the text before the first "/", "?" or "#" is shown. For example,
        // "host:8080/dav/" gives "host:8080", and a URL with none of these is shown whole.
        return url.substr(0, url.find_first_of("/?#"));
    }
    return parts.hostPort;
}

}  // namespace

std::string ListingFailureText(const Task& task, bool cancelled) {
    // A cancel or a task of another kind yields no message, whatever its failure.
    if (cancelled || task.kind != TaskKind::ChangeFolder) {
        return {};
    }
    const std::string cause = "\n(" + webdav::FailureCause(task.failure) + ")";
    const std::string host = ShownHost(task.endpoint.url);
    switch (webdav::GroupOf(task.failure)) {
        case webdav::FailureGroup::None:
            return {};
        case webdav::FailureGroup::Login:
            return "ホスト[" + host +
                   "]にログインできませんでした。\nユーザー名またはパスワードが違います。" + cause;
        case webdav::FailureGroup::Unreachable:
            return "ホスト[" + host + "]に接続できませんでした。" + cause;
        case webdav::FailureGroup::Certificate:
            return "ホスト[" + host +
                   "]のSSLサーバ証明書を受け入れなかったため、接続しませんでした。" + cause;
        // Other breaks out of the switch so that it gets the folder message below.
        case webdav::FailureGroup::Other:
            break;
    }
    // An empty folder name when the task has no source entry.
    const std::string folder =
        task.sources.empty() ? std::string() : task.sources.front().GetPath();
    return "フォルダ[" + folder + "]の一覧を取得できませんでした。" + cause;
}
