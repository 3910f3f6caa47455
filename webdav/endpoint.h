#pragma once

#include <string>

namespace webdav {

// The HTTP proxy a session goes through. An empty host means none; a port of
// 0 or less means the usual 8080.
struct Proxy {
    std::string host;
    int port = 0;
    std::string username;
    std::string password;  // clear text, memory only
};

// Everything a session needs to reach one server: where it is, who logs in,
// and through which proxy. A task carries one of these, never the settings it
// was made from, so a worker holds no more of the user's secrets than the
// connection uses.
struct Endpoint {
    std::string url;  // http or https; may carry "user:password@" (see Connect)
    std::string username;
    std::string password;  // clear text, memory only
    Proxy proxy;
};

}  // namespace webdav
