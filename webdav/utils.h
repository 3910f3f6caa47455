#pragma once

#include <string>
#include <string_view>

namespace webdav {

// Path and URL helpers of the WebDAV layer. Escaped paths are UTF-8 with every
// byte other than "/" and the unreserved characters percent-encoded. Each
// result is owned by the object and lives until the next call or the object's
// end; callers copy it.
class Utils {
public:
    const char* Escape(const std::string& utf8Path);
    const char* Unescape(const std::string& escapedPath);
    // Last segment, unescaped (a trailing "/" is ignored).
    const char* GetBaseName(const std::string& escapedPath);
    // Escaped parent folder, with a trailing "/"; the parent of "/" (and of a
    // bare name) is "/".
    const char* GetParentPath(const std::string& escapedPath);
    // Escaped absolute path of `utf8Name` inside `escapedFolder` (one "/"
    // between them); with `escapeName` false the name is taken as already
    // escaped.
    const char* ResolvePath(const std::string& escapedFolder, const std::string& utf8Name,
                            bool escapeName);
    // The path part of a URL as written in it (still escaped), without query
    // and fragment; "/" when it has none.
    const char* GetPath(const std::string& utf8Url);

    // The last result in full. A "%00" decodes to a NUL byte, at which the
    // const char* results above end; code that must see the whole name (above
    // all the check whether a server's name is safe) reads it here.
    const std::string& Result() const { return m_result; }

private:
    std::string m_result;
};

// True when an unescaped base name could not be written safely as a local file
// name: empty, ".", "..", or containing "/" or NUL.
bool IsUnsafeBaseName(const std::string& unescapedName);

// IsUnsafeBaseName of the whole decoded last segment of an escaped path, NUL
// bytes included: true for a name the server sent as "%2F", "%00", "." or "..".
bool HasUnsafeBaseName(const std::string& escapedPath);

// `text` with every control byte, space, non-ASCII byte and each character of
// `alsoEscape` percent-encoded, and the rest (escapes already there included)
// left as it is: for putting a path that may hold raw bytes on the wire.
std::string PercentEncodeRawBytes(std::string_view text, std::string_view alsoEscape);

}  // namespace webdav
