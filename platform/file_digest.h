#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What a local file looked like at one moment: enough to tell whether its
// content changed since.
struct FileSnapshot {
    std::int64_t size = 0;
    std::int64_t mtime = 0;  // seconds since the epoch
    std::string sha256;      // lower-case hex of the whole content
};

// Reads the whole regular file at `path` and hashes it with SHA-256. nullopt
// when it is missing, not a regular file or cannot be read to its end.
std::optional<FileSnapshot> SnapshotFile(const std::string& path);
