#pragma once

#include <cstddef>

// Values fixed when the program is built (generated from build_config.cpp.in).

// The program's version record as it is embedded in the executable: a marker
// of kVersionMarkerSize bytes, then NUL-terminated name/value pairs, then an
// empty name. FileVersionInfo finds it again in the file.
inline constexpr std::size_t kVersionMarkerSize = 16;
extern const char kVersionBlock[];
extern const std::size_t kVersionBlockSize;

// Where the update check asks (the MIRLE_UPDATE_CHECK_URL cache variable).
extern const char kUpdateCheckUrl[];
