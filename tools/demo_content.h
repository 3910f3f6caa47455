#pragma once

#include <string>

namespace testsupport {
class ApacheServer;
}

namespace demo {

// Fills each served folder of `server` (/dav/, /basic/ and /digest/) with the
// same few sample files and folders, Japanese names among them, dated in
// April 2026 so that every run lists alike. False, with the reason in
// `error`, when a file cannot be written.
bool FillServedFolders(const testsupport::ApacheServer& server, std::string* error);

// Fills `folder` (which must exist) with a few local files to upload.
bool FillLocalFolder(const std::string& folder, std::string* error);

// The names at the top of every served folder, in no particular order.
extern const char* const kServedNames[];
extern const int kServedNameCount;

}  // namespace demo
