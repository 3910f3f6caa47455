/*
 * Builds one task per typed entry for the server-side operations mkdir, move, copy and rename, and
 * formats an entry's name for a listing. MakeServerChangeTasks resolves each source inside the
 * URL's folder and calls the caller's type lookup once for each entry moved, copied or renamed.
 * TwoPathTask then gives a folder's paths their trailing "/". ListingName escapes an entry's last
 * segment byte by byte.
 */
#include "cli/remote_commands.h"

#include "panes/remote_pane_tasks.h"
#include "platform/path_join.h"
#include "webdav/remote_path.h"

namespace {

// A move or copy task whose paths carry the "/" of a folder.
Task TwoPathTask(bool copy, std::string source, std::string target, webdav::Resource::Type type) {
    // Both paths get the "/" so that the server is given a collection's own name; a file's paths
    // are left as they are.
    if (type == webdav::Resource::Collection) {
        source = WithTrailingSlash(source);
        target = WithTrailingSlash(target);
    }
    Task task = copy ? MakeCopyTask(source, target) : MakeMoveTask(source, target);
    task.sources.front().SetType(type);
    task.destinations.front().SetType(type);
    return task;
}

}  // namespace

std::vector<Task> MakeServerChangeTasks(const CliOptions& options, const std::string& urlFolder,
                                        const RemoteTypeLookup& typeOf) {
    std::vector<Task> tasks;
    for (const std::string& typed : options.sources) {
        const std::string path = ResolveCliRemotePath(urlFolder, typed);
        switch (options.operation) {
            case CliOperation::MakeFolder:
                tasks.push_back(MakeFolderTask(RemoteParentPath(path), RemoteBaseName(path)));
                break;
            case CliOperation::Move:
            case CliOperation::Copy: {
                // Each entry keeps its base name inside the target folder: if the target resolves
                // to "/b", source "/a/x" goes to "/b/x".
                const std::string folder =
                    WithTrailingSlash(ResolveCliRemotePath(urlFolder, options.target));
                tasks.push_back(TwoPathTask(options.operation == CliOperation::Copy, path,
                                            folder + RemoteBaseName(path), typeOf(path)));
                break;
            }
            case CliOperation::Rename:
                // A rename stays in the entry's parent: "/a/x" with target "y" becomes "/a/" +
                // "y", which is "/a/y".
                tasks.push_back(TwoPathTask(false, path, RemoteParentPath(path) + options.target,
                                            typeOf(path)));
                break;
            default:
                break;
        }
    }
    return tasks;
}

std::string ListingName(const webdav::Resource& entry) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string name;
    for (const char c : RemoteBaseName(entry.GetPath())) {
        const auto byte = static_cast<unsigned char>(c);
        // Newline (0x0A) becomes "%0A" and "/" becomes "%2F"; bytes of 0x80 and above pass through
        // unchanged.
        if (byte < 0x20 || byte == 0x7f || c == '/') {
            name += '%';
            name += kHex[byte >> 4];
            name += kHex[byte & 0x0f];
        } else {
            name += c;
        }
    }
    if (entry.GetType() == webdav::Resource::Collection) {
        name += '/';
    }
    return name;
}
