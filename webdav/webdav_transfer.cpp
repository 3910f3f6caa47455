// File contents: GET into a temporary file renamed into place, and PUT
// from a local file.
#include <fcntl.h>
#include <neon/ne_dates.h>
#include <neon/ne_request.h>
#include <neon/ne_session.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/path_join.h"
#include "platform/posix_handles.h"
#include "webdav/listing_entry.h"
#include "webdav/webdav.h"
#include "webdav/webdav_internal.h"

namespace webdav {

namespace {

// Size of the blocks a download is read in; each block is one OnBytesDone.
constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

// The process's file-creation mask, read without changing it (umask(2)
// can only be read by setting it, which would race with other threads).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) {
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
        }
    }
    return 022;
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

// What the tries of one download share.
struct WebDAV::GetProgress {
    // Bytes in the temporary file: where a resumed try continues.
    std::int64_t written = 0;
    // What If-Range names: the strong ETag of the answer the bytes came from,
    // else its Last-Modified; empty when it had neither.
    std::string validator;
    std::int64_t modifiedTime = 0;
    // The validators of the answer whose bytes the file ends with.
    Validators validators;
};

namespace {

// Read by every worker, set once by a test before any runs.
std::atomic<int> g_retryPauseMs{1000};

// Failures that a new connection may well not meet again.
bool IsTransient(const Failure& failure) {
    switch (failure.kind) {
        case FailureKind::ConnectionClosed:
        case FailureKind::TimedOut:
        case FailureKind::ConnectionRefused:
        case FailureKind::CannotConnect:
        case FailureKind::HostUnreachable:
        case FailureKind::BadReply:
            return true;
        default:
            return false;
    }
}

// The first byte of "bytes N-M/T", or -1 when the header says otherwise.
std::int64_t ContentRangeStart(const char* header, std::int64_t* total) {
    *total = 0;
    if (header == nullptr || std::strncmp(header, "bytes ", 6) != 0) {
        return -1;
    }
    char* end = nullptr;
    errno = 0;
    const long long first = std::strtoll(header + 6, &end, 10);
    if (errno != 0 || end == header + 6 || *end != '-' || first < 0) {
        return -1;
    }
    const char* slash = std::strchr(end, '/');
    if (slash != nullptr && slash[1] != '*') {
        const long long whole = std::strtoll(slash + 1, nullptr, 10);
        *total = whole > 0 ? whole : 0;
    }
    return first;
}

bool Rewind(int fd) {
    return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0;
}

}  // namespace

bool WebDAV::GetOnce(const std::string& path, int fd, GetProgress& state, bool* redirect,
                     bool* cancelled) {
    *redirect = false;
    *cancelled = false;
    RequestPtr owned = CreateRequest("GET", path);
    ne_request* request = owned.get();
    if (request == nullptr) {
        return false;
    }
    const bool resuming = state.written > 0;
    if (resuming) {
        ne_add_request_header(request, "Range",
                              ("bytes=" + std::to_string(state.written) + "-").c_str());
        ne_add_request_header(request, "If-Range", state.validator.c_str());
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
            const char* lengthHeader = ne_get_response_header(request, "Content-Length");
            std::int64_t total = lengthHeader != nullptr ? ParseContentLength(lengthHeader) : 0;
            std::int64_t wholeSize = 0;
            if (resuming && status->code == 206 &&
                ContentRangeStart(ne_get_response_header(request, "Content-Range"), &wholeSize) ==
                    state.written) {
                // The rest of the same resource: appended to what is there.
                total = wholeSize > 0 ? wholeSize : state.written + total;
            } else if (status->code == 206) {
                // A part that was not asked for, or not where it was asked.
                m_failure = Failure{FailureKind::BadReply, 0, ""};
                broken = true;
                break;
            } else {
                // The whole resource: a first try, or a server that ignored
                // the Range or holds a changed resource. It starts over.
                if (state.written > 0 && !Rewind(fd)) {
                    NoteFailure(FailureKind::Local,
                                std::string("local write failed: ") + std::strerror(errno));
                    broken = true;
                    break;
                }
                state.written = 0;
                const char* etag = ne_get_response_header(request, "ETag");
                const char* modified = ne_get_response_header(request, "Last-Modified");
                // A weak tag cannot guard a range.
                if (etag != nullptr && std::strncmp(etag, "W/", 2) != 0) {
                    state.validator = etag;
                } else {
                    state.validator = modified != nullptr ? modified : "";
                }
                state.modifiedTime = ParseLastModified(modified);
            }
            state.validators = ResponseValidators(request);
            OnTransferSize(state.written, total);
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
                if (!WriteAll(fd, std::string_view(buffer.get(), static_cast<std::size_t>(got)))) {
                    m_lastError = std::string("local write failed: ") + std::strerror(errno);
                    NoteFailure(FailureKind::Local, m_lastError);
                    ok = false;
                    broken = true;
                    break;
                }
                state.written += got;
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
    owned.reset();
    if (broken) {
        // Unread response bytes would be taken for the next reply.
        ne_close_connection(m_session);
    }
    if (resuming && code == 416) {
        // The range lies beyond the resource (it shrank): the next try
        // starts over.
        if (Rewind(fd)) {
            state.written = 0;
        }
        m_failure = Failure{FailureKind::BadReply, 0, ""};
    }
    return ok && code / 100 == 2;
}

void WebDAV::SetRetryPause(int milliseconds) {
    g_retryPauseMs.store(milliseconds);
}

bool WebDAV::PauseBeforeRetry(int nextTry) {
    if (nextTry > kMaxTries || IsAborted() || !IsTransient(m_failure)) {
        return false;
    }
    // A short tick, so that an Abort during the pause ends it at once.
    const int pause = g_retryPauseMs.load() << (nextTry - 2);
    for (int waited = 0; waited < pause && !IsAborted(); waited += 20) {
        ::usleep(static_cast<useconds_t>(std::min(20, pause - waited)) * 1000);
    }
    return !IsAborted();
}

bool WebDAV::Get(const std::string& remotePath, const std::string& localFile) {
    m_getModifiedTime = 0;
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
    ReplacementFile file;
    if (!file.Create(localFile, JoinPath(folder, "." + name + ".mirle-"),
                     ReplacementFile::Naming::Named)) {
        m_lastError = std::string("cannot create temporary file: ") + std::strerror(file.Error());
        NoteFailure(FailureKind::Local, m_lastError);
        return false;
    }
    // The file is private (0600) so far; the download gets the mode any new
    // file of the user gets, never executable.
    file.SetMode(0666 & ~CurrentUmask());

    const int fd = file.Descriptor();
    GetProgress state;
    std::string path = remotePath;
    bool redirect = false;
    bool cancelled = false;
    bool ok = GetOnce(path, fd, state, &redirect, &cancelled);
    if (!ok && redirect && !cancelled) {
        path = remotePath + "/";
        ok = Rewind(fd) && GetOnce(path, fd, state, &redirect, &cancelled);
    }
    for (int next = 2; !ok && !cancelled && PauseBeforeRetry(next); ++next) {
        if (state.written > 0 && state.validator.empty()) {
            // Nothing tells whether the rest would belong to the same
            // resource: the file starts over.
            if (!Rewind(fd)) {
                break;
            }
            state.written = 0;
        }
        OnRetry("GET", next, m_failure, state.written);
        ok = GetOnce(path, fd, state, &redirect, &cancelled);
    }
    if (!ok) {
        return false;  // the temporary file goes with `file`
    }
    // A download that replaces a file reaches the disk before the rename, so
    // that a crash cannot leave an empty file where the earlier one was. A new
    // file has nothing earlier to protect, and flushing each one would make a
    // tree of small files many times slower to download.
    struct stat existing {};
    if ((::lstat(localFile.c_str(), &existing) == 0 && !file.Flush()) || !file.Commit()) {
        const bool renaming = file.FailedStep() == ReplacementFile::Step::Rename;
        m_lastError =
            std::string(renaming ? "cannot rename into place: " : "local write failed: ") +
            std::strerror(file.Error());
        NoteFailure(FailureKind::Local, m_lastError);
        return false;
    }
    m_getModifiedTime = state.modifiedTime;
    m_validators = state.validators;
    return true;
}

bool WebDAV::PutOnce(const std::string& remotePath, int fd, std::int64_t size,
                     const Validators& expected, bool* stop) {
    PutBody body{this, m_session, fd, static_cast<ne_off_t>(size), 0, false, nullptr};
    const RequestPtr request = CreateRequest("PUT", remotePath);
    if (request == nullptr) {
        *stop = true;
        return false;
    }
    ne_set_request_body_provider(request.get(), body.size, &Callbacks::ProvideBody, &body);
    // A weak tag cannot guard a write.
    if (!expected.etag.empty() && !expected.etag.starts_with("W/")) {
        ne_add_request_header(request.get(), "If-Match", expected.etag.c_str());
    } else if (!expected.lastModified.empty()) {
        ne_add_request_header(request.get(), "If-Unmodified-Since", expected.lastModified.c_str());
    }
    int status = 0;
    const int result = Dispatch(request.get(), &status);
    if (result == NE_OK && !body.cancelled && status / 100 == 2) {
        m_validators = ResponseValidators(request.get());
    }
    if (body.cancelled) {
        NoteFailure(FailureKind::Cancelled);
    } else if (body.localError != nullptr) {
        NoteFailure(FailureKind::Local, body.localError);
    }
    *stop = body.cancelled || body.localError != nullptr;
    return result == NE_OK && !body.cancelled && status / 100 == 2;
}

bool WebDAV::Put(const std::string& remotePath, const std::string& localFile) {
    if (m_session == nullptr) {
        NoteFailure(FailureKind::NotConnected);
        return false;
    }
    const UniqueFd fd(::open(localFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        m_lastError = std::string("cannot open local file: ") + std::strerror(errno);
        NoteFailure(FailureKind::Local, m_lastError);
        return false;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        m_lastError = "not a regular file";
        NoteFailure(FailureKind::Local, m_lastError);
        return false;
    }
    // The condition holds for this Put alone, every try of it.
    const Validators expected = std::exchange(m_putPrecondition, Validators());
    bool stop = false;
    bool ok = PutOnce(remotePath, fd.Get(), info.st_size, expected, &stop);
    // A server keeps no part of a broken PUT: a new try sends it all again.
    for (int next = 2; !ok && !stop && PauseBeforeRetry(next); ++next) {
        OnRetry("PUT", next, m_failure, 0);
        ok = PutOnce(remotePath, fd.Get(), info.st_size, expected, &stop);
    }
    return ok;
}

bool WebDAV::Head(const std::string& path) {
    const RequestPtr request = CreateRequest("HEAD", path);
    if (request == nullptr) {
        return false;
    }
    int status = 0;
    const int result = Dispatch(request.get(), &status);
    const bool ok = result == NE_OK && status / 100 == 2;
    if (ok) {
        m_validators = ResponseValidators(request.get());
    }
    return ok;
}

Validators WebDAV::ResponseValidators(ne_request* request) {
    const char* etag = ne_get_response_header(request, "ETag");
    const char* modified = ne_get_response_header(request, "Last-Modified");
    return Validators{etag != nullptr ? etag : "", modified != nullptr ? modified : ""};
}

}  // namespace webdav
