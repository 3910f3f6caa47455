#include "platform/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

using testsupport::ModeOf;
using testsupport::TempDir;

const std::string Uid = std::to_string(::geteuid());

}  // namespace

TEST(TempFolder, RuntimeDirFirstThenTmpDirCreatedPrivate) {
    TempDir runtime;
    TempDir tmp;
    EXPECT_EQ(ResolveUserTempFolder(runtime.Path(), tmp.Path()), runtime.Path() + "/mirle/");
    EXPECT_EQ(ModeOf(runtime.Path() + "/mirle"), 0700u);
    // Again: the existing folder is taken as it is.
    EXPECT_EQ(ResolveUserTempFolder(runtime.Path(), tmp.Path()), runtime.Path() + "/mirle/");

    EXPECT_EQ(ResolveUserTempFolder("", tmp.Path()), tmp.Path() + "/mirle-" + Uid + "/");
    EXPECT_EQ(ModeOf(tmp.Path() + "/mirle-" + Uid), 0700u);
    // A relative or missing runtime folder is not used.
    EXPECT_EQ(ResolveUserTempFolder("relative", tmp.Path()), tmp.Path() + "/mirle-" + Uid + "/");
    EXPECT_EQ(ResolveUserTempFolder(runtime.Path() + "/missing", tmp.Path()),
              tmp.Path() + "/mirle-" + Uid + "/");
}

// Someone prepared our folder's name: a link, an open folder or a file. It is
// left alone and a fresh private folder is used instead.
TEST(TempFolder, RefusesAPreparedNameAndFallsBackToAFreshFolder) {
    TempDir tmp;
    TempDir elsewhere;
    const std::string usual = tmp.Path() + "/mirle-" + Uid;
    const auto expectFallback = [&] {
        const std::string chosen = ResolveUserTempFolder("", tmp.Path());
        ASSERT_FALSE(chosen.empty());
        EXPECT_NE(chosen, usual + "/");
        EXPECT_EQ(chosen.rfind(tmp.Path() + "/mirle-" + Uid + "-", 0), 0u) << chosen;
        EXPECT_EQ(chosen.back(), '/');
        EXPECT_TRUE(IsPrivateFolder(chosen));
    };

    ASSERT_EQ(::symlink(elsewhere.Path().c_str(), usual.c_str()), 0);
    ::chmod(elsewhere.Path().c_str(), 0700);
    EXPECT_FALSE(IsPrivateFolder(usual));
    expectFallback();
    std::filesystem::remove(usual);

    ASSERT_EQ(::mkdir(usual.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(usual.c_str(), 0755), 0);
    expectFallback();
    EXPECT_EQ(ModeOf(usual), 0755u);  // not repaired behind the owner's back
    std::filesystem::remove(usual);

    {
        FILE* f = std::fopen(usual.c_str(), "w");
        std::fclose(f);
    }
    expectFallback();
}

TEST(TempFolder, PrivateMeansOurDirectoryWithNoGroupOrOtherBits) {
    TempDir tmp;
    const std::string folder = tmp.Path() + "/p";
    EXPECT_FALSE(IsPrivateFolder(folder));
    EXPECT_TRUE(MakePrivateFolder(folder));
    EXPECT_TRUE(IsPrivateFolder(folder + "/"));
    ::chmod(folder.c_str(), 0710);
    EXPECT_FALSE(IsPrivateFolder(folder));
    EXPECT_FALSE(MakePrivateFolder(folder));
    // Owned by someone else: the root folder stands in when we are not root.
    if (::geteuid() != 0) {
        EXPECT_FALSE(IsPrivateFolder("/"));
    }
}

TEST(TempFolder, UserTempFolderIsStableAndRemadeIfRemoved) {
    const std::string first = UserTempFolder();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), '/');
    EXPECT_TRUE(IsPrivateFolder(first));
    EXPECT_EQ(UserTempFolder(), first);
    if (std::filesystem::is_empty(first)) {
        std::filesystem::remove(first);
        EXPECT_EQ(UserTempFolder(), first);
        EXPECT_TRUE(IsPrivateFolder(first));
    }
}
