#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>
#include <vector>

namespace {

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

// A name that nothing has yet is likely: `stem` and six random letters.
std::string FreshName(const std::string& stem, std::mt19937& random) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string name = stem;
    for (int i = 0; i < 6; ++i) {
        name += kLetters[pick(random)];
    }
    return name;
}

// mkstemp opens with O_CREAT|O_EXCL and mode 0600, so the new file is never
// readable by others, not even before a later fchmod. -1 with errno set on
// failure; `name` receives the name made.
int CreateNamed(const std::string& stem, std::string* name) {
    std::vector<char> buffer(stem.begin(), stem.end());
    buffer.insert(buffer.end(), {'X', 'X', 'X', 'X', 'X', 'X', '\0'});
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd >= 0) {
        *name = buffer.data();
    }
    return fd;
}

}  // namespace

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

ReplacementFile::~ReplacementFile() {
    Discard();
}

bool ReplacementFile::Fail(Step step, int error) {
    m_failedStep = step;
    m_error = error;
    return false;
}

void ReplacementFile::Discard() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

bool ReplacementFile::Create(const std::string& target, const std::string& stem, Naming naming) {
    Discard();
    m_target = target;
    m_stem = stem;
    m_flushed = false;
    m_failedStep = Step::None;
    m_error = 0;
    if (naming == Naming::UnnamedWherePossible) {
        // Readable as well, for the copy into a named file that Commit falls
        // back to where an unnamed file cannot be given a name.
        m_fd = open(FolderOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            m_unnamed = true;
            return true;
        }
    }
    m_unnamed = false;
    m_fd = CreateNamed(stem, &m_temporary);
    return m_fd >= 0 || Fail(Step::Create, errno);
}

bool ReplacementFile::SetMode(mode_t mode) {
    return fchmod(m_fd, mode) == 0 || Fail(Step::Write, errno);
}

bool ReplacementFile::Write(std::string_view bytes) {
    return WriteAll(m_fd, bytes) || Fail(Step::Write, errno);
}

bool ReplacementFile::Flush() {
    if (fsync(m_fd) != 0) {
        return Fail(Step::Flush, errno);
    }
    m_flushed = true;
    return true;
}

// Links the complete unnamed file under a fresh temporary name. False with
// `unsupported` set where there is no /proc or the file system refuses links.
bool ReplacementFile::NameUnnamedFile(bool* unsupported) {
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = FreshName(m_stem, random);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_temporary = name;
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    *unsupported = errno == ENOENT || errno == EPERM || errno == EOPNOTSUPP;
    return Fail(Step::Rename, errno);
}

// The named way for an unnamed file that cannot be linked: its bytes, mode
// and flush go to a named file, which a program killed meanwhile leaves
// behind.
bool ReplacementFile::CopyToNamedFile() {
    struct stat info {};
    if (fstat(m_fd, &info) != 0) {
        return Fail(Step::Write, errno);
    }
    std::string name;
    const int named = CreateNamed(m_stem, &name);
    if (named < 0) {
        return Fail(Step::Create, errno);
    }
    const int unnamed = m_fd;
    m_fd = named;
    m_temporary = name;
    m_unnamed = false;
    std::vector<char> block(std::size_t{64} * 1024);
    off_t offset = 0;
    int failure = fchmod(named, info.st_mode & 07777) == 0 ? 0 : errno;
    while (failure == 0) {
        const ssize_t got = pread(unnamed, block.data(), block.size(), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            failure = got == 0 ? 0 : errno;
            break;
        }
        if (!WriteAll(named, std::string_view(block.data(), static_cast<std::size_t>(got)))) {
            failure = errno;
        }
        offset += got;
    }
    close(unnamed);
    if (failure != 0) {
        return Fail(Step::Write, failure);
    }
    return !m_flushed || Flush();
}

bool ReplacementFile::Commit() {
    if (m_fd < 0) {
        return Fail(Step::Create, EBADF);
    }
    if (m_unnamed) {
        bool unsupported = false;
        if (NameUnnamedFile(&unsupported)) {
            // Straight on: a kill between the link and the rename leaves the
            // complete new file beside the old one.
            if (rename(m_temporary.c_str(), m_target.c_str()) != 0) {
                Fail(Step::Rename, errno);
                Discard();
                return false;
            }
            m_temporary.clear();
            Discard();
            return true;
        }
        if (!unsupported || !CopyToNamedFile()) {
            Discard();
            return false;
        }
    }
    const int fd = m_fd;
    m_fd = -1;
    if (close(fd) != 0) {
        Fail(Step::Close, errno);
        Discard();
        return false;
    }
    if (rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        Fail(Step::Rename, errno);
        Discard();
        return false;
    }
    m_temporary.clear();
    return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode,
                         std::string* error) {
    ReplacementFile file;
    if (!file.Create(path, path + ".", ReplacementFile::Naming::UnnamedWherePossible) ||
        !file.SetMode(mode) || !file.Write(bytes) || !file.Flush() || !file.Commit()) {
        if (error != nullptr) {
            *error = path + ": " + std::system_category().message(file.Error());
        }
        return false;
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
