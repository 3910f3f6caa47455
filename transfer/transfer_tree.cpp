/*
 * Builds a tree of Node entries for a local folder by reading each folder with opendir/readdir and
 * looking at each entry with stat, descending into subfolders as it goes. SearchFolder carries, on
 * `branch`, the device and inode of every folder from the root down to the one being read, so that
 * a link back to any of them is recorded in `skipped` instead of being entered. CountTree then
 * adds up the files and bytes of such a tree, and LocalBaseName gives the name of an entry under
 * its parent.
 */
#include "transfer/transfer_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "platform/path_join.h"
#include "platform/posix_handles.h"

namespace {

using FolderIdentity = std::pair<dev_t, ino_t>;

// Recursive step: `branch` gets a folder's identity pushed before it is descended into and popped
// after, so it only ever holds the ancestors of the folder being read.
void SearchFolder(Node& node, const std::function<bool()>& cancelled,
                  std::vector<FolderIdentity>& branch, std::vector<LocalSkip>& skipped) {
    if (cancelled()) {
        return;
    }
    const std::string& folder = node.resource.GetPath();
    const UniqueDir dir(::opendir(folder.c_str()));
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        webdav::Resource resource;
        resource.SetPath(JoinPath(folder, name));
        Node child(resource);
        struct stat info {};
        // stat follows symbolic links, so a link is classified by what it points to.
        if (::stat(resource.GetPath().c_str(), &info) != 0) {
            // A dangling link or an entry gone meanwhile: left as a file, whose
            // upload then fails with its own log line.
            child.resource.SetType(webdav::Resource::File);
        } else if (S_ISDIR(info.st_mode)) {
            const FolderIdentity identity{info.st_dev, info.st_ino};
            // Only ancestors are refused: one folder reached through links from two sibling
            // folders is walked, and its files listed, once for each.
            if (std::find(branch.begin(), branch.end(), identity) != branch.end()) {
                skipped.push_back(
                    {resource.GetPath(), "フォルダが自分自身の中にリンクされています"});
                continue;
            }
            child.resource.SetType(webdav::Resource::Collection);
            child.resource.SetModifiedTime(info.st_mtime);
            branch.push_back(identity);
            SearchFolder(child, cancelled, branch, skipped);
            branch.pop_back();
        } else if (S_ISREG(info.st_mode)) {
            child.resource.SetType(webdav::Resource::File);
            child.resource.SetSize(info.st_size);
            child.resource.SetModifiedTime(info.st_mtime);
        } else {
            skipped.push_back({resource.GetPath(), "通常のファイルではありません"});
            continue;
        }
        node.children.push_back(std::move(child));
    }
}

}  // namespace

TreeTotals CountTree(const std::vector<Node>& list) {
    TreeTotals totals;
    for (const Node& node : list) {
        if (node.resource.GetType() == webdav::Resource::Collection) {
            const TreeTotals below = CountTree(node.children);
            totals.files += below.files;
            totals.bytes += below.bytes;
        } else {
            ++totals.files;
            // A negative size adds no bytes but still counts as a file. Example: files of 10 and
            // -1 bytes, plus a folder holding a 5-byte file, give files 3 and bytes 15.
            totals.bytes += node.resource.GetSize() > 0 ? node.resource.GetSize() : 0;
        }
    }
    return totals;
}

std::string LocalBaseName(const std::string& path) {
    std::string trimmed = path;
    // Trailing slashes go, but the first character never does. "/home/a//" becomes "/home/a",
    // giving "a"; "/" stays "/", the slash is found at 0, and the result is "".
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const std::size_t slash = trimmed.find_last_of('/');
    if (slash == std::string::npos) {
        return trimmed;
    }
    return trimmed.substr(slash + 1);
}

void BuildLocalTree(Node& node, const std::function<bool()>& cancelled,
                    std::vector<LocalSkip>& skipped) {
    std::vector<FolderIdentity> branch;
    struct stat info {};
    // Seeding the root's identity catches a link back to the root itself. If stat fails here, the
    // branch starts empty and the root goes unguarded.
    if (::stat(node.resource.GetPath().c_str(), &info) == 0) {
        branch.emplace_back(info.st_dev, info.st_ino);
    }
    SearchFolder(node, cancelled, branch, skipped);
}
