/*
 * A private Apache HTTP server is started here for tests. It gets a temporary root with four
 * served WebDAV folders (plain, Basic auth, Digest auth, and one where PROPFIND is refused),
 * password files, a self-signed certificate, and a generated config for one HTTP and one HTTPS
 * loopback port. Start checks that the binary and DAV module exist and runs State::Prepare.
 * StartOnFreePorts then calls a lambda that sets the ports, writes the config, launches Apache and
 * waits for both ports. Stop ends the process and removes the root only in the process that made
 * it. SharedApacheServer starts at most one instance per process.
 */
#include "support/apache_server.h"

#include <openssl/evp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <vector>

#include "support/server_process.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

constexpr const char* kApacheBinary = "/usr/sbin/apache2";
constexpr const char* kModuleDir = "/usr/lib/apache2/modules";
// Each name is a folder under www with a matching Location block in WriteConfig. Clear empties
// these folders.
constexpr const char* kServedFolders[] = {"dav", "basic", "digest", "noprops"};
// Used only when the tests run as root.
constexpr const char* kWorkerUser = "www-data";
constexpr auto kStartTimeout = std::chrono::seconds(10);

// Lowercase hex of MD5, two characters per byte with the high nibble first, as htdigest lines need
// for user:realm:password.
std::string Md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0f];
    }
    return hex;
}

// "{SHA}" entries cost Apache one hash per request; bcrypt or apr1 would make
// a benchmark of thousands of authenticated requests measure the password check.
std::string HtpasswdSha1(const std::string& password) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(password.data(), password.size(), digest, &length, EVP_sha1(), nullptr);
    // EVP_EncodeBlock writes base64 and a NUL. The 20-byte SHA-1 digest becomes 28 characters,
    // well inside 64.
    unsigned char encoded[64] = {};
    EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    return std::string("{SHA}") + reinterpret_cast<const char*>(encoded);
}

}  // namespace

struct ApacheServer::State {
    fs::path root;
    pid_t owner = -1;  // the process that made the folder and may remove it
    ServerProcess process;
    int httpPort = 0;
    int httpsPort = 0;
    bool runAsWorkerUser = false;
    // Written straight into MaxKeepAliveRequests, where Apache reads 0 as unlimited.
    int maxKeepAliveRequests = 0;
    uid_t workerUid = 0;
    gid_t workerGid = 0;

    // Fixed layout under root. WriteConfig and the public accessors use these same helpers, so the
    // config and the code agree on paths.
    fs::path Www() const { return root / "www"; }
    fs::path LockDir() const { return root / "lock"; }
    fs::path ErrorLog() const { return root / "logs" / "error_log"; }
    fs::path StartupLog() const { return root / "logs" / "startup.log"; }
    fs::path ConfigFile() const { return root / "httpd.conf"; }
    fs::path Certificate() const { return root / "cert.pem"; }
    fs::path PrivateKey() const { return root / "key.pem"; }

    bool Prepare(std::string* error);
    bool WriteConfig() const;
    bool Launch(std::string* error);
    std::string LogTail() const;
    bool GiveToWorker(const fs::path& path) const;
};

// Returns true without chown when not running as root. Otherwise the worker user and group become
// the owner, so workers can write there.
bool ApacheServer::State::GiveToWorker(const fs::path& path) const {
    return !runAsWorkerUser || chown(path.c_str(), workerUid, workerGid) == 0;
}

bool ApacheServer::State::Prepare(std::string* error) {
    root = MakeTempRoot("mirle-apache", error);
    if (root.empty()) {
        return false;
    }
    // Stop compares this pid with its own before deleting root.
    owner = getpid();

    // Apache refuses to run its workers as root; they run as the web server's
    // user instead, who must reach into the folder and own what it writes.
    if (geteuid() == 0) {
        const passwd* user = getpwnam(kWorkerUser);
        if (user == nullptr) {
            *error = std::string("running as root, but there is no user ") + kWorkerUser +
                     " for Apache's workers";
            return false;
        }
        runAsWorkerUser = true;
        workerUid = user->pw_uid;
        workerGid = user->pw_gid;
    }
    // Whatever the umask, the workers must be able to reach every folder.
    const fs::perms reachable = fs::perms::owner_all | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec;
    std::error_code ec;
    fs::permissions(root, reachable, ec);
    for (const fs::path& dir : {Www(), LockDir(), root / "logs", root / "run"}) {
        fs::create_directories(dir, ec);
        fs::permissions(dir, reachable, ec);
    }
    // Each served folder goes to the worker, because DAV writes uploads into it.
    for (const char* folder : kServedFolders) {
        fs::create_directories(Www() / folder, ec);
        fs::permissions(Www() / folder, reachable, ec);
        if (ec || !GiveToWorker(Www() / folder)) {
            *error = "cannot prepare " + (Www() / folder).string();
            return false;
        }
    }
    // The lock folder too, since DavLockDB lives there and workers write it.
    if (!GiveToWorker(LockDir())) {
        *error = "cannot hand " + LockDir().string() + " to " + kWorkerUser;
        return false;
    }

    const std::string user = ApacheServer::kUser;
    const std::string realm = ApacheServer::kDigestRealm;
    const std::string password = ApacheServer::kPassword;
    // The basic file holds user:{SHA}base64 and the digest file holds user:realm:md5hex, the
    // formats htpasswd and htdigest produce.
    if (!WriteTextFile(root / "basic.passwd", user + ":" + HtpasswdSha1(password) + "\n") ||
        !WriteTextFile(
            root / "digest.passwd",
            user + ":" + realm + ":" + Md5Hex(user + ":" + realm + ":" + password) + "\n")) {
        *error = "cannot write the password files in " + root.string();
        return false;
    }
    // Mode 0644 lets the workers read the files when they are not the owner.
    const fs::perms readable = fs::perms::owner_read | fs::perms::owner_write |
                               fs::perms::group_read | fs::perms::others_read;
    fs::permissions(root / "basic.passwd", readable, ec);
    fs::permissions(root / "digest.passwd", readable, ec);

    fs::path opensslLog = root / "logs" / "openssl.log";
    int rc = RunProgram(
        {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
         "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout",
         PrivateKey().string(), "-out", Certificate().string()},
        opensslLog);
    if (rc != 0) {
        *error = "openssl could not make the server certificate:\n" + ReadTextFile(opensslLog);
        return false;
    }
    return true;
}

// Reads httpPort and httpsPort, so the launch lambda sets both before calling this.
bool ApacheServer::State::WriteConfig() const {
    const std::string r = root.string();
    const std::string mods = kModuleDir;
    std::ostringstream conf;
    conf << "ServerRoot \"" << r << "\"\n"
         << "DefaultRuntimeDir \"" << r << "/run\"\n"
         << "PidFile \"" << r << "/run/httpd.pid\"\n"
         << "ErrorLog \"" << ErrorLog().string() << "\"\n"
         << "LogLevel warn\n"
         << "ServerName 127.0.0.1\n"
         << "Listen 127.0.0.1:" << httpPort << "\n"
         << "Listen 127.0.0.1:" << httpsPort << "\n";
    // Loads every module the directives below need, each as mod_<name>.so from kModuleDir.
    for (const char* module :
         {"mpm_event", "authz_core", "authn_core", "authn_file", "auth_basic", "auth_digest",
          "authz_user", "dav", "dav_fs", "dir", "mime", "socache_shmcb", "ssl"}) {
        conf << "LoadModule " << module << "_module \"" << mods << "/mod_" << module << ".so\"\n";
    }
    // The group is given by number, since only the worker user's primary gid is known.
    if (runAsWorkerUser) {
        conf << "User " << kWorkerUser << "\nGroup #" << workerGid << "\n";
    }
    // A few workers are plenty for tests; the keep-alive settings let a
    // benchmark send thousands of requests over one connection, and the long
    // timeout and unlimited bodies let a 1 GiB transfer through.
    conf << "StartServers 1\nServerLimit 4\nThreadsPerChild 16\nMaxRequestWorkers 64\n"
         << "MinSpareThreads 4\nMaxSpareThreads 64\n"
         << "Timeout 600\nKeepAlive On\nMaxKeepAliveRequests " << maxKeepAliveRequests
         << "\nKeepAliveTimeout 30\n"
         << "LimitRequestBody 0\nLimitXMLRequestBody 0\n"
         << "TypesConfig " << (fs::exists("/etc/mime.types") ? "/etc/mime.types" : "/dev/null")
         << "\n"
         << "LogFormat \"%h %u %t \\\"%r\\\" %>s %b\" common\n"
         << "CustomLog \"" << r << "/logs/access_log\" common\n"
         << "DavLockDB \"" << LockDir().string() << "/DavLock\"\n"
         << "DocumentRoot \"" << Www().string() << "\"\n"
         << "<Directory />\n  AllowOverride None\n  Require all denied\n</Directory>\n"
         << "<Directory \"" << Www().string() << "\">\n"
         << "  AllowOverride None\n  Options None\n  DirectorySlash On\n"
         << "  Require all granted\n</Directory>\n"
         << "<Location /dav/>\n  Dav On\n</Location>\n"
         << "<Location /noprops/>\n  Dav On\n  <Limit PROPFIND>\n    Require all denied\n"
         << "  </Limit>\n</Location>\n"
         << "<Location /basic/>\n  Dav On\n  AuthType Basic\n"
         << "  AuthName \"" << ApacheServer::kDigestRealm << "\"\n"
         << "  AuthBasicProvider file\n  AuthUserFile \"" << r << "/basic.passwd\"\n"
         << "  Require valid-user\n</Location>\n"
         << "<Location /digest/>\n  Dav On\n  AuthType Digest\n"
         << "  AuthName \"" << ApacheServer::kDigestRealm << "\"\n"
         << "  AuthDigestDomain /digest/\n"
         << "  AuthDigestProvider file\n  AuthUserFile \"" << r << "/digest.passwd\"\n"
         << "  Require valid-user\n</Location>\n"
         << "SSLSessionCache \"shmcb:" << r << "/run/ssl_scache(512000)\"\n"
         << "<VirtualHost 127.0.0.1:" << httpsPort << ">\n"
         << "  SSLEngine on\n"
         << "  SSLCertificateFile \"" << Certificate().string() << "\"\n"
         << "  SSLCertificateKeyFile \"" << PrivateKey().string() << "\"\n"
         << "</VirtualHost>\n";
    return WriteTextFile(ConfigFile(), conf.str());
}

// -DFOREGROUND keeps Apache from detaching from the process that launched it. Launch succeeds only
// if WaitUntilListening succeeds on both ports within kStartTimeout.
bool ApacheServer::State::Launch(std::string* error) {
    return process.Launch({kApacheBinary, "-f", ConfigFile().string(), "-DFOREGROUND"},
                          StartupLog(), error) &&
           process.WaitUntilListening({httpPort, httpsPort}, kStartTimeout, "Apache", error);
}

// Last 20 startup lines and last 30 error lines, with a placeholder when both are empty so that an
// error message never ends blank.
std::string ApacheServer::State::LogTail() const {
    std::string tail =
        TailLines(ReadTextFile(StartupLog()), 20) + TailLines(ReadTextFile(ErrorLog()), 30);
    return tail.empty() ? std::string("(Apache logged nothing)") : tail;
}

ApacheServer::ApacheServer() : m_state(std::make_unique<State>()) {}

ApacheServer::~ApacheServer() {
    Stop();
}

std::unique_ptr<ApacheServer> ApacheServer::Start(std::string* error) {
    return Start(error, Options());
}

// A null error is redirected to a local, so the code below can always write a reason.
std::unique_ptr<ApacheServer> ApacheServer::Start(std::string* error, const Options& options) {
    std::string ignored;
    if (error == nullptr) {
        error = &ignored;
    }
    // These checks give a plain reason when Apache is absent, instead of a failed launch.
    if (access(kApacheBinary, X_OK) != 0) {
        *error = std::string("apache2 is not installed (") + kApacheBinary + " is missing)";
        return nullptr;
    }
    if (!fs::exists(fs::path(kModuleDir) / "mod_dav_fs.so")) {
        *error =
            std::string("apache2 is not installed (") + kModuleDir + "/mod_dav_fs.so is missing)";
        return nullptr;
    }
    std::unique_ptr<ApacheServer> server(new ApacheServer());
    State& state = *server->m_state;
    // Must be set before Prepare and launch, because WriteConfig reads it during launch.
    state.maxKeepAliveRequests = options.maxKeepAliveRequests;
    if (!state.Prepare(error)) {
        return nullptr;
    }
    // StartOnFreePorts fills this with two port numbers before calling launch. The lambda takes
    // index 0 for HTTP and 1 for HTTPS.
    std::vector<int> ports;
    const auto launch = [&state, &ports](std::string* reason) {
        state.httpPort = ports[0];
        state.httpsPort = ports[1];
        std::error_code ec;
        // The old error log is removed on each attempt, so LogTail after a failure shows only that
        // attempt.
        fs::remove(state.ErrorLog(), ec);
        if (!state.WriteConfig()) {
            *reason = "cannot write " + state.ConfigFile().string();
            return false;
        }
        return state.Launch(reason);
    };
    // The lambda rewrites the config and clears the log on every call, so it can be called again
    // with another pair of ports. LogTail supplies the log text for the failure message.
    if (!StartOnFreePorts(
            state.process, 2, &ports, launch, [&state] { return state.LogTail(); }, error)) {
        return nullptr;
    }
    return server;
}

std::string ApacheServer::HttpUrl(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_state->httpPort) + path;
}

std::string ApacheServer::HttpsUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_state->httpsPort) + path;
}

int ApacheServer::HttpPort() const {
    return m_state->httpPort;
}

int ApacheServer::HttpsPort() const {
    return m_state->httpsPort;
}

// relative_path drops the leading "/", so "/dav/a.txt" maps to root/www/dav/a.txt. Joining an
// absolute path would replace the left side entirely.
std::string ApacheServer::LocalPath(const std::string& servedPath) const {
    return (m_state->Www() / fs::path(servedPath).relative_path()).string();
}

std::string ApacheServer::AccessLog() const {
    return ReadTextFile(m_state->root / "logs" / "access_log");
}

// Empties the served folders but keeps the folders themselves, which the config and ownership
// refer to. Errors are ignored.
void ApacheServer::Clear() {
    std::error_code ec;
    for (const char* folder : kServedFolders) {
        for (const fs::directory_entry& entry :
             fs::directory_iterator(m_state->Www() / folder, ec)) {
            fs::remove_all(entry.path(), ec);
        }
    }
    // Locks are kept by inode; a stale one could land on a new file that
    // happens to reuse the inode of a removed one.
    for (const fs::directory_entry& entry : fs::directory_iterator(m_state->LockDir(), ec)) {
        fs::remove_all(entry.path(), ec);
    }
}

// A second call finds root empty and removes nothing. A moved-from object has no state and returns
// at once.
void ApacheServer::Stop() {
    if (!m_state) {
        return;
    }
    m_state->process.Stop();
    // A forked child holds a copy of this state, and only the process that made the folder deletes
    // it.
    if (!m_state->root.empty() && getpid() == m_state->owner) {
        std::error_code ec;
        fs::remove_all(m_state->root, ec);
    }
    m_state->root.clear();
}

bool ApacheServer::IsRunning() const {
    return m_state->process.IsRunning();
}

std::string ApacheServer::CertificatePath() const {
    return m_state->Certificate().string();
}

bool ApacheServer::ReplaceCertificate(const std::string& certificatePem, const std::string& keyPem,
                                      std::string* error) {
    State& state = *m_state;
    // Apache is stopped before the files are overwritten, then launched again with the same config
    // and ports, so it loads the new certificate.
    state.process.Stop();
    if (!WriteTextFile(state.Certificate(), certificatePem) ||
        !WriteTextFile(state.PrivateKey(), keyPem)) {
        *error = "cannot write the new certificate in " + state.root.string();
        return false;
    }
    std::string reason;
    if (!state.Launch(&reason)) {
        *error = reason + "\n" + state.LogTail();
        return false;
    }
    return true;
}

// Only the first call tries to start Apache. Later calls return the same pointer, or nullptr with
// the first failure's text, without retrying.
ApacheServer* SharedApacheServer(std::string* error) {
    static std::mutex mutex;
    // Destroyed at exit, which stops Apache; an abnormal end is covered by
    // the parent-death signal Apache gets when started from the main thread.
    static std::unique_ptr<ApacheServer> server;
    static bool tried = false;
    static std::string failure;
    // The lock covers the whole check-and-start, so concurrent first calls still start at most one
    // server.
    std::lock_guard<std::mutex> lock(mutex);
    if (!tried) {
        tried = true;
        server = ApacheServer::Start(&failure);
    }
    if (server == nullptr && error != nullptr) {
        *error = failure;
    }
    return server.get();
}

}  // namespace testsupport
