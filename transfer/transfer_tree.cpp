#include "transfer/transfer_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace {

using FolderIdentity = std::pair<dev_t, ino_t>;

void SearchFolder(Node& node, const std::function<bool()>& cancelled,
                  std::vector<FolderIdentity>& branch, std::vector<LocalSkip>& skipped) {
    if (cancelled()) {
        return;
    }
    const std::string& folder = node.resource.GetPath();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        webdav::Resource resource;
        resource.SetPath(JoinLocalPath(folder, name));
        Node child(resource);
        struct stat info {};
        if (::stat(resource.GetPath().c_str(), &info) != 0) {
            // A dangling link or an entry gone meanwhile: left as a file, whose
            // upload then fails with its own log line.
            child.resource.SetType(webdav::Resource::File);
        } else if (S_ISDIR(info.st_mode)) {
            const FolderIdentity identity{info.st_dev, info.st_ino};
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
    ::closedir(dir);
}

}  // namespace

std::string JoinLocalPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

std::string LocalBaseName(const std::string& path) {
    std::string trimmed = path;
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
    if (::stat(node.resource.GetPath().c_str(), &info) == 0) {
        branch.emplace_back(info.st_dev, info.st_ino);
    }
    SearchFolder(node, cancelled, branch, skipped);
}

std::size_t CountFiles(const std::vector<Node>& list) {
    std::size_t files = 0;
    for (const Node& node : list) {
        files +=
            node.resource.GetType() == webdav::Resource::Collection ? CountFiles(node.children) : 1;
    }
    return files;
}
