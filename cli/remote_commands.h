#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "transfer/task.h"
#include "webdav/resource.h"

// Whether a remote path (absolute, plain) names a folder or a file.
using RemoteTypeLookup = std::function<webdav::Resource::Type(const std::string& path)>;

// The tasks of mkdir, move, copy and rename, one per entry, in the order
// typed; remote paths are resolved inside `urlFolder`. A folder's paths, the
// source's and the target's, end in "/", as the server names a collection.
// Empty for the other operations.
std::vector<Task> MakeServerChangeTasks(const CliOptions& options, const std::string& urlFolder,
                                        const RemoteTypeLookup& typeOf);

// One entry's name for the listing: its last path segment as the server sent
// it, with "/", NUL and control characters as %XX (so that each entry stays
// one line and no name reads as a path), and a folder's followed by one "/".
std::string ListingName(const webdav::Resource& entry);
