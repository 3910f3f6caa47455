#pragma once

// What the benchmarks that time other programs share: running a shell command
// under a stopwatch, making files of random bytes and comparing trees.

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace bench {

// The text in single quotes for the shell.
inline std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs a shell command and returns its wall time in seconds, or a negative
// value when it failed.
inline double Timed(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const int raw = std::system(command.c_str());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
        std::fprintf(stderr, "command failed (%d): %s\n", raw, command.c_str());
        return -1;
    }
    return seconds;
}

inline bool Run(const std::string& command) {
    return Timed(command) >= 0;
}

inline bool HaveProgram(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

inline void MakeFile(const std::filesystem::path& path, std::uint64_t bytes, std::uint64_t seed) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, 1 << 20)));
    std::mt19937_64 random(seed);
    for (auto& c : block) {
        c = static_cast<char>(random());
    }
    for (std::uint64_t written = 0; written < bytes; written += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(
                                    std::min<std::uint64_t>(block.size(), bytes - written)));
    }
}

// True when both trees hold the same files with the same bytes.
inline bool SameTree(const std::filesystem::path& a, const std::filesystem::path& b) {
    return std::system(("diff -rq " + Quote(a.string()) + " " + Quote(b.string()) + " >/dev/null")
                           .c_str()) == 0;
}

// `folders` folders "d<i>" of `files` files "f<j>.bin" of `bytes` each.
inline void MakeTree(const std::filesystem::path& root, int folders, int files,
                     std::uint64_t bytes) {
    for (int f = 0; f < folders; ++f) {
        const std::filesystem::path folder = root / ("d" + std::to_string(f));
        std::filesystem::create_directories(folder);
        for (int i = 0; i < files; ++i) {
            MakeFile(folder / ("f" + std::to_string(i) + ".bin"), bytes,
                     static_cast<std::uint64_t>(f * 100000 + i));
        }
    }
}

}  // namespace bench
