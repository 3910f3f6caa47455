#include "panes/remote_pane_tasks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

webdav::Resource Entry(const std::string& path, webdav::Resource::Type type) {
    webdav::Resource entry;
    entry.SetPath(path);
    entry.SetType(type);
    entry.SetSize(7);
    return entry;
}

TEST(RemotePaneTasks, TasksCarryTheirEntriesAndTargets) {
    const std::vector<webdav::Resource> selection = {Entry("/dav/a/", webdav::Resource::Collection),
                                                     Entry("/dav/b.txt", webdav::Resource::File)};

    const Task listing = MakeListingTask("/dav/sub/");
    EXPECT_EQ(listing.kind, TaskKind::ChangeFolder);
    ASSERT_EQ(listing.sources.size(), 1u);
    EXPECT_EQ(listing.sources[0].GetPath(), "/dav/sub/");
    EXPECT_EQ(listing.sources[0].GetType(), webdav::Resource::Collection);
    EXPECT_TRUE(listing.destinations.empty());
    EXPECT_TRUE(listing.id.empty());

    const Task download = MakeDownloadTask(selection, "/home/u/dl");
    EXPECT_EQ(download.kind, TaskKind::Download);
    ASSERT_EQ(download.sources.size(), 2u);
    EXPECT_EQ(download.sources[1].GetPath(), "/dav/b.txt");
    EXPECT_EQ(download.sources[1].GetSize(), 7);  // as listed
    ASSERT_EQ(download.destinations.size(), 1u);
    EXPECT_EQ(download.destinations[0].GetPath(), "/home/u/dl");
    EXPECT_EQ(download.destinations[0].GetType(), webdav::Resource::Collection);

    const Task upload = MakeUploadTask(selection, "/dav/x/");
    EXPECT_EQ(upload.kind, TaskKind::Upload);
    EXPECT_EQ(upload.sources.size(), 2u);
    ASSERT_EQ(upload.destinations.size(), 1u);
    EXPECT_EQ(upload.destinations[0].GetPath(), "/dav/x/");
    EXPECT_EQ(upload.destinations[0].GetType(), webdav::Resource::Collection);

    const Task erase = MakeDeleteTask(selection);
    EXPECT_EQ(erase.kind, TaskKind::Delete);
    EXPECT_EQ(erase.sources.size(), 2u);
    EXPECT_TRUE(erase.destinations.empty());

    const Task copy = MakeCopyTask("/dav/a.txt", "/dav/x/a.txt");
    EXPECT_EQ(copy.kind, TaskKind::Copy);
    EXPECT_EQ(copy.sources.at(0).GetPath(), "/dav/a.txt");
    EXPECT_EQ(copy.destinations.at(0).GetPath(), "/dav/x/a.txt");

    const Task open = MakeOpenTask("/dav/r.txt", "/tmp/p/r.txt", true);
    EXPECT_EQ(open.kind, TaskKind::Open);
    EXPECT_EQ(open.openWithTool, 1);
    EXPECT_EQ(open.sources.at(0).GetType(), webdav::Resource::File);
    EXPECT_EQ(open.destinations.at(0).GetPath(), "/tmp/p/r.txt");
    EXPECT_EQ(MakeOpenTask("/dav/r.txt", "/tmp/p/r.txt", false).openWithTool, 0);
}

TEST(RemotePaneTasks, RenameStaysInTheFolderAndPassesTheNameOn) {
    struct Case {
        const char* path;
        const char* newName;
        const char* target;
    } cases[] = {
        {"/dav/a.txt", "b.txt", "/dav/b.txt"},
        {"/dav/sub/", "other", "/dav/other"},  // a folder's own trailing "/"
        {"/dav/日本語.txt", "名前.txt", "/dav/名前.txt"},
        {"/dav/a.txt", "x/y.txt", "/dav/x/y.txt"},  // the server decides
        {"/dav/a b.txt", "c d.txt", "/dav/c d.txt"},
    };
    for (const Case& c : cases) {
        const Task task = MakeRenameTask(c.path, c.newName);
        EXPECT_EQ(task.kind, TaskKind::Move) << c.path;
        EXPECT_EQ(task.sources.at(0).GetPath(), c.path);
        EXPECT_EQ(task.destinations.at(0).GetPath(), c.target) << c.path;
    }
}

TEST(RemotePaneTasks, NewFolderIsResolvedInTheCurrentFolderInPlainForm) {
    struct Case {
        const char* folder;
        const char* name;
        const char* path;
    } cases[] = {
        {"/dav/", "new", "/dav/new/"},           {"/dav", "new", "/dav/new/"},
        {"/dav/", "a b%", "/dav/a b%/"},  // typed text is a name, not an escape
        {"/dav/", "フォルダ", "/dav/フォルダ/"}, {"/", "x", "/x/"},
    };
    for (const Case& c : cases) {
        const Task task = MakeFolderTask(c.folder, c.name);
        EXPECT_EQ(task.kind, TaskKind::MakeFolder);
        ASSERT_EQ(task.sources.size(), 1u);
        EXPECT_EQ(task.sources[0].GetPath(), c.path) << c.folder << " + " << c.name;
        EXPECT_TRUE(task.destinations.empty());
    }
}

TEST(RemotePaneTasks, OpenCopyLandsInTheTemporaryFolderUnderItsBaseName) {
    EXPECT_EQ(OpenCopyPath("/run/t", "/dav/sub/a.txt"), "/run/t/a.txt");
    EXPECT_EQ(OpenCopyPath("/run/t/", "/dav/other/a.txt"), "/run/t/a.txt");  // one shared copy
    EXPECT_EQ(OpenCopyPath("/run/t", "/dav/資料 1.txt"), "/run/t/資料 1.txt");
    // Names that would leave the folder or hit the folder itself.
    EXPECT_EQ(OpenCopyPath("/run/t", "/dav/.."), "");
    EXPECT_EQ(OpenCopyPath("/run/t", "/dav/."), "");
    EXPECT_EQ(OpenCopyPath("/run/t", "/"), "");
    EXPECT_EQ(OpenCopyPath("/run/t", std::string("/dav/a\0b", 8)), "");
    EXPECT_EQ(OpenCopyPath("", "/dav/a.txt"), "");
}

TEST(RemotePaneTasks, ActionAfterEachKind) {
    struct Case {
        TaskKind kind;
        bool cancelled;
        FinishedAction action;
    } cases[] = {
        {TaskKind::Download, false, FinishedAction::RefreshLocal},
        {TaskKind::Download, true, FinishedAction::RefreshLocal},
        {TaskKind::Upload, true, FinishedAction::ListAgain},
        {TaskKind::Move, false, FinishedAction::ListAgain},
        {TaskKind::Copy, false, FinishedAction::ListAgain},
        {TaskKind::Delete, true, FinishedAction::ListAgain},
        {TaskKind::MakeFolder, false, FinishedAction::ListAgain},
        {TaskKind::ChangeFolder, true, FinishedAction::ShowListing},
        {TaskKind::Open, false, FinishedAction::OpenCopy},
        {TaskKind::Open, true, FinishedAction::None},
        {TaskKind::Unknown, false, FinishedAction::None},
        {static_cast<TaskKind>(42), false, FinishedAction::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ActionAfterTask(c.kind, c.cancelled), c.action)
            << static_cast<int>(c.kind) << " cancelled " << c.cancelled;
    }
}

TEST(RemotePaneTasks, AFailedListingTellsWhyWithoutThePassword) {
    using webdav::Failure;
    using webdav::FailureKind;
    Task listing = MakeListingTask("/dav/sub/");
    listing.endpoint.url = "https://user:secret@dav.example:8443/dav/";
    struct Case {
        Failure failure;
        bool cancelled;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{FailureKind::None, 0, ""}, false, ""},
        {{FailureKind::Cancelled, 0, ""}, false, ""},
        {{FailureKind::Status, 401, ""}, true, ""},
        {{FailureKind::Status, 401, ""},
         false,
         "ホスト[dav.example:8443]"
         "にログインできませんでした。\nユーザー名またはパスワードが違います。"
         "\n(401 Unauthorized)"},
        {{FailureKind::Status, 407, ""},
         false,
         "ホスト[dav.example:8443]"
         "にログインできませんでした。\nユーザー名またはパスワードが違います。"
         "\n(407 Proxy Authentication Required)"},
        {{FailureKind::ConnectionRefused, 0, ""},
         false,
         "ホスト[dav.example:8443]に接続できませんでした。\n(connection refused)"},
        {{FailureKind::TimedOut, 0, ""},
         false,
         "ホスト[dav.example:8443]に接続できませんでした。\n(timed out)"},
        {{FailureKind::CertificateRefused, 0, ""},
         false,
         "ホスト[dav.example:8443]のSSLサーバ証明書を受け入れなかったため、接続しませんでした。"
         "\n(certificate refused)"},
        {{FailureKind::NotMultiStatus, 200, "OK"},
         false,
         "フォルダ[/dav/sub/]の一覧を取得できませんでした。\n(200 OK, not 207)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        listing.failure = c.failure;
        EXPECT_EQ(ListingFailureText(listing, c.cancelled), c.text);
    }
    // Other tasks tell by their log lines alone.
    Task upload = MakeUploadTask({}, "/dav/");
    upload.failure = {FailureKind::ConnectionRefused, 0, ""};
    EXPECT_EQ(ListingFailureText(upload, false), "");
}

}  // namespace
