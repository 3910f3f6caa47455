// Every operation against Apache, names that need escaping, cancels and
// redirects.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "webdav/canned_http_server.h"
#include "webdav/operation_line.h"
#include "webdav/remote_path.h"
#include "webdav/webdav_fixture.h"

namespace webdavtest {
namespace {

// --- Every operation, plain HTTP --------------------------------------------

TEST_F(ApacheTest, EveryOperationWorksOverHttp) {
    MyWebDAV dav;
    ASSERT_TRUE(ConnectDav(dav));
    EXPECT_TRUE(dav.IsConnected());
    dav.SetUserAgent("mirle 1.0.0.0");

    EXPECT_TRUE(dav.MakeCollection("/dav/folder"));
    EXPECT_FALSE(dav.MakeCollection("/dav/folder")) << "an existing folder cannot be made";
    const std::string data = Pattern(300 * 1024 + 7);
    WriteFile(m_local.Path("up.bin"), data);
    ASSERT_TRUE(dav.Put("/dav/folder/a.bin", m_local.Path("up.bin")));
    EXPECT_EQ(ReadFile(m_server->LocalPath("/dav/folder/a.bin")), data);
    EXPECT_EQ(dav.bytesDone, static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(dav.bytesTotal, static_cast<std::int64_t>(data.size()));

    EXPECT_TRUE(dav.GetFileProperty("/dav/folder/a.bin"));
    EXPECT_TRUE(dav.GetFileProperty("/dav/folder/"));
    EXPECT_FALSE(dav.GetFileProperty("/dav/folder/missing.bin"));

    bool ok = false;
    auto members = List(dav, "/dav/", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].GetPath(), "/dav/folder/");
    EXPECT_EQ(members[0].GetType(), webdav::Resource::Collection);
    members = List(dav, "/dav/folder/", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].GetPath(), "/dav/folder/a.bin");
    EXPECT_EQ(members[0].GetType(), webdav::Resource::File);
    EXPECT_EQ(members[0].GetSize(), static_cast<std::int64_t>(data.size()));
    std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    EXPECT_LE(std::llabs(members[0].GetModifiedTime() - now), 120);

    ASSERT_TRUE(dav.Get("/dav/folder/a.bin", m_local.Path("down.bin")));
    EXPECT_EQ(ReadFile(m_local.Path("down.bin")), data);
    EXPECT_EQ(dav.bytesDone, static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(dav.bytesTotal, static_cast<std::int64_t>(data.size()));

    // Copy and move, with and without permission to overwrite.
    EXPECT_TRUE(dav.Copy("/dav/folder/a.bin", "/dav/b.bin", true));
    EXPECT_FALSE(dav.Copy("/dav/folder/a.bin", "/dav/b.bin", false));
    EXPECT_TRUE(dav.Copy("/dav/folder/a.bin", "/dav/b.bin", true));
    EXPECT_TRUE(dav.Copy("/dav/folder/", "/dav/folder2/", false)) << "a folder with its contents";
    EXPECT_EQ(ReadFile(m_server->LocalPath("/dav/folder2/a.bin")), data);
    EXPECT_FALSE(dav.Move("/dav/b.bin", "/dav/folder/a.bin", false));
    EXPECT_TRUE(dav.Move("/dav/b.bin", "/dav/c.bin", false));
    EXPECT_FALSE(dav.GetFileProperty("/dav/b.bin"));
    EXPECT_EQ(ReadFile(m_server->LocalPath("/dav/c.bin")), data);

    EXPECT_TRUE(dav.Delete("/dav/c.bin"));
    EXPECT_FALSE(dav.Delete("/dav/c.bin"));
    EXPECT_TRUE(dav.Delete("/dav/folder/"));
    EXPECT_TRUE(dav.Delete("/dav/folder2/"));
    EXPECT_EQ(PlainPaths(dav, "/dav/"), std::vector<std::string>{});

    // Failures: a missing file to fetch leaves no file at all.
    EXPECT_FALSE(dav.Get("/dav/missing.bin", m_local.Path("missing.bin")));
    EXPECT_FALSE(fs::exists(m_local.Path("missing.bin")));
    EXPECT_FALSE(dav.Put("/dav/nofolder/x.bin", m_local.Path("up.bin")));
    EXPECT_FALSE(dav.Put("/dav/x.bin", m_local.Path("no-such-local-file")));
    ok = true;
    List(dav, "/dav/missing/", &ok);
    EXPECT_FALSE(ok);

    // A missing folder is no connect failure; the listing reports it later.
    MyWebDAV other;
    EXPECT_TRUE(other.Connect(m_server->HttpUrl("/dav/not-there/")));

    dav.ExitThread();
    EXPECT_FALSE(dav.IsConnected());
}

TEST_F(ApacheTest, EmptyFileAndFileModeOfADownload) {
    MyWebDAV dav;
    ASSERT_TRUE(ConnectDav(dav));
    WriteFile(m_local.Path("empty"), "");
    ASSERT_TRUE(dav.Put("/dav/empty", m_local.Path("empty")));
    mode_t old = ::umask(027);
    bool ok = dav.Get("/dav/empty", m_local.Path("got"));
    ::umask(old);
    ASSERT_TRUE(ok);
    struct stat info {};
    ASSERT_EQ(::stat(m_local.Path("got").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the user's umask, never executable";
}

// --- Names that need escaping ------------------------------------------------

TEST_F(ApacheTest, NamesNeedingEscapesRoundTrip) {
    const std::vector<std::string> names = {
        "日本語のファイル.txt", "with space.txt", "100%.txt", "a#b.txt", "a+b.txt", "why?.txt",
        "%41%2F.txt",
    };
    MyWebDAV dav;
    ASSERT_TRUE(ConnectDav(dav));
    ASSERT_TRUE(dav.MakeCollection("/dav/フォルダ #1"));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string data = "contents of " + name;
        WriteFile(m_local.Path("src"), data);
        const std::string remote = "/dav/フォルダ #1/" + name;
        ASSERT_TRUE(dav.Put(remote, m_local.Path("src")));
        EXPECT_EQ(ReadFile(m_server->LocalPath(remote)), data) << "stored under its own name";
        EXPECT_EQ(PlainPaths(dav, "/dav/フォルダ #1/"), std::vector<std::string>{remote});
        EXPECT_EQ(RemoteBaseName(remote), name);

        ASSERT_TRUE(dav.Get(remote, m_local.Path(name)));
        EXPECT_EQ(ReadFile(m_local.Path(name)), data);

        EXPECT_TRUE(dav.Copy(remote, "/dav/" + name, false));
        EXPECT_TRUE(dav.Move("/dav/" + name, "/dav/moved " + name, false));
        EXPECT_EQ(ReadFile(m_server->LocalPath("/dav/moved " + name)), data);
        EXPECT_TRUE(dav.GetFileProperty("/dav/moved " + name));
        EXPECT_TRUE(dav.Delete("/dav/moved " + name));
        EXPECT_TRUE(dav.Delete(remote));
        EXPECT_FALSE(fs::exists(m_server->LocalPath(remote)));
    }
}

// --- Cancel --------------------------------------------------------------------

// Cancels from inside the transfer, as the progress window's button would
// between two blocks.
class CancellingDav : public MyWebDAV {
public:
    int OnBytesDone(const void* data, std::uint32_t length) override {
        if (++blocks == cancelAtBlock) {
            Abort();
        }
        return MyWebDAV::OnBytesDone(data, length);
    }
    int blocks = 0;
    int cancelAtBlock = 2;
};

TEST_F(ApacheTest, CancelledDownloadKeepsTheEarlierFileAndLeavesNoPart) {
    const std::string data = Pattern(4 * 1024 * 1024);
    WriteFile(m_server->LocalPath("/dav/big.bin"), data);
    WriteFile(m_local.Path("big.bin"), "earlier contents");

    CancellingDav dav;
    ASSERT_TRUE(ConnectDav(dav));
    bool ok = dav.Get("/dav/big.bin", m_local.Path("big.bin"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(FormatOperationLine(ok, "GET", "/dav/big.bin", m_local.Path("big.bin"),
                                  dav.GetLastFailure()),
              "CANCEL GET \"/dav/big.bin\" -> \"" + m_local.Path("big.bin") + "\"");
    EXPECT_LT(dav.bytesDone, static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(ReadFile(m_local.Path("big.bin")), "earlier contents");
    EXPECT_EQ(m_local.Names(), std::vector<std::string>{"big.bin"}) << "no partial file";

    // The cancel stays: a later download fails too and leaves the file alone.
    EXPECT_FALSE(dav.Get("/dav/big.bin", m_local.Path("big.bin")));
    EXPECT_EQ(dav.GetLastFailure().kind, webdav::FailureKind::Cancelled);
    EXPECT_EQ(ReadFile(m_local.Path("big.bin")), "earlier contents");
    EXPECT_EQ(m_local.Names(), std::vector<std::string>{"big.bin"});
}

TEST_F(ApacheTest, CancelledUploadFails) {
    const std::string data = Pattern(4 * 1024 * 1024);
    WriteFile(m_local.Path("big.bin"), data);
    CancellingDav dav;
    ASSERT_TRUE(ConnectDav(dav));
    bool ok = dav.Put("/dav/big.bin", m_local.Path("big.bin"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(FormatOperationLine(ok, "PUT", m_local.Path("big.bin"), "/dav/big.bin",
                                  dav.GetLastFailure()),
              "CANCEL PUT \"" + m_local.Path("big.bin") + "\" -> \"/dav/big.bin\"");
    EXPECT_NE(ReadFile(m_server->LocalPath("/dav/big.bin")), data);
    EXPECT_EQ(ReadFile(m_local.Path("big.bin")), data) << "the local file is only read";
}

TEST_F(ApacheTest, CancelBeforeATransferFailsIt) {
    MyWebDAV dav;
    ASSERT_TRUE(ConnectDav(dav));
    WriteFile(m_local.Path("a"), Pattern(200000));
    WriteFile(m_server->LocalPath("/dav/b"), "on the server");
    dav.Abort();
    EXPECT_FALSE(dav.Put("/dav/a", m_local.Path("a")));
    EXPECT_FALSE(fs::exists(m_server->LocalPath("/dav/a")));
    EXPECT_FALSE(dav.Get("/dav/b", m_local.Path("b")));
    EXPECT_EQ(dav.GetLastFailure().kind, webdav::FailureKind::Cancelled);
    EXPECT_EQ(m_local.Names(), std::vector<std::string>{"a"}) << "nothing written";
}

// --- Redirects -------------------------------------------------------------------

TEST_F(ApacheTest, FolderWithoutTrailingSlashIsListed) {
    MyWebDAV dav;
    ASSERT_TRUE(ConnectDav(dav));
    ASSERT_TRUE(dav.MakeCollection("/dav/sub/"));
    WriteFile(m_local.Path("a"), "x");
    ASSERT_TRUE(dav.Put("/dav/sub/a.txt", m_local.Path("a")));
    EXPECT_EQ(PlainPaths(dav, "/dav/sub"), std::vector<std::string>{"/dav/sub/a.txt"});
    EXPECT_TRUE(dav.GetFileProperty("/dav/sub"));
    EXPECT_TRUE(dav.Delete("/dav/sub"));
}

TEST(WebDavCanned, RedirectToTheSlashedFolderIsFollowedOnce) {
    CannedHttpServer server([&](const std::string& method, const std::string& path) {
        if (method == "OPTIONS") {
            return CannedReply(200, "OK", "", "");
        }
        if (path == "/f") {
            return CannedReply(301, "Moved", "text/html", "moved",
                               "Location: http://127.0.0.1:" + std::to_string(0) + "/f/\r\n");
        }
        if (path == "/f/") {
            return CannedReply(
                207, "Multi-Status", "application/xml",
                MultiStatus(Response("/f/", true, "") + Response("/f/a.txt", false, "")));
        }
        if (path == "/loop") {
            return CannedReply(302, "Found", "", "", "Location: /loop/\r\n");
        }
        if (path == "/loop/") {
            return CannedReply(302, "Found", "", "", "Location: /loop//\r\n");
        }
        return CannedReply(302, "Found", "", "", "Location: http://elsewhere.invalid/x/\r\n");
    });
    ASSERT_TRUE(server.IsRunning());
    webdav::WebDAV dav;
    ASSERT_TRUE(dav.Connect(server.Url("/")));
    bool ok = false;
    // The absolute Location names port 0, another server: not followed.
    List(dav, "/f", &ok);
    EXPECT_FALSE(ok);

    CannedHttpServer relative([&](const std::string&, const std::string& path) {
        if (path == "/f") {
            return CannedReply(301, "Moved", "", "", "Location: /f/\r\n");
        }
        return CannedReply(
            207, "Multi-Status", "application/xml",
            MultiStatus(Response("/f/", true, "") + Response("/f/a.txt", false, "")));
    });
    ASSERT_TRUE(dav.Connect(relative.Url("/")));
    auto members = List(dav, "/f", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].GetPath(), "/f/a.txt");

    ASSERT_TRUE(dav.Connect(server.Url("/")));
    List(dav, "/loop", &ok);
    EXPECT_FALSE(ok) << "followed once only";
    List(dav, "/other", &ok);
    EXPECT_FALSE(ok) << "never to another server";
    EXPECT_EQ(server.Requests().back(), "PROPFIND /other");
}

}  // namespace
}  // namespace webdavtest
