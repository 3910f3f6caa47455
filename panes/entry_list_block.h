#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The formats the file panes exchange with each other and with the desktop's
// file managers, by drag and drop and through the clipboard. Toolkit-free:
// the panes put these bytes into and take them out of the toolkit's data
// objects.

// Remote entries cut, copied or dragged in a remote pane.
inline constexpr char kEntryListMimeType[] = "application/x-mirle";
// Local files: one file:// URL a line (RFC 2483).
inline constexpr char kUriListMimeType[] = "text/uri-list";
// What GNOME's and other GTK file managers put on the clipboard on cut and
// copy: "copy" or "cut", then one URL a line.
inline constexpr char kGnomeCopiedFilesMimeType[] = "x-special/gnome-copied-files";
// KDE's mark of a cut beside text/uri-list: "1" for a cut, "0" for a copy.
inline constexpr char kKdeCutSelectionMimeType[] = "application/x-kde-cutselection";

// The entry-list block: a signed 32-bit little-endian count n, one cut-flag
// byte (1 for a cut, 0 for a copy or a drag), n records of 780 bytes each,
// then three zero bytes; n * 780 + 8 bytes in all, no alignment. Each record
// holds one server path of at most 260 bytes, the rest of the record zero, so
// a longer path is cut to 260 bytes and still ends with a NUL.
inline constexpr std::size_t kEntryRecordSize = 780;
inline constexpr std::size_t kEntryPathLimit = 260;
inline constexpr std::size_t kEntryListHeaderSize = 5;
inline constexpr std::size_t kEntryListTrailerSize = 3;

struct EntryList {
    bool cut = false;
    std::vector<std::string> paths;
};

// The block for `paths` in the order given.
std::string BuildEntryListBlock(const std::vector<std::string>& paths, bool cut);

// Reads a block that may come from another program. False when it is shorter
// than its count says or the count is negative; the three trailing zero
// bytes are not required. A record's path ends at its first NUL.
bool ParseEntryListBlock(const std::string& block, EntryList& list);

// True for a path that fills its whole record: it may have been cut, so it
// cannot be trusted to name the entry it came from.
bool MayBeCutEntryPath(const std::string& path);

// The absolute, lexically normalised form of a local path: relative paths are
// taken from the current working folder, "." and empty levels are dropped,
// ".." removes the level before it (never above "/"), and a trailing "/" is
// dropped except on "/" itself. "" stays "".
std::string NormaliseLocalPath(const std::string& path);

// "file://" followed by the path with every byte other than ASCII letters,
// digits, "-", ".", "_", "~" and "/" written as %XX (upper-case hex).
std::string FileUrlFromPath(const std::string& path);

// The local path of a file URL: "file:///p", "file://localhost/p" or
// "file:/p", percent-decoded and normalised. False for other schemes, other
// hosts, a bad escape, a relative path or a NUL in the decoded path.
bool PathFromFileUrl(const std::string& url, std::string& path);

// A text/uri-list of the normalised paths, each line ended by CRLF.
std::string EncodeUriList(const std::vector<std::string>& paths);

// The local paths of a text/uri-list, in order; comment lines ("#"), blank
// lines and URLs that are not local files are skipped. Lines may end in CRLF
// or LF alone.
std::vector<std::string> DecodeUriList(const std::string& text);

// The content of x-special/gnome-copied-files: the first line says "cut" or
// "copy" (anything else is refused), the rest are URLs as in DecodeUriList.
bool DecodeGnomeCopiedFiles(const std::string& text, bool& cut, std::vector<std::string>& paths);

// The content of application/x-kde-cutselection: true for "1".
bool DecodeKdeCutSelection(const std::string& text);
