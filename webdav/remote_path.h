#pragma once

#include <string>

// Conversions between the program's form of a remote path (plain text in the
// program's code page, never escaped) and the WebDAV layer's form (escaped
// UTF-8). Each call uses a fresh webdav::Utils and returns its own copy.

// Plain program path -> escaped UTF-8, as the WebDAV calls take it.
std::string EscapePath(const std::string& path);
// Escaped UTF-8 (as a listing returns it) -> plain program path.
std::string UnescapePath(const std::string& escaped);
// The last segment of a plain path, in the program's code page ("" for "/"):
// the name shown for a remote entry and the local file name of a download.
std::string RemoteBaseName(const std::string& path);
// The plain parent folder of a plain path, with a trailing "/"; "/" stays "/".
std::string RemoteParentPath(const std::string& path);
// The escaped absolute path of `name` (plain) inside the plain `folder`; the
// caller turns it into the plain form with UnescapePath.
std::string ResolveRemotePath(const std::string& folder, const std::string& name);
// The plain form of a listed (escaped) path whose name must keep its escapes
// (webdav::HasUnsafeBaseName): the folder unescaped and the name as the
// server escaped it, without a trailing "/". A "/" in the name then shows as
// "%2F" instead of making a folder of the part before it, and a NUL cannot
// cut the name short; a request made with the path reaches no other entry.
std::string PlainPathKeepingName(const std::string& escaped);
// The path part of a server URL in the plain form the program holds remote
// folders in ("/" when the URL names none). Escapes in the URL are decoded, so
// "http://h/a%20b/" gives "/a b/", which EscapePath turns back into "/a%20b/".
std::string UrlPath(const std::string& url);
