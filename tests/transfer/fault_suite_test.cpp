// Faults against a real server: a relay between the engine and Apache cuts
// connections at chosen points, stalls, or answers with failures of its own;
// the local disk fills or refuses writes; the server's folder goes while a
// walk runs. Each ends in an ERROR line that says why, with nothing partial
// under a final name and the earlier file intact.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "support/fault_relay.h"
#include "support/private_mount.h"
#include "transfer/engine_fixture.h"

namespace enginetest {
namespace {

using testsupport::FaultRelay;
using testsupport::PrivateMount;
using Action = FaultRelay::Action;

// A body large enough that a cut in its middle falls between reads.
std::string Pattern(std::size_t size, char salt) {
    // Each byte is a lowercase letter chosen by (i * 7 + salt) mod 26, so two salts give two
    // different bodies of the same size. With salt 'r' (114), byte 0 is 'a' + 114 % 26 = 'k' and
    // byte 1 is 'a' + 121 % 26 = 'r'.
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>('a' + (i * 7 + static_cast<std::size_t>(salt)) % 26);
    }
    return data;
}

// Content put at the target before each run. Every case checks that it is still there, byte for
// byte, after the failure.
const std::string kEarlier = "the earlier file\n";

// The names in a folder. Unlike LocalEntries, it never resolves the path: a
// folder seen through another process's root must stay as it is spelled.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    // With the error_code overloads, a missing or unreadable folder ends the loop at once and
    // gives an empty set instead of throwing, which a check then reports as a mismatch.
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); it != fs::directory_iterator();
         it.increment(ec)) {
        names.insert(it->path().filename().string());
    }
    return names;
}

// The names in a server folder once the server has cleaned up after a broken
// request: it may still be at it when the client has given up.
std::set<std::string> SettledNames(const std::string& folder, const std::set<std::string>& want) {
    std::set<std::string> names = Names(folder);
    // Polls at most 100 times at 20 ms, about two seconds, and stops as soon as the names match.
    // The last reading is returned either way, so a lasting difference still fails the caller's
    // check.
    for (int round = 0; round < 100 && names != want; ++round) {
        std::this_thread::sleep_for(20ms);
        names = Names(folder);
    }
    return names;
}

// Runs the engine against Apache through a FaultRelay. Requests sent to m_relay->Url() pass the
// relay and meet its current rule, while m_url goes straight to the server.
class FaultSuiteTest : public ApacheEngineTest {
protected:
    void SetUp() override {
        ApacheEngineTest::SetUp();
        // A skipped or failed base setup leaves no server to relay to, so no relay is made and the
        // retry pause is left as it is.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // Every cut is tried three times; the pauses between need not be long.
        webdav::WebDAV::SetRetryPause(20);
        // The relay forwards to the server's HTTP port; it must be running before any rule can be
        // set on it.
        m_relay = std::make_unique<FaultRelay>(m_server->HttpPort());
        ASSERT_TRUE(m_relay->IsRunning());
        // Every case writes onto an existing big.bin, so the question is always answered with
        // Overwrite and each run reaches the transfer where the fault sits.
        m_questions.SetScript(
            [](std::size_t, const std::string&) { return Always(OverwriteAnswer::Overwrite); });
        // Download sources live in /dav/f/ and uploads land in /dav/up/; both exist before any
        // test body runs.
        RemoteFolder("/dav/f/");
        RemoteFolder("/dav/up/");
    }
    void TearDown() override {
        ApacheEngineTest::TearDown();
        m_relay.reset();
        // The retry pause goes back to 1000 once the relay is gone, so tests after this suite run
        // with that pause.
        webdav::WebDAV::SetRetryPause(1000);
    }

    void ClearLog() {
        // Each case clears the shared log under its mutex, so ErrorLine and ResultLine find only
        // lines of the run just made.
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_logLines.clear();
    }
    // The ERROR line of `word` about `remote`, or "".
    static std::string ErrorLine(const std::string& word, const std::string& remote) {
        return ResultLine("ERROR", word, remote);
    }
    static std::string ResultLine(const std::string& result, const std::string& word,
                                  const std::string& remote) {
        // Finds the first line that starts with the result and the word and names the remote path
        // in double quotes. With the quotes, "/dav/f/big.bin" matches only that path, not a longer
        // one that begins with it. For example, ResultLine("ERROR", "GET", "/dav/f/big.bin") finds
        // ERROR GET "/dav/f/big.bin" ... (cause).
        for (const std::string& line : LogLines()) {
            if (StartsWith(line, result + " " + word + " ") &&
                line.find("\"" + remote + "\"") != std::string::npos) {
                return line;
            }
        }
        return "";
    }
    static bool EndsWith(const std::string& text, const std::string& end) {
        // The size test comes first so the compare offset cannot wrap. A missing line is "", which
        // ends with no cause and so fails the check.
        return text.size() >= end.size() &&
               text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

    // Downloads /dav/f/big.bin into `folder`, which holds an earlier big.bin.
    Finished Download(const std::string& url, const std::string& folder) {
        // The url picks the route: the relay's url puts the download under the current rule, while
        // m_url goes straight to the server.
        return Run(MakeTask(TaskKind::Download, url, {Entry("/dav/f/big.bin", false)},
                            {Entry(folder, true)}));
    }

    std::unique_ptr<FaultRelay> m_relay;
};

TEST_F(FaultSuiteTest, CutsAndFailureAnswersEndInAnErrorAndKeepTheEarlierFile) {
    // Both bodies are 300000 bytes with different salts, so a file that took in the other side's
    // data, or a part of it, differs from both expected contents.
    const std::string remoteData = Pattern(300000, 'r');
    const std::string localData = Pattern(300000, 'l');
    // status is used only with Action::Answer, and cause is the text the ERROR line must end with.
    // orderly asks the relay to end the connection in order rather than cut it; both ways must
    // give the same cause.
    struct Case {
        const char* name;
        const char* method;
        Action action;
        int status;
        const char* cause;
        bool orderly = false;
    };
    const Case cases[] = {
        {"GET cut at the body's start", "GET", Action::CutAtReplyStart, 0, "(connection closed)"},
        {"GET cut in the body's middle", "GET", Action::CutInReplyMiddle, 0, "(connection closed)"},
        {"GET cut at the body's end", "GET", Action::CutAtReplyEnd, 0, "(connection closed)"},
        {"PUT cut at the body's start", "PUT", Action::CutAtRequestStart, 0, "(connection closed)"},
        {"PUT cut in the body's middle", "PUT", Action::CutInRequestMiddle, 0,
         "(connection closed)"},
        {"PUT cut at the body's end", "PUT", Action::CutAtRequestEnd, 0, "(connection closed)"},
        {"GET ended in order in the body's middle", "GET", Action::CutInReplyMiddle, 0,
         "(connection closed)", true},
        {"PUT ended in order in the body's middle", "PUT", Action::CutInRequestMiddle, 0,
         "(connection closed)", true},
        {"GET 500", "GET", Action::Answer, 500, "(500 Internal Server Error)"},
        {"GET 502", "GET", Action::Answer, 502, "(502 Bad Gateway)"},
        {"GET 503", "GET", Action::Answer, 503, "(503 Service Unavailable)"},
        {"GET 507", "GET", Action::Answer, 507, "(507 Insufficient Storage)"},
        {"PUT 500", "PUT", Action::Answer, 500, "(500 Internal Server Error)"},
        {"PUT 502", "PUT", Action::Answer, 502, "(502 Bad Gateway)"},
        {"PUT 503", "PUT", Action::Answer, 503, "(503 Service Unavailable)"},
        {"PUT 507", "PUT", Action::Answer, 507, "(507 Insufficient Storage)"},
    };
    const std::string target = m_local.Path("dl");
    const std::string source = m_local.Path("src");
    // The upload source is written once and never rewritten, so any change to it during a case
    // shows up at the source check.
    fs::create_directory(source);
    WriteFile(source + "/big.bin", localData);
    RemoteFile("/dav/f/big.bin", remoteData);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        m_relay->SetRule(
            {.method = c.method, .action = c.action, .status = c.status, .orderly = c.orderly});
        // The relay counts the exchanges it has broken. The count must rise during the run, or the
        // case never met its fault.
        const int brokenBefore = m_relay->Broken();
        const bool download = std::string(c.method) == "GET";
        Finished done;
        if (download) {
            // The target is made anew for each case with only the earlier big.bin, so a leftover
            // from the previous case cannot hide a partial file.
            fs::remove_all(target);
            fs::create_directory(target);
            WriteFile(target + "/big.bin", kEarlier);
            done = Download(m_relay->Url("/dav/"), target);
        } else {
            // The server copy is reset to the earlier content before each upload, since the checks
            // below compare against it.
            RemoteFile("/dav/up/big.bin", kEarlier);
            done = Run(MakeTask(TaskKind::Upload, m_relay->Url("/dav/"),
                                {Entry(source + "/big.bin", false)}, {Entry("/dav/up/", true)}));
        }
        // The rule is cleared before the checks and the next case's setup, so nothing else goes
        // through the fault.
        m_relay->SetRule({});
        // A fault ends the run as a failure, never as a cancel.
        EXPECT_FALSE(done.cancelled);
        EXPECT_GT(m_relay->Broken(), brokenBefore) << "the fault never happened";
        const std::string line =
            download ? ErrorLine("GET", "/dav/f/big.bin") : ErrorLine("PUT", "/dav/up/big.bin");
        EXPECT_TRUE(EndsWith(line, c.cause)) << ::testing::PrintToString(LogLines());
        if (download) {
            // Only big.bin may remain, holding the earlier text: no temporary or partial file is
            // left beside it.
            EXPECT_EQ(LocalEntries(target), std::set<std::string>{"big.bin"});
            EXPECT_EQ(ReadFile(target + "/big.bin"), kEarlier);
        } else {
            EXPECT_EQ(ReadFile(source + "/big.bin"), localData) << "the source changed";
            // The server may still be removing the partial upload after the client has given up,
            // so the names are polled until they settle to big.bin alone.
            EXPECT_EQ(SettledNames(m_remote->LocalPath("/dav/up/"), {"big.bin"}),
                      std::set<std::string>{"big.bin"});
            EXPECT_EQ(RemoteData("/dav/up/big.bin"), kEarlier);
        }
    }
    // And through the relay with nothing broken, both go through whole.
    ClearLog();
    // A last pass through the relay with no rule: the full bodies arrive both ways, which shows
    // the relay alone alters nothing.
    fs::remove_all(target);
    fs::create_directory(target);
    EXPECT_FALSE(Download(m_relay->Url("/dav/"), target).cancelled);
    EXPECT_EQ(ReadFile(target + "/big.bin"), remoteData);
    Run(MakeTask(TaskKind::Upload, m_relay->Url("/dav/"), {Entry(source + "/big.bin", false)},
                 {Entry("/dav/up/", true)}));
    EXPECT_EQ(RemoteData("/dav/up/big.bin"), localData);
}

TEST_F(FaultSuiteTest, CancelEndsAStalledReply) {
    const std::string target = m_local.Path("dl");
    fs::create_directory(target);
    WriteFile(target + "/big.bin", kEarlier);
    // The upload source sits at the top of the local folder, apart from the download target.
    WriteFile(m_local.Path("big.bin"), Pattern(1000, 'l'));
    RemoteFile("/dav/f/big.bin", Pattern(1000, 'r'));
    RemoteFile("/dav/up/big.bin", kEarlier);
    for (const char* method : {"GET", "PUT"}) {
        SCOPED_TRACE(method);
        ClearLog();
        // The worker list is emptied so that at(0) below is the worker of this run.
        m_windows.workers.clear();
        m_relay->SetRule({.method = method, .action = Action::Stall});
        const int brokenBefore = m_relay->Broken();
        const bool download = std::string(method) == "GET";
        // AddTask starts the task without waiting for it, which leaves the test thread free to
        // press cancel while the exchange stalls.
        m_dispatcher.AddTask(download
                                 ? MakeTask(TaskKind::Download, m_relay->Url("/dav/"),
                                            {Entry("/dav/f/big.bin", false)}, {Entry(target, true)})
                                 : MakeTask(TaskKind::Upload, m_relay->Url("/dav/"),
                                            {Entry(m_local.Path("big.bin"), false)},
                                            {Entry("/dav/up/", true)}));
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // Waits up to 20 s for the relay to report the stalled exchange; the ASSERT ends the test
        // if it never came.
        while (m_relay->Broken() == brokenBefore && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_GT(m_relay->Broken(), brokenBefore);
        // A short pause so that the worker is already waiting on the stalled exchange when the
        // cancel comes.
        std::this_thread::sleep_for(200ms);
        const auto pressed = std::chrono::steady_clock::now();
        m_windows.workers.at(0)->RequestCancel();
        // RetireNext returns once the task has finished. Timing it from the cancel shows that the
        // cancel broke the wait, not some time-out.
        Finished done = RetireNext();
        EXPECT_LT(std::chrono::steady_clock::now() - pressed, 3s);
        m_relay->SetRule({});
        EXPECT_TRUE(done.cancelled);
        // The user's own cancel is no failure, and it is not tried again.
        const char* word = download ? "GET" : "PUT";
        const char* remote = download ? "/dav/f/big.bin" : "/dav/up/big.bin";
        const std::string line = ResultLine("CANCEL", word, remote);
        // The CANCEL line ends with the quote that closes a path, that is, with no cause in
        // parentheses after it.
        EXPECT_TRUE(EndsWith(line, "\"")) << ::testing::PrintToString(LogLines());
        EXPECT_EQ(ErrorLine(word, remote), "");
        // Neither an ERROR nor a RETRY line may follow a cancel.
        EXPECT_EQ(ResultLine("RETRY", word, remote), "");
        // Both the local earlier file and the server's earlier file are checked in each round,
        // whichever way the transfer went.
        EXPECT_EQ(LocalEntries(target), std::set<std::string>{"big.bin"});
        EXPECT_EQ(ReadFile(target + "/big.bin"), kEarlier);
        EXPECT_EQ(RemoteData("/dav/up/big.bin"), kEarlier);
    }
}

TEST_F(FaultSuiteTest, TheReadTimeOutEndsAStalledReply) {
    const std::string target = m_local.Path("dl");
    fs::create_directory(target);
    WriteFile(target + "/big.bin", kEarlier);
    RemoteFile("/dav/f/big.bin", Pattern(1000, 'r'));
    // A WebDAV client used directly, without the engine, so only its own read time-out can end the
    // stall.
    MyWebDAV dav;
    dav.SetReadTimeouts(1, 30);
    ASSERT_TRUE(dav.Connect(m_relay->Url("/dav/")));
    m_relay->SetRule({.method = "GET", .action = Action::Stall});
    const auto start = std::chrono::steady_clock::now();
    // The stalled GET must fail within 10 s, with its cause reported as a time-out.
    EXPECT_FALSE(dav.Get("/dav/f/big.bin", target + "/big.bin"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(webdav::FailureCause(dav.GetLastFailure()), "timed out");
    // Only the earlier file is in the folder, and it holds its earlier text.
    EXPECT_EQ(Names(target), std::set<std::string>{"big.bin"});
    EXPECT_EQ(ReadFile(target + "/big.bin"), kEarlier);
}

TEST_F(FaultSuiteTest, ADiskThatFillsOrRefusesWritesKeepsTheEarlierFile) {
    // The 300000-byte body cannot fit in the 128k file system of the first case.
    RemoteFile("/dav/f/big.bin", Pattern(300000, 'r'));
    struct Case {
        const char* name;
        const char* options;
        bool readOnly;
        const char* cause;
    };
    // The first cause lacks its opening parenthesis, so the check holds whatever text comes before
    // the system's message.
    const Case cases[] = {
        {"a disk that fills", "size=128k", false, "No space left on device)"},
        {"a read-only folder", "size=1m", true,
         "(cannot create temporary file: Read-only file system)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        const std::string folder = m_local.Path(c.readOnly ? "ro" : "small");
        fs::create_directory(folder);
        // The callback is handed the mount's root and writes the earlier file there.
        PrivateMount mount(folder, c.options, c.readOnly,
                           [](const std::string& root) { WriteFile(root + "/big.bin", kEarlier); });
        // An empty path means no file system could be mounted; the whole test is then skipped, not
        // failed.
        if (mount.Path().empty()) {
            GTEST_SKIP() << "no file system of the test's own: " << mount.Error();
        }
        // The download goes straight to the server, since the fault here is on the local side.
        EXPECT_FALSE(Download(m_url, mount.Path()).cancelled);
        EXPECT_TRUE(EndsWith(ErrorLine("GET", "/dav/f/big.bin"), c.cause))
            << ::testing::PrintToString(LogLines());
        // Names is used rather than LocalEntries, so the mount path is read as spelled.
        EXPECT_EQ(Names(mount.Path()), std::set<std::string>{"big.bin"});
        EXPECT_EQ(ReadFile(mount.Path() + "/big.bin"), kEarlier);
    }
}

TEST_F(FaultSuiteTest, AWalkGoesOnAfterAFileWhoseConnectionWasCut) {
    RemoteFolder("/dav/t/");
    const std::string source = m_local.Path("t");
    fs::create_directory(source);
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
        // Remote files are salted with their first letter and local ones with the next letter, so
        // each side's a.bin, b.bin and c.bin differ from the other's.
        RemoteFile(std::string("/dav/t/") + name, Pattern(100000, name[0]));
        WriteFile(source + "/" + name, Pattern(100000, static_cast<char>(name[0] + 1)));
    }
    const std::string target = m_local.Path("dl");
    for (const char* method : {"GET", "PUT"}) {
        SCOPED_TRACE(method);
        ClearLog();
        const bool download = std::string(method) == "GET";
        // Only the transfer of b.bin is cut, in the middle of its body; a.bin and c.bin pass.
        m_relay->SetRule(
            {.method = method,
             .action = download ? Action::CutInReplyMiddle : Action::CutInRequestMiddle,
             .target = "/b.bin"});
        if (download) {
            fs::remove_all(target);
            fs::create_directory(target);
            Run(MakeTask(TaskKind::Download, m_relay->Url("/dav/"), {Entry("/dav/t/", true)},
                         {Entry(target, true)}));
        } else {
            Run(MakeTask(TaskKind::Upload, m_relay->Url("/dav/"), {Entry(source, true)},
                         {Entry("/dav/up/", true)}));
        }
        m_relay->SetRule({});
        // Where the walk put its files: the local folder for a download, or the server's own disk
        // path for an upload.
        const std::string to = download ? target + "/t/" : m_remote->LocalPath("/dav/up/t/");
        const std::set<std::string> whole{"a.bin", "c.bin"};
        // Only a.bin and c.bin may be there, because the cut b.bin leaves no file. The server may
        // still be removing its part, hence the polling.
        EXPECT_EQ(SettledNames(download ? target + "/t" : m_remote->LocalPath("/dav/up/t"), whole),
                  whole);
        for (const char* name : {"a.bin", "c.bin"}) {
            // The expected salt is the first letter for a download and that letter plus one for an
            // upload, matching what each side wrote.
            EXPECT_EQ(ReadFile(to + name),
                      Pattern(100000, static_cast<char>(name[0] + (download ? 0 : 1))))
                << name;
        }
        const std::string line =
            download ? ErrorLine("GET", "/dav/t/b.bin") : ErrorLine("PUT", "/dav/up/t/b.bin");
        // The cut file has its own ERROR line with the connection cause, while the walk still
        // finished the file after it.
        EXPECT_TRUE(EndsWith(line, "(connection closed)")) << ::testing::PrintToString(LogLines());
    }
}

TEST_F(FaultSuiteTest, AListingCutDuringAWalkFetchesNothingOfThatFolder) {
    RemoteFolder("/dav/t/");
    RemoteFolder("/dav/t/sub/");
    for (const char* file : {"/dav/t/a.txt", "/dav/t/sub/b.txt", "/dav/t/sub/c.txt"}) {
        RemoteFile(file, file);
    }
    const std::string target = m_local.Path("dl");
    for (Action action :
         {Action::CutAtReplyStart, Action::CutInReplyMiddle, Action::CutAtReplyEnd}) {
        SCOPED_TRACE(static_cast<int>(action));
        ClearLog();
        fs::remove_all(target);
        // The sub-folder is made in advance with an earlier b.txt, so a partly read listing that
        // fetched b.txt would show in its content.
        fs::create_directories(target + "/t/sub");
        WriteFile(target + "/t/sub/b.txt", kEarlier);
        m_relay->SetRule({.method = "PROPFIND", .action = action, .target = "/dav/t/sub/"});
        const int brokenBefore = m_relay->Broken();
        Finished done = Run(MakeTask(TaskKind::Download, m_relay->Url("/dav/"),
                                     {Entry("/dav/t/", true)}, {Entry(target, true)}));
        m_relay->SetRule({});
        EXPECT_FALSE(done.cancelled);
        EXPECT_GT(m_relay->Broken(), brokenBefore) << "the fault never happened";
        EXPECT_TRUE(EndsWith(ErrorLine("PROPFIND", "/dav/t/sub/"), "(connection closed)"))
            << ::testing::PrintToString(LogLines());
        // The rest of the tree comes; of the folder whose listing broke,
        // nothing, not even a part of what the listing named.
        EXPECT_EQ(LocalEntries(target),
                  (std::set<std::string>{"t/", "t/a.txt", "t/sub/", "t/sub/b.txt"}));
        // RemoteFile stored each file's path as its content, so a.txt holds its own path.
        EXPECT_EQ(ReadFile(target + "/t/a.txt"), "/dav/t/a.txt");
        EXPECT_EQ(ReadFile(target + "/t/sub/b.txt"), kEarlier);
        // No log line names a file of the broken folder, not even an ERROR: nothing of it was
        // tried.
        for (const std::string& line : LogLines()) {
            EXPECT_EQ(line.find("/dav/t/sub/b.txt"), std::string::npos) << line;
            EXPECT_EQ(line.find("/dav/t/sub/c.txt"), std::string::npos) << line;
        }
    }
}

// Removes the server's folder behind the walk once the last listing is in.
struct RemoveOnLine {
    // The start of the log line after which the folder is removed.
    std::string prefix;
    // The folder's path on the server's disk, removed with everything below it.
    std::string folder;
    // Atomic because Sink runs on whatever thread writes the log line, while the test thread reads
    // the flag after the run.
    std::atomic<bool> done{false};

    static void Sink(std::int64_t time, const char* text, void* context) {
        // Every line goes to CollectLine first, so LogLines still sees the whole log. The first
        // line with the prefix then removes the folder, only once, and any error of the removal is
        // ignored.
        CollectLine(time, text, nullptr);
        auto* self = static_cast<RemoveOnLine*>(context);
        if (!self->done.load() && StartsWith(text, self->prefix)) {
            std::error_code ignored;
            fs::remove_all(self->folder, ignored);
            self->done = true;
        }
    }
};

TEST_F(FaultSuiteTest, TheServersFolderRemovedDuringAWalk) {
    RemoteFolder("/dav/w/");
    RemoteFolder("/dav/w/sub/");
    for (const char* file : {"/dav/w/a.txt", "/dav/w/b.txt", "/dav/w/sub/c.txt"}) {
        RemoteFile(file, file);
    }
    const std::string target = m_local.Path("dl");
    fs::create_directory(target);
    // An earlier a.txt is put at the target; it must survive the 404 of its own download.
    fs::create_directory(target + "/w");
    WriteFile(target + "/w/a.txt", kEarlier);
    RemoveOnLine remove;
    // The sub-folder's listing comes last in the walk, so the folder goes once all listings are in
    // and before any file is fetched.
    remove.prefix = "SUCCESS PROPFIND \"/dav/w/sub";
    remove.folder = m_remote->LocalPath("/dav/w");
    // Log lines pass through RemoveOnLine until the sink is set back to CollectLine after the run.
    Log::SetSink(&RemoveOnLine::Sink, &remove);
    Finished done =
        Run(MakeTask(TaskKind::Download, m_url, {Entry("/dav/w/", true)}, {Entry(target, true)}));
    Log::SetSink(&CollectLine, nullptr);
    // Ends the test if the prefix never appeared, since then no removal took place and the checks
    // below would prove nothing.
    ASSERT_TRUE(remove.done.load()) << ::testing::PrintToString(LogLines());
    EXPECT_FALSE(done.cancelled);
    for (const char* file : {"/dav/w/a.txt", "/dav/w/b.txt", "/dav/w/sub/c.txt"}) {
        // Each of the three files, listed but then gone, fails with 404.
        EXPECT_TRUE(EndsWith(ErrorLine("GET", file), "(404 Not Found)"))
            << file << ::testing::PrintToString(LogLines());
    }
    const std::set<std::string> left = LocalEntries(target);
    // w/sub/ may or may not be made locally before its file fails; both outcomes pass, with
    // nothing else beside a.txt.
    EXPECT_TRUE(left == (std::set<std::string>{"w/", "w/a.txt"}) ||
                left == (std::set<std::string>{"w/", "w/a.txt", "w/sub/"}))
        << ::testing::PrintToString(left);
    EXPECT_EQ(ReadFile(target + "/w/a.txt"), kEarlier);
}

}  // namespace
}  // namespace enginetest
