#include "support/dav_server.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "support/apache_server.h"
#include "support/server_process.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

constexpr auto kStartTimeout = std::chrono::seconds(10);

constexpr const char* kNginxBinary = "/usr/sbin/nginx";
constexpr const char* kNginxDavExt = "/usr/lib/nginx/modules/ngx_http_dav_ext_module.so";
constexpr const char* kLighttpdBinary = "/usr/sbin/lighttpd";
constexpr const char* kLighttpdWebdav = "/usr/lib/lighttpd/mod_webdav.so";
constexpr const char* kRcloneBinary = "/usr/bin/rclone";
constexpr const char* kServedFolders[] = {"dav", "basic"};

// nginx, lighttpd or rclone serving root/www, where www/dav and www/basic are
// the folders the tests use. rclone can only ask every request for the
// password or none: a server of it asks for it when `wholeServerAuth`.
class ProgramDavServer : public DavServer {
public:
    ProgramDavServer(DavServerKind kind, bool wholeServerAuth)
        : m_kind(kind), m_wholeServerAuth(wholeServerAuth) {}
    ~ProgramDavServer() override {
        m_process.Stop();
        if (!m_root.empty() && getpid() == m_owner) {
            std::error_code ec;
            fs::remove_all(m_root, ec);
        }
    }

    bool Start(std::string* error);

    std::string HttpUrl(const std::string& path) const override {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::string LocalPath(const std::string& servedPath) const override {
        return (Www() / fs::path(servedPath).relative_path()).string();
    }
    void Clear() override {
        std::error_code ec;
        for (const char* folder : kServedFolders) {
            for (const fs::directory_entry& entry : fs::directory_iterator(Www() / folder, ec)) {
                fs::remove_all(entry.path(), ec);
            }
        }
    }

private:
    fs::path Www() const { return m_root / "www"; }
    fs::path StartupLog() const { return m_root / "logs" / "startup.log"; }
    fs::path ErrorLog() const { return m_root / "logs" / "error.log"; }
    std::vector<std::string> WriteConfig(std::string* error) const;
    std::string NginxConfig() const;
    std::string LighttpdConfig() const;

    DavServerKind m_kind;
    bool m_wholeServerAuth;
    fs::path m_root;
    pid_t m_owner = -1;
    int m_port = 0;
    ServerProcess m_process;
};

// nginx's own dav module writes; dav_ext adds PROPFIND and OPTIONS. Every
// path nginx would use by default (logs, request bodies, pid) is moved into
// the folder. Its workers stay root when the tests run as root, so that they
// can write what the tests made; without root there is no user to switch to.
std::string ProgramDavServer::NginxConfig() const {
    const std::string r = m_root.string();
    // In the locations, as a site sets it up: the folder itself named
    // without its "/" is then outside, a plain page.
    const std::string dav =
        "      dav_methods PUT DELETE MKCOL COPY MOVE;\n"
        "      dav_ext_methods PROPFIND OPTIONS;\n"
        "      create_full_put_path on;\n"
        "      dav_access user:rw group:rw all:r;\n";
    std::ostringstream conf;
    conf << "load_module " << kNginxDavExt << ";\n"
         << "daemon off;\nmaster_process on;\nworker_processes 1;\n"
         << (geteuid() == 0 ? "user root root;\n" : "") << "error_log " << ErrorLog().string()
         << " warn;\n"
         << "pid " << r << "/run/nginx.pid;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n"
         << "  access_log " << r << "/logs/access.log;\n";
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        conf << "  " << temp << "_temp_path " << r << "/tmp/" << temp << ";\n";
    }
    conf << "  client_max_body_size 0;\n"
         << "  server {\n"
         << "    listen 127.0.0.1:" << m_port << ";\n"
         << "    root " << Www().string() << ";\n"
         << "    location /dav/ {\n"
         << dav << "    }\n"
         << "    location /basic/ {\n"
         << dav << "      auth_basic \"" << ApacheServer::kDigestRealm << "\";\n"
         << "      auth_basic_user_file " << r << "/basic.passwd;\n"
         << "    }\n"
         << "  }\n"
         << "}\n";
    return conf.str();
}

// Without server.username lighttpd keeps the user it was started as.
std::string ProgramDavServer::LighttpdConfig() const {
    const std::string r = m_root.string();
    std::ostringstream conf;
    conf << "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_webdav\")\n"
         << "server.document-root = \"" << Www().string() << "\"\n"
         << "server.bind = \"127.0.0.1\"\n"
         << "server.port = " << m_port << "\n"
         << "server.errorlog = \"" << ErrorLog().string() << "\"\n"
         << "server.upload-dirs = (\"" << r << "/tmp\")\n"
         << "server.pid-file = \"" << r << "/run/lighttpd.pid\"\n"
         << "auth.backend = \"plain\"\n"
         << "auth.backend.plain.userfile = \"" << r << "/plain.passwd\"\n"
         << "$HTTP[\"url\"] =~ \"^/basic($|/)\" {\n"
         << "  auth.require = (\"\" => (\"method\" => \"basic\", \"realm\" => \""
         << ApacheServer::kDigestRealm << "\", \"require\" => \"valid-user\"))\n"
         << "}\n"
         << "$HTTP[\"url\"] =~ \"^/(dav|basic)($|/)\" {\n"
         << "  webdav.activate = \"enable\"\n"
         << "  webdav.is-readonly = \"disable\"\n"
         << "}\n";
    return conf.str();
}

// The command line of the server, its configuration written first; empty
// when that fails.
std::vector<std::string> ProgramDavServer::WriteConfig(std::string* error) const {
    const fs::path config = m_root / "server.conf";
    switch (m_kind) {
        case DavServerKind::Nginx:
            if (!WriteTextFile(config, NginxConfig())) {
                break;
            }
            // -e: the error log before the configuration is read, which by
            // default is a file under /var/log.
            return {kNginxBinary,    "-e", ErrorLog().string(), "-p",
                    m_root.string(), "-c", config.string()};
        case DavServerKind::Lighttpd:
            if (!WriteTextFile(config, LighttpdConfig())) {
                break;
            }
            return {kLighttpdBinary, "-D", "-f", config.string()};
        case DavServerKind::Rclone: {
            // No configuration file, and a cache in our folder instead of
            // the user's.
            std::vector<std::string> argv = {kRcloneBinary, "serve",
                                             "webdav",      Www().string(),
                                             "--addr",      "127.0.0.1:" + std::to_string(m_port),
                                             "--config",    (m_root / "rclone.conf").string(),
                                             "--cache-dir", (m_root / "cache").string()};
            if (m_wholeServerAuth) {
                argv.insert(argv.end(),
                            {"--user", ApacheServer::kUser, "--pass", ApacheServer::kPassword});
            }
            return argv;
        }
        case DavServerKind::Apache:
            break;
    }
    *error = "cannot write " + config.string();
    return {};
}

bool ProgramDavServer::Start(std::string* error) {
    m_root = MakeTempRoot(std::string("mirle-") + DavServerName(m_kind), error);
    if (m_root.empty()) {
        return false;
    }
    m_owner = getpid();
    std::error_code ec;
    for (const char* dir : {"www/dav", "www/basic", "logs", "run", "tmp", "cache"}) {
        fs::create_directories(m_root / dir, ec);
    }
    const std::string user = ApacheServer::kUser;
    const std::string password = ApacheServer::kPassword;
    // nginx reads "{PLAIN}" entries of an htpasswd file, lighttpd's plain
    // backend the same lines without it.
    if (ec || !WriteTextFile(m_root / "basic.passwd", user + ":{PLAIN}" + password + "\n") ||
        !WriteTextFile(m_root / "plain.passwd", user + ":" + password + "\n")) {
        *error = "cannot prepare " + m_root.string() + ": " + ec.message();
        return false;
    }
    std::vector<int> ports;
    const auto launch = [this, &ports](std::string* reason) {
        m_port = ports[0];
        std::vector<std::string> argv = WriteConfig(reason);
        return !argv.empty() && m_process.Launch(argv, StartupLog(), reason) &&
               m_process.WaitUntilListening({m_port}, kStartTimeout, DavServerName(m_kind), reason);
    };
    const auto logTail = [this] {
        std::string tail =
            TailLines(ReadTextFile(StartupLog()), 20) + TailLines(ReadTextFile(ErrorLog()), 30);
        return tail.empty() ? std::string("(the server logged nothing)") : tail;
    };
    return StartOnFreePorts(m_process, 1, &ports, launch, logTail, error);
}

// The files whose absence means the package is not installed.
std::vector<const char*> NeededFiles(DavServerKind kind) {
    switch (kind) {
        case DavServerKind::Nginx:
            return {kNginxBinary, kNginxDavExt};
        case DavServerKind::Lighttpd:
            return {kLighttpdBinary, kLighttpdWebdav};
        case DavServerKind::Rclone:
            return {kRcloneBinary};
        case DavServerKind::Apache:
            break;
    }
    return {};
}

}  // namespace

const char* DavServerName(DavServerKind kind) {
    switch (kind) {
        case DavServerKind::Apache:
            return "Apache";
        case DavServerKind::Nginx:
            return "Nginx";
        case DavServerKind::Lighttpd:
            return "Lighttpd";
        case DavServerKind::Rclone:
            return "Rclone";
    }
    return "Unknown";
}

std::unique_ptr<DavServer> StartDavServer(DavServerKind kind, std::string* error,
                                          bool rclonePassword) {
    std::string ignored;
    if (error == nullptr) {
        error = &ignored;
    }
    if (kind == DavServerKind::Apache) {
        return ApacheServer::Start(error);
    }
    for (const char* file : NeededFiles(kind)) {
        if (!fs::exists(file)) {
            *error =
                std::string(DavServerName(kind)) + " is not installed (" + file + " is missing)";
            return nullptr;
        }
    }
    auto server =
        std::make_unique<ProgramDavServer>(kind, rclonePassword && kind == DavServerKind::Rclone);
    if (!server->Start(error)) {
        return nullptr;
    }
    return server;
}

namespace {

DavServer* SharedProgramServer(DavServerKind kind, bool rclonePassword, std::string* error) {
    struct Started {
        std::unique_ptr<DavServer> server;
        std::string failure;
    };
    static std::mutex mutex;
    // Destroyed at exit, which stops the servers; an abnormal end is covered
    // by the parent-death signal they get when started from the main thread.
    static std::map<std::pair<DavServerKind, bool>, Started> started;
    std::lock_guard<std::mutex> lock(mutex);
    const std::pair<DavServerKind, bool> key(kind, rclonePassword);
    auto found = started.find(key);
    if (found == started.end()) {
        Started fresh;
        fresh.server = StartDavServer(kind, &fresh.failure, rclonePassword);
        found = started.emplace(key, std::move(fresh)).first;
    }
    if (found->second.server == nullptr && error != nullptr) {
        *error = found->second.failure;
    }
    return found->second.server.get();
}

}  // namespace

DavServer* SharedDavServer(DavServerKind kind, std::string* error) {
    if (kind == DavServerKind::Apache) {
        return SharedApacheServer(error);
    }
    return SharedProgramServer(kind, false, error);
}

DavServer* SharedDavServerWithPassword(DavServerKind kind, std::string* error) {
    if (kind != DavServerKind::Rclone) {
        return SharedDavServer(kind, error);
    }
    return SharedProgramServer(kind, true, error);
}

}  // namespace testsupport
