#include "webdav/remote_path.h"

#include "platform/code_page.h"
#include "webdav/utils.h"

// Results are taken from Utils::Result() rather than the returned const char*,
// so a name holding a NUL byte (a server's "%00") is not cut short into the
// name of some other file.

std::string EscapePath(const std::string& path) {
    webdav::Utils utils;
    utils.Escape(ToUtf8(path));
    return utils.Result();
}

std::string UnescapePath(const std::string& escaped) {
    webdav::Utils utils;
    utils.Unescape(escaped);
    return FromUtf8(utils.Result());
}

std::string RemoteBaseName(const std::string& path) {
    webdav::Utils utils;
    utils.GetBaseName(EscapePath(path));
    return FromUtf8(utils.Result());
}

std::string RemoteParentPath(const std::string& path) {
    webdav::Utils utils;
    utils.GetParentPath(EscapePath(path));
    return UnescapePath(utils.Result());
}

std::string ResolveRemotePath(const std::string& folder, const std::string& name) {
    webdav::Utils utils;
    utils.ResolvePath(EscapePath(folder), ToUtf8(name), true);
    return utils.Result();
}

std::string PlainPathKeepingName(const std::string& escaped) {
    std::string path = escaped;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return path;
    }
    return UnescapePath(path.substr(0, slash + 1)) + path.substr(slash + 1);
}

std::string UrlPath(const std::string& url) {
    // Remote folders are held unescaped; the URL's own escapes ("%20") must
    // not be escaped a second time when the folder is next requested.
    webdav::Utils utils;
    utils.GetPath(ToUtf8(url));
    return UnescapePath(utils.Result());
}
