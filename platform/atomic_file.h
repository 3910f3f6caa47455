#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// Replaces the file at `path` by `bytes` so that the file is at every moment
// either the complete old file or the complete new one: the new bytes go to a
// fresh file beside it, are flushed to the disk, and that file is renamed over
// the old one. The fresh file has no name while it is written, where the file
// system allows that, so a program killed meanwhile leaves nothing behind.
// The result has exactly `mode` whatever the old file had.
// On failure the old file is left as it was, nothing else stays behind, and
// `error` (when given) receives "<path>: <reason>".
bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode,
                         std::string* error = nullptr);
