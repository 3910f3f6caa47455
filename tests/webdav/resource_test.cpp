#include "webdav/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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

int Sign(int value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

TEST(NameSortKeyTest, KeysOrderNamesExactlyAsCompareNames) {
    // Pieces from the scripts the folding knows, their neighbours just
    // outside the folded ranges, characters of every UTF-8 length, and
    // malformed bytes (stray continuation, truncated and overlong forms).
    // clang-format off
    std::vector<std::string> pieces = {
        "a", "A", "z", "Z", "@", "[", "`", "{", "~", "_", "-", ".", " ", "0", "9", "10",
        "\x7f", "\x01",
        "é", "É", "×", "÷", "ß", "ÿ", "Þ", "þ", "À", "à",                  // Latin-1
        "α", "Α", "Ω", "ω", "ς", "\xce\xa2",                               // Greek
        "Ѐ", "ѐ", "Џ", "џ", "А", "а", "Я", "я",                            // Cyrillic
        "Ａ", "ａ", "Ｚ", "ｚ", "＠", "［", "０",                            // full-width
        "あ", "ア", "日本", "資料", "ｱ", "\xef\xbf\xbd", "😀", "\xf4\x8f\xbf\xbf",
        "\xff", "\x80", "\xc3", "\xe3\x81", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80",
        "\xf5\x80\x80\x80"};
    // clang-format on
    pieces.push_back(std::string(1, '\0'));
    std::mt19937 random(20240611);
    std::vector<std::string> names = {"", "a", "A"};
    for (int i = 0; i < 4000; ++i) {
        std::string name;
        const int length = static_cast<int>(random() % 5);
        for (int j = 0; j < length; ++j) {
            name += pieces[random() % pieces.size()];
        }
        names.push_back(name);
    }
    // Near-equal pairs: the same name with its letters' case changed.
    for (int i = 0; i < 500; ++i) {
        std::string name = names[random() % names.size()];
        for (char& c : name) {
            if (c >= 'a' && c <= 'z' && random() % 2 == 0) {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        names.push_back(name);
    }
    std::vector<std::string> keys;
    for (const std::string& name : names) {
        keys.push_back(webdav::NameSortKey(name));
    }
    for (int i = 0; i < 200000; ++i) {
        const std::size_t a = random() % names.size();
        const std::size_t b = random() % names.size();
        ASSERT_EQ(Sign(keys[a].compare(keys[b])), webdav::CompareNames(names[a], names[b]))
            << names[a] << " / " << names[b];
    }
    // The sorted orders agree as a whole.
    std::vector<std::size_t> byCompare(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        byCompare[i] = i;
    }
    std::vector<std::size_t> byKey = byCompare;
    std::sort(byCompare.begin(), byCompare.end(), [&](std::size_t a, std::size_t b) {
        return webdav::CompareNames(names[a], names[b]) < 0;
    });
    std::sort(byKey.begin(), byKey.end(),
              [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_EQ(names[byCompare[i]], names[byKey[i]]) << i;
    }
}

}  // namespace
