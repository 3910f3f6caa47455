#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "support/apache_server.h"
#include "support/shared_apache.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ApacheServer;

// --- Command line --------------------------------------------------------------------

TEST(CliOptionsTest, ReadsEachOperationWithItsPaths) {
    struct Case {
        std::vector<std::string> args;
        CliOperation operation;
        std::vector<std::string> sources;
        std::string target;
    };
    const Case cases[] = {
        {{"http://h/dav/", "list"}, CliOperation::List, {}, ""},
        {{"http://h/dav/", "list", "sub"}, CliOperation::List, {"sub"}, ""},
        {{"https://h/", "download", "/a", "b", "/tmp/x"},
         CliOperation::Download,
         {"/a", "b"},
         "/tmp/x"},
        {{"http://h/", "upload", "local", "/dav/in"}, CliOperation::Upload, {"local"}, "/dav/in"},
        {{"http://h/", "delete", "/a", "/b"}, CliOperation::Delete, {"/a", "/b"}, ""},
        // Options anywhere, and "--" ends them so a path may start with "-".
        {{"-u", "me", "http://h/", "delete", "--", "-odd"}, CliOperation::Delete, {"-odd"}, ""},
    };
    for (const Case& c : cases) {
        CliOptions options;
        std::string error;
        ASSERT_TRUE(ParseCliOptions(c.args, options, error)) << c.args[1] << ": " << error;
        EXPECT_EQ(options.operation, c.operation);
        EXPECT_EQ(options.sources, c.sources);
        EXPECT_EQ(options.target, c.target);
    }
}

TEST(CliOptionsTest, ReadsCredentialsAndTheOverwriteAnswer) {
    CliOptions options;
    std::string error;
    ASSERT_TRUE(ParseCliOptions({"http://h/", "list", "--user=ann", "-p", "pw", "-o", "all"},
                                options, error));
    EXPECT_EQ(options.user, "ann");
    EXPECT_EQ(options.password, "pw");
    EXPECT_TRUE(options.passwordGiven);
    EXPECT_EQ(options.passwordArgIndex, 5);  // argv index of "pw"
    EXPECT_EQ(options.overwrite, OverwriteAnswer::OverwriteAll);

    ASSERT_TRUE(ParseCliOptions({"http://h/", "list", "--password", "-"}, options, error));
    EXPECT_TRUE(options.passwordFromStdin);
    EXPECT_FALSE(options.passwordGiven);
    ASSERT_TRUE(ParseCliOptions({"--password-env", "PW", "http://h/", "list"}, options, error));
    EXPECT_EQ(options.passwordEnv, "PW");
    EXPECT_EQ(options.overwrite, OverwriteAnswer::Skip);  // the default keeps existing files

    const std::pair<const char*, OverwriteAnswer> answers[] = {
        {"yes", OverwriteAnswer::Overwrite},
        {"no", OverwriteAnswer::Skip},
        {"all", OverwriteAnswer::OverwriteAll},
        {"cancel", OverwriteAnswer::Cancel},
    };
    for (const auto& [word, answer] : answers) {
        ASSERT_TRUE(ParseCliOptions({"http://h/", "list", "--overwrite", word}, options, error));
        EXPECT_EQ(options.overwrite, answer) << word;
    }
}

TEST(CliOptionsTest, RefusesWrongCommandLines) {
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"http://h/"},
        {"ftp://h/", "list"},
        {"http://h/", "copy", "/a"},
        {"http://h/", "list", "/a", "/b"},
        {"http://h/", "download", "/a"},
        {"http://h/", "upload", "/a"},
        {"http://h/", "delete"},
        {"http://h/", "delete", ""},
        {"http://h/", "download", "/a", ""},
        {"http://h/", "list", "-o", "maybe"},
        {"http://h/", "list", "-u"},
        {"http://h/", "list", "--frobnicate"},
        {"http://h/", "list", "-p", "x", "--password-env", "PW"},
        {"http://h/", "list", "--password-env="},
    };
    for (const auto& args : wrong) {
        CliOptions options;
        std::string error;
        EXPECT_FALSE(ParseCliOptions(args, options, error)) << ::testing::PrintToString(args);
        EXPECT_FALSE(error.empty());
    }
    CliOptions options;
    std::string error;
    ASSERT_TRUE(ParseCliOptions({"list", "--help"}, options, error));
    EXPECT_TRUE(options.help);
}

TEST(CliOptionsTest, ResolvesRemotePathsInsideTheUrlFolder) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/dav/", "", "/dav"},   {"/dav/", "a/b", "/dav/a/b"},
        {"/dav", "a", "/dav/a"}, {"/dav/", "/x/", "/x"},
        {"/", "", "/"},          {"", "a", "/a"},
        {"/dav/", "/", "/"},     {"/dav/", "a b/", "/dav/a b"},
    };
    for (const auto& [folder, typed, expected] : cases) {
        EXPECT_EQ(ResolveCliRemotePath(folder, typed), expected) << folder << " + " << typed;
    }
}

// --- The program against Apache ----------------------------------------------------------

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class CliProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        MIRLE_USE_SHARED_APACHE(m_server);
        m_server->Clear();
        m_work = fs::temp_directory_path() / ("mirle-cli-test-" + std::to_string(::getpid()));
        fs::remove_all(m_work);
        fs::create_directories(m_work);
        ::setenv("MIRLE_CLI_TEST_PW", ApacheServer::kPassword, 1);
    }
    void TearDown() override {
        if (!m_work.empty()) {
            fs::remove_all(m_work);
        }
    }

    // Runs the program with the Basic location's URL and the user's
    // credentials (through the environment) before `args`.
    RunResult Cli(const std::string& args, const std::string& input = "") {
        const std::string command =
            "cd " + Quote(m_work.string()) + " && " +
            (input.empty() ? "" : "printf '%s\\n' " + Quote(input) + " | ") +
            Quote(MIRLE_CLI_PATH) + " " + args + " >" + Quote((m_work / "out.txt").string()) +
            " 2>" + Quote((m_work / "err.txt").string());
        const int raw = std::system(command.c_str());
        RunResult result;
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = ReadAll(m_work / "out.txt");
        result.err = ReadAll(m_work / "err.txt");
        return result;
    }
    std::string Basic() const {
        return Quote(m_server->HttpUrl("/basic/")) + " -u " + ApacheServer::kUser +
               " --password-env MIRLE_CLI_TEST_PW ";
    }

    ApacheServer* m_server = nullptr;
    fs::path m_work;
};

TEST_F(CliProgramTest, UploadsListsDownloadsAndDeletesATree) {
    WriteFile(m_work / "tree/a.txt", "alpha");
    WriteFile(m_work / "tree/sub/b c.txt", "bravo");
    WriteFile(m_work / "tree/sub/deep/名前.txt", "charlie");

    RunResult run = Cli(Basic() + "upload tree up");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("SUCCESS PUT"), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(m_server->LocalPath("/basic/up/tree/sub/deep/名前.txt")), "charlie");

    // The password from standard input this time.
    run = Cli(Quote(m_server->HttpUrl("/basic/")) + " -u " + ApacheServer::kUser +
                  " -p - list up/tree/sub",
              ApacheServer::kPassword);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("d            0"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("/basic/up/tree/sub/deep/"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("-            5"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("/basic/up/tree/sub/b c.txt"), std::string::npos) << run.out;

    run = Cli(Basic() + "download up/tree got");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadAll(m_work / "got/tree/a.txt"), "alpha");
    EXPECT_EQ(ReadAll(m_work / "got/tree/sub/b c.txt"), "bravo");
    EXPECT_EQ(ReadAll(m_work / "got/tree/sub/deep/名前.txt"), "charlie");

    // Existing targets: the default answer keeps them, "all" replaces them.
    WriteFile(m_work / "tree/a.txt", "changed");
    run = Cli(Basic() + "upload tree up");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("上書き確認"), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(m_server->LocalPath("/basic/up/tree/a.txt")), "alpha");
    run = Cli(Basic() + "-o all upload tree up");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadAll(m_server->LocalPath("/basic/up/tree/a.txt")), "changed");

    run = Cli(Basic() + "delete /basic/up/tree");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("SUCCESS DELETE"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(m_server->LocalPath("/basic/up/tree")));
}

TEST_F(CliProgramTest, ExitStatusTellsWhatWentWrong) {
    // A missing remote file: the download fails with an ERROR line.
    RunResult run = Cli(Basic() + "download missing.txt got");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("ERROR GET"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(m_work / "got/missing.txt"));

    run = Cli(Basic() + "delete missing.txt");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("ERROR DELETE"), std::string::npos) << run.err;

    // Refused credentials, and nothing listening.
    run = Cli(Quote(m_server->HttpUrl("/basic/")) + " -u " + ApacheServer::kUser + " -p " +
              ApacheServer::kWrongPassword + " list");
    EXPECT_EQ(run.status, 3) << run.err;
    run = Cli("http://127.0.0.1:1/ list");
    EXPECT_EQ(run.status, 3) << run.err;

    run = Cli(Quote(m_server->HttpUrl("/basic/")) + " list --overwrite maybe");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("Usage:"), std::string::npos);
}

}  // namespace
