#include "webdav/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

webdav::Resource Entry(const std::string& path, webdav::Resource::Type type) {
    webdav::Resource r;
    r.SetPath(path);
    r.SetType(type);
    return r;
}

std::vector<std::string> SortedPaths(std::vector<webdav::Resource> entries) {
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> paths;
    for (const auto& e : entries) {
        paths.push_back(e.GetPath());
    }
    return paths;
}

constexpr auto kFile = webdav::Resource::File;
constexpr auto kFolder = webdav::Resource::Collection;

TEST(ResourceOrderTest, FoldersFirstThenNamesWithoutCase) {
    const std::vector<webdav::Resource> entries = {
        Entry("/d/c", kFile),       Entry("/d/B1", kFile),       Entry("/d/a", kFile),
        Entry("/d/Zeta/", kFolder), Entry("/d/alpha/", kFolder), Entry("/d/_x", kFile),
        Entry("/d/日本", kFile),    Entry("/d/ｂ", kFile),       Entry("/d/Ａ", kFile),
    };
    const std::vector<std::string> expected = {
        "/d/alpha/", "/d/Zeta/",           // folders first
        "/d/_x",                           // punctuation counts as a character
        "/d/a",      "/d/B1",    "/d/c",   // case does not count
        "/d/日本",   "/d/Ａ",    "/d/ｂ",  // nor for full-width letters
    };
    EXPECT_EQ(SortedPaths(entries), expected);
}

TEST(ResourceOrderTest, ComparesBaseNamesNotPaths) {
    // By the full path "/d/b c/" would come first (" " < "/").
    EXPECT_EQ(SortedPaths({Entry("/d/b c/", kFolder), Entry("/d/b/", kFolder)}),
              (std::vector<std::string>{"/d/b/", "/d/b c/"}));
    // Folders of other parents sort by their own names.
    EXPECT_EQ(SortedPaths({Entry("/a/z", kFile), Entry("/z/a", kFile)}),
              (std::vector<std::string>{"/z/a", "/a/z"}));
}

TEST(ResourceOrderTest, IsAStrictTotalOrder) {
    // Names equal but for case, and equal names in two folders, still get one
    // fixed order, so a listing always shows the same way.
    const std::vector<webdav::Resource> entries = {
        Entry("/d/a", kFile),    Entry("/d/A", kFile),    Entry("/e/a", kFile),
        Entry("/d/a/", kFolder), Entry("/d/\xff", kFile), Entry("/d/", kFolder),
    };
    for (const auto& x : entries) {
        EXPECT_FALSE(x < x) << x.GetPath();
        for (const auto& y : entries) {
            if (&x != &y) {
                EXPECT_NE(x < y, y < x) << x.GetPath() << " / " << y.GetPath();
            }
        }
    }
    EXPECT_TRUE(Entry("/d/A", kFile) < Entry("/d/a", kFile));
    EXPECT_EQ(webdav::CompareNames("abc", "ABD"), -1);
    EXPECT_EQ(webdav::CompareNames("ab", "AB"), 1);  // ties: upper case first, by bytes
    EXPECT_EQ(webdav::CompareNames("ab", "ab"), 0);
}

}  // namespace
