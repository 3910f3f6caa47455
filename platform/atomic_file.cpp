#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>
#include <vector>

namespace {

std::string Reason(int error) {
    return std::system_category().message(error);
}

bool Fail(const std::string& path, int errorNumber, std::string* error) {
    if (error != nullptr) {
        *error = path + ": " + Reason(errorNumber);
    }
    return false;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

// Writes and flushes the new bytes into `fd` with `mode`; 0 or the errno.
int WriteAndFlush(int fd, std::string_view bytes, mode_t mode) {
    if (fchmod(fd, mode) != 0 || !WriteAll(fd, bytes) || fsync(fd) != 0) {
        return errno;
    }
    return 0;
}

// A name beside `path` that nothing has yet: "<path>.XXXXXX".
std::string FreshName(const std::string& path, std::mt19937& random) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string name = path + ".";
    for (int i = 0; i < 6; ++i) {
        name += kLetters[pick(random)];
    }
    return name;
}

// The new file is made without a name (O_TMPFILE), so a program killed while
// it writes leaves nothing behind; it gets a name beside the old file only
// once it is complete and on the disk, just before the rename. False, with
// nothing changed, where the file system or a missing /proc does not allow
// this; the caller then writes a named file.
bool WriteUnnamedThenRename(const std::string& path, std::string_view bytes, mode_t mode,
                            int* failure) {
    const int fd = open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    *failure = WriteAndFlush(fd, bytes, mode);
    if (*failure != 0) {
        close(fd);
        return true;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::mt19937 random(std::random_device{}());
    std::string tempName;
    int linked = -1;
    for (int attempt = 0; attempt < 100 && linked != 0; ++attempt) {
        tempName = FreshName(path, random);
        linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tempName.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno != EEXIST) {
            break;
        }
    }
    if (linked != 0) {
        const int linkError = errno;
        close(fd);
        if (linkError == ENOENT || linkError == EPERM || linkError == EOPNOTSUPP) {
            return false;  // no /proc, or links refused: the named way
        }
        *failure = linkError;
        return true;
    }
    // Straight on: a kill between the link and the rename leaves the
    // complete new file beside the old one.
    if (rename(tempName.c_str(), path.c_str()) != 0) {
        *failure = errno;
        unlink(tempName.c_str());
    }
    close(fd);
    return true;
}

// The same with a named file from the start, for file systems without
// unnamed files; a program killed while it writes leaves that file behind.
int WriteNamedThenRename(const std::string& path, std::string_view bytes, mode_t mode) {
    // mkstemp opens with O_CREAT|O_EXCL and mode 0600, so the new file is never
    // readable by others, not even before the fchmod.
    std::string tempName = path + ".XXXXXX";
    std::vector<char> nameBuffer(tempName.begin(), tempName.end());
    nameBuffer.push_back('\0');
    const int fd = mkostemp(nameBuffer.data(), O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    tempName = nameBuffer.data();

    int failure = WriteAndFlush(fd, bytes, mode);
    if (close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure == 0 && rename(tempName.c_str(), path.c_str()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        unlink(tempName.c_str());
    }
    return failure;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode,
                         std::string* error) {
    int failure = 0;
    if (!WriteUnnamedThenRename(path, bytes, mode, &failure)) {
        failure = WriteNamedThenRename(path, bytes, mode);
    }
    if (failure != 0) {
        return Fail(path, failure, error);
    }

    // Makes the rename itself durable. The new file is in place by now, so a
    // folder that cannot be synced (some file systems refuse) is no failure.
    const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}
