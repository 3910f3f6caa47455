/*
 * Chooses where the settings file lives, creates its folder with owner-only access, and finds the
 * home folder. The five-argument ChooseSettingsFilePath depends only on its arguments, so it can
 * be tested without a file system. The four-argument overload probes the executable's folder with
 * access() and passes the result to it.
 */
#include "platform/settings_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/path_join.h"

namespace {

bool IsSet(const char* value) {
    return value != nullptr && *value != '\0';
}

}  // namespace

std::string ChooseSettingsFilePath(const std::string& exeFolder, const std::string& fileName,
                                   ExecutableFolderState state, const char* xdgConfigHome,
                                   const char* home) {
    const std::string beside = WithTrailingSlash(exeFolder) + fileName;
    // An existing file is used even in a read-only folder, so a file placed beside the executable
    // is still read there.
    if (state.fileThere || state.writable) {
        return beside;
    }
    std::string config;
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base
    // directory rules ask.
    if (IsSet(xdgConfigHome) && xdgConfigHome[0] == '/') {
        config = xdgConfigHome;
    } else if (IsSet(home)) {
        // With home "/home/u", config becomes "/home/u/.config" and the path
        // "/home/u/.config/mirle/<fileName>".
        config = WithTrailingSlash(home) + ".config";
    } else {
        return beside;
    }
    return WithTrailingSlash(config) + "mirle/" + fileName;
}

std::string ChooseSettingsFilePath(const std::string& exeFolder, const std::string& fileName,
                                   const char* xdgConfigHome, const char* home) {
    const std::string beside = WithTrailingSlash(exeFolder) + fileName;
    const ExecutableFolderState state{::access(beside.c_str(), F_OK) == 0,
                                      ::access(exeFolder.c_str(), W_OK) == 0};
    return ChooseSettingsFilePath(exeFolder, fileName, state, xdgConfigHome, home);
}

bool CreatePrivateFolderFor(const std::string& filePath) {
    const std::string::size_type slash = filePath.rfind('/');
    // A bare name or a file directly under "/" has no folder to make.
    if (slash == std::string::npos || slash == 0) {
        return true;
    }
    const std::string folder = filePath.substr(0, slash);
    // Each level from the top, so every folder made here gets 0700.
    for (std::string::size_type end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string level = folder.substr(0, end);
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (end == std::string::npos) {
            break;
        }
    }
    struct stat info {};
    // EEXIST is also returned for a file of that name, so the folder itself is checked at the end.
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); IsSet(home)) {
        return home;
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it gives no limit, so a fixed size is used instead.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && IsSet(found->pw_dir)) {
        return found->pw_dir;
    }
    return {};
}
