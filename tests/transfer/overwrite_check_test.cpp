// Nothing on the server is replaced without the overwrite question: what
// exists is asked about, only a 404 counts as absent, and any other failure
// of the check keeps the target as it is.

#include "transfer/engine_fixture.h"

namespace {

using namespace enginetest;

// What became of one write onto a target whose presence the server reported.
enum class Outcome {
    Asked,    // the question came; answered yes, the target was written
    Written,  // no question: the target was absent
    Refused,  // no question and no write: the check failed, an ERROR line says so
};

struct PresenceCase {
    const char* name;
    // The answer to every PROPFIND; "" closes the connection unanswered.
    std::function<std::string(const std::string& path)> reply;
    Outcome upload;
    Outcome moveOrCopy;
};

std::vector<PresenceCase> PresenceCases() {
    const auto listing = [](const std::string& path) {
        // The upload lists its folder; the move checks the target alone.
        return path == "/x/" ? MultiStatus(Member("/x/", true) + Member("/x/a.txt", false))
                             : MultiStatus(Member(path, false));
    };
    return {
        {"207 naming it", listing, Outcome::Asked, Outcome::Asked},
        {"404", [](const std::string&) { return CannedReply(404, "Not Found", "", ""); },
         Outcome::Written, Outcome::Written},
        {"403", [](const std::string&) { return CannedReply(403, "Forbidden", "", ""); },
         Outcome::Refused, Outcome::Refused},
        {"500",
         [](const std::string&) { return CannedReply(500, "Internal Server Error", "", ""); },
         Outcome::Refused, Outcome::Refused},
        {"connection closed", [](const std::string&) { return std::string(); }, Outcome::Refused,
         Outcome::Refused},
        // A listing cut short cannot say what is absent. (For one target, any
        // 2xx says that something is there.)
        {"207 cut short",
         [](const std::string&) {
             return CannedReply(207, "Multi-Status", "application/xml",
                                "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:resp");
         },
         Outcome::Refused, Outcome::Asked},
    };
}

std::ptrdiff_t CountPrefix(const std::vector<std::string>& list, const std::string& prefix) {
    return std::count_if(list.begin(), list.end(),
                         [&](const std::string& item) { return StartsWith(item, prefix); });
}

TEST_F(EngineTest, OnlyANotFoundCountsAsAbsent) {
    WriteFile(m_local.Path("a.txt"), "local");
    for (const PresenceCase& c : PresenceCases()) {
        for (const TaskKind kind : {TaskKind::Upload, TaskKind::Move, TaskKind::Copy}) {
            SCOPED_TRACE(std::string(c.name) + ", " + TaskKindLabel(kind));
            ClearLog();
            CannedHttpServer server([&](const std::string& method, const std::string& path) {
                if (method == "PROPFIND") {
                    return c.reply(path);
                }
                return CannedReply(method == "OPTIONS" ? 200 : 201, "OK", "", "");
            });
            ASSERT_TRUE(server.IsRunning());
            ScriptedQuestions questions;
            questions.SetScript([](std::size_t, const std::string& text) {
                return text.find('\n') == std::string::npos ? Always(OverwriteAnswer::Overwrite)
                                                            : std::optional<int>(kAnswerYes);
            });
            InstallTransferThreadFactory(m_dispatcher, &questions);
            const bool upload = kind == TaskKind::Upload;
            const Outcome expected = upload ? c.upload : c.moveOrCopy;
            const std::string word = upload ? "PUT" : kind == TaskKind::Move ? "MOVE" : "COPY";

            if (upload) {
                Run(MakeTask(kind, server.Url("/x/"), {Entry(m_local.Path("a.txt"), false)},
                             {Entry("/x/", true)}));
            } else {
                Run(MakeTask(kind, server.Url("/x/"), {Entry("/x/s.txt", false)},
                             {Entry("/x/a.txt", false)}));
            }

            const std::vector<std::string> requests = server.Requests();
            SCOPED_TRACE(::testing::PrintToString(requests));
            EXPECT_EQ(CountPrefix(requests, "PROPFIND "), 1);
            EXPECT_EQ(questions.AskedSoFar().size(), expected == Outcome::Asked ? 1u : 0u);
            EXPECT_EQ(CountPrefix(requests, word + " "), expected == Outcome::Refused ? 0 : 1);
            const std::vector<std::string> lines = LogLines();
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(StartsWith(
                lines[0], expected == Outcome::Refused ? "ERROR " + word : "SUCCESS " + word))
                << lines[0];
            if (!upload && expected != Outcome::Refused) {
                // Without the user's yes the server may not replace anything
                // that appeared meanwhile either.
                const std::vector<std::string> heads = server.Heads();
                const auto head = std::find_if(heads.begin(), heads.end(), [&](const auto& h) {
                    return StartsWith(h, word + " ");
                });
                ASSERT_NE(head, heads.end());
                EXPECT_NE(head->find(expected == Outcome::Asked ? "Overwrite: T" : "Overwrite: F"),
                          std::string::npos)
                    << *head;
            }
        }
    }
}

TEST_F(EngineTest, NothingIsMovedOrCopiedOntoItself) {
    CannedHttpServer server([](const std::string& method, const std::string& path) {
        if (method == "PROPFIND") {
            return MultiStatus(Member(path, path.back() == '/'));
        }
        return CannedReply(method == "OPTIONS" ? 200 : 204, "OK", "", "");
    });
    ASSERT_TRUE(server.IsRunning());
    m_questions.SetScript([](std::size_t, const std::string&) { return kAnswerYes; });
    const std::pair<const char*, const char*> cases[] = {
        {"/x/f.txt", "/x/f.txt"}, {"/x/d/", "/x/d"}, {"/x/名前/", "/x/名前/"}};
    for (const TaskKind kind : {TaskKind::Move, TaskKind::Copy}) {
        for (const auto& [source, target] : cases) {
            Run(MakeTask(kind, server.Url("/x/"), {Entry(source, false)}, {Entry(target, false)}));
        }
    }
    for (const std::string& request : server.Requests()) {
        EXPECT_TRUE(StartsWith(request, "OPTIONS ")) << request;
    }
    EXPECT_TRUE(m_questions.AskedSoFar().empty());
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "ERROR MOVE \"/x/f.txt\" -> \"/x/f.txt\" (元と同じ場所です)");
    // The target of a folder is named as a folder too.
    EXPECT_EQ(lines[4], "ERROR COPY \"/x/d/\" -> \"/x/d/\" (元と同じ場所です)");
}

// A name that holds "/" or NUL, unescaped, would read as another entry ("a%2Fb"
// as "b" in a folder "a"): the listing keeps its escapes, and a request made
// with it reaches no other entry.
TEST_F(EngineTest, AListingKeepsTheEscapesOfNamesWithASlashOrNul) {
    CannedHttpServer server([](const std::string& method, const std::string&) {
        if (method == "PROPFIND") {
            return MultiStatus(Member("/f/", true) + Member("/f/a%2Fb", false) +
                               Member("/f/evil%00.txt", false) + Member("/f/d%2Fe/", true) +
                               Member("/f/ok%20name.txt", false));
        }
        return CannedReply(method == "DELETE" ? 204 : 200, "OK", "", "");
    });
    ASSERT_TRUE(server.IsRunning());

    Finished listed =
        Run(MakeTask(TaskKind::ChangeFolder, server.Url("/f/"), {Entry("/f/", true)}));
    std::vector<std::string> paths;
    for (const webdav::Resource& entry : listed.task.destinations) {
        paths.push_back(entry.GetPath());
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/f/a%2Fb", "/f/evil%00.txt", "/f/d%2Fe/",
                                               "/f/ok name.txt"}));

    Run(MakeTask(TaskKind::Delete, server.Url("/f/"), {listed.task.destinations.at(0)}));
    EXPECT_EQ(server.Requests().back(), "DELETE /f/a%252Fb");
}

// --- Against Apache ------------------------------------------------------------------

// The PROPFIND requests in an access log.
std::vector<std::string> PropfindTargets(const std::string& log) {
    std::vector<std::string> targets;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find("\"PROPFIND ");
        if (at != std::string::npos) {
            const std::size_t start = at + 10;
            targets.push_back(line.substr(start, line.find(' ', start) - start));
        }
    }
    return targets;
}

TEST_F(ApacheEngineTest, UploadAsksAboutExistingFilesFromOneListingPerFolder) {
    RemoteFolder("/dav/dst/");
    RemoteFolder("/dav/dst/src/");
    RemoteFolder("/dav/dst/src/sub/");
    RemoteFile("/dav/dst/src/a.txt", "remote a");
    RemoteFile("/dav/dst/src/sub/e.txt", "remote e");
    const std::string local = m_local.Path("src");
    fs::create_directories(local + "/sub");
    for (const char* file : {"a.txt", "b.txt", "c.txt", "sub/d.txt", "sub/e.txt"}) {
        WriteFile(local + "/" + file, std::string("local ") + file);
    }
    m_questions.SetScript([](std::size_t, const std::string& path) {
        return Always(path == "/dav/dst/src/a.txt" ? OverwriteAnswer::Skip
                                                   : OverwriteAnswer::Overwrite);
    });
    const std::size_t logBefore = m_server->AccessLog().size();

    Run(MakeTask(TaskKind::Upload, m_url, {Entry(local, true)}, {Entry("/dav/dst/", true)}));

    std::set<std::string> asked;
    for (const ScriptedQuestions::Asked& question : m_questions.AskedSoFar()) {
        asked.insert(question.text);
    }
    EXPECT_EQ(asked, (std::set<std::string>{"/dav/dst/src/a.txt", "/dav/dst/src/sub/e.txt"}));
    EXPECT_EQ(RemoteData("/dav/dst/src/a.txt"), "remote a");
    EXPECT_EQ(RemoteData("/dav/dst/src/b.txt"), "local b.txt");
    EXPECT_EQ(RemoteData("/dav/dst/src/sub/d.txt"), "local sub/d.txt");
    EXPECT_EQ(RemoteData("/dav/dst/src/sub/e.txt"), "local sub/e.txt");
    // Two folders with files, two listings; none for the files, none for the
    // base, which holds no file of the upload.
    std::vector<std::string> propfinds =
        PropfindTargets(SettledAccessLog(*m_server).substr(logBefore));
    std::sort(propfinds.begin(), propfinds.end());
    EXPECT_EQ(propfinds, (std::vector<std::string>{"/dav/dst/src/", "/dav/dst/src/sub/"}));
    EXPECT_EQ(LogLines().size(), 4u);  // one PUT line per file written
}

TEST_F(ApacheEngineTest, ARefusedCheckKeepsTheServerFiles) {
    // /noprops/ refuses PROPFIND with 403 but takes everything else.
    RemoteFolder("/noprops/sub/");
    RemoteFile("/noprops/a.txt", "remote a");
    RemoteFile("/noprops/sub/b.txt", "remote b");
    RemoteFile("/noprops/s.txt", "source");
    const std::string local = m_local.Path("up");
    fs::create_directories(local + "/sub");
    WriteFile(local + "/a.txt", "local a");
    WriteFile(local + "/new.txt", "local new");
    WriteFile(local + "/sub/b.txt", "local b");
    m_questions.SetScript(
        [](std::size_t, const std::string&) { return Always(OverwriteAnswer::Overwrite); });

    Run(MakeTask(TaskKind::Upload, m_url,
                 {Entry(local + "/a.txt", false), Entry(local + "/new.txt", false),
                  Entry(local + "/sub", true)},
                 {Entry("/noprops/", true)}));
    Run(MakeTask(TaskKind::Move, m_url, {Entry("/noprops/s.txt", false)},
                 {Entry("/noprops/a.txt", false)}));
    Run(MakeTask(TaskKind::Copy, m_url, {Entry("/noprops/s.txt", false)},
                 {Entry("/noprops/sub/b.txt", false)}));

    EXPECT_TRUE(m_questions.AskedSoFar().empty());
    std::vector<std::string> lines = LogLines();
    std::sort(lines.begin(), lines.end());
    // The check's own refusal is the cause of each skipped file.
    const std::string why = " (403 Forbidden)";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "ERROR COPY \"/noprops/s.txt\" -> \"/noprops/sub/b.txt\"" + why,
                         "ERROR MOVE \"/noprops/s.txt\" -> \"/noprops/a.txt\"" + why,
                         "ERROR PUT \"" + local + "/a.txt\" -> \"/noprops/a.txt\"" + why,
                         "ERROR PUT \"" + local + "/new.txt\" -> \"/noprops/new.txt\"" + why,
                         "ERROR PUT \"" + local + "/sub/b.txt\" -> \"/noprops/sub/b.txt\"" + why,
                     }));
    EXPECT_EQ(RemoteData("/noprops/a.txt"), "remote a");
    EXPECT_EQ(RemoteData("/noprops/sub/b.txt"), "remote b");
    EXPECT_EQ(RemoteData("/noprops/s.txt"), "source");
    EXPECT_FALSE(RemoteExists("/noprops/new.txt"));
}

TEST_F(ApacheEngineTest, MovingAFolderOntoAnExistingOneAsks) {
    RemoteFolder("/dav/from/");
    RemoteFile("/dav/from/x.txt", "new x");
    RemoteFolder("/dav/to/");
    RemoteFile("/dav/to/x.txt", "old x");
    RemoteFile("/dav/to/keep.txt", "keep");
    m_questions.SetScript([](std::size_t, const std::string&) { return kAnswerNo; });

    // The target named without its "/", as a pane names it: it is asked
    // about, and moved to, as the folder it is.
    Run(MakeTask(TaskKind::Move, m_url, {Entry("/dav/from/", true)}, {Entry("/dav/to", false)}));

    ASSERT_EQ(m_questions.AskedSoFar().size(), 1u);
    EXPECT_EQ(m_questions.AskedSoFar()[0].text, "上書きしますか？\n/dav/to/");
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(RemoteData("/dav/to/x.txt"), "old x");
    EXPECT_EQ(RemoteData("/dav/to/keep.txt"), "keep");
    EXPECT_EQ(RemoteData("/dav/from/x.txt"), "new x");
}

}  // namespace
