// Downloads from a server whose listings hold entries that are no plain
// names in the folder listed: escaped or raw "..", NULs, the folder again.

#include <algorithm>
#include <cctype>
#include <sstream>

#include "transfer/engine_fixture.h"
#include "transfer/transfer_thread.h"

namespace {

using namespace enginetest;

TEST_F(EngineTest, AHostileListingWritesNothingOutsideTheTarget) {
    // The listing of /f/ names escaped ".." entries, a NUL and a folder that climbs out, beside
    // the plain ok.txt and sub/.
    CannedHttpServer server([](const std::string& method, const std::string& path) {
        if (method == "PROPFIND" && path == "/f/") {
            return MultiStatus(Member("/f/", true) + Member("/f/..%2F..%2Fescaped.txt", false) +
                               Member("/f/evil%00.txt", false) + Member("/f/..%2F", true) +
                               Member("/f/ok.txt", false) + Member("/f/sub/", true));
        }
        if (method == "PROPFIND" && path == "/f/sub/") {
            // Itself, its parent and the top again: none is walked twice.
            return MultiStatus(Member("/f/sub/", true) + Member("/f/", true) +
                               Member("/f/sub/./", true) + Member("/f/sub/inner.txt", false));
        }
        if (method == "GET") {
            // Each body names the path it came from, so a file's content shows which request
            // filled it.
            return CannedReply(200, "OK", "application/octet-stream", "data of " + path);
        }
        return CannedReply(200, "OK", "", "");
    });
    ASSERT_TRUE(server.IsRunning());
    // The target is two levels below the local root, so a write that escaped by one or two levels
    // would still land in m_local and show in its listing.
    const std::string target = m_local.Path("in/target");
    fs::create_directories(target);

    Finished done = Run(MakeTask(TaskKind::Download, server.Url("/f/"), {Entry("/f/", true)},
                                 {Entry(target, true)}));

    EXPECT_FALSE(done.cancelled);
    // All of m_local is listed, not only the target, so that writes which escaped it are caught.
    EXPECT_EQ(LocalEntries(m_local.Path()),
              (std::set<std::string>{"in/", "in/target/", "in/target/f/", "in/target/f/ok.txt",
                                     "in/target/f/sub/", "in/target/f/sub/inner.txt"}));
    EXPECT_EQ(ReadFile(target + "/f/sub/inner.txt"), "data of /f/sub/inner.txt");
    std::vector<std::string> refused;
    int propfinds = 0;
    // Collects each refused GET line up to its " -> " and counts the successful listings.
    for (const std::string& line : LogLines()) {
        if (StartsWith(line, "ERROR GET ")) {
            refused.push_back(line.substr(0, line.find(" -> ")));
        } else if (StartsWith(line, "SUCCESS PROPFIND ")) {
            ++propfinds;
        }
    }
    // Sorted because the order of the refused entries is not checked.
    std::sort(refused.begin(), refused.end());
    // The cause the engine gives, in Japanese, for a name that cannot be saved locally.
    const std::string why = " (ローカルに保存できない名前です)";
    EXPECT_EQ(refused, (std::vector<std::string>{"ERROR GET \"/f/..%2F\"" + why,
                                                 "ERROR GET \"/f/..%2F..%2Fescaped.txt\"" + why,
                                                 "ERROR GET \"/f/evil%00.txt\"" + why}));
    // Only two listings, /f/ and /f/sub/: the parent, the folder again and sub/./ are not walked.
    EXPECT_EQ(propfinds, 2);
    for (const std::string& request : server.Requests()) {
        // None of the refused names, with their %2F or %00, was ever requested from the server.
        EXPECT_EQ(request.find("%2F"), std::string::npos) << request;
        EXPECT_EQ(request.find("%00"), std::string::npos) << request;
    }
}

TEST_F(EngineTest, AServerCannotMakeTheWalkEndless) {
    // Every folder holds one more folder.
    CannedHttpServer server([](const std::string& method, const std::string& path) {
        if (method == "PROPFIND") {
            // Each listing names the folder and one more folder d/ inside it, so the tree has no
            // end.
            return MultiStatus(Member(path, true) + Member(path + "d/", true));
        }
        return CannedReply(200, "OK", "", "");
    });
    ASSERT_TRUE(server.IsRunning());
    Finished done = Run(MakeTask(TaskKind::Download, server.Url("/f/"), {Entry("/f/", true)},
                                 {Entry(m_local.Path("deep"), true)}));
    EXPECT_FALSE(done.cancelled);
    const std::vector<std::string> lines = LogLines();
    const auto listings = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return StartsWith(line, "SUCCESS PROPFIND ");
    });
    // The walk lists exactly kMaxRemoteFolderDepth folders and writes one ERROR PROPFIND line
    // where it stops.
    EXPECT_EQ(static_cast<std::size_t>(listings), kMaxRemoteFolderDepth);
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& line) { return StartsWith(line, "ERROR PROPFIND "); }),
        1);
}

// --- The question seam on its own ---------------------------------------------------

TEST_F(EngineTest, RawDotDotEntriesInAListingStayInsideTheTarget) {
    // Hrefs as the server sends them, not escaped. One that resolves to no
    // member of the folder listed is no entry of it; a name that merely
    // starts with ".." is a name like any other.
    struct Case {
        const char* href;
        bool collection;
        // The extra entry the case must leave below the target, or nullptr when nothing more may
        // appear.
        const char* written;  // below the target, besides what every case writes
    };
    // Only the backslash name and "..." are kept as names; every other href resolves outside the
    // listed folder, or to it, and is dropped.
    const Case cases[] = {
        {"/f/..", false, nullptr},
        {"/f/../", true, nullptr},
        {"/f/../x.txt", false, nullptr},
        {"/f/../../y.txt", false, nullptr},
        {"/f/sub/../../z.txt", false, nullptr},
        {"/f/./..", false, nullptr},
        {"/f/%2E%2E", false, nullptr},
        {"/f/%2e%2e/", true, nullptr},
        {"../z.txt", false, nullptr},
        {"..", true, nullptr},
        {"/f/..\\w.txt", false, "f/..\\w.txt"},
        {"/f/...", false, "f/..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href);
        // The entry comes in the top folder's listing and in its sub-folder's.
        CannedHttpServer server([&](const std::string& method, const std::string& path) {
            if (method == "PROPFIND" && path == "/f/") {
                return MultiStatus(Member("/f/", true) + Member(c.href, c.collection) +
                                   Member("/f/sub/", true));
            }
            if (method == "PROPFIND" && path == "/f/sub/") {
                return MultiStatus(Member("/f/sub/", true) + Member(c.href, c.collection) +
                                   Member("/f/sub/inner.txt", false));
            }
            if (method == "GET") {
                return CannedReply(200, "OK", "application/octet-stream", "data of " + path);
            }
            return CannedReply(200, "OK", "", "");
        });
        ASSERT_TRUE(server.IsRunning());
        // The local tree is removed and remade each round so every case starts empty.
        fs::remove_all(m_local.Path("in"));
        const std::string target = m_local.Path("in/target");
        fs::create_directories(target);
        ClearLog();

        Finished done = Run(MakeTask(TaskKind::Download, server.Url("/f/"), {Entry("/f/", true)},
                                     {Entry(target, true)}));
        EXPECT_FALSE(done.cancelled);
        std::set<std::string> expected = {"in/", "in/target/", "in/target/f/", "in/target/f/sub/",
                                          "in/target/f/sub/inner.txt"};
        if (c.written != nullptr) {
            expected.insert(std::string("in/target/") + c.written);
        }
        EXPECT_EQ(LocalEntries(m_local.Path()), expected);
        for (const std::string& line : LogLines()) {
            // A dropped raw entry leaves no line in the log, so every line must be a SUCCESS.
            EXPECT_TRUE(StartsWith(line, "SUCCESS ")) << line;
        }
        // Nothing but the two folders and their files was asked for.
        for (const std::string& request : server.Requests()) {
            EXPECT_TRUE(StartsWith(request, "OPTIONS /f/") || StartsWith(request, "PROPFIND /f/") ||
                        StartsWith(request, "GET /f/"))
                << request;
            // The path after the method is split on '/' and each segment lowercased. For "GET
            // /f/sub/inner.txt" the segments are "", "f", "sub" and "inner.txt", and none may be
            // "..", "%2e%2e" or ".".
            std::istringstream segments(request.substr(request.find(' ') + 1));
            for (std::string segment; std::getline(segments, segment, '/');) {
                std::transform(segment.begin(), segment.end(), segment.begin(), ::tolower);
                EXPECT_TRUE(segment != ".." && segment != "%2e%2e" && segment != ".") << request;
            }
        }
    }
}

}  // namespace
