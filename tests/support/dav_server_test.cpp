/*
 * Starts each kind of WebDAV server, then uses curl to check that PUT, MKCOL and PROPFIND work
 * under /dav/ and /basic/ and that /basic/ refuses missing or wrong credentials. It also checks
 * that Clear empties both folders and that destroying the server stops it answering and removes
 * its folder. A kind whose package is missing is skipped.
 */
#include "support/dav_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/apache_server.h"
#include "support/server_process.h"
#include "support/shared_dav_server.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

class DavServerTest : public ::testing::TestWithParam<DavServerKind> {};

// The status curl got for `args` (already shell-quoted).
int CurlStatus(const std::string& args) {
    // -o /dev/null drops the body and -w prints only the status code; --noproxy '*' keeps requests
    // off any proxy named in the environment.
    const std::string command = "curl -s -o /dev/null --noproxy '*' -w '%{http_code}' " + args;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        // 0 means no status: the pipe did not open, or curl printed no number.
        return 0;
    }
    int status = 0;
    if (std::fscanf(pipe, "%d", &status) != 1) {
        status = 0;
    }
    pclose(pipe);
    return status;
}

TEST_P(DavServerTest, ServesItsFoldersUntilItStops) {
    std::string error;
    // rclone then asks for the password everywhere, the others under /basic/.
    std::unique_ptr<DavServer> server = StartDavServer(GetParam(), &error, true);
    if (server == nullptr && error.find("not installed") != std::string::npos) {
        GTEST_SKIP() << error;
    }
    ASSERT_NE(server, nullptr) << error;
    const std::string body = fs::path(server->LocalPath("/dav/")).parent_path().string() + "/b";
    ASSERT_TRUE(WriteTextFile(body, "body"));
    const std::string user =
        std::string("-u '") + ApacheServer::kUser + ":" + ApacheServer::kPassword + "' ";

    for (const char* folder : {"/dav/", "/basic/"}) {
        SCOPED_TRACE(folder);
        const std::string url = server->HttpUrl(folder);
        // The %20 must reach the server as the space of "a b.txt", which LocalPath then finds; a
        // new file may get 201 or 204.
        const int put = CurlStatus(user + "-T '" + body + "' '" + url + "a%20b.txt'");
        EXPECT_TRUE(put == 201 || put == 204) << put;
        EXPECT_EQ(ReadTextFile(server->LocalPath(std::string(folder) + "a b.txt")), "body");
        EXPECT_EQ(CurlStatus(user + "-X MKCOL '" + url + "sub/'"), 201);
        EXPECT_EQ(CurlStatus(user + "-X PROPFIND -H 'Depth: 1' '" + url + "'"), 207);
    }
    const std::string basic = "-X PROPFIND -H 'Depth: 1' '" + server->HttpUrl("/basic/") + "'";
    // Without -u, and with a wrong password, /basic/ must answer 401.
    EXPECT_EQ(CurlStatus(basic), 401);
    EXPECT_EQ(CurlStatus("-u 'mirle:wrong' " + basic), 401);

    server->Clear();
    EXPECT_TRUE(fs::is_empty(server->LocalPath("/dav/")));
    EXPECT_TRUE(fs::is_empty(server->LocalPath("/basic/")));
    const std::string url = server->HttpUrl("/dav/");
    const std::string folder = server->LocalPath("/dav/");
    server.reset();
    // curl reports a refused connection as 000, which reads as 0.
    EXPECT_EQ(CurlStatus("'" + url + "'"), 0) << "still answering";
    EXPECT_FALSE(fs::exists(folder));
}

INSTANTIATE_TEST_SUITE_P(Servers, DavServerTest, testsupport::AllDavServerKinds(),
                         testsupport::DavServerTestName());

}  // namespace
}  // namespace testsupport
