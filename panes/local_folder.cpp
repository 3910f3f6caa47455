#include "panes/local_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/posix_handles.h"

namespace local_folder {

namespace {

constexpr const char* kNotANameReason = "フォルダの中の名前として使えません";
constexpr const char* kNameTakenReason = "同じ名前の項目がすでにあります";

// Gives the reason to a caller that asked for one; false, for the failure.
bool Fail(std::string* why, std::string reason) {
    if (why != nullptr) {
        *why = std::move(reason);
    }
    return false;
}

std::string CurrentWorkingFolder() {
    std::error_code error;
    std::string folder = std::filesystem::current_path(error).string();
    return error ? std::string("/") : folder;
}

// Splits at "/" and drops empty levels.
std::vector<std::string> Levels(const std::string& path) {
    std::vector<std::string> levels;
    std::string::size_type start = 0;
    while (start <= path.size()) {
        std::string::size_type end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (end > start) {
            levels.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return levels;
}

// `path` without trailing "/" (but "/" itself stays).
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Describes one directory entry; false when it vanished meanwhile.
bool DescribeEntry(int folderFd, const dirent& entry, webdav::Resource& resource) {
    struct stat status {};
    int result = -1;
    if (entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN) {
        // A link shows what it points to, so a link to a folder can be
        // entered like a folder; a dangling link shows itself.
        result = fstatat(folderFd, entry.d_name, &status, 0);
    }
    if (result != 0) {
        result = fstatat(folderFd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW);
    }
    if (result != 0) {
        if (errno == ENOENT) {
            return false;
        }
        // Readable but not searchable: the name is all there is to show.
        resource.SetType(entry.d_type == DT_DIR ? webdav::Resource::Collection
                                                : webdav::Resource::File);
        return true;
    }
    const bool isFolder = S_ISDIR(status.st_mode);
    resource.SetType(isFolder ? webdav::Resource::Collection : webdav::Resource::File);
    resource.SetSize(isFolder ? 0 : static_cast<std::int64_t>(status.st_size));
    resource.SetModifiedTime(static_cast<std::int64_t>(status.st_mtim.tv_sec));
    return true;
}

}  // namespace

std::string FullFolderPath(const std::string& folder) {
    const std::string absolute =
        (!folder.empty() && folder[0] == '/') ? folder : CurrentWorkingFolder() + "/" + folder;
    std::vector<std::string> kept;
    for (std::string& level : Levels(absolute)) {
        if (level == ".") {
            continue;
        }
        if (level == "..") {
            if (!kept.empty()) {
                kept.pop_back();
            }
            continue;
        }
        kept.push_back(std::move(level));
    }
    std::string full = "/";
    for (const std::string& level : kept) {
        full += level;
        full += '/';
    }
    return full;
}

std::string ParentFolder(const std::string& folder) {
    return FullFolderPath(folder + "/..");
}

std::string FileNamePart(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ListFolder(const std::string& folder, std::vector<webdav::Resource>& entries) {
    entries.clear();
    const std::string full = FullFolderPath(folder);
    const UniqueDir directory(opendir(full.c_str()));
    if (directory == nullptr) {
        return false;
    }
    const int folderFd = dirfd(directory.get());
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(directory.get());
        if (entry == nullptr) {
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        webdav::Resource resource;
        if (!DescribeEntry(folderFd, *entry, resource)) {
            continue;
        }
        resource.SetPath(full + name);
        entries.push_back(std::move(resource));
    }
    const bool complete = errno == 0;
    if (!complete) {
        entries.clear();
    }
    return complete;
}

bool IsPlainEntryName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

bool RenameEntry(const std::string& path, const std::string& newName, std::string* why) {
    if (!IsPlainEntryName(newName)) {
        return Fail(why, kNotANameReason);
    }
    const std::string from = WithoutTrailingSlashes(path);
    const std::string::size_type slash = from.rfind('/');
    if (from.empty() || from == "/") {
        return Fail(why, "the root folder is never renamed");
    }
    const std::string to =
        (slash == std::string::npos ? std::string() : from.substr(0, slash + 1)) + newName;
    // A plain rename() would silently replace an entry that already has the
    // new name; the user asked to rename one entry, not to lose another.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return Fail(why, errno == EEXIST ? kNameTakenReason : std::strerror(errno));
    }
    // A file system without the no-replace rename: check first instead.
    struct stat status {};
    if (lstat(to.c_str(), &status) == 0) {
        return Fail(why, kNameTakenReason);
    }
    if (errno != ENOENT) {
        return Fail(why, std::strerror(errno));
    }
    return rename(from.c_str(), to.c_str()) == 0 || Fail(why, std::strerror(errno));
}

bool DeleteEntry(const std::string& path, std::string* why) {
    // A trailing "/" would make a link to a folder resolve to the folder.
    const std::string target = WithoutTrailingSlashes(path);
    if (target.empty() || target == "/") {
        return Fail(why, "the root folder is never deleted");
    }
    std::error_code error;
    // remove_all removes a symbolic link itself and never descends through
    // one.
    std::filesystem::remove_all(target, error);
    return !error || Fail(why, error.message());
}

bool MakeFolder(const std::string& folder, const std::string& name, std::string* why) {
    const std::vector<std::string> levels = Levels(name);
    if (levels.empty()) {
        return Fail(why, kNotANameReason);
    }
    std::string path = FullFolderPath(folder);
    for (const std::string& level : levels) {
        if (level == "." || level == "..") {
            return Fail(why, kNotANameReason);
        }
        path += level;
        path += '/';
    }
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (std::filesystem::is_directory(path)) {
        return true;
    }
    return Fail(why, error ? error.message() : kNameTakenReason);
}

}  // namespace local_folder
