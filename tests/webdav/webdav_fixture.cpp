#include "webdav/webdav_fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "webdav/remote_path.h"

namespace webdavtest {

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

std::string Pattern(std::size_t size) {
    std::string data(size, '\0');
    unsigned state = 12345;
    for (char& c : data) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return data;
}

std::vector<webdav::Resource> List(webdav::WebDAV& dav, const std::string& path, bool* ok) {
    std::vector<webdav::Resource> members;
    *ok = dav.GetList(path, &members);
    return members;
}

// Plain paths of a listing made through MyWebDAV, in the program's form.
std::vector<std::string> PlainPaths(MyWebDAV& dav, const std::string& folder) {
    bool ok = false;
    std::vector<std::string> paths;
    for (const webdav::Resource& r : List(dav, folder, &ok)) {
        paths.push_back(UnescapePath(r.GetPath()));
    }
    std::sort(paths.begin(), paths.end());
    return ok ? paths : std::vector<std::string>{"<listing failed>"};
}

// A port nobody listens on.
int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string MultiStatus(const std::string& responses) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">" +
           responses + "</D:multistatus>\n";
}

std::string Response(const std::string& href, bool collection, const std::string& extraProps) {
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:resourcetype>" +
           std::string(collection ? "<D:collection/>" : "") + "</D:resourcetype>" + extraProps +
           "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

namespace {

class Environment : public ::testing::Environment {
public:
    void SetUp() override { webdav::WebDAV::Init(); }
    void TearDown() override { webdav::WebDAV::Exit(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

}  // namespace webdavtest
