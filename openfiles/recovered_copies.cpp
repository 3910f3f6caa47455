/*
 * Picks the folder where kept copies go and moves them there. RecoveredFolder follows the XDG data
 * home, falling back to HOME. MoveToRecovered gives each file a name not yet taken in that folder,
 * renames it there, and when the rename crosses file systems copies it and then deletes the
 * original. Each file's outcome, moved or why not, is returned in input order.
 */
#include "openfiles/recovered_copies.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

bool Exists(const std::string& path) {
    struct stat info {};
    // lstat, not stat: a dangling symbolic link still takes the name, so it is never written
    // through.
    return ::lstat(path.c_str(), &info) == 0;
}

// `folder` + name, or the first free "name (n).ext".
std::string FreeName(const std::string& folder, const std::string& name) {
    std::string candidate = folder + name;
    const std::size_t dot = name.find_last_of('.');
    // A leading dot is not an extension: ".profile" gets ".profile (2)", while "notes.txt" gets
    // "notes (2).txt".
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    // The names tried run from " (2)" to " (9999)"; when all are taken the result is "", which the
    // caller reports as no folder.
    for (int n = 2; Exists(candidate) && n < 10000; ++n) {
        candidate = folder + stem + " (" + std::to_string(n) + ")" + extension;
    }
    return Exists(candidate) ? std::string() : candidate;
}

}  // namespace

std::string RecoveredFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (IsAbsolute(dataHome)) {
        std::string base = dataHome;
        // Trailing slashes are trimmed so the suffix does not double them: "/data//" gives
        // "/data/mirle/recovered/".
        while (base.size() > 1 && base.back() == '/') {
            base.pop_back();
        }
        return base + "/mirle/recovered/";
    }
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home)) {
        return std::string(home) + "/.local/share/mirle/recovered/";
    }
    return {};
}

std::vector<KeptCopy> MoveToRecovered(const std::vector<std::string>& files,
                                      const std::string& folder) {
    std::vector<KeptCopy> kept;
    std::error_code error;
    // A failure here is not reported by itself; it surfaces per file when the rename or copy into
    // the folder fails.
    std::filesystem::create_directories(folder, error);
    const std::string base = (!folder.empty() && folder.back() != '/') ? folder + "/" : folder;
    for (const std::string& file : files) {
        KeptCopy copy{file, {}, {}};
        const std::string name = std::filesystem::path(file).filename().string();
        // With no folder every file keeps its place and gets the same reason.
        const std::string target = base.empty() ? std::string() : FreeName(base, name);
        if (target.empty()) {
            copy.reason = "保存先のフォルダーがありません";
        } else if (::rename(file.c_str(), target.c_str()) == 0) {
            copy.to = target;
        } else if (errno == EXDEV) {
            std::filesystem::copy_file(file, target, error);
            if (!error) {
                // Should the original stay (unlink failing), both exist: the
                // edit is safe in the kept copy either way.
                ::unlink(file.c_str());
                copy.to = target;
            } else {
                copy.reason = error.message();
                ::unlink(target.c_str());
            }
        } else {
            // errno still holds the rename's error here, since nothing has run after it.
            copy.reason = std::strerror(errno);
        }
        kept.push_back(std::move(copy));
    }
    return kept;
}
