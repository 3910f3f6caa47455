/*
 * Tests the command-line program at two levels. The first tests call ParseCliOptions,
 * ResolveCliRemotePath, MakeServerChangeTasks and ListingName directly and compare their results
 * with tables of cases. The rest run the built program through the shell with CliTestBase::Cli,
 * which enters a per-process work folder, optionally pipes one line to standard input and captures
 * exit status, stdout and stderr. Basic() puts the server URL, user and --password-env in front of
 * each command, and MakeWorkFolder sets that variable. CliProgramTest uses one shared Apache
 * server, while CliServersTest repeats a whole session on every server kind, checking results both
 * in the output and in the server's folder through LocalPath.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/remote_commands.h"
#include "support/apache_server.h"
#include "support/dav_server.h"
#include "support/files.h"
#include "support/shared_apache.h"
#include "support/shared_dav_server.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ApacheServer;

// --- Command line --------------------------------------------------------------------

TEST(CliOptionsTest, ReadsEachOperationWithItsPaths) {
    // One command line and what it must parse into; target stays empty for operations that have
    // none.
    struct Case {
        std::vector<std::string> args;
        CliOperation operation;
        std::vector<std::string> sources;
        std::string target;
    };
    // The last path is the target for download, upload, move, copy and rename, while list, delete
    // and mkdir take every path as a source.
    const Case cases[] = {
        {{"http://h/dav/", "list"}, CliOperation::List, {}, ""},
        {{"http://h/dav/", "list", "sub"}, CliOperation::List, {"sub"}, ""},
        {{"https://h/", "download", "/a", "b", "/tmp/x"},
         CliOperation::Download,
         {"/a", "b"},
         "/tmp/x"},
        {{"http://h/", "upload", "local", "/dav/in"}, CliOperation::Upload, {"local"}, "/dav/in"},
        {{"http://h/", "delete", "/a", "/b"}, CliOperation::Delete, {"/a", "/b"}, ""},
        {{"http://h/", "mkdir", "a", "/b/c"}, CliOperation::MakeFolder, {"a", "/b/c"}, ""},
        {{"http://h/", "move", "a", "b", "/to"}, CliOperation::Move, {"a", "b"}, "/to"},
        {{"http://h/", "copy", "a", "to"}, CliOperation::Copy, {"a"}, "to"},
        {{"http://h/", "rename", "/d/a b", "c d"}, CliOperation::Rename, {"/d/a b"}, "c d"},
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
    // Five, not four, because the index counts the program name as argv[0], which the vector
    // passed here leaves out: url 1, list 2, --user 3, -p 4, pw 5.
    EXPECT_EQ(options.passwordArgIndex, 5);  // argv index of "pw"
    EXPECT_EQ(options.overwrite, OverwriteAnswer::OverwriteAll);

    EXPECT_TRUE(options.trustFingerprint.empty());
    EXPECT_FALSE(options.insecure);
    // 64 hex digits, "ab" then 62 zeros, come back upper-cased in colon-separated pairs: 32 pairs
    // of 2 characters plus 31 colons make 95.
    ASSERT_TRUE(
        ParseCliOptions({"https://h/", "list", "--trust-fingerprint", "ab" + std::string(62, '0')},
                        options, error));
    EXPECT_EQ(options.trustFingerprint.substr(0, 6), "AB:00:");
    EXPECT_EQ(options.trustFingerprint.size(), 95u);
    ASSERT_TRUE(ParseCliOptions({"https://h/", "list", "--insecure"}, options, error));
    EXPECT_TRUE(options.insecure);
    // 4 when no -c is given; 1 and 8 are accepted below, while 0 and 9 are refused in the next
    // test.
    EXPECT_EQ(options.connections, 4);
    ASSERT_TRUE(ParseCliOptions({"http://h/", "list", "-c", "1"}, options, error));
    EXPECT_EQ(options.connections, 1);
    ASSERT_TRUE(ParseCliOptions({"http://h/", "list", "--connections=8"}, options, error));
    EXPECT_EQ(options.connections, 8);

    // A password of "-" means read it from standard input, so passwordGiven stays false.
    ASSERT_TRUE(ParseCliOptions({"http://h/", "list", "--password", "-"}, options, error));
    EXPECT_TRUE(options.passwordFromStdin);
    EXPECT_FALSE(options.passwordGiven);
    // Options may also come before the URL.
    ASSERT_TRUE(ParseCliOptions({"--password-env", "PW", "http://h/", "list"}, options, error));
    EXPECT_EQ(options.passwordEnv, "PW");
    // The same options object is reused, yet the "-o all" from the first call is gone, so each
    // parse starts again from the defaults.
    EXPECT_EQ(options.overwrite, OverwriteAnswer::Skip);  // the default keeps existing files

    // Each word accepted by --overwrite and the answer it selects.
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
    // Each must fail with a non-empty error: missing operation or paths, a non-http scheme, a
    // rename target that is more than one plain name, two paths for list, empty paths, unknown
    // words and options, connection counts outside 1 to 8 or not whole numbers, two password
    // sources, an empty variable name, a fingerprint not made of 64 hex digits, and a fingerprint
    // together with --insecure.
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"http://h/"},
        {"ftp://h/", "list"},
        {"http://h/", "copy", "/a"},
        {"http://h/", "move", "/a"},
        {"http://h/", "mkdir"},
        {"http://h/", "rename", "/a"},
        {"http://h/", "rename", "/a", "b", "c"},
        {"http://h/", "rename", "/a", "b/c"},
        {"http://h/", "rename", "/a", ".."},
        {"http://h/", "frobnicate", "/a"},
        {"http://h/", "list", "/a", "/b"},
        {"http://h/", "download", "/a"},
        {"http://h/", "upload", "/a"},
        {"http://h/", "delete"},
        {"http://h/", "delete", ""},
        {"http://h/", "download", "/a", ""},
        {"http://h/", "list", "-o", "maybe"},
        {"http://h/", "list", "-c", "0"},
        {"http://h/", "list", "--connections=9"},
        {"http://h/", "list", "-c", "2x"},
        {"http://h/", "list", "-u"},
        {"http://h/", "list", "--frobnicate"},
        {"http://h/", "list", "-p", "x", "--password-env", "PW"},
        {"http://h/", "list", "--password-env="},
        {"https://h/", "list", "--trust-fingerprint", "AB:CD"},
        {"https://h/", "list", "--trust-fingerprint", std::string(64, 'g')},
        {"https://h/", "list", "--insecure", "--trust-fingerprint", std::string(64, '0')},
    };
    for (const auto& args : wrong) {
        CliOptions options;
        std::string error;
        EXPECT_FALSE(ParseCliOptions(args, options, error)) << ::testing::PrintToString(args);
        EXPECT_FALSE(error.empty());
    }
    CliOptions options;
    std::string error;
    // --help succeeds even though "list" stands where the URL belongs.
    ASSERT_TRUE(ParseCliOptions({"list", "--help"}, options, error));
    EXPECT_TRUE(options.help);
}

TEST(CliOptionsTest, ResolvesRemotePathsInsideTheUrlFolder) {
    // URL folder, typed path, result: a relative path joins the folder and an absolute one
    // replaces it, "." and ".." are resolved with ".." stopping at the root, and no trailing slash
    // remains except on "/".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/dav/", "", "/dav"},
        {"/dav/", "a/b", "/dav/a/b"},
        {"/dav", "a", "/dav/a"},
        {"/dav/", "/x/", "/x"},
        {"/", "", "/"},
        {"", "a", "/a"},
        {"/dav/", "/", "/"},
        {"/dav/", "a b/", "/dav/a b"},
        // As a shell takes them; "..." is a name.
        {"/dav/", ".", "/dav"},
        {"/dav/", "./a//b/../c/.", "/dav/a/c"},
        {"/dav/", "..", "/"},
        {"/dav/", "../../../x", "/x"},
        {"/dav/", "...", "/dav/..."},
    };
    for (const auto& [folder, typed, expected] : cases) {
        EXPECT_EQ(ResolveCliRemotePath(folder, typed), expected) << folder << " + " << typed;
    }
}

TEST(CliServerChangeTest, EachEntryBecomesATaskWithAFolderSlash) {
    // Treats any path containing "dir" as a folder and everything else as a file, the type
    // MakeServerChangeTasks asks for each source.
    const auto typeOf = [](const std::string& path) {
        return path.find("dir") != std::string::npos ? webdav::Resource::Collection
                                                     : webdav::Resource::File;
    };
    struct Case {
        std::vector<std::string> args;
        TaskKind kind;
        std::vector<std::pair<std::string, std::string>> paths;  // source, target
    };
    // Folder sources and targets end in "/"; move and copy place each source under its own name
    // inside the target, and rename becomes a Move that keeps the parent folder and swaps only the
    // last name.
    const Case cases[] = {
        {{"mkdir", "new", "/x/y"}, TaskKind::MakeFolder, {{"/dav/new/", ""}, {"/x/y/", ""}}},
        {{"move", "a.txt", "dir", "/to"},
         TaskKind::Move,
         {{"/dav/a.txt", "/to/a.txt"}, {"/dav/dir/", "/to/dir/"}}},
        {{"copy", "sub/dir/", "to/"}, TaskKind::Copy, {{"/dav/sub/dir/", "/dav/to/dir/"}}},
        {{"rename", "sub/a.txt", "b c.txt"},
         TaskKind::Move,
         {{"/dav/sub/a.txt", "/dav/sub/b c.txt"}}},
        {{"rename", "/dir", "other"}, TaskKind::Move, {{"/dir/", "/other/"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"http://h/dav/"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        CliOptions options;
        std::string error;
        ASSERT_TRUE(ParseCliOptions(args, options, error)) << error;
        // "/dav/" is the folder relative paths resolve against, so "new" becomes "/dav/new/".
        const std::vector<Task> tasks = MakeServerChangeTasks(options, "/dav/", typeOf);
        ASSERT_EQ(tasks.size(), c.paths.size());
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            EXPECT_EQ(tasks[i].kind, c.kind);
            ASSERT_EQ(tasks[i].sources.size(), 1u);
            EXPECT_EQ(tasks[i].sources[0].GetPath(), c.paths[i].first);
            if (c.kind == TaskKind::MakeFolder) {
                EXPECT_TRUE(tasks[i].destinations.empty());
            } else {
                ASSERT_EQ(tasks[i].destinations.size(), 1u);
                EXPECT_EQ(tasks[i].destinations[0].GetPath(), c.paths[i].second);
            }
        }
    }
}

TEST(CliListingTest, NamesAsSentWithSlashNulAndControlsEscaped) {
    // The name is the last path part as stored, with "/" added for folders whether or not the path
    // ended in one; newline, tab and DEL become %0A, %09 and %7F, while space, %, +, # and
    // non-ASCII text pass unchanged.
    const std::tuple<std::string, bool, std::string> cases[] = {
        {"/dav/a b.txt", false, "a b.txt"},
        {"/dav/名前 100%+#.txt", false, "名前 100%+#.txt"},
        {"/dav/folder/", true, "folder/"},
        {"/dav/folder", true, "folder/"},
        {"/dav/line\nbreak\t\x7f.txt", false, "line%0Abreak%09%7F.txt"},
        // As a listing keeps a name that holds "/" or NUL (still escaped).
        {"/dav/a%2Fb", false, "a%2Fb"},
        {"/dav/evil%00.txt", false, "evil%00.txt"},
        {"/dav/d%2Fe/", true, "d%2Fe/"},
    };
    for (const auto& [path, folder, expected] : cases) {
        webdav::Resource entry;
        entry.SetPath(path);
        entry.SetType(folder ? webdav::Resource::Collection : webdav::Resource::File);
        EXPECT_EQ(ListingName(entry), expected) << path;
    }
}

// --- The program against Apache ----------------------------------------------------------

struct RunResult {
    // Stays -1 when the shell did not exit normally.
    int status = -1;
    std::string out;
    std::string err;
};

// Wraps text in single quotes for the shell and writes each ' inside as '\'' (close, escaped
// quote, reopen), so any name reaches the program as one word.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

using testsupport::ReadFile;

// A file of a tree to upload, with the folders above it.
void WriteFile(const fs::path& path, const std::string& text) {
    // Creates missing parent folders first, so a deep tree can be written in one call.
    fs::create_directories(path.parent_path());
    testsupport::WriteFile(path, text);
}

// Runs the program in a folder of its own against a server's /basic/.
class CliTestBase : public ::testing::Test {
protected:
    // Call after m_remote is set.
    void MakeWorkFolder() {
        // Empties the server's folder, then recreates the work folder named by the pid; the
        // password goes into the environment so the command lines built by Basic never carry it.
        m_remote->Clear();
        m_work = fs::temp_directory_path() / ("mirle-cli-test-" + std::to_string(::getpid()));
        fs::remove_all(m_work);
        fs::create_directories(m_work);
        ::setenv("MIRLE_CLI_TEST_PW", ApacheServer::kPassword, 1);
    }
    void TearDown() override {
        // A test that fails in SetUp before MakeWorkFolder leaves m_work empty, and nothing is
        // removed.
        if (!m_work.empty()) {
            fs::remove_all(m_work);
        }
    }

    // Runs the program with the Basic location's URL and the user's
    // credentials (through the environment) before `args`.
    RunResult Cli(const std::string& args, const std::string& input = "") {
        // `args` is pasted unquoted, so callers quote names with spaces themselves; output goes to
        // files that are read back after system returns, and any input reaches the program as one
        // line ending in a newline.
        const std::string command =
            "cd " + Quote(m_work.string()) + " && " +
            (input.empty() ? "" : "printf '%s\\n' " + Quote(input) + " | ") +
            Quote(MIRLE_CLI_PATH) + " " + args + " >" + Quote((m_work / "out.txt").string()) +
            " 2>" + Quote((m_work / "err.txt").string());
        const int raw = std::system(command.c_str());
        RunResult result;
        // A shell ended by a signal gives -1, which no test expects.
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = ReadFile(m_work / "out.txt");
        result.err = ReadFile(m_work / "err.txt");
        return result;
    }
    std::string Basic() const {
        // The trailing space lets callers append the operation directly.
        return Quote(m_remote->HttpUrl("/basic/")) + " -u " + ApacheServer::kUser +
               " --password-env MIRLE_CLI_TEST_PW ";
    }

    // Set by the derived SetUp before MakeWorkFolder, which dereferences it.
    testsupport::DavServer* m_remote = nullptr;
    fs::path m_work;
};

class CliProgramTest : public CliTestBase {
protected:
    void SetUp() override {
        MIRLE_USE_SHARED_APACHE(m_server);
        m_remote = m_server;
        MakeWorkFolder();
    }

    ApacheServer* m_server = nullptr;
};

TEST_F(CliProgramTest, UploadsListsDownloadsAndDeletesATree) {
    // Names with a space, a subfolder and non-ASCII text, so upload and download must keep them as
    // typed.
    WriteFile(m_work / "tree/a.txt", "alpha");
    WriteFile(m_work / "tree/sub/b c.txt", "bravo");
    WriteFile(m_work / "tree/sub/deep/名前.txt", "charlie");

    RunResult run = Cli(Basic() + "upload tree up");
    ASSERT_EQ(run.status, 0) << run.err;
    // Progress lines go to stderr, while stdout holds listings.
    EXPECT_NE(run.err.find("SUCCESS PUT"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(m_server->LocalPath("/basic/up/tree/sub/deep/名前.txt")), "charlie");

    // The password from standard input this time.
    run = Cli(Quote(m_server->HttpUrl("/basic/")) + " -u " + ApacheServer::kUser +
                  " -p - list up/tree/sub",
              ApacheServer::kPassword);
    ASSERT_EQ(run.status, 0) << run.err;
    // Each listing line has a type letter, a padded size and the name after two spaces: "deep/" as
    // a folder of size 0, and "b c.txt" with 5 bytes, the length of "bravo".
    EXPECT_NE(run.out.find("d            0"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  deep/\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("-            5"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  b c.txt\n"), std::string::npos) << run.out;

    // Downloading a folder recreates it by its own name under the target, so the files land in
    // got/tree.
    run = Cli(Basic() + "download up/tree got");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(m_work / "got/tree/a.txt"), "alpha");
    EXPECT_EQ(ReadFile(m_work / "got/tree/sub/b c.txt"), "bravo");
    EXPECT_EQ(ReadFile(m_work / "got/tree/sub/deep/名前.txt"), "charlie");

    // Existing targets: the default answer keeps them, "all" replaces them.
    WriteFile(m_work / "tree/a.txt", "changed");
    run = Cli(Basic() + "upload tree up");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("上書き確認"), std::string::npos) << run.err;
    // Still the first upload's content, so without -o the changed local file was skipped.
    EXPECT_EQ(ReadFile(m_server->LocalPath("/basic/up/tree/a.txt")), "alpha");
    run = Cli(Basic() + "-o all upload tree up");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(m_server->LocalPath("/basic/up/tree/a.txt")), "changed");

    // An absolute path is used as given rather than joined to /basic/.
    run = Cli(Basic() + "delete /basic/up/tree");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("SUCCESS DELETE"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(m_server->LocalPath("/basic/up/tree")));
}

TEST_F(CliProgramTest, MakesMovesCopiesAndRenamesOnTheServer) {
    // The shell passes "b c" as one path, so three folders are created under /basic/.
    RunResult run = Cli(Basic() + "mkdir a \"b c\" to");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("SUCCESS MKDIR \"/basic/b c/\""), std::string::npos) << run.err;
    for (const char* folder : {"a", "b c", "to"}) {
        EXPECT_TRUE(fs::is_directory(m_server->LocalPath(std::string("/basic/") + folder)));
    }
    WriteFile(m_work / "up/x.txt", "x");
    WriteFile(m_work / "up/y.txt", "y");
    // Two files into the existing folder a, the last word being the target.
    ASSERT_EQ(Cli(Basic() + "upload up/x.txt up/y.txt a").status, 0);

    // A file and a folder, each under its own name into the target folder.
    run = Cli(Basic() + "copy a/x.txt a to");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(m_server->LocalPath("/basic/to/x.txt")), "x");
    EXPECT_EQ(ReadFile(m_server->LocalPath("/basic/to/a/y.txt")), "y");
    // to/a is the copy made above; moving it removes it from to while to/x.txt stays.
    run = Cli(Basic() + "move to/a \"b c\"");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(m_server->LocalPath("/basic/b c/a/y.txt")), "y");
    EXPECT_FALSE(fs::exists(m_server->LocalPath("/basic/to/a")));
    run = Cli(Basic() + "rename \"b c/a\" 名前");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(m_server->LocalPath("/basic/b c/名前/y.txt")), "y");

    // Onto an existing name: asked, and only "yes" or "all" replaces it.
    run = Cli(Basic() + "rename a/y.txt x.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    // Without -o the run still exits 0, and stderr shows the question for the existing target
    // answered with no.
    EXPECT_NE(run.err.find("上書きしますか？ /basic/a/x.txt: no"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(m_server->LocalPath("/basic/a/x.txt")), "x");
    EXPECT_EQ(ReadFile(m_server->LocalPath("/basic/a/y.txt")), "y");
    run = Cli(Basic() + "-o yes rename a/y.txt x.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(m_server->LocalPath("/basic/a/x.txt")), "y");
    EXPECT_FALSE(fs::exists(m_server->LocalPath("/basic/a/y.txt")));

    // Names as sent, a folder with one "/", a control character escaped.
    WriteFile(m_work / "up/line\nbreak.txt", "n");
    // Quote keeps the newline inside one argument, so the file name reaches the server with it.
    ASSERT_EQ(Cli(Basic() + "upload " + Quote("up/line\nbreak.txt") + " a").status, 0);
    run = Cli(Basic() + "list");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("  b c/\n"), std::string::npos) << run.out;
    // No "//" anywhere shows folder names get exactly one slash.
    EXPECT_EQ(run.out.find("//"), std::string::npos) << run.out;
    run = Cli(Basic() + "list a");
    EXPECT_NE(run.out.find("  line%0Abreak.txt\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  x.txt\n"), std::string::npos) << run.out;

    // A failed operation exits with 1 and an ERROR line naming both the source and the resolved
    // target.
    run = Cli(Basic() + "move missing.txt to");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("ERROR MOVE \"/basic/missing.txt\" -> \"/basic/to/missing.txt\""),
              std::string::npos)
        << run.err;
}

// The fingerprint as the openssl command prints it, "AB:CD:...".
std::string OpensslFingerprint(const std::string& pemPath) {
    // Returns what follows "=" in openssl's output with the line end removed, or an empty string
    // when the command fails or prints no "=".
    const std::string command = "openssl x509 -noout -fingerprint -sha256 -in " + Quote(pemPath);
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string text;
    if (pipe != nullptr) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            text += buffer;
        }
        ::pclose(pipe);
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        return std::string();
    }
    text = text.substr(equals + 1);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

TEST_F(CliProgramTest, UnverifiedCertificateEndsTheRunUnlessTrusted) {
    const std::string fingerprint = OpensslFingerprint(m_server->CertificatePath());
    // 95 characters: 32 hex pairs joined by 31 colons, the same form ParseCliOptions produces.
    ASSERT_EQ(fingerprint.size(), 95u) << fingerprint;
    const std::string https = Quote(m_server->HttpsUrl("/basic/")) + " -u " + ApacheServer::kUser +
                              " --password-env MIRLE_CLI_TEST_PW ";
    WriteFile(m_server->LocalPath("/basic/seen.txt"), "x");

    // An unchanged access-log size after the run shows the program stopped before sending any
    // request.
    const std::size_t logBefore = m_server->AccessLog().size();
    RunResult run = Cli(https + "list");
    // Status 4 for an unverified certificate, apart from 1 for a failed operation, 2 for a bad
    // command line and 3 for a failed connect.
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(run.err.find("self-signed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--trust-fingerprint " + fingerprint), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // Not a single request went out, let alone one with the password.
    EXPECT_EQ(m_server->AccessLog().size(), logBefore) << m_server->AccessLog();

    // The same certificate, typed in lower case without colons.
    std::string bare;
    // Drops the colons and lowers the case to show that this spelling names the same certificate.
    for (char c : fingerprint) {
        if (c != ':') {
            bare += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    run = Cli(https + "--trust-fingerprint " + bare + " list");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("seen.txt"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("WARNING"), std::string::npos) << run.err;

    // A well-formed fingerprint other than the server's is refused with 4, and the error prints
    // the server's real one.
    run = Cli(https + "--trust-fingerprint " + std::string(64, '0') + " list");
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(run.err.find("not the certificate given"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(fingerprint), std::string::npos) << run.err;

    // --insecure gets through, but unlike a matching fingerprint it prints a WARNING line.
    run = Cli(https + "--insecure list");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("seen.txt"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("WARNING: --insecure"), std::string::npos) << run.err;
    // The log's certificate warning is shown, yet no failed operation.
    EXPECT_NE(run.err.find("SSLサーバ証明書の検証に失敗"), std::string::npos) << run.err;
}

TEST_F(CliProgramTest, ExitStatusTellsWhatWentWrong) {
    // A missing remote file: the download fails with an ERROR line.
    RunResult run = Cli(Basic() + "download missing.txt got");
    // A failed GET exits with 1 and leaves no file in the target.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("ERROR GET"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(m_work / "got/missing.txt"));

    run = Cli(Basic() + "delete missing.txt");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("ERROR DELETE"), std::string::npos) << run.err;

    // Refused credentials, and nothing listening.
    run = Cli(Quote(m_server->HttpUrl("/basic/")) + " -u " + ApacheServer::kUser + " -p " +
              ApacheServer::kWrongPassword + " list");
    // Refused credentials and a port with nothing listening both give 3.
    EXPECT_EQ(run.status, 3) << run.err;
    run = Cli("http://127.0.0.1:1/ list");
    EXPECT_EQ(run.status, 3) << run.err;

    run = Cli(Quote(m_server->HttpUrl("/basic/")) + " list --overwrite maybe");
    // A bad option value gives 2 and the usage text.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("Usage:"), std::string::npos);
}

TEST_F(CliProgramTest, CredentialsInTheUrlWorkAndAreNeverPrinted) {
    // Built by hand because the password goes inside the URL's user part.
    const std::string hostPort = "127.0.0.1:" + std::to_string(m_server->HttpPort());
    WriteFile(m_work / "a.txt", "alpha");
    // The password percent-encoded, as a URL carries it.
    const std::string url = "http://mirle:s3cret-%E3%83%91%E3%82%B9@" + hostPort + "/basic/";
    RunResult run = Cli(Quote(url) + " upload a.txt .");
    EXPECT_EQ(run.status, 0) << run.err;
    run = Cli(Quote(url) + " list");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("a.txt"), std::string::npos) << run.out;

    for (const char* password : {"Wr0ngPass", "s3cret-%E3%83%91%E3%82%B9"}) {
        SCOPED_TRACE(password);
        // The first character picks the folder: the wrong password goes to /basic/, the right one
        // to /digest/none/, and both runs must fail without echoing the typed password or
        // ApacheServer::kPassword.
        const std::string folder = std::string(password)[0] == 'W' ? "/basic/" : "/digest/none/";
        run =
            Cli(Quote("http://mirle:" + std::string(password) + "@" + hostPort + folder) + " list");
        EXPECT_NE(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find(password), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(ApacheServer::kPassword), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find(password), std::string::npos) << run.out;
    }
    // The first of them, refused at the connect: why, and the URL without
    // its user part.
    run = Cli(Quote("http://mirle:Wr0ngPass@" + hostPort + "/basic/") + " list");
    EXPECT_EQ(run.status, 3);
    // The message keeps the scheme, host, port and path but drops the user and password.
    EXPECT_NE(run.err.find("cannot connect to http://" + hostPort + "/basic/ (401 Unauthorized)"),
              std::string::npos)
        << run.err;
}

// --- The program against each server ------------------------------------------------

class CliServersTest : public CliTestBase,
                       public ::testing::WithParamInterface<testsupport::DavServerKind> {
protected:
    void SetUp() override {
        // The server for this instance's kind comes from SharedDavServerWithPassword;
        // MakeWorkFolder must come after it because it clears m_remote.
        MIRLE_USE_DAV_SERVER(m_remote, [](std::string* error) {
            return testsupport::SharedDavServerWithPassword(GetParam(), error);
        });
        MakeWorkFolder();
    }
};

// A user's session, folders typed without their "/".
TEST_P(CliServersTest, EveryOperationWorksOnEachServer) {
    // Names with spaces, '#', '%', '+' and non-ASCII text, which every server must store as typed.
    WriteFile(m_work / "tree/日本 語.txt", "a");
    WriteFile(m_work / "tree/sub #1/100%+.txt", "b");
    // Every step must exit 0; the run is returned for the checks on the listing.
    const auto ok = [&](const std::string& args) {
        RunResult run = Cli(Basic() + args);
        EXPECT_EQ(run.status, 0) << args << "\n" << run.err;
        return run;
    };
    ok("upload tree up");
    ok("mkdir m");
    // Single quotes keep 'sub #1' one shell word, and the copy lands as m/sub #1.
    ok("copy 'up/tree/sub #1' m");
    ok("move 'm/sub #1' up");
    // rename keeps the parent, so up/sub #1 becomes up/renamed.
    ok("rename 'up/sub #1' renamed");
    const RunResult listed = ok("list up");
    EXPECT_NE(listed.out.find("  renamed/\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("  tree/\n"), std::string::npos) << listed.out;
    ok("download up/renamed got");
    EXPECT_EQ(ReadFile(m_work / "got/renamed/100%+.txt"), "b");
    EXPECT_EQ(ReadFile(m_remote->LocalPath("/basic/up/tree/日本 語.txt")), "a");
    ok("delete up m");
    EXPECT_FALSE(fs::exists(m_remote->LocalPath("/basic/up")));
    EXPECT_FALSE(fs::exists(m_remote->LocalPath("/basic/m")));
    // With both folders deleted, listing /basic/ prints nothing at all.
    EXPECT_EQ(ok("list").out, "");
}

// One instance of the suite per server kind, each named by DavServerTestName.
INSTANTIATE_TEST_SUITE_P(Servers, CliServersTest, testsupport::AllDavServerKinds(),
                         testsupport::DavServerTestName());

}  // namespace
