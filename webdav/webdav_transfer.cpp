// File contents: GET into a temporary file renamed into place, and PUT
// from a local file.
#include <fcntl.h>
#include <neon/ne_request.h>
#include <neon/ne_session.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <utility>

#include "webdav/listing_entry.h"
#include "webdav/webdav.h"
#include "webdav/webdav_internal.h"

namespace webdav {

namespace {

// Size of the blocks a download is read in; each block is one OnBytesDone.
constexpr std::size_t kBlockSize = 64 * 1024;

// The process's file-creation mask, read without changing it (umask(2)
// can only be read by setting it, which would race with other threads).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
        }
    }
    return 022;
}

bool WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// The body of a PUT, read from the local file block by block as neon asks.
struct PutBody {
    WebDAV* dav;
    ne_session* session;
    int fd;
    ne_off_t size;
    ne_off_t position;
    bool cancelled;
    const char* localError;  // why reading the local file failed, or null
};

}  // namespace

ssize_t WebDAV::Callbacks::ProvideBody(void* userdata, char* buffer, size_t length) {
    auto* body = static_cast<PutBody*>(userdata);
    if (length == 0) {
        // The body starts (again, after an authentication challenge).
        body->position = 0;
        body->dav->OnTransferSize(0, body->size);
        return 0;
    }
    if (body->position >= body->size) {
        return 0;
    }
    std::size_t want = static_cast<std::size_t>(
        std::min<ne_off_t>(body->size - body->position, static_cast<ne_off_t>(length)));
    ssize_t got;
    do {
        got = ::pread(body->fd, buffer, want, body->position);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        body->localError = got == 0 ? "local file shrank" : "local read failed";
        ne_set_error(body->session, "%s", body->localError);
        return -1;
    }
    body->position += got;
    if (body->dav->OnBytesDone(buffer, static_cast<std::uint32_t>(got)) == -1) {
        body->cancelled = true;
        ne_set_error(body->session, "%s", "cancelled");
        return -1;
    }
    return got;
}

bool WebDAV::GetOnce(const std::string& path, int fd, bool* redirect, bool* cancelled) {
    *redirect = false;
    *cancelled = false;
    ne_request* request = CreateRequest("GET", path);
    if (request == nullptr) {
        return false;
    }
    std::unique_ptr<char[]> buffer(new char[kBlockSize]);
    bool ok = false;
    bool broken = false;  // the response was left half-read
    int result;
    for (;;) {
        result = ne_begin_request(request);
        if (result != NE_OK) {
            break;
        }
        const ne_status* status = ne_get_status(request);
        if (status->klass == 2) {
            RememberValidators(request);
            const char* lengthHeader = ne_get_response_header(request, "Content-Length");
            std::int64_t total = lengthHeader != nullptr ? ParseContentLength(lengthHeader) : 0;
            OnTransferSize(0, total);
            ok = true;
            for (;;) {
                ssize_t got = ne_read_response_block(request, buffer.get(), kBlockSize);
                if (got == 0) {
                    break;
                }
                if (got < 0) {
                    NoteNeonFailure(NE_ERROR, request);
                    ok = false;
                    broken = true;
                    break;
                }
                if (!WriteAll(fd, buffer.get(), static_cast<std::size_t>(got))) {
                    m_lastError = std::string("local write failed: ") + std::strerror(errno);
                    NoteFailure(FailureKind::Local, m_lastError);
                    ok = false;
                    broken = true;
                    break;
                }
                if (OnBytesDone(buffer.get(), static_cast<std::uint32_t>(got)) == -1) {
                    m_lastError = "cancelled";
                    NoteFailure(FailureKind::Cancelled);
                    *cancelled = true;
                    ok = false;
                    broken = true;
                    break;
                }
            }
            if (broken) {
                break;
            }
        } else {
            std::string redirected;
            *redirect = FindSlashRedirect(request, m_scheme, m_host, m_port, path, &redirected);
            if (ne_discard_response(request) != NE_OK) {
                NoteNeonFailure(NE_ERROR, request);
                broken = true;
                break;
            }
        }
        result = ne_end_request(request);
        if (result != NE_RETRY) {
            break;
        }
        ok = false;
    }
    int code = ne_get_status(request)->code;
    OnStatusValue(code);
    if (result != NE_OK && !broken) {
        NoteNeonFailure(result, request);
        ok = false;
    } else if (!broken && code / 100 != 2) {
        NoteStatusFailure(request);
    }
    ne_request_destroy(request);
    if (broken) {
        // Unread response bytes would be taken for the next reply.
        ne_close_connection(m_session);
    }
    return ok && code / 100 == 2;
}

bool WebDAV::Get(const std::string& remotePath, const std::string& localFile) {
    if (m_session == nullptr) {
        NoteFailure(FailureKind::NotConnected);
        return false;
    }
    if (localFile.empty()) {
        NoteFailure(FailureKind::Local, "no local file name");
        return false;
    }
    std::size_t slash = localFile.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : localFile.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? localFile : localFile.substr(slash + 1);
    if (name.empty()) {
        NoteFailure(FailureKind::Local, "no local file name");
        return false;
    }
    // Keep the temporary name within the file system's name length.
    if (name.size() > 200) {
        name.resize(200);
    }
    std::string temporary =
        folder + (folder.back() == '/' ? "" : "/") + "." + name + ".mirle-XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        m_lastError = std::string("cannot create temporary file: ") + std::strerror(errno);
        NoteFailure(FailureKind::Local, m_lastError);
        return false;
    }
    // mkstemp makes the file private (0600); the download gets the mode any
    // new file of the user gets, never executable.
    ::fchmod(fd, 0666 & ~CurrentUmask());

    bool redirect = false;
    bool cancelled = false;
    bool ok = GetOnce(remotePath, fd, &redirect, &cancelled);
    if (!ok && redirect && !cancelled) {
        ok = ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 &&
             GetOnce(remotePath + "/", fd, &redirect, &cancelled);
    }
    // A download that replaces a file reaches the disk before the rename, so
    // that a crash cannot leave an empty file where the earlier one was. A new
    // file has nothing earlier to protect, and flushing each one would make a
    // tree of small files many times slower to download.
    struct stat existing {};
    if (ok && ::lstat(localFile.c_str(), &existing) == 0 && ::fsync(fd) != 0) {
        NoteFailure(FailureKind::Local, std::string("local write failed: ") + std::strerror(errno));
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        NoteFailure(FailureKind::Local, std::string("local write failed: ") + std::strerror(errno));
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), localFile.c_str()) != 0) {
        m_lastError = std::string("cannot rename into place: ") + std::strerror(errno);
        NoteFailure(FailureKind::Local, m_lastError);
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

bool WebDAV::Put(const std::string& remotePath, const std::string& localFile) {
    if (m_session == nullptr) {
        NoteFailure(FailureKind::NotConnected);
        return false;
    }
    int fd = ::open(localFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_lastError = std::string("cannot open local file: ") + std::strerror(errno);
        NoteFailure(FailureKind::Local, m_lastError);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        m_lastError = "not a regular file";
        NoteFailure(FailureKind::Local, m_lastError);
        return false;
    }
    PutBody body{this, m_session, fd, static_cast<ne_off_t>(info.st_size), 0, false, nullptr};
    ne_request* request = CreateRequest("PUT", remotePath);
    ne_set_request_body_provider(request, body.size, &Callbacks::ProvideBody, &body);
    const Validators expected = std::exchange(m_putPrecondition, Validators());
    if (!expected.etag.empty() && expected.etag.rfind("W/", 0) != 0) {
        ne_add_request_header(request, "If-Match", expected.etag.c_str());
    } else if (!expected.lastModified.empty()) {
        ne_add_request_header(request, "If-Unmodified-Since", expected.lastModified.c_str());
    }
    int status = 0;
    int result = Dispatch(request, &status);
    if (result == NE_OK && status / 100 == 2) {
        RememberValidators(request);
    }
    ne_request_destroy(request);
    ::close(fd);
    if (body.cancelled) {
        NoteFailure(FailureKind::Cancelled);
    } else if (body.localError != nullptr) {
        NoteFailure(FailureKind::Local, body.localError);
    }
    return result == NE_OK && !body.cancelled && status / 100 == 2;
}

bool WebDAV::Head(const std::string& path) {
    ne_request* request = CreateRequest("HEAD", path);
    if (request == nullptr) {
        return false;
    }
    int status = 0;
    const int result = Dispatch(request, &status);
    const bool ok = result == NE_OK && status / 100 == 2;
    if (ok) {
        RememberValidators(request);
    }
    ne_request_destroy(request);
    return ok;
}

void WebDAV::RememberValidators(ne_request* request) {
    const char* etag = ne_get_response_header(request, "ETag");
    const char* modified = ne_get_response_header(request, "Last-Modified");
    m_validators = Validators{etag != nullptr ? etag : "", modified != nullptr ? modified : ""};
}

}  // namespace webdav
