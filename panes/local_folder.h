#pragma once

#include <string>
#include <vector>

#include "webdav/resource.h"

// The local file system as the local pane sees it: POSIX paths, byte strings.
// None of these functions throws; a failure is a false result or an empty
// listing.
namespace local_folder {

// The absolute, lexically normalised form of `folder` with a trailing "/"
// (a relative folder is taken from the current working folder). "." and ".."
// are resolved by the text alone, as the user typed the path, not by
// following symbolic links.
std::string FullFolderPath(const std::string& folder);

// The folder above `folder` in the form FullFolderPath gives; the parent of
// "/" is "/".
std::string ParentFolder(const std::string& folder);

// The part of `path` after its last "/" (the whole path if it has none).
std::string FileNamePart(const std::string& path);

// Every entry of `folder` except "." and "..", hidden ones included, in the
// order the directory gives them. path = FullFolderPath(folder) + name;
// type 1 for a folder (also a symbolic link to one), 0 for anything else;
// size in bytes (0 for a folder); modified time in seconds since 1970.
// A symbolic link is described by its target, or by itself when the target is
// missing. False, and an empty list, when the folder cannot be read.
bool ListFolder(const std::string& folder, std::vector<webdav::Resource>& entries);

// True for a name that names an entry directly inside a folder: not empty,
// not "." or "..", and without "/" or NUL.
bool IsPlainEntryName(const std::string& name);

// Renames `path` to `newName` in the same folder. Refuses a name that is not
// plain (IsPlainEntryName) and never replaces an existing entry of that name.
// On failure `why`, when given, says why.
bool RenameEntry(const std::string& path, const std::string& newName, std::string* why = nullptr);

// Removes `path` for good: a folder with all its content, a symbolic link as
// the link itself (never what it points to). On failure `why`, when given,
// gets the system's reason.
bool DeleteEntry(const std::string& path, std::string* why = nullptr);

// Creates `name` inside `folder` together with every missing folder on the
// way; `name` may hold several levels separated by "/" (empty levels, as in
// "a//b" or a leading "/", are skipped). Refuses a name with a "." or ".."
// level or with no level at all, so the new folder always lies inside
// `folder`. True when the folder exists afterwards; otherwise `why`, when
// given, says why.
bool MakeFolder(const std::string& folder, const std::string& name, std::string* why = nullptr);

}  // namespace local_folder
