// Trees moved over several connections at once: the bytes, the overwrite
// questions while other files move, cancel, a failing file among good ones,
// and a server that closes its connections after a number of requests.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/fault_relay.h"
#include "transfer/engine_fixture.h"

namespace enginetest {
namespace {

// The connection count every parallel task here is given; the tests expect one OPTIONS request per
// connection, so four per task that opens them all.
constexpr int kConnections = 4;

// Bytes that differ from file to file, NULs and high bytes included.
std::string Content(const std::string& name, std::size_t size = 4096) {
    // The bytes come from a 64-bit linear congruential generator seeded with the name's hash, so
    // one name always yields the same bytes within a run and expected content can be rebuilt
    // instead of stored.
    std::string data(size, '\0');
    std::size_t seed = std::hash<std::string>()(name);
    for (char& c : data) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // Only the top 8 bits of each step are kept, because the low bits of such a generator
        // repeat with short periods; every byte value, NUL and values above 127 included, can
        // appear.
        c = static_cast<char>(seed >> 56);
    }
    return data;
}

// Names of `files` files in each of `folders` folders: "d<i>/f<j>.bin".
std::vector<std::string> TreeNames(int folders, int files) {
    // Names come out folder by folder, so TreeNames(4, 30) gives 120 names, from "d0/f0.bin" to
    // "d3/f29.bin".
    std::vector<std::string> names;
    for (int d = 0; d < folders; ++d) {
        for (int f = 0; f < files; ++f) {
            names.push_back("d" + std::to_string(d) + "/f" + std::to_string(f) + ".bin");
        }
    }
    return names;
}

void MakeLocalTree(const std::string& root, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        // Each name carries a folder part, so the parent folders have to exist before the file can
        // be written.
        fs::create_directories(fs::path(root + "/" + name).parent_path());
        WriteFile(root + "/" + name, Content(name));
    }
}

std::size_t CountStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(),
                      [&](const std::string& line) { return StartsWith(line, prefix); }));
}

// Waits until the log holds `count` lines starting with `prefix`.
bool WaitForLines(const std::string& prefix, std::size_t count) {
    // Transfer threads append to the log while this loop polls it every 10 ms; after 30 s it gives
    // up with false, and the caller asserts on that.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // The whole log is read again and recounted on every pass, so lines written between passes are
    // never missed.
    while (CountStarting(LogLines(), prefix) < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class ParallelTest : public ApacheEngineTest {
protected:
    // The server's tree at `remote` holds `names` with their bytes.
    void MakeRemoteTree(const std::string& remote, const std::vector<std::string>& names) {
        // Only the part before the first slash becomes a folder, which is enough for TreeNames'
        // one-level names; `remote` has to end in a slash for the paths to join.
        RemoteFolder(remote);
        std::set<std::string> folders;
        for (const std::string& name : names) {
            const std::string folder = name.substr(0, name.find('/'));
            // insert().second is true only the first time a folder is seen, so each folder is
            // created once even though every file in it passes through here.
            if (folders.insert(folder).second) {
                RemoteFolder(remote + folder + "/");
            }
            RemoteFile(remote + name, Content(name));
        }
    }
    // The requests of `method` the server answered since `before` (a log
    // read earlier).
    std::size_t RequestsSince(const std::string& before, const std::string& method) {
        const std::string log = SettledAccessLog(*m_server);
        std::size_t count = 0;
        // Counting starts after the first before.size() characters, which holds only while the
        // access log grows by appending to the text read earlier.
        for (const std::string& request : AccessLogRequests(log.substr(before.size()))) {
            // The method has to be followed by a space, so "PUT" matches "PUT /x" but not a longer
            // method name that begins with the same letters.
            count += StartsWith(request, method + " ") ? 1 : 0;
        }
        return count;
    }
};

TEST_F(ParallelTest, ATreeGoesBothWaysByteForByteOverSeveralConnections) {
    // 4 folders with 30 files each gives 120 files, enough to keep all four connections busy.
    const std::vector<std::string> names = TreeNames(4, 30);
    const std::string src = m_local.Path("src");
    MakeLocalTree(src, names);

    std::string before = SettledAccessLog(*m_server);
    Finished up = Run(MakeTask(TaskKind::Upload, m_url, {Entry(src, true)},
                               {Entry("/dav/up/", true)}, kConnections));
    EXPECT_FALSE(up.cancelled);
    // One connection each: the task's own and its helpers' OPTIONS.
    EXPECT_EQ(RequestsSince(before, "OPTIONS"), static_cast<std::size_t>(kConnections));
    std::vector<std::string> lines = LogLines();
    // Exactly one log line per file, with nothing extra logged for the folders on upload.
    EXPECT_EQ(lines.size(), names.size());
    EXPECT_EQ(CountStarting(lines, "SUCCESS PUT "), names.size());
    // Putting the lines in a set drops repeats; a file logged twice by two connections would leave
    // fewer than 120 distinct lines.
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), names.size());
    for (const std::string& name : names) {
        EXPECT_EQ(RemoteData("/dav/up/src/" + name), Content(name)) << name;
    }

    // The upload's lines are cleared and the access log snapshotted again, so the download's
    // counts start from zero.
    ClearLog();
    const std::string dl = m_local.Path("dl");
    before = SettledAccessLog(*m_server);
    Finished down = Run(MakeTask(TaskKind::Download, m_url, {Entry("/dav/up/src/", true)},
                                 {Entry(dl, true)}, kConnections));
    EXPECT_FALSE(down.cancelled);
    EXPECT_EQ(RequestsSince(before, "OPTIONS"), static_cast<std::size_t>(kConnections));
    lines = LogLines();
    // Five listings are expected: one for "src" itself and one for each of its four folders d0 to
    // d3.
    EXPECT_EQ(CountStarting(lines, "SUCCESS PROPFIND "), 5u);
    EXPECT_EQ(CountStarting(lines, "SUCCESS GET "), names.size());
    // 120 GET lines plus the 5 PROPFIND lines give 125, so nothing else was logged.
    EXPECT_EQ(lines.size(), names.size() + 5);
    for (const std::string& name : names) {
        EXPECT_EQ(ReadFile(dl + "/src/" + name), Content(name)) << name;
    }
}

// The folders of a deep, wide tree are listed by every connection at once,
// each exactly once, and the walk still finds every file at its place.
TEST_F(ParallelTest, ADeepTreeIsListedOverSeveralConnectionsOnceEach) {
    // a<i>/b<j>.bin, a<i>/b<j>/c<k>/leaf.bin: 3 + 9 + 18 folders below the top.
    std::vector<std::string> names;
    // 3 times 3 "b" files plus 3 times 3 times 2 leaves gives 27 files.
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            const std::string ab = "a" + std::to_string(a) + "/b" + std::to_string(b);
            names.push_back(ab + ".bin");
            for (int c = 0; c < 2; ++c) {
                names.push_back(ab + "/c" + std::to_string(c) + "/leaf.bin");
            }
        }
    }
    // The empty string stands for the top folder, which is listed as well; with 3 + 9 + 18 folders
    // below it, the set ends with 31 entries.
    std::set<std::string> folders = {""};
    for (const std::string& name : names) {
        // Every ancestor of each file is collected, so folders that hold only subfolders are
        // counted too.
        for (fs::path up = fs::path(name).parent_path(); !up.empty(); up = up.parent_path()) {
            folders.insert(up.string());
        }
    }
    const std::string src = m_local.Path("src");
    MakeLocalTree(src, names);
    // A single connection is enough here: the upload only sets up the tree, and the log is cleared
    // right after.
    Run(MakeTask(TaskKind::Upload, m_url, {Entry(src, true)}, {Entry("/dav/deep/", true)}, 1));

    ClearLog();
    const std::string dl = m_local.Path("dl");
    const std::string before = SettledAccessLog(*m_server);
    Finished down = Run(MakeTask(TaskKind::Download, m_url, {Entry("/dav/deep/src/", true)},
                                 {Entry(dl, true)}, kConnections));
    EXPECT_FALSE(down.cancelled);
    // The connections that listed are the ones that move the files.
    EXPECT_EQ(RequestsSince(before, "OPTIONS"), static_cast<std::size_t>(kConnections));
    const std::vector<std::string> lines = LogLines();
    std::set<std::string> listed;
    for (const std::string& line : lines) {
        if (StartsWith(line, "SUCCESS PROPFIND ")) {
            // Any PROPFIND line that appears twice fails here, so no folder was listed by two
            // connections.
            EXPECT_TRUE(listed.insert(line).second) << line;
        }
    }
    EXPECT_EQ(listed.size(), folders.size());
    EXPECT_EQ(CountStarting(lines, "SUCCESS GET "), names.size());
    for (const std::string& name : names) {
        EXPECT_EQ(ReadFile(dl + "/src/" + name), Content(name)) << name;
    }
}

// With only one file there is nothing for helper connections to do, so only the task's own OPTIONS
// request is expected.
TEST_F(ParallelTest, ATreeOfOneFileOpensNoSecondConnection) {
    RemoteFolder("/dav/one/");
    RemoteFile("/dav/one/a.bin", Content("a"));
    const std::string before = SettledAccessLog(*m_server);
    Run(MakeTask(TaskKind::Download, m_url, {Entry("/dav/one/", true)},
                 {Entry(m_local.Path("dl"), true)}, kConnections));
    EXPECT_EQ(ReadFile(m_local.Path("dl/one/a.bin")), Content("a"));
    // One OPTIONS request, although the task was allowed kConnections.
    EXPECT_EQ(RequestsSince(before, "OPTIONS"), 1u);
}

// While the first question is open, every file that needs none moves; the
// answers then apply to the rest: "いいえ" skips one, "キャンセル" ends the
// task without asking again, "すべて上書き" writes all without asking again.
TEST_F(ParallelTest, OtherFilesMoveWhileAQuestionIsOpenAndTheAnswersApplyToAll) {
    // 40 files, 3 of which already exist at the target with the bytes "old".
    const std::vector<std::string> names = TreeNames(4, 10);
    const std::vector<std::string> existing = {"d0/f1.bin", "d2/f5.bin", "d3/f9.bin"};
    struct Case {
        TaskKind kind;
        std::vector<OverwriteAnswer> answers;  // the first one given while files move
        std::size_t questions;
        std::size_t overwritten;
    };
    // Traced: in the first case the first question gets Skip, the second gets Cancel from the
    // script, and the third file is never asked about, so 2 questions and 0 overwritten; in the
    // third case Overwrite then Cancel gives 2 questions and 1 overwritten; OverwriteAll asks once
    // and writes all 3.
    const std::vector<Case> cases = {
        {TaskKind::Download, {OverwriteAnswer::Skip, OverwriteAnswer::Cancel}, 2, 0},
        {TaskKind::Download, {OverwriteAnswer::OverwriteAll}, 1, 3},
        {TaskKind::Upload, {OverwriteAnswer::Overwrite, OverwriteAnswer::Cancel}, 2, 1},
        {TaskKind::Upload, {OverwriteAnswer::OverwriteAll}, 1, 3},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(round);
        const bool upload = c.kind == TaskKind::Upload;
        const std::string remote = "/dav/r" + std::to_string(round) + "/";
        const std::string local = m_local.Path("l" + std::to_string(round));
        ++round;
        ClearLog();
        // The source holds the whole tree, the target the three files with
        // other bytes.
        if (upload) {
            MakeLocalTree(local + "/t", names);
            RemoteFolder(remote);
            RemoteFolder(remote + "t/");
            for (const std::string& name : existing) {
                // The first two characters of each name are its folder ("d0", "d2", "d3"), which
                // holds only because every folder index has a single digit.
                RemoteFolder(remote + "t/" + name.substr(0, 2) + "/");
                RemoteFile(remote + "t/" + name, "old");
            }
        } else {
            RemoteFolder(remote);
            MakeRemoteTree(remote + "t/", names);
            for (const std::string& name : existing) {
                fs::create_directories(local + "/t/" + name.substr(0, 2));
                WriteFile(local + "/t/" + name, "old");
            }
        }
        // The question recorder keeps counting across rounds, so the script's index is made
        // relative to this round's first question.
        const std::size_t asked = m_questions.AskedSoFar().size();
        m_questions.SetScript([&](std::size_t index, const std::string&) -> std::optional<int> {
            const std::size_t mine = index - asked;
            // The first question (mine 0) is left open for the test to answer by hand, and
            // questions beyond the script are also left unanswered.
            if (mine == 0 || mine >= c.answers.size()) {
                return std::nullopt;
            }
            return static_cast<int>(c.answers[mine]);
        });
        if (upload) {
            m_dispatcher.AddTask(MakeTask(TaskKind::Upload, m_url, {Entry(local + "/t", true)},
                                          {Entry(remote, true)}, kConnections));
        } else {
            m_dispatcher.AddTask(MakeTask(TaskKind::Download, m_url, {Entry(remote + "t/", true)},
                                          {Entry(local, true)}, kConnections));
        }
        // The question left open by this round, not an earlier one's.
        std::shared_ptr<PendingAnswer> first;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // The loop keeps polling until it holds a question that is still unresolved, so a question
        // already answered in an earlier round is not taken.
        while ((first == nullptr || first->IsResolved()) &&
               std::chrono::steady_clock::now() < deadline) {
            first = m_questions.WaitOpen();
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(first != nullptr && !first->IsResolved());
        const std::string moved = upload ? "SUCCESS PUT " : "SUCCESS GET ";
        // All 37 files that need no answer must have moved while the first question is still open;
        // otherwise this fails after 30 s.
        ASSERT_TRUE(WaitForLines(moved, names.size() - existing.size()));
        first->Resolve(static_cast<int>(c.answers.front()));
        // RetireNext waits for the task to finish, so the script is cleared only after every
        // question of this round has been asked.
        Finished done = RetireNext();
        m_questions.SetScript({});

        EXPECT_FALSE(done.cancelled);
        EXPECT_EQ(m_questions.AskedSoFar().size() - asked, c.questions);
        // 37 files moved without a question, plus one success line for each file that was
        // overwritten.
        EXPECT_EQ(CountStarting(LogLines(), moved), names.size() - existing.size() + c.overwritten);
        std::size_t overwritten = 0;
        for (const std::string& name : names) {
            const std::string target =
                upload ? RemoteData(remote + "t/" + name) : ReadFile(local + "/t/" + name);
            if (std::find(existing.begin(), existing.end(), name) == existing.end()) {
                EXPECT_EQ(target, Content(name)) << name;
            } else if (target != "old") {
                EXPECT_EQ(target, Content(name)) << name;
                ++overwritten;
            }
        }
        EXPECT_EQ(overwritten, c.overwritten);
    }
}

TEST_F(ParallelTest, CancelStopsEveryConnectionAtOnce) {
    // 2 folders with 10 files each gives 20 files, more than the four connections can take at
    // once.
    MakeRemoteTree("/dav/t/", TreeNames(2, 10));
    testsupport::FaultRelay relay(m_server->HttpPort());
    ASSERT_TRUE(relay.IsRunning());
    // Every download waits on a server that never answers.
    relay.SetRule({"GET", testsupport::FaultRelay::Action::Stall});
    const std::string dl = m_local.Path("dl");
    m_dispatcher.AddTask(MakeTask(TaskKind::Download, relay.Url("/dav/"), {Entry("/dav/t/", true)},
                                  {Entry(dl, true)}, kConnections));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // The test waits until the relay's Broken() count reaches kConnections, so every connection is
    // stalled before the cancel is sent.
    while (relay.Broken() < kConnections && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(relay.Broken(), kConnections);
    // Only one progress window exists, so front() is the worker of this task.
    ASSERT_EQ(m_windows.workers.size(), 1u);

    const auto start = std::chrono::steady_clock::now();
    m_windows.workers.front()->RequestCancel();
    Finished done = RetireNext();
    // Well under a second by design; the margin is for sanitizers.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_TRUE(done.cancelled);
    // Broken() stays at kConnections, so no connection sent a request after the cancel.
    EXPECT_EQ(relay.Broken(), kConnections) << "no request after the cancel";
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(CountStarting(lines, "SUCCESS GET "), 0u);
    // At most one failed GET per connection, since each connection was stuck on a single request.
    EXPECT_LE(CountStarting(lines, "ERROR GET "), static_cast<std::size_t>(kConnections));
    for (const std::string& name : TreeNames(2, 10)) {
        EXPECT_FALSE(fs::exists(dl + "/t/" + name)) << name;
    }
}

TEST_F(ParallelTest, AServerErrorOnOneFileLeavesTheOthersDone) {
    // 24 files, one of which, d1/f3.bin, gets an error answer from the relay for its request.
    const std::vector<std::string> names = TreeNames(3, 8);
    const std::string src = m_local.Path("t");
    MakeLocalTree(src, names);
    testsupport::FaultRelay relay(m_server->HttpPort());
    ASSERT_TRUE(relay.IsRunning());
    const std::string bad = "d1/f3.bin";

    relay.SetRule({"PUT", testsupport::FaultRelay::Action::Answer, 507, false, bad});
    Run(MakeTask(TaskKind::Upload, relay.Url("/dav/"), {Entry(src, true)}, {Entry("/dav/", true)},
                 kConnections));
    std::vector<std::string> lines = LogLines();
    // The other 23 uploads succeed despite the 507.
    EXPECT_EQ(CountStarting(lines, "SUCCESS PUT "), names.size() - 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "ERROR PUT \"" + src + "/" + bad + "\" -> \"/dav/t/" + bad +
                             "\" (507 Insufficient Storage)"),
              1);
    EXPECT_FALSE(RemoteExists("/dav/t/" + bad));

    // The failed file is put on the server directly, so the download phase starts from a full set
    // of 24 files.
    RemoteFile("/dav/t/" + bad, Content(bad));
    ClearLog();
    relay.SetRule({"GET", testsupport::FaultRelay::Action::Answer, 500, false, bad});
    const std::string dl = m_local.Path("dl");
    Run(MakeTask(TaskKind::Download, relay.Url("/dav/"), {Entry("/dav/t/", true)},
                 {Entry(dl, true)}, kConnections));
    lines = LogLines();
    EXPECT_EQ(CountStarting(lines, "SUCCESS GET "), names.size() - 1);
    EXPECT_EQ(CountStarting(lines, "ERROR GET \"/dav/t/" + bad + "\""), 1u);
    for (const std::string& name : names) {
        // Every file except the bad one exists locally; the one that got a 500 leaves no file
        // behind.
        EXPECT_EQ(fs::exists(dl + "/t/" + name), name != bad) << name;
    }
}

// A stock Apache closes each connection after 100 requests; neon opens the
// next one and the walk does not notice.
TEST(ParallelKeepAliveTest, ATransferOutlivesConnectionsClosedAfterAHundredRequests) {
    std::string error;
    testsupport::ApacheServer::Options options;
    // Apache is told to close each connection after 100 requests; 260 files then force at least
    // two reconnects on a single connection.
    options.maxKeepAliveRequests = 100;
    auto server = testsupport::ApacheServer::Start(&error, options);
    // A machine without Apache skips the test; any other start failure is caught by the assert
    // that follows.
    if (server == nullptr && error.find("not installed") != std::string::npos) {
        GTEST_SKIP() << error;
    }
    ASSERT_NE(server, nullptr) << error;
    TempFolder local;
    const std::vector<std::string> names = TreeNames(2, 130);
    MakeLocalTree(local.Path("t"), names);
    testsupport::CapturedLog log;
    // The engine's log lines go through g_log, so it must point at the captured log before any
    // task runs.
    g_log = &log;
    ScriptedQuestions questions;
    TaskDoneQueue done;
    Windows windows;
    TaskDispatcher dispatcher;
    InstallTransferThreadFactory(dispatcher, &questions);
    dispatcher.SetNotifyTarget(&done);
    dispatcher.SetProgressWindowFactory(&windows);
    const auto run = [&](const Task& task) {
        ClearLog();
        dispatcher.AddTask(task);
        // Waits up to 120 s for the task's id; RetireTask is then called to remove the finished
        // task before the next run.
        std::optional<std::uint32_t> id = done.WaitPop(120s);
        ASSERT_TRUE(id.has_value());
        Task finished;
        bool cancelled = false;
        dispatcher.RetireTask(*id, finished, cancelled);
    };
    const std::string url = server->HttpUrl("/dav/");
    // One connection and two connections are tried in turn; each gets its own remote folder and
    // download folder.
    for (int connections : {1, 2}) {
        SCOPED_TRACE(connections);
        const std::string remote = "/dav/c" + std::to_string(connections) + "/";
        run(MakeTask(TaskKind::Upload, url, {Entry(local.Path("t"), true)}, {Entry(remote, true)},
                     connections));
        EXPECT_EQ(CountStarting(LogLines(), "SUCCESS PUT "), names.size());
        const std::string dl = local.Path("dl" + std::to_string(connections));
        run(MakeTask(TaskKind::Download, url, {Entry(remote + "t/", true)}, {Entry(dl, true)},
                     connections));
        EXPECT_EQ(CountStarting(LogLines(), "SUCCESS GET "), names.size());
        for (const std::string& name : names) {
            // ASSERT stops at the first file whose bytes differ, instead of reporting up to 260
            // failures.
            ASSERT_EQ(ReadFile(dl + "/t/" + name), Content(name)) << name;
        }
    }
    // The dispatcher is stopped first, so its threads are finished before the log they write to is
    // destroyed and g_log cleared.
    dispatcher.StopAll();
    Log::Destroy();
    g_log = nullptr;
}

}  // namespace
}  // namespace enginetest
