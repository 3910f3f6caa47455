/*
 * Checks the percent-escaping and path helpers of webdav::Utils and the std::string wrappers from
 * remote_path.h built on them. Each Utils call returns a C string that stops at the first NUL,
 * while Result() keeps every byte of the latest call's output. The Utils tests mostly take a fresh
 * object per case; the round-trip test reuses one and reads the unescaped bytes through Result().
 * Escaped paths keep "/" and the unreserved characters, and every other byte becomes an uppercase
 * %XX.
 */
#include "webdav/utils.h"

#include <gtest/gtest.h>

#include <string>

#include "webdav/remote_path.h"

namespace {

using namespace std::string_literals;

// Either a plain/escaped pair or, in the path tests, an input and the expected output.
struct EscapeCase {
    const char* plain;
    const char* escaped;
};

// Expected values agree with Python's urllib.parse.quote(s, safe="/").
const EscapeCase kEscapeCases[] = {
    {"/", "/"},
    {"", ""},
    {"/日本語 フォルダ/#1+2?.txt",
     "/%E6%97%A5%E6%9C%AC%E8%AA%9E%20%E3%83%95%E3%82%A9%E3%83%AB%E3%83%80/%231%2B2%3F.txt"},
    {"/100%", "/100%25"},
    {"/-._~AZaz09", "/-._~AZaz09"},
    {"/a&b=c;d@e:f", "/a%26b%3Dc%3Bd%40e%3Af"},
    {"\x01\x7f", "%01%7F"},
};

TEST(UtilsTest, EscapeAndUnescapeRoundTrip) {
    for (const EscapeCase& c : kEscapeCases) {
        webdav::Utils utils;
        EXPECT_STREQ(utils.Escape(c.plain), c.escaped) << c.plain;
        EXPECT_STREQ(utils.Unescape(c.escaped), c.plain) << c.escaped;
    }
}

// With all 256 bytes, including NUL, the output may hold only "%", "/" and unreserved characters,
// and Result() must give the bytes back exactly.
TEST(UtilsTest, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    webdav::Utils utils;
    const std::string escaped = utils.Escape(all);
    EXPECT_EQ(escaped.find_first_not_of(
                  "%/-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
              std::string::npos);
    utils.Unescape(escaped);
    EXPECT_EQ(utils.Result(), all);
}

// A "%" not followed by two hex digits stays literal. So in "%%41" the first "%" is kept and the
// "%41" after it decodes to "A".
TEST(UtilsTest, UnescapeLeavesInvalidSequencesAlone) {
    const EscapeCase cases[] = {
        {"日", "%e6%97%a5"},  // lowercase hex from other servers
        {"%", "%"},           // lone percent at the end
        {"%2", "%2"},         // cut-off sequence
        {"%zz", "%zz"},       // not hex
        {"%A", "%%41"},       // the first % is literal, the second starts %41
        {"a+b", "a+b"},       // "+" is no space in a path
    };
    for (const EscapeCase& c : cases) {
        webdav::Utils utils;
        EXPECT_STREQ(utils.Unescape(c.escaped), c.plain) << c.escaped;
    }
}

// The C string ends at the decoded NUL, so only Result() shows the "b".
TEST(UtilsTest, DecodedNulIsKeptInResult) {
    webdav::Utils utils;
    EXPECT_STREQ(utils.Unescape("a%00b"), "a");
    EXPECT_EQ(utils.Result(), "a\0b"s);
}

// Trailing slashes are skipped and the last segment is unescaped. An escaped "/" becomes part of
// the name ("b/c"), not a separator.
TEST(UtilsTest, BaseName) {
    const EscapeCase cases[] = {
        {"/", ""},
        {"", ""},
        {"/a/b", "b"},
        {"/a/b/", "b"},
        {"b", "b"},
        {"/a/b//", "b"},
        {"/a/b%20c", "b c"},
        {"/a/b%2Fc", "b/c"},
        {"/%E6%97%A5", "日"},
    };
    for (const EscapeCase& c : cases) {
        webdav::Utils utils;
        EXPECT_STREQ(utils.GetBaseName(c.plain), c.escaped) << c.plain;
    }
}

// The result always ends in "/", falls back to "/" when there is no parent, and keeps the input's
// escaping.
TEST(UtilsTest, ParentPath) {
    const EscapeCase cases[] = {
        {"/", "/"},
        {"", "/"},
        {"//", "/"},
        {"/a", "/"},
        {"/a/", "/"},
        {"/a/b", "/a/"},
        {"/a/b/", "/a/"},
        {"/a//b", "/a/"},
        {"a", "/"},
        {"a/b", "a/"},
        {"/a%20b/c", "/a%20b/"},
    };
    for (const EscapeCase& c : cases) {
        webdav::Utils utils;
        EXPECT_STREQ(utils.GetParentPath(c.plain), c.escaped) << c.plain;
    }
}

// The folder and the name are joined with exactly one slash, and an empty folder counts as the
// root. The name is escaped only when escapeName is true, so an already escaped name is passed
// through as is.
TEST(UtilsTest, ResolvePath) {
    struct Case {
        const char* folder;
        const char* name;
        bool escapeName;
        const char* expected;
    };
    const Case cases[] = {
        {"/a", "b c", true, "/a/b%20c"},
        {"/a/", "日", true, "/a/%E6%97%A5"},
        {"/", "x", true, "/x"},
        {"", "x", true, "/x"},
        {"/a/", "100%", true, "/a/100%25"},
        {"/a/", "b%20c", false, "/a/b%20c"},
    };
    for (const Case& c : cases) {
        webdav::Utils utils;
        EXPECT_STREQ(utils.ResolvePath(c.folder, c.name, c.escapeName), c.expected) << c.name;
    }
}

// The query and fragment end the path, and a missing path gives "/". Inputs without a scheme are
// taken as well.
TEST(UtilsTest, PathOfUrl) {
    const EscapeCase cases[] = {
        {"http://h:8080/a%20b/?q#f", "/a%20b/"},
        {"http://h", "/"},
        {"http://h/", "/"},
        {"https://user:pw@h/x/y", "/x/y"},
        {"http://h?x=/y", "/"},  // the "/" belongs to the query
        {"http://h#/f", "/"},
        {"http://[::1]:8080/d", "/d"},
        {"/dav/", "/dav/"},
        {"h:8080/dav", "/dav"},
        {"", "/"},
    };
    for (const EscapeCase& c : cases) {
        webdav::Utils utils;
        EXPECT_STREQ(utils.GetPath(c.plain), c.escaped) << c.plain;
    }
}

// IsUnsafeBaseName judges a plain name; a backslash is allowed. HasUnsafeBaseName unescapes the
// last segment of an escaped path and keeps its full bytes, so "%2F", "%00" and "%2E%2E" are
// caught. The root, with its empty name, counts as unsafe too.
TEST(UtilsTest, UnsafeBaseNames) {
    struct Case {
        std::string name;
        bool unsafe;
    };
    const Case cases[] = {
        {"", true},         {".", true},    {"..", true},    {"a/b", true},
        {"a\0b"s, true},    {"/", true},    {"a", false},    {"...", false},
        {".hidden", false}, {"a b", false}, {"日本", false}, {"a\\b", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(webdav::IsUnsafeBaseName(c.name), c.unsafe) << c.name;
    }
    EXPECT_TRUE(webdav::HasUnsafeBaseName("/a/b%2Fc"));
    EXPECT_TRUE(webdav::HasUnsafeBaseName("/a/x%00y"));  // not cut to "x"
    EXPECT_TRUE(webdav::HasUnsafeBaseName("/a/%2E%2E"));
    EXPECT_TRUE(webdav::HasUnsafeBaseName("/"));
    EXPECT_FALSE(webdav::HasUnsafeBaseName("/a/b/"));
    EXPECT_FALSE(webdav::HasUnsafeBaseName("/a/%E6%97%A5.txt"));
}

// EscapePath and ResolveRemotePath take plain text and return escaped paths, so a "%" in the input
// is escaped again. RemoteBaseName and RemoteParentPath leave the escaping of their input
// unchanged.
TEST(RemotePathTest, ComposesTheUtilsCalls) {
    EXPECT_EQ(EscapePath("/日本 語/#1"), "/%E6%97%A5%E6%9C%AC%20%E8%AA%9E/%231");
    EXPECT_EQ(UnescapePath("/%E6%97%A5%E6%9C%AC%20%E8%AA%9E/%231"), "/日本 語/#1");
    EXPECT_EQ(UnescapePath("/a%00b"), "/a\0b"s);
    // A plain name holding "%" is text, not an escape.
    EXPECT_EQ(EscapePath("/100%25"), "/100%2525");
    EXPECT_EQ(RemoteBaseName("/a/日本.txt"), "日本.txt");
    EXPECT_EQ(RemoteBaseName("/a/100%25/"), "100%25");
    EXPECT_EQ(RemoteBaseName("/"), "");
    EXPECT_EQ(RemoteParentPath("/a/b c/d"), "/a/b c/");
    EXPECT_EQ(RemoteParentPath("/a%20b/c"), "/a%20b/");
    EXPECT_EQ(RemoteParentPath("/"), "/");
    EXPECT_EQ(ResolveRemotePath("/a b", "新しい フォルダ"),
              "/a%20b/%E6%96%B0%E3%81%97%E3%81%84%20%E3%83%95%E3%82%A9%E3%83%AB%E3%83%80");
    EXPECT_EQ(UnescapePath(ResolveRemotePath("/a b/", "#x")), "/a b/#x");
}

// UrlPath returns the unescaped path, and EscapePath turns it back into the URL's own spelling.
TEST(RemotePathTest, UrlPathIsPlainAndEscapesBackToTheUrl) {
    EXPECT_EQ(UrlPath("http://127.0.0.1:8080/dav%20x/%E6%97%A5/"), "/dav x/日/");
    EXPECT_EQ(EscapePath(UrlPath("http://127.0.0.1:8080/dav%20x/%E6%97%A5/")),
              "/dav%20x/%E6%97%A5/");
    EXPECT_EQ(UrlPath("http://127.0.0.1:8080"), "/");
    EXPECT_EQ(UrlPath("http://127.0.0.1/dav/?x#y"), "/dav/");
}

}  // namespace
