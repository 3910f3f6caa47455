#pragma once

#include <string>

// The program's version as it introduces itself to servers ("mirle " + this).
// Taken from the build; the one place to change when the version comes from
// elsewhere.
inline std::string ProductVersion() {
    return MIRLE_VERSION_STRING;
}
