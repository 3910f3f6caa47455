#include "transfer/save_back.h"

#include "transfer/engine_fixture.h"

namespace {

using namespace enginetest;

class SaveBackTest : public ApacheEngineTest {
protected:
    // Opens /dav/doc.txt as the remote pane does and returns the finished
    // task: the copy and the server's version of it.
    Task OpenDoc(const std::string& data, bool strongTag = false) {
        RemoteFile("/dav/doc.txt", data);
        if (strongTag) {
            // Apache marks the tag of a file changed within the last second
            // weak; a second later the same file gets a strong one.
            std::this_thread::sleep_for(1100ms);
        }
        Task open = MakeTask(TaskKind::Open, m_url, {Entry("/dav/doc.txt", false)},
                             {Entry(m_local.Path("doc.txt"), false)});
        open.openWithTool = 1;
        return Run(open).task;
    }
    Task SaveBack(const Task& opened) {
        Task task = MakeTask(TaskKind::Upload, m_url, {Entry(m_local.Path("doc.txt"), false)},
                             {Entry("/dav/doc.txt", false)});
        task.saveBack = true;
        task.remoteVersion = opened.remoteVersion;
        return Run(task).task;
    }
};

TEST_F(SaveBackTest, EditedCopyGoesBackByteForByteAndAgainAfterTheNextEdit) {
    const Task opened = OpenDoc("first\n");
    ASSERT_FALSE(opened.remoteVersion.etag.empty());
    ASSERT_FALSE(opened.remoteVersion.lastModified.empty());
    std::string edited = "first\n";
    for (int i = 0; i < 256; ++i) {
        edited += static_cast<char>(i);
    }
    edited += "\r\n終わり";
    WriteFile(m_local.Path("doc.txt"), edited);

    const Task saved = SaveBack(opened);
    EXPECT_EQ(saved.saveBackResult, SaveBackResult::Uploaded);
    EXPECT_EQ(saved.savedTo, "/dav/doc.txt");
    EXPECT_EQ(RemoteData("/dav/doc.txt"), edited);
    EXPECT_TRUE(m_questions.AskedSoFar().empty());
    EXPECT_EQ(LogLines().back(),
              "SUCCESS PUT \"" + m_local.Path("doc.txt") + "\" -> \"/dav/doc.txt\"");
    // The version written is the base of the next save: no conflict with
    // itself.
    ASSERT_FALSE(saved.remoteVersion.etag.empty());
    EXPECT_NE(saved.remoteVersion.etag, opened.remoteVersion.etag);
    WriteFile(m_local.Path("doc.txt"), "second");
    EXPECT_EQ(SaveBack(saved).saveBackResult, SaveBackResult::Uploaded);
    EXPECT_EQ(RemoteData("/dav/doc.txt"), "second");
}

// Someone else saved the server's file after it was opened: nothing is
// written without the user's word, and each answer does what it says.
TEST_F(SaveBackTest, ServerFileChangedInBetweenAsksAndFollowsTheAnswer) {
    struct Case {
        ConflictAnswer answer;
        SaveBackResult result;
        std::string serverAfter;
        bool copyBeside;
    };
    const std::vector<Case> cases = {
        {ConflictAnswer::Cancel, SaveBackResult::Declined, "theirs", false},
        {ConflictAnswer::Overwrite, SaveBackResult::Uploaded, "mine", false},
        {ConflictAnswer::SaveAs, SaveBackResult::Uploaded, "theirs", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        m_remote->Clear();
        // The strong tag is checked by the server (If-Match), the weak ones
        // by a HEAD first.
        const Task opened = OpenDoc("original", c.copyBeside);
        EXPECT_EQ(IsWeakOrMissingTag(opened.remoteVersion.etag), !c.copyBeside);
        // A different length, so that even a server that names versions by
        // size and time alone sees the change within the same second.
        RemoteFile("/dav/doc.txt", "theirs");
        WriteFile(m_local.Path("doc.txt"), "mine");
        m_questions.SetScript(
            [&](std::size_t, const std::string&) { return static_cast<int>(c.answer); });
        const std::size_t askedBefore = m_questions.AskedSoFar().size();

        const Task saved = SaveBack(opened);

        const auto asked = m_questions.AskedSoFar();
        ASSERT_EQ(asked.size(), askedBefore + 1);
        EXPECT_EQ(asked.back().text, ConflictQuestionText("/dav/doc.txt"));
        EXPECT_EQ(saved.saveBackResult, c.result);
        EXPECT_EQ(RemoteData("/dav/doc.txt"), c.serverAfter);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_server->LocalPath("/dav/"))) {
            names.push_back(entry.path().filename().string());
        }
        if (c.copyBeside) {
            ASSERT_EQ(names.size(), 2u);
            EXPECT_NE(saved.savedTo, "/dav/doc.txt");
            EXPECT_EQ(saved.savedTo.rfind("/dav/doc (編集 ", 0), 0u) << saved.savedTo;
            EXPECT_EQ(RemoteData(saved.savedTo), "mine");
        } else {
            EXPECT_EQ(names.size(), 1u);
        }
        const std::string last = LogLines().back();
        EXPECT_EQ(StartsWith(last, "SUCCESS PUT"), c.result == SaveBackResult::Uploaded) << last;
    }
}

TEST(SameRemoteVersion, ComparesTagsWeaklyElseDates) {
    struct Case {
        webdav::Validators before, now;
        bool same;
    };
    const std::vector<Case> cases = {
        {{"\"a\"", "d1"}, {"W/\"a\"", "d2"}, true}, {{"\"a\"", "d1"}, {"\"b\"", "d1"}, false},
        {{"", "d1"}, {"\"b\"", "d1"}, true},        {{"", "d1"}, {"", "d2"}, false},
        {{"", ""}, {"\"b\"", "d2"}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameRemoteVersion(c.before, c.now), c.same)
            << c.before.etag << c.before.lastModified << " / " << c.now.etag << c.now.lastModified;
    }
}

TEST(ConflictCopyPath, KeepsFolderAndExtensionAndCountsAttempts) {
    const std::time_t when = 0;
    std::tm local{};
    ::localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string s = stamp;
    EXPECT_EQ(ConflictCopyPath("/d/a.txt", when), "/d/a (編集 " + s + ").txt");
    EXPECT_EQ(ConflictCopyPath("/d/a.tar.gz", when, 3), "/d/a.tar (編集 " + s + "-3).gz");
    EXPECT_EQ(ConflictCopyPath("/.bashrc", when), "/.bashrc (編集 " + s + ")");
    EXPECT_EQ(ConflictCopyPath("/d/noext", when), "/d/noext (編集 " + s + ")");
}

}  // namespace
