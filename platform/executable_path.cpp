/*
 * Reads the executable's path from the /proc/self/exe link and derives its folder from it.
 */
#include "platform/executable_path.h"

#include <unistd.h>

#include <vector>

std::string ExecutablePath() {
    std::vector<char> buffer(4096);
    while (true) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        // readlink neither terminates nor reports truncation. A length equal to the buffer size
        // may be cut off, so the buffer doubles and the call is repeated.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string ExecutableFolder() {
    const std::string path = ExecutablePath();
    const auto slash = path.rfind('/');
    // A path without a slash, including the empty path on failure, falls back to "./".
    if (slash == std::string::npos) {
        return "./";
    }
    return path.substr(0, slash + 1);
}
