/*
 * Rules between the saved Profile and the main window: where the window sits, which host connects
 * on start, which folders are remembered, the title taken from a URL, and how a typed folder is
 * resolved. Each function works only on the values passed in and checks indices and ranges itself.
 */
#include "ui/main_window_rules.h"

#include <climits>

#include "platform/path_join.h"
#include "webdav/server_url.h"

std::optional<AnchorRect> StoredNormalRect(const Profile& profile) {
    // A negative position or a size of zero or less counts as nothing stored.
    if (profile.windowPosX < 0 || profile.windowPosY < 0 || profile.windowWidth <= 0 ||
        profile.windowHeight <= 0) {
        return std::nullopt;
    }
    // The settings file is edited by hand at times: a sum past INT_MAX must
    // not wrap into a rectangle turned inside out.
    const long long right = static_cast<long long>(profile.windowPosX) + profile.windowWidth;
    const long long bottom = static_cast<long long>(profile.windowPosY) + profile.windowHeight;
    // For example, x = 2147483000 with width 1000 gives a right edge past INT_MAX, so nothing is
    // returned.
    if (right > INT_MAX || bottom > INT_MAX) {
        return std::nullopt;
    }
    return AnchorRect{profile.windowPosX, profile.windowPosY, static_cast<int>(right),
                      static_cast<int>(bottom)};
}

void StoreWindowPlacement(Profile& profile, const AnchorRect& normal, bool maximised,
                          bool minimised) {
    profile.windowPosX = normal.left;
    profile.windowPosY = normal.top;
    profile.windowWidth = normal.Width();
    profile.windowHeight = normal.Height();
    // A minimised window is never stored as maximised.
    profile.windowMaximum = maximised && !minimised;
}

int AutoConnectIndex(const Profile& profile) {
    // An index outside the host list means no auto-connect: -1.
    if (profile.autoConnect < 0 || profile.autoConnect >= static_cast<int>(profile.hosts.size())) {
        return -1;
    }
    return profile.autoConnect;
}

bool RememberHostFolders(Profile& profile, int hostIndex, const std::string& localFolder,
                         const std::string& remoteFolder) {
    if (hostIndex < 0 || hostIndex >= static_cast<int>(profile.hosts.size())) {
        return false;
    }
    Host& host = profile.hosts[static_cast<std::size_t>(hostIndex)];
    // A host without rememberDir keeps its folders, and false is returned.
    if (!host.rememberDir) {
        return false;
    }
    host.remoteDir = remoteFolder;
    host.localDir = localFolder;
    return true;
}

std::string UrlHostName(const std::string& url) {
    webdav::UrlParts parts;
    std::string host;
    std::string afterHost;
    // Any failure to parse the URL, or a URL without a scheme, gives an empty name, so the title
    // becomes " - mirle".
    if (!webdav::SplitUrl(url, &parts) || parts.scheme.empty() ||
        !webdav::SplitHostPort(parts.hostPort, &host, &afterHost)) {
        return {};
    }
    return host;
}

std::string MainWindowTitle(const std::string& url) {
    return UrlHostName(url) + " - mirle";
}

std::string TypedFolderPath(const std::string& current, const std::string& typed, bool remote) {
    std::string path = typed;
    // An empty or relative entry is joined onto the current folder; a path that starts with '/' is
    // used as typed.
    if (path.empty() || path.front() != '/') {
        path = JoinPath(current, path);
    }
    // Remote folders end in '/': "/docs" becomes "/docs/", and local paths are left as they are.
    if (remote && path.back() != '/') {
        path += '/';
    }
    return path;
}
