#pragma once

#include <optional>
#include <string>

#include "app/profile.h"
#include "ui/anchor.h"

// The main window's bookkeeping that needs no window: where it opens, what it
// records when it closes, whom it connects to at start and its title.

// The normal (restored) rectangle the profile asks for, or nothing when the
// stored values must not be used: a position left of or above the screen's
// origin, or a size that is not positive. The window then opens where its
// template puts it.
std::optional<AnchorRect> StoredNormalRect(const Profile& profile);

// Records the placement of a closing window. A window closed while minimised
// does not count as maximised, even when it was maximised before.
void StoreWindowPlacement(Profile& profile, const AnchorRect& normal, bool maximised,
                          bool minimised);

// The host to connect to at start, or -1 when the host list is to open
// instead (no auto-connect host, or an index past the list).
int AutoConnectIndex(const Profile& profile);

// At close: the folders the panes show become the host's initial folders when
// the host asks to remember them. An index outside the list (a quick connect,
// or hosts deleted since the connection) touches no host. True when a host
// was changed.
bool RememberHostFolders(Profile& profile, int hostIndex, const std::string& localFolder,
                         const std::string& remoteFolder);

// The host name part of "scheme://[user[:password]@]host[:port][/path]",
// without the brackets of an IPv6 literal; empty when the URL has no
// "scheme://" or an unclosed bracket.
std::string UrlHostName(const std::string& url);

// "%s - mirle" with the host name of the URL; a URL that cannot be read
// leaves the name empty.
std::string MainWindowTitle(const std::string& url);

// A folder typed into a path box: an absolute path as it is, any other inside
// `current`. On the server a folder's path ends with "/", which the server
// would otherwise answer with a redirect.
std::string TypedFolderPath(const std::string& current, const std::string& typed, bool remote);
