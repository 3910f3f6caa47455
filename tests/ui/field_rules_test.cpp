/*
 * Tests the UI field rules. ParseInteger accepts only a whole decimal number that fits a 32-bit
 * int; surrounding spaces and one leading sign are allowed. IsStorablePassword limits a password
 * by its byte length. The password test ties that limit to kSettingsValueLimit by encrypting
 * passwords on each side of it. It then saves and reloads a Profile: the longest allowed password
 * comes back whole, and a longer proxy password does not.
 */
#include "ui/field_rules.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/credential.h"
#include "app/profile.h"
#include "support/temp_dir.h"

namespace {

TEST(FieldRules, OnlyWholeThirtyTwoBitIntegersPass) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    // Each case pairs an input with the expected result, and nullopt means refused. The two
    // accepted extremes are the int bounds, and one past either bound is refused. The lower bound
    // is written as -2147483647 - 1 because the literal 2147483648 does not fit in int.
    const Case cases[] = {
        {"8080", 8080},
        {" 8080 ", 8080},
        {"0", 0},
        {"-1", -1},
        {"+80", 80},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"abc", std::nullopt},
        {"80a", std::nullopt},
        {"8 0", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
        {"+-1", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"８０", std::nullopt},  // full-width digits
    };
    for (const Case& c : cases) {
        // The quoted text in the failure message shows which case failed, even for empty and
        // space-only inputs.
        EXPECT_EQ(FieldRules::ParseInteger(c.text), c.value) << '"' << c.text << '"';
    }
}

// The limit is where the stored form outgrows the settings value.
TEST(FieldRules, TheLongestStorablePasswordStillFitsTheSettingsValue) {
    // The longest password and one a single byte over it, both ASCII, so characters and bytes
    // agree.
    const std::string longest(FieldRules::kMaxStoredPasswordBytes, 'p');
    const std::string tooLong(FieldRules::kMaxStoredPasswordBytes + 1, 'p');
    EXPECT_TRUE(FieldRules::IsStorablePassword(longest));
    EXPECT_FALSE(FieldRules::IsStorablePassword(tooLong));
    // An empty password is storable.
    EXPECT_TRUE(FieldRules::IsStorablePassword(""));
    // Bytes count, not characters: 32 three-byte characters are 96 bytes.
    std::string japanese;
    for (int i = 0; i < 32; ++i) {
        japanese += "あ";
    }
    EXPECT_TRUE(FieldRules::IsStorablePassword(japanese));
    // 32 copies pass and one more ASCII byte fails, so this agrees with the ASCII checks only if
    // kMaxStoredPasswordBytes is 96.
    EXPECT_FALSE(FieldRules::IsStorablePassword(japanese + "a"));

    // The encrypted form of the longest password fits the settings value, and one byte more does
    // not.
    EXPECT_LE(EncryptCredential(longest, "master").size(), FieldRules::kSettingsValueLimit);
    EXPECT_GT(EncryptCredential(tooLong, "master").size(), FieldRules::kSettingsValueLimit);

    // And through the settings file: the longest one comes back whole.
    testsupport::TempDir dir;
    const std::string path = dir.Path("mirle.ini");
    Profile saved;
    saved.SetMasterPassword("master");
    Host host;
    host.name = "h";
    host.password = longest;
    saved.hosts.push_back(host);
    // Save still succeeds with an over-long proxy password, so the loss only shows when the file
    // is read back.
    saved.proxy.password = tooLong;
    ASSERT_TRUE(saved.Save(path));
    Profile loaded;
    loaded.SetMasterPassword("master");
    // The return value of Load is not checked here; only the loaded fields are.
    loaded.Load(path);
    ASSERT_EQ(loaded.hosts.size(), 1u);
    EXPECT_EQ(loaded.hosts[0].password, longest);
    EXPECT_NE(loaded.proxy.password, tooLong);  // cut when read: lost
}

}  // namespace
