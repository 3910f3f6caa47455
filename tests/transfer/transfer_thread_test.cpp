/*
 * Runs transfer tasks end to end through the dispatcher and its worker threads. The server is
 * either the fixture's WebDAV server or a canned HTTP server that records each request. Tests
 * check the requests sent, the log lines written, the local and remote files left behind and the
 * questions asked. A task goes in through Run or m_dispatcher.AddTask and asks overwrite and
 * yes/no questions through a scripted question object that records them. Finished tasks come back
 * through RetireNext or the done queue. Cases cover tree walks, each overwrite answer, remote
 * operations, and cancelling or stopping while a question is open.
 */
#include "transfer/transfer_thread.h"

#include "transfer/engine_fixture.h"

namespace {

using namespace enginetest;

// --- Download and upload trees -----------------------------------------------------

TEST_F(ApacheEngineTest, DownloadListsTheWholeTreeBeforeTheFirstGet) {
    RemoteFolder("/dav/a/");
    RemoteFolder("/dav/a/b/");
    RemoteFile("/dav/a/b/c.txt", "c data");
    const std::string local = m_local.Path("L");
    fs::create_directory(local);

    // Run hands back a Finished record holding the cancel flag and the task as the worker left it.
    Finished done =
        Run(MakeTask(TaskKind::Download, m_url, {Entry("/dav/a/", true)}, {Entry(local, true)}));

    EXPECT_FALSE(done.cancelled);
    EXPECT_EQ(ReadFile(local + "/a/b/c.txt"), "c data");
    // The exact order shows both folder listings come before the only GET. The local copy mirrors
    // the remote folder a inside L.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "SUCCESS PROPFIND \"/dav/a/\"",
                              "SUCCESS PROPFIND \"/dav/a/b/\"",
                              "SUCCESS GET \"/dav/a/b/c.txt\" -> \"" + local + "/a/b/c.txt\"",
                          }));
    // The local tree was empty, so nothing existed to ask about.
    EXPECT_TRUE(m_questions.AskedSoFar().empty());
    ASSERT_EQ(m_windows.workers.size(), 1u);
}

TEST_F(ApacheEngineTest, DownloadIntoABaseEndingInASlashAndIntoMissingFolders) {
    RemoteFile("/dav/one.txt", "1");
    RemoteFolder("/dav/f/");
    RemoteFile("/dav/f/two.txt", "2");
    // A base with a trailing "/" gets no second one; missing parents are made.
    const std::string base = m_local.Path("new/deeper/");
    // One file and one folder go into a base whose folders new and deeper do not exist yet.
    Run(MakeTask(TaskKind::Download, m_url, {Entry("/dav/one.txt", false), Entry("/dav/f/", true)},
                 {Entry(base, true)}));
    EXPECT_EQ(
        LocalEntries(m_local.Path("new")),
        (std::set<std::string>{"deeper/", "deeper/one.txt", "deeper/f/", "deeper/f/two.txt"}));
    // A doubled slash in any logged local or remote path would show that the base's trailing slash
    // had been joined with another one.
    for (const std::string& line : LogLines()) {
        EXPECT_EQ(line.find("//"), std::string::npos) << line;
    }
}

TEST_F(ApacheEngineTest, UploadMakesEachFolderBeforeItsFiles) {
    RemoteFolder("/dav/t/");
    const std::string d = m_local.Path("D");
    fs::create_directories(d + "/E");
    WriteFile(d + "/f.txt", "f");
    // A dot file is uploaded like any other file.
    WriteFile(d + "/.hidden", "h");
    WriteFile(d + "/E/g.txt", "g");

    // /dav/t/x/ does not exist yet: Apache refuses a folder or a file whose
    // parent is missing, so every PUT succeeding shows that /x/ was made
    // first, then /x/D/, then /x/D/E/.
    Finished done =
        Run(MakeTask(TaskKind::Upload, m_url, {Entry(d, true)}, {Entry("/dav/t/x", true)}));

    EXPECT_FALSE(done.cancelled);
    // Making a folder writes no log line, so the log holds just the three PUTs. Sorting removes
    // the walk order among siblings, which this test does not pin.
    std::vector<std::string> lines = LogLines();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "SUCCESS PUT \"" + d + "/.hidden\" -> \"/dav/t/x/D/.hidden\"",
                         "SUCCESS PUT \"" + d + "/E/g.txt\" -> \"/dav/t/x/D/E/g.txt\"",
                         "SUCCESS PUT \"" + d + "/f.txt\" -> \"/dav/t/x/D/f.txt\"",
                     }));
    EXPECT_EQ(RemoteData("/dav/t/x/D/E/g.txt"), "g");
    // The deepest folder exists on the server's disk, not only as a path prefix.
    EXPECT_TRUE(fs::is_directory(m_server->LocalPath("/dav/t/x/D/E")));
}

TEST_F(ApacheEngineTest, LocalLinksAndSpecialFilesCannotHangOrLoopAnUpload) {
    RemoteFolder("/dav/t/");
    const std::string d = m_local.Path("D");
    fs::create_directories(d + "/sub");
    WriteFile(d + "/sub/a.txt", "a");
    // This link points back up to D and would make the walk endless if it were followed without a
    // check.
    fs::create_directory_symlink("..", d + "/sub/up");          // back to D: a loop
    fs::create_directory_symlink(d + "/sub", d + "/sub-link");  // a second way in
    fs::create_symlink("a.txt", d + "/sub/a-link.txt");
    // A named pipe would block a reader that waits for a writer.
    ASSERT_EQ(::mkfifo((d + "/pipe").c_str(), 0600), 0);

    Run(MakeTask(TaskKind::Upload, m_url, {Entry(d, true)}, {Entry("/dav/t/", true)}));

    // Links to a file or to a folder are followed and uploaded with their targets' content. The
    // loop link and the pipe are not uploaded.
    EXPECT_EQ(RemoteData("/dav/t/D/sub/a.txt"), "a");
    EXPECT_EQ(RemoteData("/dav/t/D/sub/a-link.txt"), "a");
    EXPECT_EQ(RemoteData("/dav/t/D/sub-link/a.txt"), "a");
    EXPECT_FALSE(RemoteExists("/dav/t/D/sub/up"));
    EXPECT_FALSE(RemoteExists("/dav/t/D/pipe"));
    std::set<std::string> refused;
    for (const std::string& line : LogLines()) {
        if (StartsWith(line, "ERROR PUT \"")) {
            // 11 is the length of the prefix ERROR PUT plus a space and the opening quote, so the
            // substring is the quoted local path up to its closing quote.
            refused.insert(line.substr(11, line.find('"', 11) - 11));
        } else {
            // Every line that is not a refusal must be a successful PUT.
            EXPECT_TRUE(StartsWith(line, "SUCCESS PUT ")) << line;
        }
    }
    // The link back to D is met twice: under sub and under sub-link.
    EXPECT_EQ(refused, (std::set<std::string>{d + "/pipe", d + "/sub/up", d + "/sub-link/up"}));
}

// --- The overwrite question --------------------------------------------------------

struct OverwriteCase {
    const char* name;
    // The script maps a question's index and the path it is about to the answer given.
    ScriptedQuestions::Script script;
    // From the files in walk order: how many questions, and which files are
    // written.
    std::function<std::size_t(const std::vector<std::string>&)> questions;
    // written returns the relative names of the files whose content should come from the side
    // being copied from.
    std::function<std::set<std::string>(const std::vector<std::string>&)> written;
};

std::vector<OverwriteCase> OverwriteCases() {
    // all gives every file in the walk.
    const auto all = [](const std::vector<std::string>& order) {
        return std::set<std::string>(order.begin(), order.end());
    };
    // firstInSub gives the walk index of the first file under sub/. For example, the order f1, f4,
    // sub/f2, … gives 2.
    const auto firstInSub = [](const std::vector<std::string>& order) {
        return static_cast<std::size_t>(
            std::find_if(order.begin(), order.end(),
                         [](const std::string& n) { return StartsWith(n, "sub/"); }) -
            order.begin());
    };
    return {
        {"yes to each",
         [](std::size_t, const std::string&) { return Always(OverwriteAnswer::Overwrite); },
         [](const std::vector<std::string>& order) { return order.size(); }, all},
        {"no to the first only",
         [](std::size_t index, const std::string&) {
             // Only the first question gets Skip. Overwrite is not a blanket answer, so every
             // later file is still asked about.
             return Always(index == 0 ? OverwriteAnswer::Skip : OverwriteAnswer::Overwrite);
         },
         [](const std::vector<std::string>& order) { return order.size(); },
         [all](const std::vector<std::string>& order) {
             std::set<std::string> written = all(order);
             // Every file except the first one in walk order is written.
             written.erase(order.front());
             return written;
         }},
        {"overwrite all at the first question",
         [](std::size_t, const std::string&) { return Always(OverwriteAnswer::OverwriteAll); },
         [](const std::vector<std::string>&) { return std::size_t{1}; }, all},
        {"cancel at the first question inside the sub-folder",
         [](std::size_t, const std::string& path) {
             // The first question about a path under /sub/ is cancelled. That is the last question
             // asked: firstInSub + 1 questions in all, and only the files before it are written.
             return Always(path.find("/sub/") != std::string::npos ? OverwriteAnswer::Cancel
                                                                   : OverwriteAnswer::Overwrite);
         },
         [firstInSub](const std::vector<std::string>& order) { return firstInSub(order) + 1; },
         [firstInSub](const std::vector<std::string>& order) {
             return std::set<std::string>(order.begin(), order.begin() + firstInSub(order));
         }},
    };
}

// Five files over three levels, so a cancel in sub/ must also stop the walk from reaching
// sub/deep/.
const std::vector<std::string> kTreeFiles = {"f1.txt", "f4.txt", "sub/f2.txt", "sub/f3.txt",
                                             "sub/deep/f5.txt"};

// Compares the recorded questions with what the case expects for the given walk order and question
// owner. For a cancel case it also checks the log after the cancel.
void CheckQuestions(const OverwriteCase& c, const std::vector<ScriptedQuestions::Asked>& asked,
                    const std::vector<std::string>& order, const std::string& prefix,
                    TaskDoneTarget* owner) {
    ASSERT_EQ(asked.size(), c.questions(order));
    for (std::size_t i = 0; i < asked.size(); ++i) {
        EXPECT_TRUE(asked[i].overwrite);
        // Question i concerns the i-th file in walk order, so the script's index and the order
        // line up.
        EXPECT_EQ(asked[i].text, prefix + order[i]);
        EXPECT_EQ(asked[i].owner, owner);
    }
    // After a cancel nothing more moves, at any level.
    const std::vector<std::string> lines = LogLines();
    // Cancel cases are recognised by their name.
    if (std::string(c.name).find("cancel") != std::string::npos) {
        // logLinesBefore holds how many log lines existed when the last question, the cancel, was
        // asked. Any line from there on is a transfer that went on after the cancel.
        for (std::size_t i = asked.back().logLinesBefore; i < lines.size(); ++i) {
            ADD_FAILURE() << "after the cancel: " << lines[i];
        }
    }
}

TEST_F(ApacheEngineTest, EachOverwriteAnswerOnDownload) {
    for (const OverwriteCase& c : OverwriteCases()) {
        SCOPED_TRACE(c.name);
        // The server, the log and the question object are reset and reinstalled for each case, so
        // answers and files cannot carry over.
        m_server->Clear();
        ClearLog();
        ScriptedQuestions questions;
        questions.SetScript(c.script);
        InstallTransferThreadFactory(m_dispatcher, &questions);
        RemoteFolder("/dav/src/");
        RemoteFolder("/dav/src/sub/");
        RemoteFolder("/dav/src/sub/deep/");
        // Each case gets its own local folder, named after the case.
        const std::string local = m_local.Path(std::string("dl-") + c.name);
        for (const std::string& file : kTreeFiles) {
            RemoteFile("/dav/src/" + file, "remote " + file);
            fs::create_directories(fs::path(local + "/src/" + file).parent_path());
            // Every file exists on both sides with different content. The remote or local prefix
            // tells which side won.
            WriteFile(local + "/src/" + file, "local " + file);
        }
        // The order in which the download meets the files is taken from the server's tree, not
        // assumed.
        const std::vector<std::string> order = RemoteWalkOrder("/dav/src/");
        ASSERT_EQ(order.size(), kTreeFiles.size());

        Finished done = Run(
            MakeTask(TaskKind::Download, m_url, {Entry("/dav/src/", true)}, {Entry(local, true)}));

        EXPECT_FALSE(done.cancelled);
        CheckQuestions(c, questions.AskedSoFar(), order, local + "/src/", &m_done);
        const std::set<std::string> written = c.written(order);
        for (const std::string& file : kTreeFiles) {
            // Files the case writes hold the remote content, and the rest keep the local content.
            EXPECT_EQ(ReadFile(local + "/src/" + file),
                      (written.count(file) != 0 ? "remote " : "local ") + file);
        }
    }
}

TEST_F(ApacheEngineTest, EachOverwriteAnswerOnUpload) {
    for (const OverwriteCase& c : OverwriteCases()) {
        SCOPED_TRACE(c.name);
        m_server->Clear();
        ClearLog();
        ScriptedQuestions questions;
        questions.SetScript(c.script);
        InstallTransferThreadFactory(m_dispatcher, &questions);
        RemoteFolder("/dav/dst/");
        RemoteFolder("/dav/dst/src/");
        RemoteFolder("/dav/dst/src/sub/");
        RemoteFolder("/dav/dst/src/sub/deep/");
        // The local folder ends in src, so the upload lands in /dav/dst/src/, where every file
        // already exists.
        const std::string local = m_local.Path(std::string("ul-") + c.name) + "/src";
        for (const std::string& file : kTreeFiles) {
            RemoteFile("/dav/dst/src/" + file, "remote " + file);
            fs::create_directories(fs::path(local + "/" + file).parent_path());
            WriteFile(local + "/" + file, "local " + file);
        }
        Node tree(Entry(local, true));
        std::vector<LocalSkip> skipped;
        // The walk order comes from the same local tree builder the upload uses. Its callback
        // always returns false.
        BuildLocalTree(
            tree, [] { return false; }, skipped);
        std::vector<std::string> order;
        Flatten(tree, "", order);
        ASSERT_EQ(order.size(), kTreeFiles.size());

        Finished done = Run(
            MakeTask(TaskKind::Upload, m_url, {Entry(local, true)}, {Entry("/dav/dst/", true)}));

        EXPECT_FALSE(done.cancelled);
        // Upload questions name the remote target path, not the local file.
        CheckQuestions(c, questions.AskedSoFar(), order, "/dav/dst/src/", &m_done);
        const std::set<std::string> written = c.written(order);
        for (const std::string& file : kTreeFiles) {
            EXPECT_EQ(RemoteData("/dav/dst/src/" + file),
                      (written.count(file) != 0 ? "local " : "remote ") + file);
        }
    }
}

TEST_F(ApacheEngineTest, OpenReplacesTheLocalCopyWithoutAsking) {
    RemoteFile("/dav/doc.txt", "new");
    const std::string copy = m_local.Path("doc.txt");
    WriteFile(copy, "old");
    // An Open task replaces the existing local copy without asking, logging only the GET.
    Run(MakeTask(TaskKind::Open, m_url, {Entry("/dav/doc.txt", false)}, {Entry(copy, false)}));
    EXPECT_EQ(ReadFile(copy), "new");
    EXPECT_TRUE(m_questions.AskedSoFar().empty());
    EXPECT_EQ(LogLines(),
              std::vector<std::string>{"SUCCESS GET \"/dav/doc.txt\" -> \"" + copy + "\""});
}

TEST_F(ApacheEngineTest, DownloadedFilesFollowTheUmaskAndAreNotExecutable) {
    RemoteFile("/dav/m.txt", "m");
    // Each mask gives a different expected mode, for example 0666 & ~027 = 0640.
    for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const std::string folder = m_local.Path("umask" + std::to_string(mask));
        fs::create_directory(folder);
        // An executable file of the same name: its mode is not carried over.
        WriteFile(folder + "/m.txt", "old");
        ::chmod((folder + "/m.txt").c_str(), 0755);
        // The umask is changed only around the run and then put back, so later tests see the old
        // mask.
        const mode_t previous = ::umask(mask);
        m_questions.SetScript(
            [](std::size_t, const std::string&) { return Always(OverwriteAnswer::Overwrite); });
        Run(MakeTask(TaskKind::Download, m_url, {Entry("/dav/m.txt", false)},
                     {Entry(folder, true)}));
        ::umask(previous);
        struct stat info {};
        ASSERT_EQ(::stat((folder + "/m.txt").c_str(), &info), 0);
        // The new file is created with mode 0666 filtered through the umask and no execute bit,
        // whatever the old file had.
        EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
        EXPECT_EQ(ReadFile(folder + "/m.txt"), "m");
        // No temporary file is left beside it.
        EXPECT_EQ(LocalEntries(folder), std::set<std::string>{"m.txt"});
    }
}

// --- Remote operations -------------------------------------------------------------

TEST_F(ApacheEngineTest, DeleteGoesOnAfterAFailure) {
    RemoteFile("/dav/d1.txt", "1");
    RemoteFolder("/dav/d3/");
    RemoteFile("/dav/d3/inner.txt", "3");
    Finished done = Run(MakeTask(
        TaskKind::Delete, m_url,
        {Entry("/dav/d1.txt", false), Entry("/dav/missing.txt", false), Entry("/dav/d3/", true)}));
    EXPECT_FALSE(done.cancelled);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "SUCCESS DELETE \"/dav/d1.txt\"",
                              "ERROR DELETE \"/dav/missing.txt\" (404 Not Found)",
                              "SUCCESS DELETE \"/dav/d3/\"",
                          }));
    EXPECT_FALSE(RemoteExists("/dav/d1.txt"));
    // A folder with content inside is removed whole.
    EXPECT_FALSE(RemoteExists("/dav/d3"));
}

TEST_F(ApacheEngineTest, MakeFolderAndChangeFolder) {
    Run(MakeTask(TaskKind::MakeFolder, m_url, {Entry("/dav/新しいフォルダ", true)}));
    // Making the same folder again is logged as an error with the server's status.
    Run(MakeTask(TaskKind::MakeFolder, m_url, {Entry("/dav/新しいフォルダ", true)}));
    RemoteFile("/dav/新しいフォルダ/ä b.txt", "x");
    // A listing returns the folder's members in the task's destinations, not including the folder
    // itself. Non-ASCII names survive the round trip.
    Finished listed =
        Run(MakeTask(TaskKind::ChangeFolder, m_url, {Entry("/dav/新しいフォルダ/", true)}));
    ASSERT_EQ(listed.task.destinations.size(), 1u);
    EXPECT_EQ(listed.task.destinations[0].GetPath(), "/dav/新しいフォルダ/ä b.txt");
    // The size is the one byte of content "x".
    EXPECT_EQ(listed.task.destinations[0].GetSize(), 1);
    Finished missing = Run(MakeTask(TaskKind::ChangeFolder, m_url, {Entry("/dav/none/", true)}));
    // A missing folder gives an empty listing rather than stale entries.
    EXPECT_TRUE(missing.task.destinations.empty());
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "SUCCESS MKDIR \"/dav/新しいフォルダ\"",
                              "ERROR MKDIR \"/dav/新しいフォルダ\" (301 Moved Permanently)",
                              "SUCCESS PROPFIND \"/dav/新しいフォルダ/\"",
                              "ERROR PROPFIND \"/dav/none/\" (404 Not Found)",
                          }));
    // The listing's failure goes back to the window with the task.
    EXPECT_EQ(missing.task.failure.kind, webdav::FailureKind::Status);
    EXPECT_EQ(missing.task.failure.status, 404);
    EXPECT_EQ(listed.task.failure.kind, webdav::FailureKind::None);
    // A listing opens no progress window; the other tasks do.
    EXPECT_EQ(m_windows.workers.size(), 2u);
}

TEST_F(ApacheEngineTest, MoveOrCopyOntoAnExistingTargetAsksFirst) {
    struct Case {
        TaskKind kind;
        bool targetExists;
        int answer;
    };
    const Case cases[] = {
        {TaskKind::Move, true, kAnswerNo},  {TaskKind::Move, true, kAnswerYes},
        {TaskKind::Copy, true, kAnswerNo},  {TaskKind::Copy, true, kAnswerYes},
        {TaskKind::Move, false, kAnswerNo},  // nothing to ask about
    };
    for (const Case& c : cases) {
        const bool copy = c.kind == TaskKind::Copy;
        SCOPED_TRACE(std::string(copy ? "copy" : "move") + (c.targetExists ? " over" : " to new") +
                     (c.answer == kAnswerYes ? ", yes" : ", no"));
        m_server->Clear();
        ClearLog();
        ScriptedQuestions questions;
        // The script captures the current case by reference and gives its answer to every
        // question.
        questions.SetScript([&](std::size_t, const std::string&) { return c.answer; });
        InstallTransferThreadFactory(m_dispatcher, &questions);
        RemoteFile("/dav/s.txt", "source");
        if (c.targetExists) {
            RemoteFile("/dav/t.txt", "target");
        }

        Run(MakeTask(c.kind, m_url, {Entry("/dav/s.txt", false)}, {Entry("/dav/t.txt", false)}));

        const std::vector<ScriptedQuestions::Asked> asked = questions.AskedSoFar();
        if (c.targetExists) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_FALSE(asked[0].overwrite);
            // It is a yes/no question, not an overwrite question, and its text ends with the
            // target path.
            EXPECT_EQ(asked[0].text, "上書きしますか？\n/dav/t.txt");
        } else {
            EXPECT_TRUE(asked.empty());
        }
        // The operation runs when there was no target or the answer was yes.
        const bool acted = !c.targetExists || c.answer == kAnswerYes;
        if (acted) {
            EXPECT_EQ(LogLines(),
                      std::vector<std::string>{std::string("SUCCESS ") + (copy ? "COPY" : "MOVE") +
                                               " \"/dav/s.txt\" -> \"/dav/t.txt\""});
            EXPECT_EQ(RemoteData("/dav/t.txt"), "source");
            // After a move the source is gone, and after a copy it remains.
            EXPECT_EQ(RemoteExists("/dav/s.txt"), copy);
        } else {
            // A declined operation sends nothing and logs nothing.
            EXPECT_TRUE(LogLines().empty());
            EXPECT_EQ(RemoteData("/dav/s.txt"), "source");
            EXPECT_EQ(RemoteData("/dav/t.txt"), "target");
        }
    }
}

// --- Running beside, cancelling, stopping ------------------------------------------

TEST_F(ApacheEngineTest, AListingRunsWhileAnUploadWaitsOnAQuestion) {
    RemoteFile("/dav/up.txt", "remote");
    RemoteFile("/dav/other.txt", "o");
    const std::string file = m_local.Path("up.txt");
    WriteFile(file, "local");
    // Answering nothing leaves the question open. WaitOpen hands the test the pending answer to
    // resolve by hand.
    m_questions.SetScript([](std::size_t, const std::string&) { return std::nullopt; });

    m_dispatcher.AddTask(
        MakeTask(TaskKind::Upload, m_url, {Entry(file, false)}, {Entry("/dav/", true)}));
    std::shared_ptr<PendingAnswer> open = m_questions.WaitOpen();
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(m_windows.workers.size(), 1u);
    EXPECT_EQ(m_windows.workers[0]->GetTitle(), "アップロード");

    // The upload is busy; a listing still starts at once and comes back first.
    m_dispatcher.AddTask(MakeTask(TaskKind::ChangeFolder, m_url, {Entry("/dav/", true)}));
    // The listing finishes and is retired while the upload is still waiting on its question.
    Finished listed = RetireNext();
    EXPECT_EQ(listed.task.kind, TaskKind::ChangeFolder);
    std::set<std::string> names;
    for (const webdav::Resource& r : listed.task.destinations) {
        names.insert(r.GetPath());
    }
    EXPECT_EQ(names, (std::set<std::string>{"/dav/up.txt", "/dav/other.txt"}));
    // The dispatcher is still busy because the upload has not finished.
    EXPECT_TRUE(m_dispatcher.IsBusy());

    // Resolving the open question lets the upload go on and overwrite the remote file.
    open->Resolve(static_cast<int>(OverwriteAnswer::Overwrite));
    Finished uploaded = RetireNext();
    EXPECT_EQ(uploaded.task.kind, TaskKind::Upload);
    EXPECT_FALSE(uploaded.cancelled);
    EXPECT_EQ(RemoteData("/dav/up.txt"), "local");
    EXPECT_FALSE(m_dispatcher.IsBusy());
}

TEST_F(ApacheEngineTest, CancelDuringAQuestionEndsTheTask) {
    // The progress window's cancel while the overwrite question is open: the
    // question ends as "cancel", nothing more is written.
    RemoteFile("/dav/a.txt", "remote a");
    RemoteFile("/dav/b.txt", "remote b");
    const std::string folder = m_local.Path("L");
    fs::create_directory(folder);
    WriteFile(folder + "/a.txt", "local a");
    WriteFile(folder + "/b.txt", "local b");
    m_questions.SetScript([](std::size_t, const std::string&) { return std::nullopt; });

    m_dispatcher.AddTask(MakeTask(TaskKind::Download, m_url,
                                  {Entry("/dav/a.txt", false), Entry("/dav/b.txt", false)},
                                  {Entry(folder, true)}));
    std::shared_ptr<PendingAnswer> open = m_questions.WaitOpen();
    ASSERT_NE(open, nullptr);
    // The cancel comes from the task's progress window while the question is open.
    m_windows.workers.at(0)->RequestCancel();
    Finished done = RetireNext();
    EXPECT_TRUE(done.cancelled);
    // The cancel resolves the open question.
    EXPECT_TRUE(open->IsResolved());
    // The window's late answer changes nothing.
    EXPECT_FALSE(open->Resolve(static_cast<int>(OverwriteAnswer::Overwrite)));
    EXPECT_EQ(m_questions.AskedSoFar().size(), 1u);
    EXPECT_EQ(ReadFile(folder + "/a.txt"), "local a");
    EXPECT_EQ(ReadFile(folder + "/b.txt"), "local b");
    // Neither file was touched and no transfer was logged.
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(ApacheEngineTest, StopAllWhileAQuestionIsOpenDoesNotHang) {
    RemoteFile("/dav/q.txt", "remote");
    const std::string folder = m_local.Path("L");
    fs::create_directory(folder);
    WriteFile(folder + "/q.txt", "local");
    m_questions.SetScript([](std::size_t, const std::string&) { return std::nullopt; });
    m_dispatcher.AddTask(
        MakeTask(TaskKind::Download, m_url, {Entry("/dav/q.txt", false)}, {Entry(folder, true)}));
    // A second task waits behind it and must stay queued.
    m_dispatcher.AddTask(MakeTask(TaskKind::Delete, m_url, {Entry("/dav/q.txt", false)}));
    std::shared_ptr<PendingAnswer> open = m_questions.WaitOpen();
    ASSERT_NE(open, nullptr);

    // A deadlock here would hang the program's exit: guard it with a timer
    // that ends the test program instead.
    std::mutex mutex;
    std::condition_variable stopped;
    bool returned = false;
    // The watchdog waits up to 30 s for StopAll to return. std::_Exit ends the process without
    // running destructors, so a stuck worker cannot also block the exit.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!stopped.wait_for(lock, 30s, [&] { return returned; })) {
            std::fprintf(stderr, "StopAll did not return: deadlock\n");
            std::_Exit(1);
        }
    });
    const auto started = std::chrono::steady_clock::now();
    m_dispatcher.StopAll();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The flag is set under the mutex, so the watchdog's wait predicate cannot miss it.
        returned = true;
    }
    stopped.notify_all();
    watchdog.join();
    // StopAll must return well within the watchdog's limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);

    EXPECT_TRUE(open->IsResolved());
    EXPECT_FALSE(m_dispatcher.IsBusy());
    // After the stop both tasks are still counted in the queue: the stopped download and the
    // delete waiting behind it.
    EXPECT_EQ(m_dispatcher.GetQueueCount(), 2u);
    EXPECT_EQ(ReadFile(folder + "/q.txt"), "local");
    // The queued delete never ran.
    EXPECT_TRUE(RemoteExists("/dav/q.txt"));
    // The worker still said it was done; retiring a stopped worker is a no-op.
    std::optional<std::uint32_t> id = m_done.WaitPop(5s);
    ASSERT_TRUE(id.has_value());
    Task untouched;
    bool cancelled = false;
    m_dispatcher.RetireTask(*id, untouched, cancelled);
    // RetireTask leaves the out-parameters as they were for a stopped worker, so the task's id
    // stays empty.
    EXPECT_TRUE(untouched.id.empty());
}

// --- Canned servers: exact requests, hostile listings ------------------------------

TEST_F(EngineTest, UploadListsEachTargetFolderOnceAndTrustsNoMkcol) {
    // MKCOL answers 201 even for folders that exist (as rclone does); /x/
    // holds "Top.txt", which a server that ignores case takes for "top.txt".
    CannedHttpServer server([](const std::string& method, const std::string& path) {
        // MKCOL and PUT always report success, so a 201 from MKCOL says nothing about whether the
        // folder was new.
        if (method == "MKCOL" || method == "PUT") {
            return CannedReply(201, "Created", "", "");
        }
        // The listing of /x/ holds Top.txt, which differs from the local top.txt only in case.
        if (method == "PROPFIND" && path == "/x/") {
            return MultiStatus(Member("/x/", true) + Member("/x/Top.txt", false) +
                               Member("/x/D/", true));
        }
        if (method == "PROPFIND" && path == "/x/D/") {
            return MultiStatus(Member("/x/D/", true));
        }
        // Any other folder's listing is not found.
        if (method == "PROPFIND") {
            return CannedReply(404, "Not Found", "", "");
        }
        return CannedReply(200, "OK", "", "");
    });
    ASSERT_TRUE(server.IsRunning());
    // Every overwrite question is answered with Skip.
    m_questions.SetScript(
        [](std::size_t, const std::string&) { return Always(OverwriteAnswer::Skip); });
    WriteFile(m_local.Path("top.txt"), "t");
    WriteFile(m_local.Path("new.txt"), "n");
    fs::create_directories(m_local.Path("D/E"));
    WriteFile(m_local.Path("D/f.txt"), "f");
    WriteFile(m_local.Path("D/E/g.txt"), "g");
    WriteFile(m_local.Path("D/E/h.txt"), "h");

    Run(MakeTask(TaskKind::Upload, server.Url("/x/"),
                 {Entry(m_local.Path("top.txt"), false), Entry(m_local.Path("new.txt"), false),
                  Entry(m_local.Path("D"), true)},
                 {Entry("/x/", true)}));

    const std::vector<std::string> requests = server.Requests();
    SCOPED_TRACE(::testing::PrintToString(requests));
    const std::vector<std::string> expected = {
        "MKCOL /x/",        "PROPFIND /x/",    "PUT /x/new.txt", "MKCOL /x/D/",
        "PROPFIND /x/D/",   "PUT /x/D/f.txt",  "MKCOL /x/D/E/",  "PROPFIND /x/D/E/",
        "PUT /x/D/E/g.txt", "PUT /x/D/E/h.txt"};
    for (const std::string& request : expected) {
        EXPECT_NE(IndexOf(requests, request), -1) << request;
    }
    // One listing per folder, before its first file; folders before their files.
    EXPECT_LT(IndexOf(requests, "MKCOL /x/"), IndexOf(requests, "PROPFIND /x/"));
    // A listing still follows the successful MKCOL, because the engine does not take a 201 to mean
    // the folder is empty.
    EXPECT_LT(IndexOf(requests, "PROPFIND /x/"), IndexOf(requests, "PUT /x/new.txt"));
    EXPECT_LT(IndexOf(requests, "PROPFIND /x/D/"), IndexOf(requests, "PUT /x/D/f.txt"));
    EXPECT_LT(IndexOf(requests, "MKCOL /x/D/"), IndexOf(requests, "MKCOL /x/D/E/"));
    EXPECT_LT(IndexOf(requests, "PROPFIND /x/D/E/"), IndexOf(requests, "PUT /x/D/E/g.txt"));
    // Each folder is listed exactly once. The one extra request is the connect's OPTIONS.
    EXPECT_EQ(requests.size(), expected.size() + 1);  // and the OPTIONS of the connect
    // The file the listing holds was asked about and kept.
    const std::vector<ScriptedQuestions::Asked> asked = m_questions.AskedSoFar();
    ASSERT_EQ(asked.size(), 1u);
    // The local top.txt was asked about because the listing holds Top.txt, so names are matched
    // without regard to case. The Skip answer keeps its PUT from going out.
    EXPECT_EQ(asked[0].text, "/x/top.txt");
    EXPECT_EQ(IndexOf(requests, "PUT /x/top.txt"), -1);
}

TEST_F(EngineTest, CancelBeforeTheFirstFile) {
    WriteFile(m_local.Path("u.txt"), "u");
    for (const TaskKind kind : {TaskKind::Download, TaskKind::Upload}) {
        SCOPED_TRACE(TaskKindLabel(kind));
        std::mutex mutex;
        std::condition_variable changed;
        bool release = false;
        // The connect waits until the test has pressed cancel.
        CannedHttpServer server([&](const std::string& method, const std::string&) {
            if (method == "OPTIONS") {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait_for(lock, 30s, [&] { return release; });
                return CannedReply(200, "OK", "", "");
            }
            return MultiStatus(Member("/f/", true) + Member("/f/a.txt", false));
        });
        ASSERT_TRUE(server.IsRunning());
        // The window list is cleared so that index 0 is this loop's task.
        m_windows.workers.clear();
        const bool download = kind == TaskKind::Download;
        m_dispatcher.AddTask(
            MakeTask(kind, server.Url("/f/"),
                     {download ? Entry("/f/", true) : Entry(m_local.Path("u.txt"), false)},
                     {download ? Entry(m_local.Path("dl"), true) : Entry("/f/", true)}));
        ASSERT_EQ(m_windows.workers.size(), 1u);
        // The cancel is requested while the connect is still held open by the server.
        m_windows.workers[0]->RequestCancel();
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        changed.notify_all();
        Finished done = RetireNext();
        EXPECT_TRUE(done.cancelled);
        // The cancel ends the connect itself, whether it came before the
        // request went out or while it waited for the answer: the worker sends
        // nothing more.
        const std::vector<std::string> requests = server.Requests();
        EXPECT_LE(requests.size(), 1u);
        // If any request went out, it was the OPTIONS, and it came first.
        EXPECT_EQ(IndexOf(requests, "OPTIONS /f/"), requests.empty() ? -1 : 0);
        EXPECT_TRUE(LogLines().empty());
        // The cancelled download created no local folder.
        EXPECT_FALSE(fs::exists(m_local.Path("dl")));
    }
}

TEST(PendingAnswerTest, FirstAnswerWinsFromAnyThread) {
    // The constructor's value is what a Cancel resolves to. Here it is never used, because Resolve
    // from the other thread comes first.
    PendingAnswer answer(static_cast<int>(OverwriteAnswer::Cancel));
    EXPECT_FALSE(answer.IsResolved());
    std::thread window([&] { answer.Resolve(static_cast<int>(OverwriteAnswer::Skip)); });
    EXPECT_EQ(answer.Wait(), static_cast<int>(OverwriteAnswer::Skip));
    window.join();
    // Cancel returns false once there is an answer, and the earlier Skip stands.
    EXPECT_FALSE(answer.Cancel());
    EXPECT_EQ(answer.Wait(), static_cast<int>(OverwriteAnswer::Skip));

    PendingAnswer yesNo(kAnswerNo);
    std::thread canceller([&] { yesNo.Cancel(); });
    // Cancel from another thread wakes Wait with the value given to the constructor.
    EXPECT_EQ(yesNo.Wait(), kAnswerNo);
    canceller.join();
}

TEST_F(EngineTest, WithoutQuestionsNothingIsOverwritten) {
    // With no question object installed, an existing file is never overwritten.
    InstallTransferThreadFactory(m_dispatcher, nullptr);
    CannedHttpServer server([](const std::string& method, const std::string& path) {
        if (method == "PROPFIND" && path == "/f/") {
            return MultiStatus(Member("/f/", true) + Member("/f/a.txt", false));
        }
        return CannedReply(200, "OK", "", "remote");
    });
    ASSERT_TRUE(server.IsRunning());
    fs::create_directories(m_local.Path("f"));
    WriteFile(m_local.Path("f/a.txt"), "local");
    Run(MakeTask(TaskKind::Download, server.Url("/f/"), {Entry("/f/", true)},
                 {Entry(m_local.Path(), true)}));
    // The local file keeps its content even though the server would send "remote".
    EXPECT_EQ(ReadFile(m_local.Path("f/a.txt")), "local");
}

}  // namespace
