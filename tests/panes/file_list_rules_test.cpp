#include "panes/file_list_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

webdav::Resource Entry(const std::string& path, bool folder, std::int64_t size = 0,
                       std::int64_t time = 0) {
    webdav::Resource r;
    r.SetPath(path);
    r.SetType(folder ? webdav::Resource::Collection : webdav::Resource::File);
    r.SetSize(size);
    r.SetModifiedTime(time);
    return r;
}

std::string Names(const std::vector<webdav::Resource>& entries) {
    std::string out;
    for (const auto& e : entries) {
        out += (out.empty() ? "" : " ") + e.GetPath();
    }
    return out;
}

// Two folders and three files with distinct names, sizes and times; the
// size and time orders differ from the name order.
std::vector<webdav::Resource> Fixture() {
    return {Entry("b.txt", false, 300, 10), Entry("Dir2", true, 0, 5),
            Entry("a.txt", false, 100, 30), Entry("C.txt", false, 200, 20),
            Entry("dir1", true, 10, 50)};
}

}  // namespace

TEST(FileListRules, ColumnsInTheirOrderWithHeadersAndWidths) {
    EXPECT_STREQ(FileListColumnAt(0).header, "名前");
    EXPECT_EQ(FileListColumnAt(0).width, 200);
    EXPECT_STREQ(FileListColumnAt(1).header, "サイズ");
    EXPECT_EQ(FileListColumnAt(1).width, 60);
    EXPECT_TRUE(FileListColumnAt(1).alignRight);
    EXPECT_STREQ(FileListColumnAt(2).header, "種類");
    EXPECT_EQ(FileListColumnAt(2).width, 100);
    EXPECT_STREQ(FileListColumnAt(3).header, "更新日時");
    EXPECT_EQ(FileListColumnAt(3).width, 150);
    EXPECT_FALSE(FileListColumnAt(0).alignRight || FileListColumnAt(2).alignRight ||
                 FileListColumnAt(3).alignRight);
}

TEST(FileListRules, CellTexts) {
    EXPECT_EQ(FileSizeText(Entry("f", false, 0)), "0");
    EXPECT_EQ(FileSizeText(Entry("d", true, 4096)), "");
    // Past 4 GiB every digit of the 64-bit count shows.
    EXPECT_EQ(FileSizeText(Entry("f", false, 4294967296LL)), "4294967296");
    EXPECT_EQ(FileSizeText(Entry("f", false, 9223372036854775807LL)), "9223372036854775807");
    EXPECT_EQ(FileTypeText(Entry("d", true)), "フォルダ");
    EXPECT_EQ(FileTypeText(Entry("f", false)), "");
    EXPECT_EQ(FileIconIndex(Entry("d", true)), 0);
    EXPECT_EQ(FileIconIndex(Entry("f", false)), 1);
}

TEST(FileListRules, TimeTextIsLocalTime) {
    const char* saved = std::getenv("TZ");
    const std::string savedValue = saved ? saved : "";
    setenv("TZ", "JST-9", 1);
    tzset();
    // 2024-02-29 15:04:05 UTC is 2024-03-01 00:04:05 in Japan.
    EXPECT_EQ(FileTimeText(1709219045), "2024/03/01 00:04:05");
    EXPECT_EQ(FileTimeText(0), "1970/01/01 09:00:00");
    // A time with no calendar form shows nothing rather than garbage.
    EXPECT_EQ(FileTimeText(INT64_MAX), "");
    if (saved) {
        setenv("TZ", savedValue.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

// The header click sequences, each from a fresh list (name ascending).
TEST(FileListRules, SortTable) {
    struct Case {
        std::vector<int> clicks;
        std::string order;
        int column;
        bool descending;
    };
    const std::vector<Case> cases = {
        // The first click on the name sorts descending: files first.
        {{0}, "C.txt b.txt a.txt Dir2 dir1", 0, true},
        {{0, 0}, "dir1 Dir2 a.txt b.txt C.txt", 0, false},
        {{0, 0, 0}, "C.txt b.txt a.txt Dir2 dir1", 0, true},
        // Size after name ascending: ascending by size, folders first.
        {{0, 0, 1}, "Dir2 dir1 a.txt C.txt b.txt", 1, false},
        {{0, 0, 1, 1}, "b.txt C.txt a.txt dir1 Dir2", 1, true},
        // From name descending, size starts ascending.
        {{0, 1}, "Dir2 dir1 a.txt C.txt b.txt", 1, false},
        {{3}, "Dir2 dir1 b.txt C.txt a.txt", 3, false},
        {{3, 3}, "a.txt C.txt b.txt dir1 Dir2", 3, true},
        // The type column changes neither order nor state.
        {{2}, "b.txt Dir2 a.txt C.txt dir1", 0, false},
        {{3, 3, 2, 2}, "a.txt C.txt b.txt dir1 Dir2", 3, true},
    };
    for (const Case& c : cases) {
        std::vector<webdav::Resource> entries = Fixture();
        FileListSortState state;
        for (int click : c.clicks) {
            SortFileList(entries, state, click);
        }
        std::string clicks;
        for (int click : c.clicks) {
            clicks += std::to_string(click);
        }
        EXPECT_EQ(Names(entries), c.order) << "clicks " << clicks;
        EXPECT_EQ(state.column, c.column) << "clicks " << clicks;
        EXPECT_EQ(state.descending, c.descending) << "clicks " << clicks;
    }
}

TEST(FileListRules, NameAscendingIsTheListingOrderAndDescendingItsExactReverse) {
    std::vector<webdav::Resource> listing = {Entry("/d/a-b/", true),   Entry("/d/a/", true),
                                             Entry("/d/x.TXT", false), Entry("/d/X.txt", false),
                                             Entry("/d/x.txt", false), Entry("/d/_u", false),
                                             Entry("/d/10", false),    Entry("/d/9", false)};
    std::sort(listing.begin(), listing.end());
    std::vector<webdav::Resource> sorted = listing;
    FileListSortState state;
    EXPECT_TRUE(SortFileList(sorted, state, 0));  // descending
    std::vector<webdav::Resource> reversed(listing.rbegin(), listing.rend());
    EXPECT_EQ(Names(sorted), Names(reversed));
    SortFileList(sorted, state, 0);  // ascending
    EXPECT_EQ(Names(sorted), Names(listing));
}

TEST(FileListRules, EmptyListChangesOnlyTheState) {
    std::vector<webdav::Resource> entries;
    FileListSortState state;
    EXPECT_TRUE(SortFileList(entries, state, 1));
    EXPECT_EQ(state.column, 1);
    EXPECT_FALSE(state.descending);
    EXPECT_FALSE(SortFileList(entries, state, 2));
    EXPECT_EQ(state.column, 1);
}

TEST(FileListRules, TypeAheadWrapsAroundAndIgnoresAsciiCaseOnly) {
    const std::vector<std::string> names = {"a", "B1", "c", "Äpfel", "ab"};
    const auto nameAt = [&](std::size_t row) { return names[row]; };
    // From row c, "b" wraps round to B1.
    EXPECT_EQ(FindEntryByPrefix(names.size(), nameAt, "b", 2), 1);
    EXPECT_EQ(FindEntryByPrefix(names.size(), nameAt, "a", 1), 4);
    EXPECT_EQ(FindEntryByPrefix(names.size(), nameAt, "A", 0), 0);
    EXPECT_EQ(FindEntryByPrefix(names.size(), nameAt, "AB", 0), 4);
    // Longer than the name, or a case fold outside ASCII: no match.
    EXPECT_EQ(FindEntryByPrefix(names.size(), nameAt, "b12", 0), -1);
    EXPECT_EQ(FindEntryByPrefix(names.size(), nameAt, "äp", 0), -1);
    EXPECT_EQ(FindEntryByPrefix(names.size(), nameAt, "Äp", 0), 3);
    // A start past the end begins at row 0; an empty list finds nothing.
    EXPECT_EQ(FindEntryByPrefix(names.size(), nameAt, "a", 99), 0);
    EXPECT_EQ(FindEntryByPrefix(0, nameAt, "a", 0), -1);
}

TEST(FileListRules, TypeAheadJoinsQuickKeysAndStepsOnWithTheSameLetter) {
    using std::chrono::milliseconds;
    const milliseconds interval(500);
    struct Key {
        const char* typed;
        int afterMs;  // since the key before
        int currentRow;
        const char* prefix;
        int start;
    };
    // One run of keys, each against the state the ones before left.
    const Key keys[] = {
        {"a", 0, -1, "a", 0},      // the first key: from the top
        {"b", 100, 0, "ab", 0},    // a longer word may match the focused row
        {"c", 500, 0, "abc", 0},   // a pause of exactly the interval continues
        {"d", 501, 0, "d", 1},     // a longer one starts a new word past the focus
        {"d", 10, 3, "d", 4},      // the same letter again steps on
        {"d", 10, 4, "d", 5},      //   and again
        {"e", 10, 5, "ddde", 5},   // another letter makes a word of them all
        {"あ", 1000, 2, "あ", 3},  // several bytes are one letter, not repeats
        {"あ", 10, 3, "ああ", 3},  //   so typing it twice makes a word
    };
    FileListTypeAhead typeAhead;
    auto now = std::chrono::steady_clock::now();
    for (const Key& key : keys) {
        now += milliseconds(key.afterMs);
        const FileListTypeAhead::Search search =
            typeAhead.Type(key.typed, now, interval, key.currentRow);
        EXPECT_EQ(search.prefix, key.prefix) << key.typed << " after " << key.afterMs;
        EXPECT_EQ(search.start, key.start) << key.typed << " after " << key.afterMs;
    }
}

TEST(FileListRules, TheDeleteQuestionNamesTheEntryOrTheCountAndTheSide) {
    EXPECT_EQ(DeleteQuestionText(kLocalSideName, {"a.txt"}),
              "ローカルの「a.txt」を削除してもよろしいですか？");
    EXPECT_EQ(DeleteQuestionText(kRemoteSideName, {"a", "b", "c"}),
              "サーバーの 3 個の項目を削除してもよろしいですか？");
}

TEST(FileListRules, CommandTexts) {
    EXPECT_STREQ(FileListCommandText(kCommandDelete), "削除(&D)\tDEL");
    EXPECT_STREQ(FileListCommandText(kCommandRefresh), "最新の情報に更新(&E)\tF5");
    EXPECT_STREQ(FileListCommandText(kCommandMakeFolder), "フォルダ作成(&M)");
    EXPECT_STREQ(FileListCommandText(kCommandOpenWithTool), "ツールから開く(&H)");
    EXPECT_STREQ(FileListCommandText(kCommandOpen), "開く(&O)\tEnter");
    EXPECT_STREQ(FileListCommandText(kCommandDownload), "ダウンロード(&G)");
    EXPECT_STREQ(FileListCommandText(kCommandUpload), "アップロード(&U)");
    EXPECT_STREQ(FileListCommandText(kCommandRename), "名前の変更(&M)\tF2");
    EXPECT_STREQ(FileListCommandText(kCommandCut), "切り取り(&T)\tCtrl+X");
    EXPECT_STREQ(FileListCommandText(kCommandCopy), "コピー(&C)\tCtrl+C");
    EXPECT_STREQ(FileListCommandText(kCommandPaste), "貼り付け(&P)\tCtrl+V");
    EXPECT_STREQ(FileListCommandText(999), "");
}

// The fast listing order must be exactly the library's operator< order, for
// ASCII names, case variants, non-ASCII names, folders with a trailing "/"
// and invalid UTF-8 alike.
TEST(FileListRules, ListingOrderMatchesResourceOrder) {
    const std::vector<std::string> parts = {"a", "A",  "b",  "_",  "-",    "10", "9", "é",
                                            "É", "Ａ", "ｂ", "あ", "\xff", " ",  ".", "z"};
    std::vector<webdav::Resource> entries;
    unsigned seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int i = 0; i < 3000; ++i) {
        std::string name;
        const int length = 1 + static_cast<int>(next() % 4);
        for (int j = 0; j < length; ++j) {
            name += parts[next() % parts.size()];
        }
        const bool folder = next() % 3 == 0;
        entries.push_back(Entry("/d/" + name + (folder && next() % 2 ? "/" : ""), folder));
    }
    std::vector<webdav::Resource> expected = entries;
    std::sort(expected.begin(), expected.end());
    SortInListingOrder(entries);
    EXPECT_EQ(Names(entries), Names(expected));

    FileListSortState state;
    SortFileList(entries, state, kColumnName);
    std::vector<webdav::Resource> reversed(expected.rbegin(), expected.rend());
    EXPECT_EQ(Names(entries), Names(reversed));
}

// Names that agree far beyond their first bytes, sorted by name from every
// kind of starting order: shuffled, by size, already ascending, already
// descending, and nearly in order.
TEST(FileListRules, NameSortFromAnyOrderMatchesResourceOrder) {
    const std::vector<std::string> stems = {"Quarterly report 2024 draft ",
                                            "quarterly REPORT 2024 ", "四半期報告書２０２４年度版_",
                                            "ｑｕａｒｔｅｒｌｙ"};
    std::vector<webdav::Resource> entries;
    for (int i = 0; i < 400; ++i) {
        const std::string name = stems[static_cast<std::size_t>(i) % stems.size()] +
                                 std::to_string((i * 7919) % 211) + (i % 3 ? "" : "A");
        entries.push_back(
            Entry("/p" + std::to_string(i % 2) + "/" + name, i % 9 == 0, (i * 31) % 97, i));
    }
    std::vector<webdav::Resource> ascending = entries;
    std::sort(ascending.begin(), ascending.end());
    const std::vector<webdav::Resource> descending(ascending.rbegin(), ascending.rend());
    std::vector<webdav::Resource> nearly = ascending;
    std::swap(nearly[10], nearly[300]);

    for (const std::vector<webdav::Resource>& start : {entries, ascending, descending, nearly}) {
        std::vector<webdav::Resource> sorted = start;
        FileListSortState state;
        SortFileList(sorted, state, kColumnSize);
        SortFileList(sorted, state, kColumnName);  // ascending
        EXPECT_EQ(Names(sorted), Names(ascending));

        sorted = start;
        state = FileListSortState{};
        SortFileList(sorted, state, kColumnName);  // descending
        EXPECT_EQ(Names(sorted), Names(descending));
        SortFileList(sorted, state, kColumnName);  // ascending
        EXPECT_EQ(Names(sorted), Names(ascending));

        sorted = start;
        SortInListingOrder(sorted);
        EXPECT_EQ(Names(sorted), Names(ascending));
    }
}
