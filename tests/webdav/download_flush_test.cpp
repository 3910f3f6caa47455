// Which downloads are flushed to the disk before they take their name. This
// program replaces fsync for itself alone (the definition here wins over the
// C library's), so it is a test program of its own.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/apache_server.h"
#include "support/files.h"
#include "support/shared_apache.h"
#include "webdav/webdav.h"

namespace {

std::atomic<int> g_fsyncCalls{0};

}  // namespace

extern "C" int fsync(int fd) {
    g_fsyncCalls.fetch_add(1);
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

namespace fs = std::filesystem;

using testsupport::ReadFile;

TEST(DownloadFlushTest, OnlyADownloadThatReplacesAFileIsFlushed) {
    testsupport::ApacheServer* server = nullptr;
    MIRLE_USE_SHARED_APACHE(server);
    server->Clear();
    std::ofstream(server->LocalPath("/dav/a.txt"), std::ios::binary) << "served";
    const fs::path folder =
        fs::temp_directory_path() / ("mirle-flush-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    ASSERT_TRUE(webdav::WebDAV::Init());
    {
        webdav::WebDAV dav;
        ASSERT_TRUE(dav.Connect(server->HttpUrl("/dav/")));

        // A new file has nothing earlier to lose: no flush per file.
        g_fsyncCalls = 0;
        ASSERT_TRUE(dav.Get("/dav/a.txt", (folder / "new.txt").string()));
        EXPECT_EQ(g_fsyncCalls.load(), 0);
        EXPECT_EQ(ReadFile(folder / "new.txt"), "served");

        // Over an earlier file the new bytes reach the disk before the rename.
        std::ofstream(folder / "old.txt", std::ios::binary) << "earlier";
        g_fsyncCalls = 0;
        ASSERT_TRUE(dav.Get("/dav/a.txt", (folder / "old.txt").string()));
        EXPECT_EQ(g_fsyncCalls.load(), 1);
        EXPECT_EQ(ReadFile(folder / "old.txt"), "served");
    }
    webdav::WebDAV::Exit();
    fs::remove_all(folder);
}

}  // namespace
