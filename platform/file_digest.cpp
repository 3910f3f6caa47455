/*
 * Opens a file and checks with fstat on the same descriptor that it is a regular file. It then
 * streams the content through SHA-256 via OpenSSL's EVP interface and returns size, modification
 * time and hex digest. Size and time come from that fstat, taken before the content is read.
 */
#include "platform/file_digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

std::optional<FileSnapshot> SnapshotFile(const std::string& path) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; fstat then rejects it as not
    // regular.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    char buffer[64 * 1024];
    // An interrupted read is retried, end of file ends with success, and any other read error ends
    // with nullopt.
    while (ok) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(got)) == 1;
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!ok || EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return std::nullopt;
    }
    static const char kHex[] = "0123456789abcdef";
    FileSnapshot snapshot;
    snapshot.size = static_cast<std::int64_t>(info.st_size);
    snapshot.mtime = static_cast<std::int64_t>(info.st_mtime);
    // Each byte gives two lower-case digits, high nibble first: 0x3c becomes "3c". SHA-256 yields
    // 64 characters.
    for (unsigned i = 0; i < length; ++i) {
        snapshot.sha256 += kHex[digest[i] >> 4];
        snapshot.sha256 += kHex[digest[i] & 15];
    }
    return snapshot;
}
