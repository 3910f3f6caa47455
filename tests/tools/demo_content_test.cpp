// The demo server's sample files as a WebDAV client sees them: listed with
// their Japanese names and fixed dates, and open to changes, also when the
// server's workers run as another user than the one who wrote the files.
#include "tools/demo_content.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/apache_server.h"
#include "support/shared_apache.h"
#include "webdav/my_webdav.h"
#include "webdav/remote_path.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ApacheServer;

// Registered during static initialisation, so WebDAV::Init runs once before any test and Exit runs
// once after all of them; GoogleTest owns the environment object.
class Environment : public ::testing::Environment {
public:
    void SetUp() override { webdav::WebDAV::Init(); }
    void TearDown() override { webdav::WebDAV::Exit(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

// name -> resource, for the entries of a listing.
std::map<std::string, webdav::Resource> ListByName(MyWebDAV& dav, const std::string& folder) {
    // A listing that fails gives an empty map, which the tests then catch through the counts they
    // expect.
    std::map<std::string, webdav::Resource> byName;
    std::vector<webdav::Resource> entries;
    if (!dav.GetList(folder, &entries)) {
        return byName;
    }
    for (const webdav::Resource& entry : entries) {
        // Paths come back escaped from the server while the expected names are Japanese text, so
        // each path is unescaped before its name is taken.
        std::string path = UnescapePath(entry.GetPath());
        // A collection's path ends in a slash; dropping it lets rfind find the folder's own name,
        // so /dav/写真/ gives 写真. The size check leaves a lone "/" as it is.
        if (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        }
        const std::string name = path.substr(path.rfind('/') + 1);
        byName[name] = entry;
    }
    return byName;
}

class DemoContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing and then filling gives every test the same samples, whatever the previous test
        // changed.
        MIRLE_USE_SHARED_APACHE(m_server);
        m_server->Clear();
        std::string error;
        ASSERT_TRUE(demo::FillServedFolders(*m_server, &error)) << error;
    }
    void TearDown() override {
        // m_server stays null when the macro skipped the test or SetUp failed, so only a server
        // that was reached gets cleared.
        if (m_server != nullptr) {
            m_server->Clear();
        }
    }

    ApacheServer* m_server = nullptr;
};

TEST_F(DemoContentTest, EveryLocationListsTheSamplesWithTheirNamesTypesAndDates) {
    // The same samples must appear through the open location and through both locations that need
    // a login.
    for (const char* location : {"/dav/", "/basic/", "/digest/"}) {
        SCOPED_TRACE(location);
        MyWebDAV dav;
        dav.SetUserName(ApacheServer::kUser);
        dav.SetPassword(ApacheServer::kPassword);
        ASSERT_TRUE(dav.Connect(m_server->HttpUrl(location)));
        const auto top = ListByName(dav, location);
        EXPECT_EQ(static_cast<int>(top.size()), demo::kServedNameCount);
        for (int i = 0; i < demo::kServedNameCount; ++i) {
            EXPECT_EQ(top.count(demo::kServedNames[i]), 1u) << demo::kServedNames[i];
        }
        ASSERT_EQ(top.count("写真"), 1u);
        EXPECT_EQ(top.at("写真").GetType(), webdav::Resource::Collection);
        ASSERT_EQ(top.count("メモ.txt"), 1u);
        EXPECT_EQ(top.at("メモ.txt").GetType(), webdav::Resource::File);
        // 2026-04-12 08:47 UTC, whatever day the server runs on.
        EXPECT_EQ(top.at("メモ.txt").GetModifiedTime(), 1775983620);

        // The photo folder is expected to hold exactly two entries, one of them 桜.svg.
        const auto photos = ListByName(dav, std::string(location) + "写真/");
        EXPECT_EQ(photos.size(), 2u);
        EXPECT_EQ(photos.count("桜.svg"), 1u);
    }
}

TEST_F(DemoContentTest, TheSamplesCanBeChangedThroughTheServer) {
    MyWebDAV dav;
    dav.SetUserName(ApacheServer::kUser);
    dav.SetPassword(ApacheServer::kPassword);
    ASSERT_TRUE(dav.Connect(m_server->HttpUrl("/basic/")));

    char pattern[] = "/tmp/mirle-demo-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string upload = std::string(pattern) + "/up.txt";
    // The temporary ofstream is flushed and closed at the end of this statement, so Put reads all
    // three bytes.
    std::ofstream(upload) << "new";
    // Together these steps create a file in a sub-folder, overwrite a sample, move a file into a
    // folder and then delete that folder along with the moved file.
    EXPECT_TRUE(dav.Put("/basic/写真/新しい.txt", upload));
    EXPECT_TRUE(dav.Put("/basic/メモ.txt", upload));
    EXPECT_TRUE(dav.Move("/basic/報告書 2026.md", "/basic/資料/報告書 2026.md", false));
    EXPECT_TRUE(dav.Delete("/basic/資料/"));
    std::error_code ec;
    fs::remove_all(pattern, ec);

    const auto top = ListByName(dav, "/basic/");
    EXPECT_EQ(top.count("資料"), 0u);
    EXPECT_EQ(top.count("報告書 2026.md"), 0u);
    ASSERT_EQ(top.count("メモ.txt"), 1u);
    // 3 is the length of "new", which shows that the overwrite replaced the sample's body.
    EXPECT_EQ(top.at("メモ.txt").GetSize(), 3);
}

TEST(DemoLocalFolder, HoldsTheFilesToUpload) {
    char pattern[] = "/tmp/mirle-demo-local-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string error;
    EXPECT_TRUE(demo::FillLocalFolder(pattern, &error)) << error;
    EXPECT_TRUE(fs::is_regular_file(fs::path(pattern) / "旅行の計画.md"));
    EXPECT_TRUE(fs::is_directory(fs::path(pattern) / "アーカイブ"));
    // A parent folder that does not exist must fail, and the error must name the missing path.
    EXPECT_FALSE(demo::FillLocalFolder(std::string(pattern) + "/missing", &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    std::error_code ec;
    fs::remove_all(pattern, ec);
}

}  // namespace
