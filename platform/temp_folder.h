#pragma once

#include <string>

// "The user's temporary folder": copies of opened remote files and the
// folders of drags to the desktop live here. It is a folder of this user
// alone (mode 0700, owned by the user, a real directory and not a symlink),
// never the shared /tmp itself, so other users can neither read the copies
// nor plant links under the names the program writes.

// The folder, ending in "/". It is $XDG_RUNTIME_DIR/mirle, or else
// ${TMPDIR:-/tmp}/mirle-<uid>, created if missing. When the usual folder
// exists but is not private (another owner, open mode, a symlink, not a
// directory) it is left alone and a fresh folder made by mkdtemp is used for
// the rest of the run. "" if no folder can be made at all.
std::string UserTempFolder();

// The choice above with explicit inputs (empty strings for unset variables),
// without the per-run cache. Exposed for the tests.
std::string ResolveUserTempFolder(const std::string& runtimeDir, const std::string& tmpDir);

// True when `path` is, by lstat, a directory owned by the effective user
// with no permission bits for group or others.
bool IsPrivateFolder(const std::string& path);

// Creates `path` with mode 0700 if it does not exist, then checks it with
// IsPrivateFolder. An existing folder is never changed.
bool MakePrivateFolder(const std::string& path);
