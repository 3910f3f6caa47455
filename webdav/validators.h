#pragma once

#include <string>

namespace webdav {

// What the server says identifies one version of a file: its ETag and
// Last-Modified headers as sent, "" for one it did not send.
struct Validators {
    std::string etag;
    std::string lastModified;
};

}  // namespace webdav
