/*
 * Tests COpenFilePool, the table of opened remote copies keyed by exact local path, and the
 * recovered-copies helpers. Adding under an existing key replaces the record, and keys are rebuilt
 * after each addition and read by index through GetKeyAt. NoteContent and CheckAllNow mark a copy
 * Changed when its content hash differs from the server's. DeleteLocalCopies keeps edited copies
 * and a folder that took a copy's name. Listeners added with AddListener hear changes until
 * removed. MoveToRecovered moves files into the data folder under free names and gives a reason
 * for each failure.
 */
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

#include "openfiles/recovered_copies.h"
#include "support/temp_dir.h"

namespace {

// Collects the keys in index order through GetCount and GetKeyAt.
std::vector<std::string> Keys(const COpenFilePool& pool) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < pool.GetCount(); ++i) {
        keys.push_back(pool.GetKeyAt(i));
    }
    return keys;
}

// Uses lstat, so a path that exists as a link counts even when its target is gone.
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
    // The second Add under the same local path replaces the first record rather than adding a
    // second one.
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
    // Lookup folds no case in any part of the path, the folder included.
    EXPECT_EQ(pool.Lookup("/TMP/a.txt"), nullptr);
}

TEST(OpenFilePoolTest, KeysAreRebuiltAfterEveryAddition) {
    COpenFilePool pool;
    // /tmp/a comes twice: after the repeat the expected set does not grow, so the key count must
    // not grow either.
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
    // Asking for the key one past the end throws std::out_of_range.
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
    // missing has no file; neither it nor the folder may stop the deletion of last, which is added
    // after them.
    for (const std::string& path : {first, missing, folder, last}) {
        pool.Add(COpenFile(path, "/dav/x"));
    }
    // Deleting copies leaves every record in the pool, so the count stays 4.
    pool.DeleteLocalCopies();
    EXPECT_FALSE(Exists(first));
    EXPECT_FALSE(Exists(last));
    // Something else that took the copy's name is not deleted.
    EXPECT_TRUE(Exists(folder));
    EXPECT_EQ(pool.GetCount(), 4u);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An edit is noted only when the content differs from the server's; edited
// copies survive the clean-up at close, listeners hear every change.
TEST(OpenFilePoolTest, EditedCopiesAreNotedKeptAndReported) {
    testsupport::TempDir dir;
    const std::string same = dir.Path() + "/same.txt";
    const std::string edited = dir.Path() + "/edited.txt";
    const std::string late = dir.Path() + "/late.txt";
    COpenFilePool pool;
    int heard = 0;
    // AddListener returns an id that is used later to unregister; each of the three Adds below
    // calls the listener once.
    const int listener = pool.AddListener([&] { ++heard; });
    for (const std::string& path : {same, edited, late}) {
        std::ofstream(path) << "fetched";
        COpenFile file(path, "/dav/x");
        // The fetched snapshot's hash also becomes the server's hash, so each copy starts out
        // unedited.
        file.fetched = *SnapshotFile(path);
        file.serverSha256 = file.fetched.sha256;
        pool.Add(file);
    }
    EXPECT_EQ(heard, 3);

    std::ofstream(same) << "fetched";
    // Rewriting the same bytes gives the same hash, so no edit is reported.
    EXPECT_FALSE(pool.NoteContent(same, *SnapshotFile(same), 100));
    std::ofstream(edited) << "typed";
    // Different content switches the state to Changed and stores the given time, 100.
    EXPECT_TRUE(pool.NoteContent(edited, *SnapshotFile(edited), 100));
    EXPECT_EQ(pool.Lookup(edited)->state, OpenFileState::Changed);
    EXPECT_EQ(pool.Lookup(edited)->lastChange, 100);
    // A path not in the pool is ignored and gives false.
    EXPECT_FALSE(pool.NoteContent("/not/in/pool", *SnapshotFile(edited), 100));
    // Saved just before closing: no watcher report yet, the check finds it.
    std::ofstream(late) << "typed at the last moment";
    // CheckAllNow snapshots every copy itself at time 200, catching late.txt, which NoteContent
    // never saw.
    pool.CheckAllNow(200);
    EXPECT_EQ(pool.UnsavedCopies(), (std::vector<std::string>{edited, late}));
    EXPECT_EQ(pool.Lookup(same)->state, OpenFileState::Unchanged);

    pool.DeleteLocalCopies();
    EXPECT_FALSE(Exists(same));
    EXPECT_TRUE(Exists(edited));
    EXPECT_TRUE(Exists(late));

    // Update changes the record in place; once Uploaded, edited no longer counts as unsaved.
    pool.Update(edited, [](COpenFile& file) { file.state = OpenFileState::Uploaded; });
    EXPECT_EQ(pool.UnsavedCopies(), (std::vector<std::string>{late}));
    // Remove drops the record but leaves the file on disk.
    pool.Remove(late);
    EXPECT_EQ(pool.GetCount(), 2u);
    EXPECT_TRUE(Exists(late));
    const int before = heard;
    // After RemoveListener, a removal no longer reaches the listener.
    pool.RemoveListener(listener);
    pool.Remove(edited);
    EXPECT_EQ(heard, before);
}

TEST(RecoveredCopies, MoveIntoTheDataFolderUnderFreeNames) {
    testsupport::TempDir dir;
    const std::string data = dir.Path() + "/data";
    ::setenv("XDG_DATA_HOME", (data + "/").c_str(), 1);
    // The trailing slash in XDG_DATA_HOME is not doubled in the result.
    EXPECT_EQ(RecoveredFolder(), data + "/mirle/recovered/");
    ::setenv("XDG_DATA_HOME", "relative", 1);
    ::setenv("HOME", "/home/someone", 1);
    // A relative XDG_DATA_HOME is ignored in favour of HOME/.local/share.
    EXPECT_EQ(RecoveredFolder(), "/home/someone/.local/share/mirle/recovered/");

    const std::string a = dir.Path() + "/a.txt";
    const std::string b = dir.Path() + "/sub/a.txt";
    ASSERT_EQ(::mkdir((dir.Path() + "/sub").c_str(), 0700), 0);
    std::ofstream(a) << "one";
    std::ofstream(b) << "two";
    const std::string folder = data + "/mirle/recovered/";
    // Results come back in input order: the second a.txt gets " (2)" before its extension, and the
    // missing third gets an empty target and a non-empty reason.
    const auto kept = MoveToRecovered({a, b, dir.Path() + "/gone.txt"}, folder);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].to, folder + "a.txt");
    EXPECT_EQ(kept[1].to, folder + "a (2).txt");
    EXPECT_EQ(ReadAll(folder + "a.txt"), "one");
    EXPECT_EQ(ReadAll(folder + "a (2).txt"), "two");
    EXPECT_FALSE(Exists(a));
    EXPECT_TRUE(kept[2].to.empty());
    EXPECT_FALSE(kept[2].reason.empty());
}

// Instance returns the same object on every call.
TEST(OpenFilePoolTest, InstanceIsOnePool) {
    COpenFilePool& pool = COpenFilePool::Instance();
    EXPECT_EQ(&COpenFilePool::Instance(), &pool);
}

}  // namespace
