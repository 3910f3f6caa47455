#pragma once

// Joining paths with "/", for local paths and remote paths alike.

#include <string>
#include <string_view>

// `folder` ending in exactly the "/" it may already have: "" gives "/".
inline std::string WithTrailingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// `folder` + "/" + `name`, without a second "/" when the folder already ends
// in one ("/" itself, or a folder the user typed so).
inline std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string joined = WithTrailingSlash(std::string(folder));
    joined += name;
    return joined;
}
