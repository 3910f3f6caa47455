/*
 * Finds the version record inside an executable file. The constructor maps the file and searches
 * it for the marker bytes with a Boyer-Moore-Horspool searcher. At each hit it tries ParseRecord
 * until one parses as a whole record, and then stops. Without a record, m_values stays empty and
 * Get returns "". ProductVersionString reads the running executable once and falls back to parsing
 * the record compiled into the program.
 */
#include "platform/file_version_info.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/build_version.h"
#include "platform/executable_path.h"
#include "platform/posix_handles.h"

namespace {

// The marker is taken from our own record in memory rather than written out a
// second time, so the executable holds it exactly once: in the record.
std::string_view Marker() {
    return std::string_view(kVersionBlock, kVersionMarkerSize);
}

// A record is small; anything longer is not one.
constexpr std::size_t kMaxRecordSize = std::size_t{64} * 1024;

// Maps a file read-only for the time of one scan.
class MappedFile {
public:
    // Any failure leaves m_data null and m_size 0, so Bytes is empty and the search finds nothing.
    // Empty files are never mapped.
    explicit MappedFile(const std::string& path) {
        // The descriptor closes when the constructor ends; an mmap mapping stays valid after its
        // descriptor is closed.
        const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd) {
            return;
        }
        struct stat status {};
        if (::fstat(fd.Get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
            void* data = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ,
                                MAP_PRIVATE, fd.Get(), 0);
            if (data != MAP_FAILED) {
                m_data = static_cast<const char*>(data);
                m_size = static_cast<std::size_t>(status.st_size);
            }
        }
    }
    ~MappedFile() {
        if (m_data != nullptr) {
            ::munmap(const_cast<char*>(m_data), m_size);
        }
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view Bytes() const { return {m_data, m_size}; }

private:
    const char* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace

bool FileVersionInfo::ParseRecord(std::string_view data,
                                  std::map<std::string, std::string>* values) {
    // A view shorter than the marker yields a shorter substring, which cannot compare equal.
    if (data.substr(0, kVersionMarkerSize) != Marker()) {
        return false;
    }
    // The body is cut to 64 KiB, so a record whose empty end name lies beyond that fails.
    data = data.substr(kVersionMarkerSize, kMaxRecordSize);
    std::map<std::string, std::string> found;
    for (;;) {
        // "A\0x\0\0" parses as {"A": "x"}, then stops at the empty name.
        std::size_t nameEnd = data.find('\0');
        if (nameEnd == std::string_view::npos) {
            return false;
        }
        if (nameEnd == 0) {
            break;  // the empty name that ends the record
        }
        std::size_t valueEnd = data.find('\0', nameEnd + 1);
        if (valueEnd == std::string_view::npos) {
            return false;
        }
        // A name given twice keeps its later value.
        found[std::string(data.substr(0, nameEnd))] =
            std::string(data.substr(nameEnd + 1, valueEnd - nameEnd - 1));
        data.remove_prefix(valueEnd + 1);
    }
    // *values is replaced only when the whole record parsed; a failed parse leaves it untouched.
    values->clear();
    // Names outside kNames are dropped.
    for (const char* name : kNames) {
        auto it = found.find(name);
        if (it != found.end()) {
            (*values)[name] = it->second;
        }
    }
    return true;
}

FileVersionInfo::FileVersionInfo(const std::string& path) {
    MappedFile file(path);
    const std::string_view bytes = file.Bytes();
    const std::string_view marker = Marker();
    auto at = bytes.begin();
    for (;;) {
        at = std::search(at, bytes.end(),
                         std::boyer_moore_horspool_searcher(marker.begin(), marker.end()));
        if (at == bytes.end()) {
            return;
        }
        if (ParseRecord(bytes.substr(static_cast<std::size_t>(at - bytes.begin())), &m_values)) {
            return;
        }
        // A marker that does not start a whole record is skipped one byte on, and the search goes
        // on.
        ++at;
    }
}

std::string FileVersionInfo::Get(const std::string& name) const {
    auto it = m_values.find(name);
    return it != m_values.end() ? it->second : std::string();
}

std::string ProductVersionString() {
    // The lambda runs once; function-local static initialisation is thread-safe since C++11.
    static const std::string version = [] {
        std::string fromFile = FileVersionInfo(ExecutablePath()).ProductVersion();
        if (!fromFile.empty()) {
            return fromFile;
        }
        std::map<std::string, std::string> builtIn;
        // If this parse fails, builtIn stays empty and operator[] yields "".
        FileVersionInfo::ParseRecord(std::string_view(kVersionBlock, kVersionBlockSize), &builtIn);
        return builtIn["ProductVersion"];
    }();
    return version;
}

std::string UserAgent() {
    return "mirle " + ProductVersionString();
}
