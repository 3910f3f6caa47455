// The formats exchanged by drag and drop and the clipboard, byte for byte.
#include "panes/entry_list_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The layout checked here is a 4-byte little-endian count (2), one cut-flag byte (1), then one
// 780-byte record per path holding its bytes padded with zeros, then 3 zero bytes. For two paths
// that is 2*780+8 = 1568 bytes. The 300-byte path keeps only its first 260 bytes.
TEST(EntryListBlockTest, BlockIsByteExactAndCutsLongPathsTo260Bytes) {
    const std::string longPath = "/dav/" + std::string(295, 'x');  // 300 bytes
    const std::vector<std::string> paths = {"/dav/a b/日本.txt", longPath};
    const std::string block = BuildEntryListBlock(paths, true);

    ASSERT_EQ(block.size(), 2u * 780 + 8);
    EXPECT_EQ(block.substr(0, 5), std::string("\x02\x00\x00\x00\x01", 5));
    const std::string first = block.substr(5, 780);
    EXPECT_EQ(first.substr(0, paths[0].size()), paths[0]);
    EXPECT_EQ(first.find_first_not_of('\0', paths[0].size()), std::string::npos);
    const std::string second = block.substr(5 + 780, 780);
    EXPECT_EQ(second.substr(0, 260), longPath.substr(0, 260));
    EXPECT_EQ(second.find_first_not_of('\0', 260), std::string::npos);
    EXPECT_EQ(block.substr(5 + 2 * 780), std::string(3, '\0'));

    // A copy and an empty selection.
    EXPECT_EQ(BuildEntryListBlock({"/a"}, false)[4], '\0');
    // No paths gives the 4 count bytes, the flag and the 3 trailing zeros, 8 in all.
    EXPECT_EQ(BuildEntryListBlock({}, false), std::string(8, '\0'));

    EntryList list;
    ASSERT_TRUE(ParseEntryListBlock(block, list));
    EXPECT_TRUE(list.cut);
    ASSERT_EQ(list.paths.size(), 2u);
    EXPECT_EQ(list.paths[0], paths[0]);
    EXPECT_EQ(list.paths[1], longPath.substr(0, 260));
    // A path that fills all 260 bytes is flagged as maybe cut; a shorter one is not.
    EXPECT_FALSE(MayBeCutEntryPath(list.paths[0]));
    EXPECT_TRUE(MayBeCutEntryPath(list.paths[1]));
}

TEST(EntryListBlockTest, MalformedBlocksFromOtherProgramsAreRefused) {
    const std::string good = BuildEntryListBlock({"/a", "/b"}, false);
    EntryList list;
    EXPECT_FALSE(ParseEntryListBlock("", list));
    // Three bytes are too short even for the 5-byte header.
    EXPECT_FALSE(ParseEntryListBlock(std::string("\x01\x00\x00", 3), list));
    // Shorter than its count says.
    EXPECT_FALSE(ParseEntryListBlock(good.substr(0, 5 + 780 + 10), list));
    // A negative count.
    std::string negative = good;
    // Byte 3 is the high byte of the little-endian count; 0x80 sets its sign bit and makes the
    // count negative.
    negative[3] = '\x80';
    EXPECT_FALSE(ParseEntryListBlock(negative, list));
    // The trailing zeros are not needed.
    ASSERT_TRUE(ParseEntryListBlock(good.substr(0, 5 + 2 * 780), list));
    EXPECT_EQ(list.paths, (std::vector<std::string>{"/a", "/b"}));
}

// Each byte of the Japanese text and each space is percent-encoded from UTF-8, and "%#?&+" must
// come back whole. The bare root "/" must survive as well.
TEST(EntryListBlockTest, UriListRoundTripWithJapaneseNamesAndSpaces) {
    const std::vector<std::string> paths = {"/home/u/日本語 フォルダ/ファイル 1.txt",
                                            "/tmp/a%b#c?d&e+f", "/"};
    const std::string text = EncodeUriList(paths);
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              "file:///home/u/%E6%97%A5%E6%9C%AC%E8%AA%9E%20%E3%83%95%E3%82%A9%E3%83%AB%E3%83%80/"
              "%E3%83%95%E3%82%A1%E3%82%A4%E3%83%AB%201.txt");
    EXPECT_EQ(DecodeUriList(text), paths);
}

TEST(EntryListBlockTest, UriListReadingSkipsWhatIsNoLocalFile) {
    const std::string text =
        "# a comment\r\n"
        "file:///a/./b/../c%20d/\r\n"
        "file://localhost/e\n"
        "FILE:/f\r\n"
        "\r\n"
        "file://elsewhere/g\r\n"
        "http://example/h\r\n"
        "file:///bad%2\r\n"
        "file:///nul%00byte\r\n"
        "file:relative\r\n"
        "file:///last";
    // Kept: an empty host or "localhost", an upper-case scheme with a single slash, a bare LF line
    // end and a last line with no line end; "." and ".." are resolved and the trailing slash is
    // dropped. Skipped: the comment, the blank line, another host, http, a broken escape, an
    // escaped NUL and a relative file URL.
    EXPECT_EQ(DecodeUriList(text), (std::vector<std::string>{"/a/c d", "/e", "/f", "/last"}));
}

TEST(EntryListBlockTest, NormalisedPaths) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/", "/"}, {"//a//b/", "/a/b"}, {"/a/../../b", "/b"}, {"/a/./b/..", "/a"}, {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormaliseLocalPath(c.in), c.out) << c.in;
    }
    // A relative path comes back with a leading "/".
    EXPECT_EQ(NormaliseLocalPath("rel").front(), '/');
}

TEST(EntryListBlockTest, FileManagerCutAndCopyMarks) {
    bool cut = false;
    std::vector<std::string> paths;
    // The GNOME form needs "cut" or "copy" on its first line; the URLs follow it with either line
    // end.
    ASSERT_TRUE(DecodeGnomeCopiedFiles("cut\nfile:///a%20b\nfile:///c", cut, paths));
    EXPECT_TRUE(cut);
    EXPECT_EQ(paths, (std::vector<std::string>{"/a b", "/c"}));
    ASSERT_TRUE(DecodeGnomeCopiedFiles("copy\r\nfile:///d\r\n", cut, paths));
    EXPECT_FALSE(cut);
    EXPECT_EQ(paths, (std::vector<std::string>{"/d"}));
    // Without that first line the text is refused.
    EXPECT_FALSE(DecodeGnomeCopiedFiles("file:///d", cut, paths));
    EXPECT_FALSE(DecodeGnomeCopiedFiles("", cut, paths));

    // Only "1" marks a cut in the KDE form; "0" and empty both mean copy.
    EXPECT_TRUE(DecodeKdeCutSelection("1"));
    EXPECT_FALSE(DecodeKdeCutSelection("0"));
    EXPECT_FALSE(DecodeKdeCutSelection(""));
}

}  // namespace
