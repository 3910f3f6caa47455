#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "webdav/certificate_trust.h"
#include "webdav/webdav.h"

// The program's WebDAV client, one per worker thread. On top of webdav::WebDAV
// it takes remote paths in the program's plain form (unescaped, program code
// page) and converts them to escaped UTF-8; it counts the bytes of the running
// transfer for the progress window; and once the session is aborted (Abort,
// from any thread) it stops a transfer at its next block as well, for the
// case where the connection itself could not be shut.
//
// It writes no log lines itself: the worker writes one per operation after the
// call (FormatOperationLine, webdav/operation_line.h), since only the worker
// knows whether the call is to be logged.
class MyWebDAV : public webdav::WebDAV {
public:
    MyWebDAV() = default;
    ~MyWebDAV() override;
    MyWebDAV(const MyWebDAV&) = delete;
    MyWebDAV& operator=(const MyWebDAV&) = delete;

    void SetUserAgent(const std::string& userAgent) override;

    bool GetList(const std::string& path, std::vector<webdav::Resource>* members) override;
    // Clears bytesDone first; `localFile` passes unchanged.
    bool Get(const std::string& remotePath, const std::string& localFile) override;
    bool Put(const std::string& remotePath, const std::string& localFile) override;
    bool MakeCollection(const std::string& path) override;
    bool Delete(const std::string& path) override;
    bool Move(const std::string& source, const std::string& target, bool overwrite) override;
    bool Copy(const std::string& source, const std::string& target, bool overwrite) override;
    bool GetFileProperty(const std::string& path) override;
    bool Head(const std::string& path) override;

    void OnNotice(std::int32_t status, std::int32_t detail) override;
    void OnTransferSize(std::int64_t position, std::int64_t total) override;
    int OnBytesDone(const void* data, std::uint32_t length) override;
    int OnBytesMore(const void* data, std::uint32_t length) override;
    // Passes the notice on to `retryNotice`.
    void OnRetry(const char* method, int nextTry, const webdav::Failure& why,
                 std::int64_t resumeAt) override;

    // A certificate that does not verify is taken when the user trusts it
    // already (CertificateTrust) or, asked through `ask`, accepts it now.
    // Without an asker it is refused. Set before Connect, on the worker.
    void SetCertificateAsker(CertificateAsker ask) { m_certificateAsker = std::move(ask); }
    bool OnServerCertificate(X509* cert, STACK_OF(X509) * chain) override;

    // Written by the worker thread only and read without a lock by the
    // progress window's timer on the window thread: atomics so that the
    // reader never sees half of a 64-bit value (relaxed order is enough, the
    // values are shown, not acted upon).
    std::atomic<std::int64_t> bytesDone{0};
    std::atomic<std::int64_t> bytesTotal{0};
    // Hears of each new try of a Get or Put (it writes the log line); set by
    // the worker before its first request, called on the worker's thread.
    std::function<void(const char* method, int nextTry, const webdav::Failure& why,
                       std::int64_t resumeAt)>
        retryNotice;

private:
    int CountBlock(std::uint32_t length, int goOn);

    CertificateAsker m_certificateAsker;
};
