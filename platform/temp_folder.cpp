#include "platform/temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string WithTrailingSlash(const std::string& path) {
    return (!path.empty() && path.back() == '/') ? path : path + "/";
}

// A fresh folder of our own under `base`, made by mkdtemp (mode 0700, a
// name nobody could have prepared).
std::string MakeFreshFolder(const std::string& base) {
    std::string pattern = WithoutTrailingSlashes(base) + "/mirle-" +
                          std::to_string(static_cast<unsigned long>(::geteuid())) + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        return {};
    }
    std::string made(buffer.data());
    return IsPrivateFolder(made) ? made : std::string();
}

bool IsUsableBase(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return false;
    }
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::mutex g_mutex;
std::string g_folder;  // the folder of this run once chosen

}  // namespace

bool IsPrivateFolder(const std::string& path) {
    struct stat status {};
    if (path.empty() || ::lstat(WithoutTrailingSlashes(path).c_str(), &status) != 0) {
        return false;
    }
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool MakePrivateFolder(const std::string& path) {
    const std::string folder = WithoutTrailingSlashes(path);
    if (folder.empty()) {
        return false;
    }
    if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        return false;
    }
    return IsPrivateFolder(folder);
}

std::string ResolveUserTempFolder(const std::string& runtimeDir, const std::string& tmpDir) {
    const std::string tmpBase = IsUsableBase(tmpDir) ? tmpDir : std::string("/tmp");
    std::string usual;
    if (IsUsableBase(runtimeDir)) {
        usual = WithoutTrailingSlashes(runtimeDir) + "/mirle";
    } else {
        usual = WithoutTrailingSlashes(tmpBase) + "/mirle-" +
                std::to_string(static_cast<unsigned long>(::geteuid()));
    }
    if (MakePrivateFolder(usual)) {
        return WithTrailingSlash(usual);
    }
    // Someone else's folder, an open one or a link under our name: leave it
    // and take a fresh one.
    const std::string fresh = MakeFreshFolder(tmpBase);
    return fresh.empty() ? std::string() : WithTrailingSlash(fresh);
}

std::string UserTempFolder() {
    std::lock_guard lock(g_mutex);
    // The folder may have been cleaned away while the program ran; it is made
    // again under the same name if it is still ours to make.
    if (!g_folder.empty() && MakePrivateFolder(g_folder)) {
        return g_folder;
    }
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    const char* tmpDir = std::getenv("TMPDIR");
    g_folder = ResolveUserTempFolder(runtimeDir ? runtimeDir : "", tmpDir ? tmpDir : "");
    return g_folder;
}
