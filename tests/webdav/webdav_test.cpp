#include "webdav/webdav.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/apache_server.h"
#include "support/shared_apache.h"
#include "webdav/canned_http_server.h"
#include "webdav/my_webdav.h"
#include "webdav/operation_line.h"
#include "webdav/remote_path.h"
#include "webdav/server_url.h"
#include "webdav/utils.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ApacheServer;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "mirle-webdav-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    // Names in the folder, to see that no temporary file is left behind.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_path)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_path;
};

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

// Bytes that differ from block to block, so a misplaced block shows.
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
    webdav::Resource* array = nullptr;
    unsigned count = 0;
    *ok = dav.GetList(path, &array, &count);
    std::vector<webdav::Resource> members(array, array + count);
    delete[] array;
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

class Environment : public ::testing::Environment {
public:
    void SetUp() override { webdav::WebDAV::Init(); }
    void TearDown() override { webdav::WebDAV::Exit(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

class ApacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        MIRLE_USE_SHARED_APACHE(m_server);
        m_server->Clear();
        ASSERT_FALSE(m_local.Path("").empty());
    }

    bool ConnectDav(MyWebDAV& dav) { return dav.Connect(m_server->HttpUrl("/dav/")); }

    ApacheServer* m_server = nullptr;
    TempFolder m_local;
};

// --- Every operation, plain HTTP --------------------------------------------

TEST_F(ApacheTest, EveryOperationWorksOverHttp) {
    MyWebDAV dav;
    ASSERT_TRUE(ConnectDav(dav));
    EXPECT_TRUE(dav.IsConnected());
    dav.SetUserAgent("mirle 1.0.0.0");

    EXPECT_TRUE(dav.MakeCollection("/dav/folder"));
    EXPECT_FALSE(dav.MakeCollection("/dav/folder")) << "an existing folder cannot be made";
    const std::string data = Pattern(300 * 1024 + 7);
    WriteFile(m_local.Path("up.bin"), data);
    ASSERT_TRUE(dav.Put("/dav/folder/a.bin", m_local.Path("up.bin")));
    EXPECT_EQ(ReadFile(m_server->LocalPath("/dav/folder/a.bin")), data);
    EXPECT_EQ(dav.bytesDone, static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(dav.bytesTotal, static_cast<std::int64_t>(data.size()));

    EXPECT_TRUE(dav.GetFileProperty("/dav/folder/a.bin"));
    EXPECT_TRUE(dav.GetFileProperty("/dav/folder/"));
    EXPECT_FALSE(dav.GetFileProperty("/dav/folder/missing.bin"));

    bool ok = false;
    auto members = List(dav, "/dav/", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].GetPath(), "/dav/folder/");
    EXPECT_EQ(members[0].GetType(), webdav::Resource::Collection);
    members = List(dav, "/dav/folder/", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].GetPath(), "/dav/folder/a.bin");
    EXPECT_EQ(members[0].GetType(), webdav::Resource::File);
    EXPECT_EQ(members[0].GetSize(), static_cast<std::int64_t>(data.size()));
    std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    EXPECT_LE(std::llabs(members[0].GetModifiedTime() - now), 120);

    ASSERT_TRUE(dav.Get("/dav/folder/a.bin", m_local.Path("down.bin")));
    EXPECT_EQ(ReadFile(m_local.Path("down.bin")), data);
    EXPECT_EQ(dav.bytesDone, static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(dav.bytesTotal, static_cast<std::int64_t>(data.size()));

    // Copy and move, with and without permission to overwrite.
    EXPECT_TRUE(dav.Copy("/dav/folder/a.bin", "/dav/b.bin", true));
    EXPECT_FALSE(dav.Copy("/dav/folder/a.bin", "/dav/b.bin", false));
    EXPECT_TRUE(dav.Copy("/dav/folder/a.bin", "/dav/b.bin", true));
    EXPECT_TRUE(dav.Copy("/dav/folder/", "/dav/folder2/", false)) << "a folder with its contents";
    EXPECT_EQ(ReadFile(m_server->LocalPath("/dav/folder2/a.bin")), data);
    EXPECT_FALSE(dav.Move("/dav/b.bin", "/dav/folder/a.bin", false));
    EXPECT_TRUE(dav.Move("/dav/b.bin", "/dav/c.bin", false));
    EXPECT_FALSE(dav.GetFileProperty("/dav/b.bin"));
    EXPECT_EQ(ReadFile(m_server->LocalPath("/dav/c.bin")), data);

    EXPECT_TRUE(dav.Delete("/dav/c.bin"));
    EXPECT_FALSE(dav.Delete("/dav/c.bin"));
    EXPECT_TRUE(dav.Delete("/dav/folder/"));
    EXPECT_TRUE(dav.Delete("/dav/folder2/"));
    EXPECT_EQ(PlainPaths(dav, "/dav/"), std::vector<std::string>{});

    // Failures: a missing file to fetch leaves no file at all.
    EXPECT_FALSE(dav.Get("/dav/missing.bin", m_local.Path("missing.bin")));
    EXPECT_FALSE(fs::exists(m_local.Path("missing.bin")));
    EXPECT_FALSE(dav.Put("/dav/nofolder/x.bin", m_local.Path("up.bin")));
    EXPECT_FALSE(dav.Put("/dav/x.bin", m_local.Path("no-such-local-file")));
    ok = true;
    List(dav, "/dav/missing/", &ok);
    EXPECT_FALSE(ok);

    // A missing folder is no connect failure; the listing reports it later.
    MyWebDAV other;
    EXPECT_TRUE(other.Connect(m_server->HttpUrl("/dav/not-there/")));

    dav.ExitThread();
    EXPECT_FALSE(dav.IsConnected());
}

TEST_F(ApacheTest, EmptyFileAndFileModeOfADownload) {
    MyWebDAV dav;
    ASSERT_TRUE(ConnectDav(dav));
    WriteFile(m_local.Path("empty"), "");
    ASSERT_TRUE(dav.Put("/dav/empty", m_local.Path("empty")));
    mode_t old = ::umask(027);
    bool ok = dav.Get("/dav/empty", m_local.Path("got"));
    ::umask(old);
    ASSERT_TRUE(ok);
    struct stat info {};
    ASSERT_EQ(::stat(m_local.Path("got").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the user's umask, never executable";
}

// --- Names that need escaping ------------------------------------------------

TEST_F(ApacheTest, NamesNeedingEscapesRoundTrip) {
    const std::vector<std::string> names = {
        "日本語のファイル.txt", "with space.txt", "100%.txt", "a#b.txt", "a+b.txt", "why?.txt",
        "%41%2F.txt",
    };
    MyWebDAV dav;
    ASSERT_TRUE(ConnectDav(dav));
    ASSERT_TRUE(dav.MakeCollection("/dav/フォルダ #1"));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string data = "contents of " + name;
        WriteFile(m_local.Path("src"), data);
        const std::string remote = "/dav/フォルダ #1/" + name;
        ASSERT_TRUE(dav.Put(remote, m_local.Path("src")));
        EXPECT_EQ(ReadFile(m_server->LocalPath(remote)), data) << "stored under its own name";
        EXPECT_EQ(PlainPaths(dav, "/dav/フォルダ #1/"), std::vector<std::string>{remote});
        EXPECT_EQ(RemoteBaseName(remote), name);

        ASSERT_TRUE(dav.Get(remote, m_local.Path(name)));
        EXPECT_EQ(ReadFile(m_local.Path(name)), data);

        EXPECT_TRUE(dav.Copy(remote, "/dav/" + name, false));
        EXPECT_TRUE(dav.Move("/dav/" + name, "/dav/moved " + name, false));
        EXPECT_EQ(ReadFile(m_server->LocalPath("/dav/moved " + name)), data);
        EXPECT_TRUE(dav.GetFileProperty("/dav/moved " + name));
        EXPECT_TRUE(dav.Delete("/dav/moved " + name));
        EXPECT_TRUE(dav.Delete(remote));
        EXPECT_FALSE(fs::exists(m_server->LocalPath(remote)));
    }
}

// --- Authentication, HTTPS, connect failures -----------------------------------

TEST_F(ApacheTest, BasicAndDigestAcceptOnlyTheRightPassword) {
    for (const char* location : {"/basic/", "/digest/"}) {
        SCOPED_TRACE(location);
        const std::string url = m_server->HttpUrl(location);
        MyWebDAV right;
        right.SetUserName(ApacheServer::kUser);
        right.SetPassword(ApacheServer::kPassword);
        EXPECT_TRUE(right.Connect(url));

        MyWebDAV wrong;
        wrong.SetUserName(ApacheServer::kUser);
        wrong.SetPassword(ApacheServer::kWrongPassword);
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(wrong.Connect(url));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

        MyWebDAV nobody;
        EXPECT_FALSE(nobody.Connect(url));

        // Every later request authenticates too, body and all.
        const std::string data = Pattern(2 * 1024 * 1024 + 13);
        WriteFile(m_local.Path("up.bin"), data);
        ASSERT_TRUE(right.Put(std::string(location) + "a.bin", m_local.Path("up.bin")));
        EXPECT_EQ(ReadFile(m_server->LocalPath(std::string(location) + "a.bin")), data);
        EXPECT_EQ(right.bytesDone, static_cast<std::int64_t>(data.size()))
            << "a body sent twice is counted once";
        ASSERT_TRUE(right.Get(std::string(location) + "a.bin", m_local.Path("down.bin")));
        EXPECT_EQ(ReadFile(m_local.Path("down.bin")), data);
        bool ok = false;
        EXPECT_EQ(List(right, location, &ok).size(), 1u);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(right.Delete(std::string(location) + "a.bin"));
    }
}

TEST_F(ApacheTest, HttpsTakesTheSelfSignedCertificateOnceAcceptedAndKeepsIt) {
    CertificateTrust::Instance().Reset();
    MyWebDAV refusing;
    EXPECT_FALSE(refusing.Connect(m_server->HttpsUrl("/dav/")));
    EXPECT_TRUE(refusing.WasCertificateRefused());
    EXPECT_NE(refusing.GetSslServerCert(), nullptr) << "kept to tell the user what was refused";

    MyWebDAV dav;
    int asked = 0;
    dav.SetCertificateAsker([&](const ServerCertificateFacts& facts) {
        ++asked;
        EXPECT_EQ(facts.problems, static_cast<unsigned>(kCertSelfSigned));
        return CertificateAnswer::ConnectOnce;
    });
    EXPECT_EQ(dav.GetSslServerCert(), nullptr);
    ASSERT_TRUE(dav.Connect(m_server->HttpsUrl("/dav/")));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(dav.WasCertificateRefused());
    X509* presented = dav.GetSslServerCert();
    ASSERT_NE(presented, nullptr);
    ASSERT_NE(dav.GetSslServerChain(), nullptr);
    EXPECT_GE(sk_X509_num(dav.GetSslServerChain()), 1);

    FILE* pem = std::fopen(m_server->CertificatePath().c_str(), "r");
    ASSERT_NE(pem, nullptr);
    X509* expected = PEM_read_X509(pem, nullptr, nullptr, nullptr);
    std::fclose(pem);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(X509_cmp(presented, expected), 0);
    X509_free(expected);

    WriteFile(m_local.Path("a"), "over TLS");
    EXPECT_TRUE(dav.Put("/dav/a.txt", m_local.Path("a")));
    EXPECT_TRUE(dav.Get("/dav/a.txt", m_local.Path("b")));
    EXPECT_EQ(ReadFile(m_local.Path("b")), "over TLS");
    dav.ExitThread();
    EXPECT_NE(dav.GetSslServerCert(), nullptr) << "still there for the check after the work";

    MyWebDAV digest;
    digest.SetUserName(ApacheServer::kUser);
    digest.SetPassword(ApacheServer::kPassword);
    // Accepted for this run: the next session takes it without asking.
    EXPECT_TRUE(digest.Connect(m_server->HttpsUrl("/digest/")));
    EXPECT_EQ(asked, 1);
    CertificateTrust::Instance().Reset();
}

TEST(WebDavConnect, FailsFastWithoutAServer) {
    const std::string port = std::to_string(ClosedPort());
    const std::vector<std::string> urls = {
        "http://127.0.0.1:" + port + "/dav/",
        "https://127.0.0.1:" + port + "/",
        "http://no-such-host.invalid/",
        "ftp://127.0.0.1/",
        "not a url",
        "",
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        MyWebDAV dav;
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(dav.Connect(url));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_FALSE(dav.IsConnected());
        // Nothing may crash after a failed connect.
        bool ok = true;
        List(dav, "/", &ok);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(dav.Get("/a", "/tmp/never-written-by-mirle"));
        EXPECT_FALSE(dav.Delete("/a"));
        dav.ExitThread();
    }
}

TEST_F(ApacheTest, StoppedServerRefusesAConnectWithoutHanging) {
    std::string error;
    std::unique_ptr<ApacheServer> second = ApacheServer::Start(&error);
    ASSERT_NE(second, nullptr) << error;
    const std::string url = second->HttpUrl("/dav/");
    MyWebDAV dav;
    ASSERT_TRUE(dav.Connect(url));
    second->Stop();
    MyWebDAV late;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(late.Connect(url));
    bool ok = true;
    List(dav, "/dav/", &ok);
    EXPECT_FALSE(ok) << "the open session notices too";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(WebDavCanned, ConnectSucceedsOnlyWhenTheServerAccepts) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {CannedReply(200, "OK", "", ""), true},
        {CannedReply(404, "Not Found", "text/plain", "no such folder"), true},
        {CannedReply(401, "Unauthorized", "text/plain", "who?",
                     "WWW-Authenticate: Basic realm=\"r\"\r\n"),
         false},
        {CannedReply(403, "Forbidden", "text/plain", "no"), false},
        {CannedReply(407, "Proxy Authentication Required", "text/plain", "proxy?",
                     "Proxy-Authenticate: Basic realm=\"p\"\r\n"),
         false},
        {"garbage that is not HTTP\r\n\r\n", false},
        {"", false},
    };
    for (const auto& [reply, expected] : cases) {
        SCOPED_TRACE(reply);
        CannedHttpServer server([&](const std::string&, const std::string&) { return reply; });
        MyWebDAV dav;
        dav.SetUserName("u");
        dav.SetPassword("p");
        EXPECT_EQ(dav.Connect(server.Url("/x/")), expected);
        EXPECT_EQ(dav.IsConnected(), expected);
    }
}

TEST(WebDavCanned, ProxyWithAuthentication) {
    CannedHttpServer* self = nullptr;
    CannedHttpServer proxy([&](const std::string&, const std::string&) {
        // "pu:pp" in Base64.
        if ((self->Heads().back() + "\r\n").find("\r\nProxy-Authorization: Basic cHU6cHA=\r\n") ==
            std::string::npos) {
            return CannedReply(407, "Proxy Authentication Required", "", "",
                               "Proxy-Authenticate: Basic realm=\"proxy\"\r\n");
        }
        return CannedReply(200, "OK", "", "");
    });
    self = &proxy;
    MyWebDAV dav;
    dav.SetProxy("127.0.0.1", proxy.Port(), "pu", "pp");
    ASSERT_TRUE(dav.Connect("http://dav.invalid:8080/x/")) << dav.GetLastError();
    EXPECT_EQ(proxy.Requests().back(), "OPTIONS http://dav.invalid:8080/x/");

    MyWebDAV wrong;
    wrong.SetProxy("127.0.0.1", proxy.Port(), "pu", "wrong");
    EXPECT_FALSE(wrong.Connect("http://dav.invalid:8080/x/"));
    // An empty proxy host means a direct connection.
    MyWebDAV direct;
    direct.SetProxy("", 0, "", "");
    EXPECT_FALSE(direct.Connect("http://dav.invalid:8080/x/"));
}

// --- Cancel --------------------------------------------------------------------

// Asks for a cancel from inside the transfer, as the progress window's button
// would between two blocks.
class CancellingDav : public MyWebDAV {
public:
    int OnBytesDone(const void* data, std::uint32_t length) override {
        if (++blocks == cancelAtBlock) {
            RequestCancel();
        }
        return MyWebDAV::OnBytesDone(data, length);
    }
    int blocks = 0;
    int cancelAtBlock = 2;
};

TEST_F(ApacheTest, CancelledDownloadKeepsTheEarlierFileAndLeavesNoPart) {
    const std::string data = Pattern(4 * 1024 * 1024);
    WriteFile(m_server->LocalPath("/dav/big.bin"), data);
    WriteFile(m_local.Path("big.bin"), "earlier contents");

    CancellingDav dav;
    ASSERT_TRUE(ConnectDav(dav));
    bool ok = dav.Get("/dav/big.bin", m_local.Path("big.bin"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(FormatOperationLine(ok, "GET", "/dav/big.bin", m_local.Path("big.bin"),
                                  dav.GetLastFailure()),
              "ERROR GET \"/dav/big.bin\" -> \"" + m_local.Path("big.bin") + "\" (cancelled)");
    EXPECT_EQ(dav.cancelFlag, 0) << "the callback took the request";
    EXPECT_LT(dav.bytesDone, static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(ReadFile(m_local.Path("big.bin")), "earlier contents");
    EXPECT_EQ(m_local.Names(), std::vector<std::string>{"big.bin"}) << "no partial file";

    // The session goes on working after the abandoned response.
    dav.cancelAtBlock = -1;
    ASSERT_TRUE(dav.Get("/dav/big.bin", m_local.Path("big.bin")));
    EXPECT_EQ(ReadFile(m_local.Path("big.bin")), data);
    EXPECT_EQ(m_local.Names(), std::vector<std::string>{"big.bin"});
}

TEST_F(ApacheTest, CancelledUploadFails) {
    const std::string data = Pattern(4 * 1024 * 1024);
    WriteFile(m_local.Path("big.bin"), data);
    CancellingDav dav;
    ASSERT_TRUE(ConnectDav(dav));
    bool ok = dav.Put("/dav/big.bin", m_local.Path("big.bin"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(FormatOperationLine(ok, "PUT", m_local.Path("big.bin"), "/dav/big.bin",
                                  dav.GetLastFailure()),
              "ERROR PUT \"" + m_local.Path("big.bin") + "\" -> \"/dav/big.bin\" (cancelled)");
    EXPECT_NE(ReadFile(m_server->LocalPath("/dav/big.bin")), data);
    EXPECT_EQ(ReadFile(m_local.Path("big.bin")), data) << "the local file is only read";

    dav.cancelAtBlock = -1;
    ASSERT_TRUE(dav.Put("/dav/big.bin", m_local.Path("big.bin")));
    EXPECT_EQ(ReadFile(m_server->LocalPath("/dav/big.bin")), data);
}

TEST_F(ApacheTest, CancelBeforeATransferIsWipedByIt) {
    MyWebDAV dav;
    ASSERT_TRUE(ConnectDav(dav));
    WriteFile(m_local.Path("a"), Pattern(200000));
    dav.RequestCancel();
    EXPECT_TRUE(dav.Put("/dav/a", m_local.Path("a")));
    dav.RequestCancel();
    EXPECT_TRUE(dav.Get("/dav/a", m_local.Path("b")));
}

// --- Redirects -------------------------------------------------------------------

TEST_F(ApacheTest, FolderWithoutTrailingSlashIsListed) {
    MyWebDAV dav;
    ASSERT_TRUE(ConnectDav(dav));
    ASSERT_TRUE(dav.MakeCollection("/dav/sub/"));
    WriteFile(m_local.Path("a"), "x");
    ASSERT_TRUE(dav.Put("/dav/sub/a.txt", m_local.Path("a")));
    EXPECT_EQ(PlainPaths(dav, "/dav/sub"), std::vector<std::string>{"/dav/sub/a.txt"});
    EXPECT_TRUE(dav.GetFileProperty("/dav/sub"));
    EXPECT_TRUE(dav.Delete("/dav/sub"));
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

TEST(WebDavCanned, RedirectToTheSlashedFolderIsFollowedOnce) {
    CannedHttpServer server([&](const std::string& method, const std::string& path) {
        if (method == "OPTIONS") {
            return CannedReply(200, "OK", "", "");
        }
        if (path == "/f") {
            return CannedReply(301, "Moved", "text/html", "moved",
                               "Location: http://127.0.0.1:" + std::to_string(0) + "/f/\r\n");
        }
        if (path == "/f/") {
            return CannedReply(
                207, "Multi-Status", "application/xml",
                MultiStatus(Response("/f/", true, "") + Response("/f/a.txt", false, "")));
        }
        if (path == "/loop") {
            return CannedReply(302, "Found", "", "", "Location: /loop/\r\n");
        }
        if (path == "/loop/") {
            return CannedReply(302, "Found", "", "", "Location: /loop//\r\n");
        }
        return CannedReply(302, "Found", "", "", "Location: http://elsewhere.invalid/x/\r\n");
    });
    ASSERT_TRUE(server.IsRunning());
    webdav::WebDAV dav;
    ASSERT_TRUE(dav.Connect(server.Url("/")));
    bool ok = false;
    // The absolute Location names port 0, another server: not followed.
    List(dav, "/f", &ok);
    EXPECT_FALSE(ok);

    CannedHttpServer relative([&](const std::string&, const std::string& path) {
        if (path == "/f") {
            return CannedReply(301, "Moved", "", "", "Location: /f/\r\n");
        }
        return CannedReply(
            207, "Multi-Status", "application/xml",
            MultiStatus(Response("/f/", true, "") + Response("/f/a.txt", false, "")));
    });
    ASSERT_TRUE(dav.Connect(relative.Url("/")));
    auto members = List(dav, "/f", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].GetPath(), "/f/a.txt");

    ASSERT_TRUE(dav.Connect(server.Url("/")));
    List(dav, "/loop", &ok);
    EXPECT_FALSE(ok) << "followed once only";
    List(dav, "/other", &ok);
    EXPECT_FALSE(ok) << "never to another server";
    EXPECT_EQ(server.Requests().back(), "PROPFIND /other");
}

// --- Bad input from a server --------------------------------------------------

struct BadListing {
    const char* name;
    std::string reply;  // the whole PROPFIND reply
    bool ok;            // what GetList returns
    // The members' escaped paths, with " unsafe" appended when the caller
    // must refuse the name as a local file name.
    std::vector<std::string> members;
};

std::string Multi(const std::string& body) {
    return CannedReply(207, "Multi-Status", "application/xml; charset=utf-8", MultiStatus(body));
}

TEST(WebDavCanned, BadListingsNeitherCrashNorSmuggleNames) {
    const std::string self = Response("/f/", true, "");
    const std::string xml = MultiStatus(self + Response("/f/a.txt", false, ""));
    const std::vector<BadListing> cases = {
        {"a 200 with a web page",
         CannedReply(200, "OK", "text/html", "<html>hi</html>"),
         false,
         {}},
        {"a 200 with a valid multistatus body",
         CannedReply(200, "OK", "application/xml", xml),
         false,
         {}},
        {"an error status", CannedReply(500, "Oops", "text/plain", "no"), false, {}},
        {"malformed XML", Multi(self + "<D:response><D:href>/f/a</D:hre></D:response>"), false, {}},
        {"not XML at all",
         CannedReply(207, "Multi-Status", "application/xml", "this is not xml <<<"),
         false,
         {}},
        {"XML that ends early",
         CannedReply(207, "Multi-Status", "application/xml", xml.substr(0, xml.size() / 2)),
         false,
         {}},
        {"a body cut short of its length",
         "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nContent-Length: " +
             std::to_string(xml.size() + 100) + "\r\nConnection: close\r\n\r\n" + xml,
         false,
         {}},
        {"an empty folder", Multi(self), true, {}},
        {"the folder itself in other spellings",
         Multi(Response("/f", true, "") + Response("http://127.0.0.1:1/%66/", true, "") +
               Response("/./f//", true, "") + Response("/f/b", false, "")),
         true,
         {"/f/b"}},
        {"hrefs outside the folder",
         Multi(self + Response("/f/../etc/passwd", false, "") + Response("/g/x", false, "") +
               Response("/f/sub/deeper", false, "") + Response("/", true, "") +
               Response("", false, "")),
         true,
         {}},
        {"absolute hrefs: only their path counts, whatever the host",
         Multi(self + Response("http://other.invalid/f/x", false, "") +
               Response("https://127.0.0.1:9/g/y", false, "")),
         true,
         {"/f/x"}},
        {"a relative href, resolved against the folder as any URI reference",
         Multi(self + Response("relative", false, "") + Response("../up", false, "")),
         true,
         {"/f/relative"}},
        {"escaped slash, NUL and dot names",
         Multi(self + Response("/f/a%2Fb", false, "") + Response("/f/a%00b", false, "") +
               Response("/f/%2E%2E", false, "") + Response("/f/ok%20name", false, "")),
         true,
         {"/f/a%00b unsafe", "/f/a%2Fb unsafe", "/f/ok%20name"}},
        {"sizes and dates",
         Multi(self +
               Response("/f/huge", false,
                        "<D:getcontentlength>18446744073709551616</D:getcontentlength>") +
               Response("/f/negative", false, "<D:getcontentlength>-5</D:getcontentlength>") +
               Response("/f/rfc850", false,
                        "<D:getcontentlength>9223372036854775807</D:getcontentlength>"
                        "<D:getlastmodified>Sunday, 06-Nov-94 08:49:37 GMT</D:getlastmodified>") +
               Response("/f/asctime", false,
                        "<D:getlastmodified>Sun Nov  6 08:49:37 1994</D:getlastmodified>") +
               Response("/f/garbage", false, "<D:getlastmodified>soon</D:getlastmodified>")),
         true,
         {"/f/asctime", "/f/garbage", "/f/huge", "/f/negative", "/f/rfc850"}},
        {"hrefs that are no URI as sent (nginx sends \"[\" and \"]\" raw): escaped, then "
         "checked like the rest",
         Multi(self + Response("/f/a[1].txt", false, "") +
               Response("http://[::1]:80/f/b[2]", true, "") + Response("/f/c d", false, "") +
               Response("/f/../x[3]", false, "") + Response("/f/e%5B4]", false, "")),
         true,
         {"/f/a%5B1%5D.txt", "/f/b%5B2%5D/", "/f/c%20d", "/f/e%5B4%5D"}},
        {"missing properties and a foreign namespace",
         Multi(self +
               "<D:response><D:href>/f/bare</D:href><D:propstat><D:prop/>"
               "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>" +
               Response("/f/x-collection", false, "<X:collection xmlns:X=\"urn:x\"/>")),
         true,
         {"/f/bare", "/f/x-collection"}},
    };
    for (const BadListing& c : cases) {
        SCOPED_TRACE(c.name);
        CannedHttpServer server([&](const std::string& method, const std::string&) {
            return method == "OPTIONS" ? CannedReply(200, "OK", "", "") : c.reply;
        });
        ASSERT_TRUE(server.IsRunning());
        webdav::WebDAV dav;
        ASSERT_TRUE(dav.Connect(server.Url("/f/")));
        bool ok = !c.ok;
        std::vector<std::string> got;
        for (const webdav::Resource& r : List(dav, "/f/", &ok)) {
            got.push_back(r.GetPath() + (webdav::HasUnsafeBaseName(r.GetPath()) ? " unsafe" : ""));
        }
        std::sort(got.begin(), got.end());
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(got, c.members);
    }
}

TEST(WebDavCanned, SizesDatesAndTypesOfAListing) {
    CannedHttpServer server([&](const std::string& method, const std::string&) {
        if (method == "OPTIONS") {
            return CannedReply(200, "OK", "", "");
        }
        return Multi(
            Response("/f/", true, "") +
            Response("/f/big", false,
                     "<D:getcontentlength>5000000000</D:getcontentlength>"
                     "<D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified>") +
            Response("/f/rfc850", false,
                     "<D:getlastmodified>Sunday, 06-Nov-94 08:49:37 GMT</D:getlastmodified>") +
            Response("/f/huge", false,
                     "<D:getcontentlength>18446744073709551616</D:getcontentlength>") +
            Response("/f/sub", true, "<D:getcontentlength>77</D:getcontentlength>"));
    });
    webdav::WebDAV dav;
    ASSERT_TRUE(dav.Connect(server.Url("/f/")));
    bool ok = false;
    auto members = List(dav, "/f/", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(members.size(), 4u);
    std::sort(members.begin(), members.end(),
              [](const auto& a, const auto& b) { return a.GetPath() < b.GetPath(); });
    EXPECT_EQ(members[0].GetPath(), "/f/big");
    EXPECT_EQ(members[0].GetSize(), 5000000000);
    EXPECT_EQ(members[0].GetModifiedTime(), 784111777);
    EXPECT_EQ(members[1].GetPath(), "/f/huge");
    EXPECT_EQ(members[1].GetSize(), 0) << "a size beyond 2^63 is unknown";
    EXPECT_EQ(members[2].GetPath(), "/f/rfc850");
    EXPECT_EQ(members[2].GetModifiedTime(), 784111777);
    EXPECT_EQ(members[3].GetPath(), "/f/sub/");
    EXPECT_EQ(members[3].GetType(), webdav::Resource::Collection);
    EXPECT_EQ(members[3].GetSize(), 0);
}

TEST(WebDavCanned, ShortOrFailedDownloadLeavesNoFile) {
    const std::string body = Pattern(100000);
    CannedHttpServer server([&](const std::string& method, const std::string& path) {
        if (method == "OPTIONS") {
            return CannedReply(200, "OK", "", "");
        }
        if (path == "/short") {
            return "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\nConnection: close\r\n\r\n" + body;
        }
        return CannedReply(403, "Forbidden", "text/plain", "go away");
    });
    TempFolder local;
    WriteFile(local.Path("t"), "earlier");
    webdav::WebDAV dav;
    ASSERT_TRUE(dav.Connect(server.Url("/")));
    EXPECT_FALSE(dav.Get("/short", local.Path("t")));
    EXPECT_FALSE(dav.Get("/forbidden", local.Path("t")));
    EXPECT_FALSE(dav.Get("/short", local.Path("no-such-folder/t")));
    EXPECT_EQ(ReadFile(local.Path("t")), "earlier");
    EXPECT_EQ(local.Names(), std::vector<std::string>{"t"});
}

TEST(WebDavCanned, UserAgentIsSentAsGivenAndDestinationIsAbsolute) {
    CannedHttpServer server([&](const std::string&, const std::string&) {
        return CannedReply(201, "Created", "", "");
    });
    MyWebDAV dav;
    ASSERT_TRUE(dav.Connect(server.Url("/")));
    dav.SetUserAgent("mirle 1.0.0.0");
    EXPECT_TRUE(dav.Move("/a b", "/c#d", false));
    EXPECT_TRUE(dav.Copy("/a b", "/c#d", true));
    auto heads = server.Heads();
    ASSERT_EQ(heads.size(), 3u);
    EXPECT_EQ(heads[0].find("User-Agent"), std::string::npos) << "not before it is set";
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    EXPECT_NE(heads[1].find("MOVE /a%20b HTTP/1.1\r\n"), std::string::npos) << heads[1];
    EXPECT_NE(heads[1].find("\r\nUser-Agent: mirle 1.0.0.0\r\n"), std::string::npos) << heads[1];
    EXPECT_NE(heads[1].find("\r\nDestination: " + base + "/c%23d\r\n"), std::string::npos);
    EXPECT_NE(heads[1].find("\r\nOverwrite: F"), std::string::npos);
    EXPECT_NE(heads[2].find("\r\nOverwrite: T"), std::string::npos);
}

// --- The wrapper's counters and lines ----------------------------------------

TEST(MyWebDav, BytesDoneCarriesPastFourGiB) {
    MyWebDAV dav;
    EXPECT_EQ(dav.bytesDone, 0);
    EXPECT_EQ(dav.bytesTotal, 0);
    dav.OnTransferSize(0, 10'000'000'000);
    EXPECT_EQ(dav.OnBytesDone(nullptr, 0xFFFFFFFFu), 0);
    EXPECT_EQ(dav.OnBytesMore(nullptr, 0xFFFFFFFFu), 1);
    EXPECT_EQ(dav.OnBytesDone(nullptr, 2), 0);
    EXPECT_EQ(dav.bytesDone, 0x200000000);
    EXPECT_EQ(dav.bytesTotal, 10'000'000'000);

    dav.RequestCancel();
    EXPECT_EQ(dav.OnBytesMore(nullptr, 1), -1);
    EXPECT_EQ(dav.OnBytesMore(nullptr, 1), 1) << "a cancel is seen once";
    dav.RequestCancel();
    EXPECT_EQ(dav.OnBytesDone(nullptr, 1), -1);
    EXPECT_EQ(dav.bytesDone, 0x200000003);
    EXPECT_EQ(dav.OnStatusValue(207), 0);
    EXPECT_EQ(dav.lastStatusValue, 207);
}

TEST(OperationLine, OneAndTwoPathForms) {
    const webdav::Failure forbidden{webdav::FailureKind::Status, 403, "Go away"};
    EXPECT_EQ(FormatOperationLine(true, "DELETE", "/a/100% b.txt", forbidden),
              "SUCCESS DELETE \"/a/100% b.txt\"");
    EXPECT_EQ(FormatOperationLine(false, "PROPFIND", "/フォルダ/", forbidden),
              "ERROR PROPFIND \"/フォルダ/\" (403 Forbidden)");
    EXPECT_EQ(FormatOperationLine(true, "MOVE", "/a %s", "/b", webdav::Failure()),
              "SUCCESS MOVE \"/a %s\" -> \"/b\"");
    EXPECT_EQ(FormatOperationLine(false, "MOVE", "/a", "/b", LocalFailure("理由")),
              "ERROR MOVE \"/a\" -> \"/b\" (理由)");
    // A status without a standard phrase keeps the server's, made printable
    // and short; one without any is the number alone.
    EXPECT_EQ(webdav::FailureCause({webdav::FailureKind::Status, 599, "Odd\x01 thing"}),
              "599 Odd? thing");
    EXPECT_EQ(webdav::FailureCause({webdav::FailureKind::Status, 599, ""}), "599");
    EXPECT_EQ(webdav::FailureCause({webdav::FailureKind::Status, 599, std::string(100, 'x')}),
              "599 " + std::string(40, 'x'));
}

// --- Every failure says why ----------------------------------------------------

// One failing call and the end of the line the worker writes for it.
struct FailureCase {
    const char* name;
    // Makes the call on a fresh client; returns its line.
    std::function<std::string(MyWebDAV& dav)> call;
    std::string lineEnd;
    webdav::FailureGroup group;
};

// A canned server that answers OPTIONS and gives `reply` to everything else.
std::string CannedLine(const std::string& reply, const char* word, const std::string& path) {
    CannedHttpServer server([&](const std::string& method, const std::string&) {
        return method == "OPTIONS" ? CannedReply(200, "OK", "", "") : reply;
    });
    MyWebDAV dav;
    if (!dav.Connect(server.Url("/"))) {
        return "connect failed";
    }
    TempFolder local;
    bool ok = false;
    if (std::string(word) == "GET") {
        ok = dav.Get(path, local.Path("t"));
    } else {
        List(dav, path, &ok);
    }
    return FormatOperationLine(ok, word, path, dav.GetLastFailure());
}

TEST_F(ApacheTest, EveryFailedCallEndsItsLineWithTheCause) {
    using Group = webdav::FailureGroup;
    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/dav/";
    const std::string xml = MultiStatus(Response("/f/", true, "") + Response("/f/a", false, ""));
    const auto connectLine = [](MyWebDAV& dav, const std::string& url) {
        const bool ok = dav.Connect(url);
        return FormatOperationLine(ok, "CONNECT", url, dav.GetLastFailure());
    };
    const std::vector<FailureCase> cases = {
        {"wrong password",
         [&](MyWebDAV& dav) {
             dav.SetUserName(ApacheServer::kUser);
             dav.SetPassword(ApacheServer::kWrongPassword);
             return connectLine(dav, m_server->HttpUrl("/basic/"));
         },
         "\" (401 Unauthorized)", Group::Login},
        {"no password at all for a Digest location",
         [&](MyWebDAV& dav) { return connectLine(dav, m_server->HttpUrl("/digest/")); },
         "\" (401 Unauthorized)", Group::Login},
        {"a listing refused",
         [&](MyWebDAV& dav) {
             bool ok = dav.Connect(m_server->HttpUrl("/noprops/"));
             List(dav, "/noprops/", &ok);
             return FormatOperationLine(ok, "PROPFIND", "/noprops/", dav.GetLastFailure());
         },
         "\" (403 Forbidden)", Group::Other},
        {"a missing file",
         [&](MyWebDAV& dav) {
             EXPECT_TRUE(ConnectDav(dav));
             const bool ok = dav.Get("/dav/missing.txt", m_local.Path("m"));
             return FormatOperationLine(ok, "GET", "/dav/missing.txt", m_local.Path("m"),
                                        dav.GetLastFailure());
         },
         "\" (404 Not Found)", Group::Other},
        {"a folder inside a missing one",
         [&](MyWebDAV& dav) {
             EXPECT_TRUE(ConnectDav(dav));
             const bool ok = dav.MakeCollection("/dav/none/sub/");
             return FormatOperationLine(ok, "MKDIR", "/dav/none/sub/", dav.GetLastFailure());
         },
         "\" (409 Conflict)", Group::Other},
        {"a 200 where a 207 belongs",
         [&](MyWebDAV&) {
             return CannedLine(CannedReply(200, "OK", "text/html", "<html/>"), "PROPFIND", "/f/");
         },
         "\" (200 OK, not 207)", Group::Other},
        {"malformed XML",
         [&](MyWebDAV&) {
             return CannedLine(
                 CannedReply(207, "Multi-Status", "application/xml", xml.substr(0, xml.size() / 2)),
                 "PROPFIND", "/f/");
         },
         "\" (malformed XML)", Group::Other},
        {"a server's own reason phrase gives way to the standard one",
         [&](MyWebDAV&) {
             return CannedLine(CannedReply(507, "Disk is full, sorry", "text/plain", "full"), "GET",
                               "/f/a");
         },
         "\" (507 Insufficient Storage)", Group::Other},
        {"connection closed mid-reply",
         [&](MyWebDAV&) {
             return CannedLine(
                 "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\nConnection: close\r\n\r\nabc", "GET",
                 "/f/a");
         },
         "\" (connection closed)", Group::Unreachable},
        {"no HTTP at all",
         [&](MyWebDAV&) { return CannedLine("SSH-2.0-OpenSSH\r\n\r\n", "GET", "/f/a"); },
         "\" (not an HTTP reply)", Group::Unreachable},
        {"connection refused on a closed port",
         [&](MyWebDAV& dav) { return connectLine(dav, closed); }, "\" (connection refused)",
         Group::Unreachable},
        {"an unknown host name",
         [&](MyWebDAV& dav) { return connectLine(dav, "http://no-such-host.invalid/"); },
         "\" (name not found)", Group::Unreachable},
        {"not an http URL", [&](MyWebDAV& dav) { return connectLine(dav, "ftp://127.0.0.1/"); },
         "\" (invalid URL)", Group::Unreachable},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        MyWebDAV dav;
        const std::string line = c.call(dav);
        EXPECT_TRUE(line.rfind("ERROR ", 0) == 0) << line;
        EXPECT_GE(line.size(), c.lineEnd.size());
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), c.lineEnd.size())), c.lineEnd)
            << line;
        if (line.find("CONNECT") != std::string::npos) {
            EXPECT_EQ(webdav::GroupOf(dav.GetLastFailure()), c.group);
        }
    }
}

TEST(WebDavCanned, LoginIsJudgedAtTheFirstRequestThatAsksForIt) {
    // Some servers let OPTIONS through without credentials and ask only for
    // the listing.
    CannedHttpServer server([&](const std::string& method, const std::string&) {
        if (method == "OPTIONS") {
            return CannedReply(200, "OK", "", "");
        }
        return CannedReply(401, "Unauthorized", "text/plain", "who?",
                           "WWW-Authenticate: Basic realm=\"r\"\r\n");
    });
    MyWebDAV dav;
    dav.SetUserName("u");
    dav.SetPassword("wrong");
    ASSERT_TRUE(dav.Connect(server.Url("/f/")));
    bool ok = true;
    List(dav, "/f/", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(FormatOperationLine(ok, "PROPFIND", "/f/", dav.GetLastFailure()),
              "ERROR PROPFIND \"/f/\" (401 Unauthorized)");
    EXPECT_EQ(webdav::GroupOf(dav.GetLastFailure()), webdav::FailureGroup::Login);
}

TEST_F(ApacheTest, CredentialsInTheUrlAreUsedAsCurlDoes) {
    // "s3cret-パス" percent-encoded, as a URL must carry it.
    const std::string encoded = "s3cret-%E3%83%91%E3%82%B9";
    const std::string port = std::to_string(m_server->HttpPort());
    const std::string url = "http://mirle:" + encoded + "@127.0.0.1:" + port + "/basic/";
    MyWebDAV dav;
    ASSERT_TRUE(dav.Connect(url)) << dav.GetLastError();
    WriteFile(m_local.Path("a"), "x");
    EXPECT_TRUE(dav.Put("/basic/a.txt", m_local.Path("a")));

    MyWebDAV wrong;
    EXPECT_FALSE(wrong.Connect("http://mirle:wrong@127.0.0.1:" + port + "/basic/"));
    // A user name set explicitly wins over the URL's.
    MyWebDAV explicitUser;
    explicitUser.SetUserName(ApacheServer::kUser);
    explicitUser.SetPassword(ApacheServer::kPassword);
    EXPECT_TRUE(explicitUser.Connect("http://x:y@127.0.0.1:" + port + "/basic/"));
}

TEST(ServerUrl, WhatNamesAServerAndHowItIsShown) {
    struct Case {
        std::string url;
        bool server;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"http://example.com/dav/", true, "http://example.com/dav/"},
        {"HTTPS://example.com:8443", true, "HTTPS://example.com:8443"},
        {"http://[::1]:8080/x", true, "http://[::1]:8080/x"},
        {"https://u:p%40ss@host/a@b/", true, "https://host/a@b/"},
        {"http://u:p@ss@host/", true, "http://host/"},
        {"http://user@host/", true, "http://host/"},
        {"ftp://example.com/", false, "ftp://example.com/"},
        {"example.com/dav/", false, "example.com/dav/"},
        {"http://", false, "http://"},
        {"http:///dav/", false, "http:///dav/"},
        {"http://u:p@/dav/", false, "http:///dav/"},
        {"http://exa mple.com/", false, "http://exa mple.com/"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(webdav::IsServerUrl(c.url), c.server);
        EXPECT_EQ(webdav::UrlWithoutUserInfo(c.url), c.shown);
    }
    std::string user;
    std::string password;
    ASSERT_TRUE(webdav::UrlUserInfo("https://u%20x:p%40ss:w@host/", &user, &password));
    EXPECT_EQ(user, "u x");
    EXPECT_EQ(password, "p@ss:w");
    ASSERT_TRUE(webdav::UrlUserInfo("https://only@host/", &user, &password));
    EXPECT_EQ(user, "only");
    EXPECT_EQ(password, "");
    EXPECT_FALSE(webdav::UrlUserInfo("https://host/a@b", &user, &password));
}

}  // namespace
