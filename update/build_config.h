#pragma once

// Values fixed when the program is built (generated from build_config.cpp.in).

// Where the update check asks (the MIRLE_UPDATE_CHECK_URL cache variable).
extern const char kUpdateCheckUrl[];
