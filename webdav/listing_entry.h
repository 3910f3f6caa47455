#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "webdav/resource.h"

namespace webdav {

// The pure step of a folder listing: one entry of a PROPFIND (Depth: 1)
// response becomes a member of the listing, or is dropped. The network code
// hands over what the server sent, untouched.
//
// requestedEscapedPath: the folder as it was requested (escaped, absolute, with
//   or without a trailing "/").
// href: the entry's href, an absolute path or an absolute URL
//   ("http://host:port/path"); its query and fragment are ignored.
// isCollection: the entry's resourcetype holds a collection.
// contentLength, lastModified: the getcontentlength and getlastmodified
//   property values, or null when the server sent none.
//
// Both paths are compared segment by segment after percent-decoding each
// segment, dropping empty segments ("//") and resolving "." and ".." (also when
// written %2E, which means the same), so differences of escaping (%7E vs "~",
// lowercase hex) or of the trailing "/" do not matter. ".." above the root
// stays at the root.
//
// Returns nullopt when:
//   - the href is the requested folder itself (never a member of its listing);
//   - the href is not a direct child of the requested folder (outside it, a
//     sibling, or deeper);
//   - the href is of another form (relative path, empty).
// Otherwise the entry:
//   - path: absolute, re-escaped segment by segment with Utils::Escape, so one
//     escaping for every server; a decoded "/" inside a name stays "%2F" and a
//     decoded NUL stays "%00" (not a new segment). Such a name is kept so the
//     caller sees it, and HasUnsafeBaseName(path)
//     (utils.h) is true for it; callers must check that on the escaped path,
//     before it is unescaped into the program's form, and refuse the name as
//     a local file name. Files get no trailing "/";
//     collections end in "/", as WebDAV servers name them, so the next request
//     on the folder needs no redirect. GetBaseName ignores that "/".
//   - type: Collection or File from isCollection.
//   - size: ParseContentLength(contentLength) for files, 0 for collections.
//   - time: ParseLastModified(lastModified).
std::optional<Resource> MakeListingEntry(const std::string& requestedEscapedPath,
                                         const std::string& href, bool isCollection,
                                         const char* contentLength, const char* lastModified);

// getcontentlength as a byte count: decimal digits with optional surrounding
// blanks and an optional "+". Null, empty, negative, non-numeric or trailing
// garbage give 0; a value above INT64_MAX gives 0 too (a size the program
// cannot hold is as unknown as a missing one, and 0 never makes a progress
// figure or a disk-space decision go wrong in the dangerous direction).
std::int64_t ParseContentLength(const char* value);

// getlastmodified as seconds since 1970-01-01 UTC: an HTTP date in RFC 1123,
// RFC 850/1036 or asctime form. Null or unparsable gives 0.
std::int64_t ParseLastModified(const char* value);

}  // namespace webdav
