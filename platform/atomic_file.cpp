#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode,
                         std::string* error) {
    // mkstemp opens with O_CREAT|O_EXCL and mode 0600, so the new file is never
    // readable by others, not even before the fchmod below.
    std::string tempName = path + ".XXXXXX";
    std::vector<char> nameBuffer(tempName.begin(), tempName.end());
    nameBuffer.push_back('\0');
    const int fd = mkostemp(nameBuffer.data(), O_CLOEXEC);
    if (fd < 0) {
        return Fail(path, errno, error);
    }
    tempName = nameBuffer.data();

    int failure = 0;
    if (fchmod(fd, mode) != 0 || !WriteAll(fd, bytes) || fsync(fd) != 0) {
        failure = errno;
    }
    if (close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure == 0 && rename(tempName.c_str(), path.c_str()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        unlink(tempName.c_str());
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
