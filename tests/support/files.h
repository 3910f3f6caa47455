#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// The whole file, byte for byte; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Replaces the file's bytes with `bytes`, making it where it is missing; the
// folder it is in must exist.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace testsupport
