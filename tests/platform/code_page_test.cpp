#include "platform/code_page.h"

#include <gtest/gtest.h>

// The test programs run under whatever locale CTest hands them (often C/POSIX),
// which the program takes as UTF-8.
TEST(CodePage, TheProgramSpeaksUtf8UnderTheTestLocale) {
    EXPECT_TRUE(ProgramCodeSetIsUtf8());
    const std::string text = "日本語 ファイル名.txt";
    EXPECT_EQ(ToUtf8(text), text);
    EXPECT_EQ(FromUtf8(text), text);
}

TEST(CodePage, ConversionsToOtherCodeSetsRoundTrip) {
    const std::string utf8 = "表示 ソ";  // "ソ" has a backslash trail byte in Shift-JIS
    const std::string sjis = ConvertCodeSet(utf8, "UTF-8", "SHIFT_JIS");
    EXPECT_EQ(sjis, "\x95\x5c\x8e\xa6\x20\x83\x5c");
    EXPECT_EQ(ConvertCodeSet(sjis, "SHIFT_JIS", "UTF-8"), utf8);
}

TEST(CodePage, UnconvertibleBytesBecomeQuestionMarks) {
    // A lone continuation byte, and a truncated sequence at the end: each byte
    // that does not convert becomes one '?'.
    EXPECT_EQ(ConvertCodeSet("a\x80"
                             "b\xe3\x81",
                             "UTF-8", "EUC-JP"),
              "a?b??");
    EXPECT_EQ(ConvertCodeSet("日本", "UTF-8", "ISO-8859-1"), "??");
}
