#include "openfiles/open_file_pool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

std::vector<std::string> Keys(const COpenFilePool& pool) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < pool.GetCount(); ++i) {
        keys.push_back(pool.GetKeyAt(i));
    }
    return keys;
}

bool Exists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

TEST(OpenFilePoolTest, SameLocalPathIsReplacedAndKeysAreCaseSensitive) {
    COpenFilePool pool;
    EXPECT_EQ(pool.GetCount(), 0u);
    EXPECT_EQ(pool.Lookup("/tmp/a.txt"), nullptr);

    // The same file name opened from two remote folders fetches to one copy.
    pool.Add(COpenFile("/tmp/a.txt", "/dav/one/a.txt"));
    pool.Add(COpenFile("/tmp/a.txt", "/dav/two/a.txt"));
    ASSERT_EQ(pool.GetCount(), 1u);
    EXPECT_EQ(pool.GetKeyAt(0), "/tmp/a.txt");
    ASSERT_NE(pool.Lookup("/tmp/a.txt"), nullptr);
    EXPECT_EQ(pool.Lookup("/tmp/a.txt")->remotePath, "/dav/two/a.txt");

    // Spellings that differ only in case are different files.
    pool.Add(COpenFile("/tmp/A.txt", "/dav/A.txt"));
    EXPECT_EQ(pool.GetCount(), 2u);
    EXPECT_EQ(pool.Lookup("/tmp/A.txt")->remotePath, "/dav/A.txt");
    EXPECT_EQ(pool.Lookup("/tmp/a.txt")->remotePath, "/dav/two/a.txt");
    EXPECT_EQ(pool.Lookup("/TMP/a.txt"), nullptr);
}

TEST(OpenFilePoolTest, KeysAreRebuiltAfterEveryAddition) {
    COpenFilePool pool;
    const std::vector<std::string> locals = {"/tmp/b", "/tmp/a", "/tmp/c", "/tmp/a",
                                             "/tmp/日本.txt"};
    std::set<std::string> expected;
    for (const std::string& local : locals) {
        pool.Add(COpenFile(local, "/dav" + local));
        expected.insert(local);
        std::vector<std::string> keys = Keys(pool);
        // Every key exactly once, each addressing its own entry.
        EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), expected);
        EXPECT_EQ(keys.size(), expected.size());
        for (const std::string& key : keys) {
            ASSERT_NE(pool.Lookup(key), nullptr);
            EXPECT_EQ(pool.Lookup(key)->localPath, key);
        }
    }
    std::multiset<std::string> visited;
    pool.ForEach([&](const COpenFile& file) { visited.insert(file.localPath); });
    EXPECT_EQ(visited, std::multiset<std::string>(expected.begin(), expected.end()));
    EXPECT_THROW(pool.GetKeyAt(pool.GetCount()), std::out_of_range);
}

TEST(OpenFilePoolTest, DeleteLocalCopiesSkipsFailuresAndKeepsEntries) {
    testsupport::TempDir scratch;
    const std::string dir = scratch.Path();
    const std::string first = dir + "/first.txt";
    const std::string missing = dir + "/missing.txt";
    const std::string folder = dir + "/folder";
    const std::string last = dir + "/last.txt";
    std::ofstream(first) << "1";
    std::ofstream(last) << "2";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

    COpenFilePool pool;
    for (const std::string& path : {first, missing, folder, last}) {
        pool.Add(COpenFile(path, "/dav/x"));
    }
    pool.DeleteLocalCopies();
    EXPECT_FALSE(Exists(first));
    EXPECT_FALSE(Exists(last));
    // Something else that took the copy's name is not deleted.
    EXPECT_TRUE(Exists(folder));
    EXPECT_EQ(pool.GetCount(), 4u);
}

TEST(OpenFilePoolTest, InstanceIsOnePool) {
    COpenFilePool& pool = COpenFilePool::Instance();
    EXPECT_EQ(&COpenFilePool::Instance(), &pool);
}

}  // namespace
