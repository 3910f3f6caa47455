/*
 * Each path-taking call turns the program's plain remote path into escaped UTF-8 with EscapePath
 * and hands it to the same call of webdav::WebDAV; local file names pass through unchanged. Get
 * and Put first set bytesDone back to zero. The transfer callbacks then keep bytesDone and
 * bytesTotal current, and once the session is aborted they stop the transfer at its next block.
 * Retry notices go to retryNotice, and the certificate decision goes to DecideServerCertificate.
 */
#include "webdav/my_webdav.h"

#include "webdav/remote_path.h"

MyWebDAV::~MyWebDAV() = default;

void MyWebDAV::SetUserAgent(const std::string& userAgent) {
    webdav::WebDAV::SetUserAgent(std::string(userAgent));
}

bool MyWebDAV::GetList(const std::string& path, std::vector<webdav::Resource>* members) {
    return webdav::WebDAV::GetList(EscapePath(path), members);
}

bool MyWebDAV::Get(const std::string& remotePath, const std::string& localFile) {
    // Cleared before the base call, so the progress window never shows the previous transfer's
    // count at the start of this one.
    bytesDone.store(0, std::memory_order_relaxed);
    return webdav::WebDAV::Get(EscapePath(remotePath), localFile);
}

bool MyWebDAV::Put(const std::string& remotePath, const std::string& localFile) {
    bytesDone.store(0, std::memory_order_relaxed);
    return webdav::WebDAV::Put(EscapePath(remotePath), localFile);
}

bool MyWebDAV::Head(const std::string& path) {
    return webdav::WebDAV::Head(EscapePath(path));
}

bool MyWebDAV::MakeCollection(const std::string& path) {
    return webdav::WebDAV::MakeCollection(EscapePath(path));
}

bool MyWebDAV::Delete(const std::string& path) {
    return webdav::WebDAV::Delete(EscapePath(path));
}

bool MyWebDAV::Move(const std::string& source, const std::string& target, bool overwrite) {
    return webdav::WebDAV::Move(EscapePath(source), EscapePath(target), overwrite);
}

bool MyWebDAV::Copy(const std::string& source, const std::string& target, bool overwrite) {
    return webdav::WebDAV::Copy(EscapePath(source), EscapePath(target), overwrite);
}

bool MyWebDAV::GetFileProperty(const std::string& path) {
    return webdav::WebDAV::GetFileProperty(EscapePath(path));
}

// Notices are ignored.
void MyWebDAV::OnNotice(std::int32_t, std::int32_t) {}

void MyWebDAV::OnTransferSize(std::int64_t position, std::int64_t total) {
    // This overwrites the running count with the position reported by the base class, so any
    // blocks counted before are replaced by it.
    bytesDone.store(position, std::memory_order_relaxed);
    bytesTotal.store(total, std::memory_order_relaxed);
}

int MyWebDAV::CountBlock(std::uint32_t length, int goOn) {
    // One writer: a plain load and store keep the counter whole for the reader.
    bytesDone.store(bytesDone.load(std::memory_order_relaxed) + static_cast<std::int64_t>(length),
                    std::memory_order_relaxed);
    // Once aborted, -1 ends the transfer at this block; otherwise the caller's own value, 0 or 1,
    // passes through unchanged.
    return IsAborted() ? -1 : goOn;
}

int MyWebDAV::OnBytesDone(const void*, std::uint32_t length) {
    return CountBlock(length, 0);
}

int MyWebDAV::OnBytesMore(const void*, std::uint32_t length) {
    return CountBlock(length, 1);
}

void MyWebDAV::OnRetry(const char* method, int nextTry, const webdav::Failure& why,
                       std::int64_t resumeAt) {
    // With no listener set, a retry goes unannounced.
    if (retryNotice) {
        retryNotice(method, nextTry, why, resumeAt);
    }
}

bool MyWebDAV::OnServerCertificate(X509* cert, STACK_OF(X509) * chain) {
    // The decision uses the host and port of this session; without an asker, a certificate that
    // does not verify is refused.
    return DecideServerCertificate(GetHost(), static_cast<int>(GetPort()), cert, chain,
                                   m_certificateAsker);
}
