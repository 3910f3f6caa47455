#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace testsupport {

// The WebDAV servers the tests run against, each as the Debian package ships
// it. Each follows RFC 4918 in its own way; the tests that run on all of them
// say where.
enum class DavServerKind {
    Apache,    // httpd with mod_dav and mod_dav_fs (ApacheServer)
    Nginx,     // nginx's dav module with the dav_ext module for PROPFIND
    Lighttpd,  // lighttpd with mod_webdav
    Rclone,    // rclone serve webdav over a local folder
};

// "Apache", "Nginx", ...: usable as a test name.
const char* DavServerName(DavServerKind kind);
// The name, for test output.
inline std::ostream& operator<<(std::ostream& out, DavServerKind kind) {
    return out << DavServerName(kind);
}

// What a test needs of any of them: the folder /dav/ is served without
// authentication and /basic/ with Basic authentication (ApacheServer::kUser
// and kPassword), both over plain HTTP on a free 127.0.0.1 port, and start
// empty. rclone can ask for the password on every path or on none: it asks
// on none unless started for that, and then on every path.
class DavServer {
public:
    virtual ~DavServer() = default;
    // "http://127.0.0.1:<port>" + path, path starting with "/".
    virtual std::string HttpUrl(const std::string& path = "/") const = 0;
    // The local file behind a served path (unescaped, e.g. "/dav/a b.txt").
    virtual std::string LocalPath(const std::string& servedPath) const = 0;
    // Removes everything inside the served folders (between tests).
    virtual void Clear() = 0;
};

// Starts nginx, lighttpd or rclone in a temporary folder of its own (Apache:
// ApacheServer::Start), stopped and the folder removed when the object goes.
// Nothing (and a reason in `error`) when it is not installed, the reason then
// saying "not installed", or does not come up. `rclonePassword` makes rclone
// ask for the password on every path.
std::unique_ptr<DavServer> StartDavServer(DavServerKind kind, std::string* error,
                                          bool rclonePassword = false);

// One server of each kind shared by all tests of a test program, started on
// first use and stopped at exit; Apache's is SharedApacheServer.
DavServer* SharedDavServer(DavServerKind kind, std::string* error);
// As SharedDavServer, but one whose /basic/ surely asks for the password: for
// rclone a second server that asks on every path.
DavServer* SharedDavServerWithPassword(DavServerKind kind, std::string* error);

}  // namespace testsupport
