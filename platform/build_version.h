#pragma once

#include <cstddef>

// The program's version record as it is embedded in the executable
// (generated from build_version.cpp.in when the program is built): a marker
// of kVersionMarkerSize bytes, then NUL-terminated name/value pairs, then an
// empty name. FileVersionInfo finds it again in the file.
inline constexpr std::size_t kVersionMarkerSize = 16;
extern const char kVersionBlock[];
extern const std::size_t kVersionBlockSize;
