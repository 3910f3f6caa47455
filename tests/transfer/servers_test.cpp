// The main remote operations, run through the engine against each server the
// program meets in the field. Where a server departs from RFC 4918 the
// program copes, taking any 2xx but 207 as done; what each one does:
//   - MKCOL of a folder that exists: rclone answers 201 (the others 405), so
//     a 201 tells nothing of what the folder holds: an upload decides from
//     the folder's listing;
//   - PUT over an existing file: rclone answers 201 (the others 204);
//   - COPY: nginx answers 204 for a new file and 201 over an existing
//     folder, lighttpd 200 for any folder; MOVE over a folder: nginx 201,
//     lighttpd 200;
//   - a collection named without its trailing "/": Apache redirects (301),
//     lighttpd redirects a COPY (308), nginx refuses a DELETE (409), a COPY
//     (400), a MOVE or COPY whose source and Destination differ in it, and a
//     PROPFIND of the folder its DAV location serves (405);
//   - MOVE onto an existing folder with "Overwrite: T": lighttpd merges the
//     two instead of replacing the target;
//   - nginx lists "[" and "]" in names unescaped, which is no valid URI;
//   - nginx and rclone offer Basic authentication only, no Digest; lighttpd
//     holds back its answer to a wrong password for about 2 s.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dav_server.h"
#include "support/shared_dav_server.h"
#include "transfer/engine_fixture.h"

namespace enginetest {
namespace {

using testsupport::DavServerKind;

class ServersTest : public RemoteEngineTest, public ::testing::WithParamInterface<DavServerKind> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        testsupport::DavServer* server = nullptr;
        MIRLE_USE_DAV_SERVER(server, [](std::string* error) {
            return testsupport::SharedDavServer(GetParam(), error);
        });
        UseServer(server);
    }

    Finished RunOk(const Task& task) {
        const std::size_t before = LogCount();
        Finished finished = Run(task);
        const std::vector<std::string> lines = LogLines();
        for (std::size_t i = before; i < lines.size(); ++i) {
            EXPECT_TRUE(StartsWith(lines[i], "SUCCESS ")) << lines[i];
        }
        EXPECT_FALSE(finished.cancelled);
        return finished;
    }

    std::set<std::string> ListedPaths(const std::string& folder) {
        Finished listed = RunOk(MakeTask(TaskKind::ChangeFolder, m_url, {Entry(folder, true)}));
        std::set<std::string> paths;
        for (const webdav::Resource& entry : listed.task.destinations) {
            paths.insert(entry.GetPath());
        }
        return paths;
    }
};

// Names that need escaping in a URL, or that a careless escaping mistakes
// for something else: "%" for an escape, "#" for a fragment, "+" for a blank,
// "[" and "]" that nginx lists unescaped.
const std::pair<const char*, const char*> kTree[] = {
    {"日本語.txt", "nihongo"},
    {"a b.txt", "space"},
    {"100%.txt", "percent"},
    {"#1.txt", "hash"},
    {"c++.txt", "plus"},
    {"[1].txt", "brackets"},
    {"フォルダ #2 +%/中 身.txt", "inner"},
    {"フォルダ #2 +%/下 [2]/%41.txt", "deep"},
};

TEST_P(ServersTest, UploadListAndDownloadATreeWithAwkwardNames) {
    const std::string tree = m_local.Path("tree");
    for (const auto& [name, data] : kTree) {
        fs::create_directories(fs::path(tree + "/" + name).parent_path());
        WriteFile(tree + "/" + name, data);
    }

    RunOk(MakeTask(TaskKind::Upload, m_url, {Entry(tree, true)}, {Entry("/dav/", true)}));
    for (const auto& [name, data] : kTree) {
        EXPECT_EQ(RemoteData(std::string("/dav/tree/") + name), data) << name;
    }
    EXPECT_TRUE(m_questions.AskedSoFar().empty());

    EXPECT_EQ(ListedPaths("/dav/tree/"),
              (std::set<std::string>{"/dav/tree/日本語.txt", "/dav/tree/a b.txt",
                                     "/dav/tree/100%.txt", "/dav/tree/#1.txt", "/dav/tree/c++.txt",
                                     "/dav/tree/[1].txt", "/dav/tree/フォルダ #2 +%/"}));

    // Folders named without their "/", as typed: listed as the folders
    // they are.
    EXPECT_EQ(ListedPaths("/dav"), std::set<std::string>{"/dav/tree/"});
    const std::string got = m_local.Path("got");
    fs::create_directories(got);
    RunOk(MakeTask(TaskKind::Download, m_url, {Entry("/dav/tree", true)}, {Entry(got, true)}));
    EXPECT_EQ(LocalEntries(got + "/tree"), LocalEntries(tree));
    for (const auto& [name, data] : kTree) {
        EXPECT_EQ(ReadFile(got + "/tree/" + name), data) << name;
    }
}

TEST_P(ServersTest, AnUploadAsksBeforeEachExistingFile) {
    RemoteFolder("/dav/up/");
    RemoteFile("/dav/up/a.txt", "old a");
    RemoteFile("/dav/up/b[1].txt", "old b");
    const std::string up = m_local.Path("up");
    fs::create_directories(up);
    WriteFile(up + "/a.txt", "new a");
    WriteFile(up + "/b[1].txt", "new b");
    WriteFile(up + "/c.txt", "new c");
    m_questions.SetScript([](std::size_t, const std::string& path) {
        return Always(path.find("a.txt") != std::string::npos ? OverwriteAnswer::Overwrite
                                                              : OverwriteAnswer::Skip);
    });

    RunOk(MakeTask(TaskKind::Upload, m_url, {Entry(up, true)}, {Entry("/dav/", true)}));

    std::set<std::string> asked;
    for (const ScriptedQuestions::Asked& question : m_questions.AskedSoFar()) {
        asked.insert(question.text);
    }
    EXPECT_EQ(asked, (std::set<std::string>{"/dav/up/a.txt", "/dav/up/b[1].txt"}));
    EXPECT_EQ(RemoteData("/dav/up/a.txt"), "new a");
    EXPECT_EQ(RemoteData("/dav/up/b[1].txt"), "old b");
    EXPECT_EQ(RemoteData("/dav/up/c.txt"), "new c");
}

TEST_P(ServersTest, MakeFolderThenDeleteFoldersHoweverNamed) {
    RunOk(MakeTask(TaskKind::MakeFolder, m_url, {Entry("/dav/新しい フォルダ/", true)}));
    EXPECT_TRUE(fs::is_directory(m_remote->LocalPath("/dav/新しい フォルダ")));
    RemoteFile("/dav/新しい フォルダ/x.txt", "x");
    RemoteFolder("/dav/新しい フォルダ/sub/");
    RemoteFolder("/dav/two/");
    RemoteFile("/dav/two/y.txt", "y");

    // Named by its type alone, as a folder from a typed path; by its "/"
    // alone, as a pane names what the listing gave it.
    RunOk(MakeTask(TaskKind::Delete, m_url,
                   {Entry("/dav/新しい フォルダ", true), Entry("/dav/two/", false)}));

    EXPECT_FALSE(RemoteExists("/dav/新しい フォルダ"));
    EXPECT_FALSE(RemoteExists("/dav/two"));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "SUCCESS MKDIR \"/dav/新しい フォルダ/\"",
                              "SUCCESS DELETE \"/dav/新しい フォルダ/\"",
                              "SUCCESS DELETE \"/dav/two/\"",
                          }));
}

TEST_P(ServersTest, MoveAndCopyFilesAndFolders) {
    RemoteFolder("/dav/src/");
    RemoteFile("/dav/src/f.txt", "f");
    RemoteFolder("/dav/src/d/");
    RemoteFile("/dav/src/d/in #1.txt", "in");
    RemoteFolder("/dav/dst/");
    RemoteFile("/dav/dst/old.txt", "old");
    RemoteFolder("/dav/dst/full/");
    RemoteFile("/dav/dst/full/gone.txt", "gone");
    m_questions.SetScript([](std::size_t, const std::string&) { return kAnswerYes; });

    // The folders named as a pane names them (the source's "/" from the
    // listing, the target without) and as a typed path does (the type alone).
    RunOk(MakeTask(TaskKind::Copy, m_url, {Entry("/dav/src/f.txt", false)},
                   {Entry("/dav/dst/f 100%.txt", false)}));
    RunOk(MakeTask(TaskKind::Copy, m_url, {Entry("/dav/src/d/", false)},
                   {Entry("/dav/dst/d", false)}));
    RunOk(MakeTask(TaskKind::Move, m_url, {Entry("/dav/src/f.txt", false)},
                   {Entry("/dav/dst/g+#.txt", false)}));
    RunOk(MakeTask(TaskKind::Move, m_url, {Entry("/dav/src/d", true)},
                   {Entry("/dav/dst/e 名前", true)}));
    EXPECT_TRUE(m_questions.AskedSoFar().empty());
    EXPECT_EQ(RemoteData("/dav/dst/f 100%.txt"), "f");
    EXPECT_EQ(RemoteData("/dav/dst/g+#.txt"), "f");
    EXPECT_EQ(RemoteData("/dav/dst/d/in #1.txt"), "in");
    EXPECT_EQ(RemoteData("/dav/dst/e 名前/in #1.txt"), "in");
    EXPECT_FALSE(RemoteExists("/dav/src/f.txt"));
    EXPECT_FALSE(RemoteExists("/dav/src/d"));

    // Onto existing entries, once the user said yes: a file replaces the
    // file, a folder the whole folder.
    RunOk(MakeTask(TaskKind::Copy, m_url, {Entry("/dav/dst/g+#.txt", false)},
                   {Entry("/dav/dst/old.txt", false)}));
    RunOk(MakeTask(TaskKind::Move, m_url, {Entry("/dav/dst/d/", true)},
                   {Entry("/dav/dst/full/", true)}));
    EXPECT_EQ(m_questions.AskedSoFar().size(), 2u);
    EXPECT_EQ(RemoteData("/dav/dst/old.txt"), "f");
    EXPECT_EQ(RemoteData("/dav/dst/full/in #1.txt"), "in");
    if (GetParam() != DavServerKind::Lighttpd) {
        EXPECT_FALSE(RemoteExists("/dav/dst/full/gone.txt"));
    }
    EXPECT_FALSE(RemoteExists("/dav/dst/d"));
}

TEST_P(ServersTest, AFolderIsNeverMovedOrCopiedIntoItself) {
    RemoteFolder("/dav/d/");
    RemoteFolder("/dav/d/sub/");
    RemoteFile("/dav/d/sub/x.txt", "x");

    Run(MakeTask(TaskKind::Move, m_url, {Entry("/dav/d/", true)}, {Entry("/dav/d/sub/d", true)}));
    Run(MakeTask(TaskKind::Copy, m_url, {Entry("/dav/d", true)}, {Entry("/dav/d/d", false)}));

    // Refused by the program itself; a cause may follow each line.
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(StartsWith(lines[0], "ERROR MOVE \"/dav/d/\" -> \"/dav/d/sub/d/\"")) << lines[0];
    EXPECT_TRUE(StartsWith(lines[1], "ERROR COPY \"/dav/d/\" -> \"/dav/d/d/\"")) << lines[1];
    EXPECT_EQ(RemoteData("/dav/d/sub/x.txt"), "x");
    EXPECT_FALSE(RemoteExists("/dav/d/d"));
    EXPECT_FALSE(RemoteExists("/dav/d/sub/d"));
}

// Basic is all that nginx and rclone offer; the password is not ASCII.
TEST_P(ServersTest, BasicAuthenticationLetsOnlyTheRightPasswordIn) {
    testsupport::DavServer* server = nullptr;
    MIRLE_USE_DAV_SERVER(server, [](std::string* error) {
        return testsupport::SharedDavServerWithPassword(GetParam(), error);
    });
    server->Clear();
    const std::string file = m_local.Path("a.txt");
    WriteFile(file, "secret");
    const auto task = [&](TaskKind kind, const char* password) {
        Task made = kind == TaskKind::Upload
                        ? MakeTask(kind, server->HttpUrl("/basic/"), {Entry(file, false)},
                                   {Entry("/basic/", true)})
                        : MakeTask(kind, server->HttpUrl("/basic/"), {Entry("/basic/", true)});
        made.endpoint.username = ApacheServer::kUser;
        made.endpoint.password = password;
        return made;
    };

    RunOk(task(TaskKind::Upload, ApacheServer::kPassword));
    EXPECT_EQ(ReadFile(server->LocalPath("/basic/a.txt")), "secret");
    Finished listed = RunOk(task(TaskKind::ChangeFolder, ApacheServer::kPassword));
    ASSERT_EQ(listed.task.destinations.size(), 1u);
    EXPECT_EQ(listed.task.destinations[0].GetPath(), "/basic/a.txt");

    WriteFile(file, "changed");
    m_questions.SetScript(
        [](std::size_t, const std::string&) { return Always(OverwriteAnswer::OverwriteAll); });
    Run(task(TaskKind::Upload, ApacheServer::kWrongPassword));
    EXPECT_TRUE(
        Run(task(TaskKind::ChangeFolder, ApacheServer::kWrongPassword)).task.destinations.empty());
    EXPECT_EQ(ReadFile(server->LocalPath("/basic/a.txt")), "secret");
}

INSTANTIATE_TEST_SUITE_P(Servers, ServersTest, testsupport::AllDavServerKinds(),
                         testsupport::DavServerTestName());

}  // namespace
}  // namespace enginetest
