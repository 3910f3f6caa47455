#include "log/log_line_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>

struct LineCase {
    const char* message;
    LogLineColour colour;
    const char* address;  // nullptr: no address is offered
};

TEST(LogLineRules, ColourAndAddressTable) {
    const LineCase cases[] = {
        {"SUCCESS GET \"/a.txt\" -> \"/tmp/a.txt\"", LogLineColour::Default, nullptr},
        {"ERROR PUT \"/tmp/a\" -> \"/a\"", LogLineColour::Error, nullptr},
        // The user's own cancel, and a transfer tried again, are no failures.
        {"CANCEL GET \"/a.txt\" -> \"/tmp/a.txt\"", LogLineColour::Default, nullptr},
        {"RETRY GET \"/a\" -> \"/tmp/a\" (connection closed; 2/3, from byte 65536)",
         LogLineColour::Default, nullptr},
        // An error line stays red even with an address, but still offers it.
        {"ERROR see http://example.invalid/x", LogLineColour::Error, "http://example.invalid/x"},
        // Only the exact upper-case word at the very start makes a line red.
        {"error: lower case", LogLineColour::Default, nullptr},
        {"SUCCESS but ERROR later", LogLineColour::Default, nullptr},
        {"新しいバージョンがあります http://example.invalid/dl", LogLineColour::Link,
         "http://example.invalid/dl"},
        // The address runs to the end of the line, closing quote included.
        {"詳しくは \"http://example.invalid/a b\"", LogLineColour::Link,
         "http://example.invalid/a b\""},
        // Secure addresses are neither blue nor offered.
        {"see https://example.invalid/", LogLineColour::Default, nullptr},
        {"", LogLineColour::Default, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(ClassifyLogLine(c.message), c.colour);
        const auto address = LogLineAddress(c.message);
        if (c.address == nullptr) {
            EXPECT_FALSE(address.has_value());
        } else {
            EXPECT_EQ(address.value_or("<none>"), c.address);
        }
    }
}

TEST(LogLineRules, OpenQuestionPrefixesTheAddress) {
    EXPECT_EQ(LogOpenAddressQuestion("http://a/"), "ブラウザで下記のURLを開きます\n\nhttp://a/");
}

TEST(LogLineRules, TimeIsShownInLocalTime) {
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    EXPECT_EQ(FormatLogTime(0), "1970-01-01 09:00:00");
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(FormatLogTime(1330837567), "2012-03-04 05:06:07");
}
