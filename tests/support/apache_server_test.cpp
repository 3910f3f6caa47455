/*
 * Checks ApacheServer from the outside: each case runs curl in a subprocess and reads its output,
 * or opens a raw TCP connection, then compares the result with the files the server left on disk
 * and with its access log. The fixture takes the program's shared server through
 * MIRLE_USE_SHARED_APACHE and empties its folders before every test. Only the lifetime test starts
 * a server of its own, because it stops it.
 */
#include "support/apache_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/shared_apache.h"

namespace testsupport {
namespace {

// One curl run; status stays 0 when popen fails, when the output has no newline, or when curl made
// no HTTP exchange and printed 000.
struct Reply {
    int status = 0;
    std::string redirect;
    std::string body;
    std::string extra;  // what the -w format after the status gave
};

// Runs curl with `args` (already shell-quoted) and splits off the status line
// that -w appends.
Reply Curl(const std::string& args, const std::string& writeOut = "%{redirect_url}") {
    std::string command = "curl -s --noproxy '*' -w '\\n%{http_code} " + writeOut + "' " + args;
    Reply reply;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return reply;
    }
    std::string output;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        output.append(buffer, n);
    }
    pclose(pipe);
    size_t newline = output.rfind('\n');
    if (newline == std::string::npos) {
        return reply;
    }
    reply.body = output.substr(0, newline);
    std::istringstream last(output.substr(newline + 1));
    last >> reply.status;
    // extra is the rest of that line after the status and its spaces, and may be empty; it is
    // copied to redirect, which holds a URL only under the default writeOut.
    std::getline(last >> std::ws, reply.extra);
    reply.redirect = reply.extra;
    return reply;
}

// Adds shell quotes without escaping, so text must not itself contain a single quote.
std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

std::string Credentials(const char* password) {
    return Quote(std::string(ApacheServer::kUser) + ":" + password);
}

// errno of a connect to 127.0.0.1:port, 0 when it connected.
int ConnectError(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    int rc = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int error = rc == 0 ? 0 : errno;
    close(fd);
    return error;
}

std::string ReadLocal(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ApacheServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        MIRLE_USE_SHARED_APACHE(m_server);
        // The server is shared by every test in the program, so files from an earlier test would
        // otherwise remain.
        m_server->Clear();
    }

    ApacheServer* m_server = nullptr;
};

TEST_F(ApacheServerTest, PutThenGetOverHttp) {
    // The target carries %20 while LocalPath takes the unescaped name, so this also checks that
    // Apache decodes it to "a b.txt".
    Reply put =
        Curl("-X PUT --data-binary 'hello dav' " + Quote(m_server->HttpUrl("/dav/a%20b.txt")));
    EXPECT_EQ(put.status, 201) << put.body;
    EXPECT_EQ(ReadLocal(m_server->LocalPath("/dav/a b.txt")), "hello dav");

    Reply get = Curl(Quote(m_server->HttpUrl("/dav/a%20b.txt")));
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.body, "hello dav");

    m_server->Clear();
    EXPECT_FALSE(std::filesystem::exists(m_server->LocalPath("/dav/a b.txt")));
    EXPECT_EQ(Curl(Quote(m_server->HttpUrl("/dav/a%20b.txt"))).status, 404);
}

TEST_F(ApacheServerTest, BasicAndDigestLocationsNeedTheirCredentials) {
    struct Case {
        const char* path;
        const char* scheme;
    };
    for (const Case& c : {Case{"/basic/f.txt", "--basic"}, Case{"/digest/f.txt", "--digest"}}) {
        SCOPED_TRACE(c.path);
        const std::string url = Quote(m_server->HttpUrl(c.path));
        // Without credentials and with the wrong password, both are refused with 401; only the
        // right password stores the body.
        EXPECT_EQ(Curl("-X PUT --data-binary x " + url).status, 401);
        EXPECT_EQ(Curl(std::string(c.scheme) + " -u " + Credentials(ApacheServer::kWrongPassword) +
                       " -X PUT --data-binary x " + url)
                      .status,
                  401);
        EXPECT_EQ(Curl(std::string(c.scheme) + " -u " + Credentials(ApacheServer::kPassword) +
                       " -X PUT --data-binary secret " + url)
                      .status,
                  201);
        EXPECT_EQ(ReadLocal(m_server->LocalPath(c.path)), "secret");
        Reply get =
            Curl(std::string(c.scheme) + " -u " + Credentials(ApacheServer::kPassword) + " " + url);
        EXPECT_EQ(get.status, 200);
        EXPECT_EQ(get.body, "secret");
    }
    // The realm is the one the fixture promises for Digest.
    Reply challenge = Curl("-D - -o /dev/null " + Quote(m_server->HttpUrl("/digest/")));
    EXPECT_NE(challenge.body.find(std::string("realm=\"") + ApacheServer::kDigestRealm + "\""),
              std::string::npos)
        << challenge.body;
}

TEST_F(ApacheServerTest, HttpsAnswersWithItsOwnCertificate) {
    const std::string url = Quote(m_server->HttpsUrl("/dav/tls.txt"));
    EXPECT_EQ(Curl("-k -X PUT --data-binary tls " + url).status, 201);
    // Without -k the certificate must check out for 127.0.0.1 once trusted.
    Reply get = Curl("--cacert " + Quote(m_server->CertificatePath()) + " " + url);
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.body, "tls");
    // Untrusted, it is refused (status 000: no HTTP exchange at all).
    EXPECT_EQ(Curl(url).status, 0);
}

TEST_F(ApacheServerTest, CollectionWithoutSlashIsRedirected) {
    // MKCOL first, so the slashless requests below address an existing collection.
    EXPECT_EQ(Curl("-X MKCOL " + Quote(m_server->HttpUrl("/dav/sub/"))).status, 201);
    for (const char* method : {"GET", "PROPFIND"}) {
        SCOPED_TRACE(method);
        Reply reply = Curl(std::string("-X ") + method + " -H 'Depth: 0' " +
                           Quote(m_server->HttpUrl("/dav/sub")));
        // The redirect target comes from %{redirect_url} and is the same path with the trailing
        // slash.
        EXPECT_EQ(reply.status, 301);
        EXPECT_EQ(reply.redirect, m_server->HttpUrl("/dav/sub/"));
    }
    EXPECT_EQ(Curl("-X PROPFIND -H 'Depth: 1' " + Quote(m_server->HttpUrl("/dav/sub/"))).status,
              207);
}

TEST_F(ApacheServerTest, NopropsRefusesOnlyPropfindAndTheLogShowsEachRequest) {
    EXPECT_EQ(Curl("-X PUT --data-binary n " + Quote(m_server->HttpUrl("/noprops/n.txt"))).status,
              201);
    EXPECT_EQ(Curl(Quote(m_server->HttpUrl("/noprops/n.txt"))).body, "n");
    for (const char* depth : {"0", "1"}) {
        EXPECT_EQ(Curl(std::string("-X PROPFIND -H 'Depth: ") + depth + "' " +
                       Quote(m_server->HttpUrl("/noprops/")))
                      .status,
                  403);
    }
    // The access line is written just after the answer.
    std::string log;
    // Polls up to 100 times at 10 ms, about a second, until the line of the last request, the
    // PROPFIND, shows up.
    for (int round = 0;
         round < 100 && log.find("\"PROPFIND /noprops/ HTTP/1.1\" 403") == std::string::npos;
         ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = m_server->AccessLog();
    }
    EXPECT_NE(log.find("\"PUT /noprops/n.txt HTTP/1.1\" 201"), std::string::npos) << log;
    EXPECT_NE(log.find("\"PROPFIND /noprops/ HTTP/1.1\" 403"), std::string::npos) << log;
}

TEST_F(ApacheServerTest, ManyRequestsShareOneConnection) {
    Curl("-X PUT --data-binary k " + Quote(m_server->HttpUrl("/dav/k.txt")));
    // curl's [1-300] glob sends 300 requests; num_connects counts new connections.
    Reply reply =
        Curl("-o /dev/null " + Quote(m_server->HttpUrl("/dav/k.txt?[1-300]")), "%{num_connects}");
    // -w runs per transfer; the whole output is "\n<status> <connects>" per request.
    std::istringstream lines(reply.body + "\n" + std::to_string(reply.status) + " " + reply.extra);
    // Each line of the rebuilt text is "<status> <connects>"; lines that do not parse as two
    // numbers, such as the empty first one, are skipped. A total of one connect means all 300 GETs
    // shared the first connection.
    int requests = 0;
    int connects = 0;
    for (std::string line; std::getline(lines, line);) {
        int status = 0;
        int count = 0;
        if (std::istringstream(line) >> status >> count) {
            ++requests;
            connects += count;
            EXPECT_EQ(status, 200);
        }
    }
    EXPECT_EQ(requests, 300);
    EXPECT_EQ(connects, 1);
}

TEST(ApacheServerLifetime, StopClosesThePortsAndRemovesTheFolder) {
    std::string error;
    std::unique_ptr<ApacheServer> server = ApacheServer::Start(&error);
    // Only a missing Apache skips; any other start failure fails at the assert below.
    if (server == nullptr && error.find("not installed") != std::string::npos) {
        GTEST_SKIP() << error;
    }
    ASSERT_NE(server, nullptr) << error;
    ASSERT_TRUE(server->IsRunning());
    EXPECT_EQ(ConnectError(server->HttpPort()), 0);
    const std::string folder = server->LocalPath("/dav/");
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    // folder was taken before Stop, because Stop removes it and the ports must then refuse
    // connections.
    server->Stop();
    EXPECT_FALSE(server->IsRunning());
    EXPECT_EQ(ConnectError(server->HttpPort()), ECONNREFUSED);
    EXPECT_EQ(ConnectError(server->HttpsPort()), ECONNREFUSED);
    EXPECT_FALSE(std::filesystem::exists(folder));
    server->Stop();  // twice is harmless
}

}  // namespace
}  // namespace testsupport
