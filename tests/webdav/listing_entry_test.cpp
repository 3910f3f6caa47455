#include "webdav/listing_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "webdav/utils.h"

namespace {

struct HrefCase {
    const char* requested;
    const char* href;
    bool isCollection;
    const char* expected;  // nullptr: dropped
    bool unsafe;           // the kept name must be refused as a local file name
};

// One line per server quirk; the comment says what it guards against.
const HrefCase kHrefCases[] = {
    // Ordinary members.
    {"/dav/", "/dav/a.txt", false, "/dav/a.txt", false},
    {"/dav/", "/dav/sub/", true, "/dav/sub/", false},
    // A collection named without its slash still gets the folder form.
    {"/dav/", "/dav/sub", true, "/dav/sub/", false},
    // The folder itself is in every Depth 1 answer and is never a member:
    {"/dav/", "/dav/", true, nullptr, false},
    {"/dav/", "/dav", true, nullptr, false},                        // without the slash
    {"/dav", "/dav/", true, nullptr, false},                        // requested without the slash
    {"/dav/", "http://127.0.0.1:8080/dav/", true, nullptr, false},  // as a URL
    {"/~user/", "/%7Euser/", true, nullptr, false},                 // escaped where we did not
    {"/%7Euser/", "/~user/", true, nullptr, false},                 // and the other way round
    {"/%E6%97%A5/", "/%e6%97%a5/", true, nullptr, false},           // lowercase hex
    {"/dav/sub/", "/dav/sub/%2e%2e/sub/", true, nullptr, false},    // dots, escaped
    {"/", "/", true, nullptr, false},                               // the root
    // Members under other spellings come back in one escaping.
    {"/dav", "/dav/x", false, "/dav/x", false},
    {"/dav/", "http://127.0.0.1:8080/dav/b.txt", false, "/dav/b.txt", false},
    {"/dav/", "HTTPS://user@host:443/dav/b.txt?v=1#top", false, "/dav/b.txt", false},
    {"/dav/", "//host/dav/b.txt", false, "/dav/b.txt", false},  // network-path form
    {"/~user/", "/%7euser/f", false, "/~user/f", false},
    {"/dav/", "/dav/%e6%97%a5.txt", false, "/dav/%E6%97%A5.txt", false},
    {"/dav/", "/dav/%41b", false, "/dav/Ab", false},                // over-escaped
    {"/dav/", "/dav/a b.txt", false, "/dav/a%20b.txt", false},      // not escaped
    {"/dav/", "/dav/日.txt", false, "/dav/%E6%97%A5.txt", false},   // raw UTF-8
    {"/dav/", "/dav/a+b", false, "/dav/a%2Bb", false},              // "+" is no space
    {"/dav/", "/dav/%23%3F.txt", false, "/dav/%23%3F.txt", false},  // "#" and "?" in a name
    {"/dav/", "/dav/100%", false, "/dav/100%25", false},            // stray "%"
    {"/dav/", " /dav/w.txt\n", false, "/dav/w.txt", false},         // XML white space
    {"/", "/x", false, "/x", false},
    // Dot segments and doubled slashes are resolved before the comparison.
    {"/dav/", "/dav/sub/../c.txt", false, "/dav/c.txt", false},
    {"/dav/", "/dav/./d", false, "/dav/d", false},
    {"/dav/", "/dav//e.txt", false, "/dav/e.txt", false},
    {"/dav/", "/dav/../dav/", true, nullptr, false},  // the folder itself again
    {"/", "/../x", false, "/x", false},               // ".." stops at the root
    // Anything that is not a direct child is dropped, never listed:
    {"/dav/", "/dav/sub/x", false, nullptr, false},          // deeper
    {"/dav/", "/other/x", false, nullptr, false},            // elsewhere
    {"/dav/", "/", true, nullptr, false},                    // the parent
    {"/dav/", "/dav-x/f", false, nullptr, false},            // same prefix, other folder
    {"/dav/", "/dav/../etc/passwd", false, nullptr, false},  // climbs out
    {"/dav/", "/dav/%2E%2E/etc", false, nullptr, false},     // climbs out, escaped
    {"/dav/", "a.txt", false, nullptr, false},               // relative href
    {"/dav/", "", false, nullptr, false},                    // empty href
    {"/dav/", "mailto:a@b", false, nullptr, false},          // no path at all
    // Names a local file cannot have stay visible but are marked unsafe, and
    // an encoded "/" never turns into a segment of our own.
    {"/dav/", "/dav/a%2Fb", false, "/dav/a%2Fb", true},
    {"/dav/", "/dav/..%2F..%2Fetc", false, "/dav/..%2F..%2Fetc", true},
    {"/dav/", "/dav/x%2f", true, "/dav/x%2F/", true},
    {"/dav/", "/dav/a%00b", false, "/dav/a%00b", true},
};

TEST(ListingEntryTest, HostileHrefs) {
    for (const HrefCase& c : kHrefCases) {
        const auto entry =
            webdav::MakeListingEntry(c.requested, c.href, c.isCollection, "12", nullptr);
        SCOPED_TRACE(std::string(c.requested) + " <- " + c.href);
        if (c.expected == nullptr) {
            EXPECT_FALSE(entry.has_value()) << entry->GetPath();
            continue;
        }
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->GetPath(), c.expected);
        EXPECT_EQ(entry->GetType(),
                  c.isCollection ? webdav::Resource::Collection : webdav::Resource::File);
        EXPECT_EQ(webdav::HasUnsafeBaseName(entry->GetPath()), c.unsafe);
        // The listed folder, asked again, must find its member.
        EXPECT_TRUE(
            webdav::MakeListingEntry(c.requested, entry->GetPath(), c.isCollection, "", nullptr));
    }
}

TEST(ListingEntryTest, Sizes) {
    struct Case {
        const char* value;
        std::int64_t size;
    };
    const Case cases[] = {
        {nullptr, 0},
        {"", 0},
        {"0", 0},
        {"123", 123},
        {" 42\n", 42},  // white space around the XML text
        {"+7", 7},
        {"4294967296", 4294967296LL},  // past 32 bits
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", 0},  // does not fit: unknown
        {"99999999999999999999999", 0},
        {"-1", 0},
        {"abc", 0},
        {"12abc", 0},
        {"1e3", 0},
        {"0x10", 0},
        {"1 2", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(webdav::ParseContentLength(c.value), c.size) << (c.value ? c.value : "null");
        const auto file = webdav::MakeListingEntry("/d/", "/d/f", false, c.value, nullptr);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->GetSize(), c.size);
    }
    // Folders have no size of their own, whatever the server says.
    const auto folder = webdav::MakeListingEntry("/d/", "/d/s/", true, "4096", nullptr);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->GetSize(), 0);
}

class ListingEntryTimeTest : public ::testing::Test {
protected:
    // The dates are UTC whatever zone the user lives in.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        if (m_hadTz) {
            m_oldTz = tz;
        }
        setenv("TZ", "JST-9", 1);
        tzset();
    }
    void TearDown() override {
        if (m_hadTz) {
            setenv("TZ", m_oldTz.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool m_hadTz = false;
    std::string m_oldTz;
};

TEST_F(ListingEntryTimeTest, HttpDates) {
    struct Case {
        const char* value;
        std::int64_t time;
    };
    // Expected values from `date -u -d ... +%s`.
    const Case cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},   // RFC 1123
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},  // RFC 850/1036
        {"Sun Nov  6 08:49:37 1994", 784111777},        // asctime
        {"1994-11-06T08:49:37Z", 784111777},            // ISO 8601, sent by some servers
        {" Sun, 06 Nov 1994 08:49:37 GMT\n", 784111777},
        {"Sat, 29 Feb 2020 23:59:59 GMT", 1583020799},
        {"Tue, 01 Jan 2041 00:00:00 GMT", 2240611200LL},  // past 2038
        {nullptr, 0},
        {"", 0},
        {"yesterday", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(webdav::ParseLastModified(c.value), c.time) << (c.value ? c.value : "null");
    }
    const auto entry =
        webdav::MakeListingEntry("/d/", "/d/f", false, "1", "Sun, 06 Nov 1994 08:49:37 GMT");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetModifiedTime(), 784111777);
}

}  // namespace
