/*
 * Tests the local_folder helpers against a real disk: path normalisation, listing one folder into
 * webdav::Resource entries, and the rename, delete and make-folder operations. LocalFolderTest
 * gives each test a fresh temporary root from testsupport::TempDir, and Path joins relative names
 * onto that root. Refused operations are checked through their bool result, the reason string they
 * fill when one is passed, and a disk left as it was.
 */
#include "panes/local_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A private folder under the test temp folder, removed at the end.
class LocalFolderTest : public ::testing::Test {
protected:
    std::string Path(const std::string& relative) const { return m_root + "/" + relative; }
    void WriteFile(const std::string& relative, const std::string& bytes) const {
        testsupport::WriteFile(Path(relative), bytes);
    }
    std::string ReadFile(const std::string& relative) const {
        return testsupport::ReadFile(Path(relative));
    }

    testsupport::TempDir m_dir;
    // m_root can be set from m_dir only because m_dir is declared first, and members are built in
    // declaration order.
    std::string m_root = m_dir.Path();
};

TEST(LocalFolderPaths, FullAndParentFoldersAreNormalisedWithTrailingSlash) {
    struct Case {
        const char* folder;
        const char* full;
        const char* parent;
    };
    // Each case gives the input, the expected full path and the expected parent. Example: in
    // "/a/../b/c" the ".." cancels "a", giving "/b/c/" with parent "/b/". Dots and doubled slashes
    // fold away, ".." above the root stays at "/", and the parent of "/" is "/".
    const Case cases[] = {
        {"/", "/", "/"},      {"/a/b", "/a/b/", "/a/"},          {"/a/b/", "/a/b/", "/a/"},
        {"/a", "/a/", "/"},   {"//a//b/.", "/a/b/", "/a/"},      {"/a/../b/c", "/b/c/", "/b/"},
        {"/../..", "/", "/"}, {"/a b/.x/", "/a b/.x/", "/a b/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(local_folder::FullFolderPath(c.folder), c.full) << c.folder;
        EXPECT_EQ(local_folder::ParentFolder(c.folder), c.parent) << c.folder;
    }
    const std::string cwd = fs::current_path().string();
    // A relative folder resolves against the process's current directory, so the expected side is
    // built from cwd, not from a fixed path.
    EXPECT_EQ(local_folder::FullFolderPath("sub"), local_folder::FullFolderPath(cwd + "/sub"));
    EXPECT_EQ(local_folder::ParentFolder("sub"), local_folder::FullFolderPath(cwd));
}

TEST(LocalFolderPaths, FileNamePartIsAfterTheLastSlash) {
    EXPECT_EQ(local_folder::FileNamePart("/a/b.txt"), "b.txt");
    EXPECT_EQ(local_folder::FileNamePart("/.hidden"), ".hidden");
    EXPECT_EQ(local_folder::FileNamePart("plain"), "plain");
    // A trailing slash leaves an empty name part rather than the folder's own name.
    EXPECT_EQ(local_folder::FileNamePart("/a/"), "");
}

TEST_F(LocalFolderTest, ListsEveryEntryWithTypeSizeAndTime) {
    WriteFile("a.txt", "hello");
    WriteFile(".hidden", "");
    fs::create_directory(Path("sub"));
    // The link to a folder must list as a Collection, and the dangling link, whose target is
    // missing, as a File.
    fs::create_directory_symlink(Path("sub"), Path("link-to-sub"));
    fs::create_symlink(Path("missing"), Path("dangling"));
    // utimensat takes the access time first and the modification time second; only 1234567890
    // should come back from GetModifiedTime.
    const timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("a.txt").c_str(), times, 0), 0);
    // Past 4 GiB, so a 32-bit size anywhere on the way would show.
    {
        const int fd = ::open(Path("big").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // ftruncate extends the file to 5 GiB plus 3 bytes without writing data; 5LL keeps the
        // shift in 64 bits.
        ASSERT_EQ(::ftruncate(fd, (5LL << 30) + 3), 0);
        ::close(fd);
    }

    std::vector<webdav::Resource> entries;
    ASSERT_TRUE(local_folder::ListFolder(m_root, entries));
    std::map<std::string, webdav::Resource> byName;
    for (const webdav::Resource& entry : entries) {
        // Each listed path is the folder as given, one slash and the bare name.
        EXPECT_EQ(entry.GetPath(), m_root + "/" + local_folder::FileNamePart(entry.GetPath()));
        byName[local_folder::FileNamePart(entry.GetPath())] = entry;
    }
    // Six entries: a.txt, .hidden, sub, link-to-sub, dangling and big, so hidden names are listed
    // while "." and ".." are not.
    ASSERT_EQ(byName.size(), 6u);
    EXPECT_EQ(byName.count("."), 0u);
    EXPECT_EQ(byName.count(".."), 0u);

    EXPECT_EQ(byName["a.txt"].GetType(), webdav::Resource::File);
    EXPECT_EQ(byName["a.txt"].GetSize(), 5);
    EXPECT_EQ(byName["a.txt"].GetModifiedTime(), 1234567890);
    EXPECT_EQ(byName[".hidden"].GetType(), webdav::Resource::File);
    EXPECT_EQ(byName[".hidden"].GetSize(), 0);
    EXPECT_EQ(byName["sub"].GetType(), webdav::Resource::Collection);
    EXPECT_EQ(byName["sub"].GetSize(), 0);
    EXPECT_EQ(byName["link-to-sub"].GetType(), webdav::Resource::Collection);
    EXPECT_EQ(byName["dangling"].GetType(), webdav::Resource::File);
    EXPECT_EQ(byName["big"].GetSize(), (5LL << 30) + 3);

    // The same folder named with a trailing slash or a relative level.
    std::vector<webdav::Resource> again;
    // Naming the same folder through "sub/.." with a trailing slash must give the same count, with
    // every path still starting with m_root and a single slash.
    ASSERT_TRUE(local_folder::ListFolder(m_root + "/sub/../", again));
    EXPECT_EQ(again.size(), entries.size());
    for (const webdav::Resource& entry : again) {
        EXPECT_EQ(entry.GetPath().rfind(m_root + "/", 0), 0u) << entry.GetPath();
    }
}

TEST_F(LocalFolderTest, AFolderThatCannotBeReadListsNothing) {
    // The vector starts with three entries to show that a failed listing empties it instead of
    // leaving the old contents.
    std::vector<webdav::Resource> entries(3);
    EXPECT_FALSE(local_folder::ListFolder(Path("missing"), entries));
    EXPECT_TRUE(entries.empty());
    WriteFile("file", "x");
    // A regular file is not a folder, so listing it fails as well.
    EXPECT_FALSE(local_folder::ListFolder(Path("file"), entries));
    EXPECT_TRUE(entries.empty());
}

TEST(LocalFolderNames, PlainNamesOnly) {
    // Backslashes, names made only of three dots, spaces and non-ASCII letters all count as plain.
    for (const char* name : {"a", "a.txt", ".hidden", "...", "a b", "名前.txt", "a\\b"}) {
        EXPECT_TRUE(local_folder::IsPlainEntryName(name)) << name;
    }
    // The refused names are the empty one, "." and "..", names with a slash, and a name with an
    // embedded NUL, built with an explicit length of 3 so the NUL is kept.
    for (const std::string& name :
         {std::string(), std::string("."), std::string(".."), std::string("a/b"), std::string("/"),
          std::string("../x"), std::string("a\0b", 3)}) {
        EXPECT_FALSE(local_folder::IsPlainEntryName(name)) << name;
    }
}

TEST_F(LocalFolderTest, RenameStaysInsideTheFolderAndNeverReplaces) {
    fs::create_directory(Path("dir"));
    WriteFile("dir/a.txt", "a");
    WriteFile("dir/taken.txt", "keep me");

    // Only the last path part changes, so the file stays in dir, and a name with several dots is
    // accepted.
    EXPECT_TRUE(local_folder::RenameEntry(Path("dir/a.txt"), "b.tar.gz"));
    EXPECT_EQ(ReadFile("dir/b.tar.gz"), "a");
    EXPECT_FALSE(fs::exists(Path("dir/a.txt")));

    // Each refusal says why.
    for (const char* refused : {"../escaped", "sub/x", ".", "..", ""}) {
        std::string why;
        // Each refused name gives the same reason text and leaves the file where it was.
        EXPECT_FALSE(local_folder::RenameEntry(Path("dir/b.tar.gz"), refused, &why)) << refused;
        EXPECT_EQ(why, "フォルダの中の名前として使えません") << refused;
    }
    EXPECT_TRUE(fs::exists(Path("dir/b.tar.gz")));
    EXPECT_FALSE(fs::exists(Path("escaped")));

    std::string why;
    // An existing target is refused instead of replaced, with a reason of its own, and both files
    // keep their contents.
    EXPECT_FALSE(local_folder::RenameEntry(Path("dir/b.tar.gz"), "taken.txt", &why));
    EXPECT_EQ(why, "同じ名前の項目がすでにあります");
    EXPECT_EQ(ReadFile("dir/taken.txt"), "keep me");
    EXPECT_EQ(ReadFile("dir/b.tar.gz"), "a");

    // A folder, and a missing source.
    EXPECT_TRUE(local_folder::RenameEntry(Path("dir"), "renamed"));
    EXPECT_EQ(ReadFile("renamed/taken.txt"), "keep me");
    EXPECT_FALSE(local_folder::RenameEntry(Path("dir"), "again", &why));
    // A source that is already gone passes the system's ENOENT text through as the reason.
    EXPECT_EQ(why, std::strerror(ENOENT));
}

TEST_F(LocalFolderTest, DeleteRemovesForGoodButNeverFollowsLinks) {
    WriteFile("file", "x");
    fs::create_directories(Path("tree/a/b"));
    WriteFile("tree/a/b/deep", "x");
    WriteFile("tree/.hidden", "x");
    fs::create_directories(Path("outside"));
    WriteFile("outside/precious", "x");
    // The link inside the tree points outside it; deleting the tree must remove the link without
    // going into its target.
    fs::create_directory_symlink(Path("outside"), Path("tree/link"));
    fs::create_directory_symlink(Path("outside"), Path("link"));

    EXPECT_TRUE(local_folder::DeleteEntry(Path("file")));
    EXPECT_FALSE(fs::exists(Path("file")));
    EXPECT_TRUE(local_folder::DeleteEntry(Path("tree")));
    EXPECT_FALSE(fs::exists(Path("tree")));
    // Even named with a trailing slash, the link goes and its target stays.
    EXPECT_TRUE(local_folder::DeleteEntry(Path("link/")));
    EXPECT_FALSE(fs::is_symlink(Path("link")));
    EXPECT_EQ(ReadFile("outside/precious"), "x");

    // Both the root and an empty path are refused.
    EXPECT_FALSE(local_folder::DeleteEntry("/"));
    EXPECT_FALSE(local_folder::DeleteEntry(""));
}

TEST_F(LocalFolderTest, MakeFolderCreatesMissingLevelsInsideTheFolder) {
    // The missing levels a and b are created along with c.
    EXPECT_TRUE(local_folder::MakeFolder(m_root, "a/b/c"));
    EXPECT_TRUE(fs::is_directory(Path("a/b/c")));
    // A folder that already exists counts as success, and a trailing slash on the base is
    // accepted.
    EXPECT_TRUE(local_folder::MakeFolder(m_root + "/", "a/b/c"));  // already there
    // Leading, doubled and trailing slashes in the name are dropped, so "/x//y/" creates x/y under
    // the base.
    EXPECT_TRUE(local_folder::MakeFolder(m_root, "/x//y/"));
    EXPECT_TRUE(fs::is_directory(Path("x/y")));

    fs::create_directory(Path("inner"));
    // Names with a "." or ".." level, empty names and names made only of slashes are refused
    // before anything is made, so inner stays empty.
    for (const char* refused : {"../escaped", "p/../../escaped", "./q", "", "/", "//"}) {
        std::string why;
        EXPECT_FALSE(local_folder::MakeFolder(Path("inner"), refused, &why)) << refused;
        EXPECT_EQ(why, "フォルダの中の名前として使えません") << refused;
    }
    EXPECT_FALSE(fs::exists(Path("escaped")));
    EXPECT_TRUE(fs::is_empty(Path("inner")));

    // A file stands where a folder of the path should be: the system's reason.
    WriteFile("plain", "x");
    std::string why;
    // Where a file blocks the path, the reason comes from the system and not from the fixed texts,
    // so only its presence is checked.
    EXPECT_FALSE(local_folder::MakeFolder(m_root, "plain/sub", &why));
    EXPECT_FALSE(why.empty());
    // A file already holding the name also fails, unlike an existing folder.
    EXPECT_FALSE(local_folder::MakeFolder(m_root, "plain", &why));
    EXPECT_FALSE(why.empty());
}

}  // namespace
