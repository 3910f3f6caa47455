/*
 * Checks the credential code against fixed values and against an outside tool. Keys come from
 * DeriveCredentialKey and check strings from MakeCredentialCheck. Stored passwords take two forms,
 * which DecodeStoredPassword tells apart by the first byte: "0C" followed by a hex IV, a colon and
 * hex AES-256-CBC ciphertext, or a legacy scramble whose first byte lies in 0x40..0x7F. Helpers
 * here re-encode the legacy form or raw-decrypt the encrypted one, so the tests can see the zero
 * byte and padding that the program's decoder cuts off. The fixture at the end runs the openssl
 * command on files in a temporary folder and skips its tests when that command is missing.
 */
#include "app/credential.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Appended to the password before each of the two SHA-1 digests that make the key. The openssl
// test rebuilds the key from these, so they must equal the values the credential code uses.
constexpr std::string_view kFirstPepper = "k7#Qw!9zR$2mX&4p";
constexpr std::string_view kSecondPepper = "Tn3%hJ8*Lc5^Vb6@";

// Encrypted "secret", a zero byte and the padding 0x80..0x98 under "master" with
// the IV 00 01 .. 0f, made once with the openssl command.
constexpr std::string_view kSecretUnderMaster =
    "0C000102030405060708090a0b0c0d0e0f:"
    "829b67be77de044d18ca9b1cc3388c140ed2578ead4f8e595f392327e6b1c792";

// Lower-case hex, high nibble first: the byte 0x3A becomes "3a", so the output is twice the
// input's length.
std::string ToHex(const unsigned char* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0x0F]);
    }
    return out;
}

std::string ToHex(const Bytes& data) {
    return ToHex(data.data(), data.size());
}

// Reads two digits at a time, and an odd trailing digit is dropped, so "abc" gives the single byte
// 0xab.
Bytes FromHex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(
            static_cast<unsigned char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Empty when DeriveCredentialKey yields no key, so a failed derivation shows up as a mismatch in
// the comparisons.
std::string KeyHex(std::string_view password) {
    const std::optional<CredentialKey> key = DeriveCredentialKey(password);
    return key ? ToHex(key->data(), key->size()) : std::string();
}

// Upper-case letters fail, so SplitStored requires the lower-case form from EncryptCredential.
bool IsLowerHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The IV and ciphertext of an encrypted stored text, after checking its shape.
struct StoredParts {
    Bytes iv;
    Bytes cipherText;
};

// Expects "0C", 32 IV digits at positions 2..33, a colon at 34 and ciphertext digits from 35 on.
// The EXPECTs record failures but do not stop the split.
StoredParts SplitStored(const std::string& stored) {
    EXPECT_TRUE(stored.starts_with("0C")) << stored;
    EXPECT_GE(stored.size(), 35u);
    EXPECT_EQ(stored[34], ':') << stored;
    EXPECT_TRUE(IsLowerHex(std::string_view(stored).substr(2, 32))) << stored;
    EXPECT_TRUE(IsLowerHex(std::string_view(stored).substr(35))) << stored;
    return {FromHex(std::string_view(stored).substr(2, 32)),
            FromHex(std::string_view(stored).substr(35))};
}

// Plain CBC decryption of a whole block, to see the padding that
// DecryptCredential cuts off.
Bytes RawDecrypt(const CredentialKey& key, const Bytes& iv, const Bytes& cipherText) {
    // The context is freed whatever happens, before the result is checked, since the chained &&
    // may stop at any call.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The 16 spare bytes are room for EVP_DecryptFinal_ex. With padding off, the result is exactly
    // the ciphertext's length.
    Bytes out(cipherText.size() + 16);
    int written = 0;
    int finalWritten = 0;
    // Padding is turned off so that the zero byte and the padding bytes stay in the output.
    const bool ok =
        EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
        EVP_DecryptUpdate(ctx, out.data(), &written, cipherText.data(),
                          static_cast<int>(cipherText.size())) == 1 &&
        EVP_DecryptFinal_ex(ctx, out.data() + written, &finalWritten) == 1;
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_TRUE(ok);
    // On failure the result is empty, which the callers' size checks then report.
    out.resize(ok ? static_cast<std::size_t>(written + finalWritten) : 0);
    return out;
}

// A clear text of `length` non-zero bytes, high bytes included.
std::string SampleText(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        // i * 37 % 255 + 1 lies in 1..255, so no sample byte is zero, and a zero in the decrypted
        // block can only be the terminator. For example, i = 4 gives 149 (0x95), a high byte.
        text.push_back(static_cast<char>(i * 37 % 255 + 1));
    }
    return text;
}

// The legacy scramble written by the decoding rule: each byte rotated left by
// `r`, its low nibble in the first character with r in bits 4-5, its high
// nibble in the second, and a filler character after an odd first character.
std::string EncodeLegacy(const Bytes& clear, unsigned rotationSeed) {
    std::string out;
    for (std::size_t i = 0; i < clear.size(); ++i) {
        // The rotation cycles through 0..3 starting from the seed, so four seeds cover every
        // rotation at every position.
        const unsigned r = (rotationSeed + i) % 4;
        const unsigned y = clear[i];
        // Rotates left by r within 8 bits; with r = 0 the right shift is by 8 and adds nothing.
        // Example: y = 0x98 and r = 2 give (0x260 | 0x02) & 0xFF = 0x62.
        const unsigned x = ((y << r) | (y >> (8 - r))) & 0xFFu;
        // 0x40 with r in bits 4-5 keeps the first character in 0x40..0x7F. For x = 0x62 and r = 2
        // it is 0x40 | 0x20 | 0x2 = 'b', and the second character is 0x60 | 6 = 'f'.
        const auto a = static_cast<char>(0x40 | (r << 4) | (x & 0x0F));
        out.push_back(a);
        out.push_back(static_cast<char>(0x60 | (x >> 4)));
        // 'b' is even, so 0x98 at rotation 2 encodes as just "bf", with no filler.
        if (a & 1) {
            out.push_back('~');
        }
    }
    return out;
}

// The check value letters for a standard hex digest.
std::string LettersOfHex(std::string_view hex) {
    std::string out;
    for (char c : hex) {
        // Each digit d becomes '@' + d, so '0' is '@', 'a' is 'J' and 'f' is 'O'; "a999" turns
        // into "JIII".
        out.push_back(static_cast<char>('@' + std::stoi(std::string(1, c), nullptr, 16)));
    }
    return out;
}

// Keys are 32 bytes, shown as 64 hex digits, and the empty password still yields a key.
TEST(CredentialKeyTest, MatchesPepperedDigestsWithWordsLeastSignificantByteFirst) {
    // Computed apart from this program (Python hashlib over password + pepper,
    // each 4-byte group of the digests reversed).
    const struct {
        std::string_view password;
        std::string_view keyHex;
    } cases[] = {
        {"", "292eb9c42b50a9dc6842d5a9a3a10ecc1c004bff4056a754ef8d3a855ac37ff1"},
        {kDefaultMasterPassword,
         "60ea1e4c69e566d473b18c1342991add2e5b384d86375cf6bbd5b423bd87ffbb"},
        {"master", "01aa963acba594e9d15ef024772b9dd0bc0c87a5249e0b294734c31bcd18265b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyHex(c.password), c.keyHex) << "password \"" << c.password << "\"";
    }
}

TEST(CredentialCheckTest, IsTheSha1DigestInLetters) {
    // Message digests from FIPS 180-2, Appendix A (one-block "abc" and the
    // two-block message), and the SHA-1 of the empty message.
    const struct {
        std::string_view text;
        std::string_view digestHex;
    } cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeCredentialCheck(c.text), LettersOfHex(c.digestHex)) << c.text;
    }
    // The letters for "abc" are written out, so a mistake shared by MakeCredentialCheck and
    // LettersOfHex cannot pass unseen.
    EXPECT_EQ(MakeCredentialCheck("abc"), "JIIICNCFDG@FHAFJKJCNBEGAGHE@LBFLILM@MHIM");
}

TEST(CredentialCheckTest, VerifyAcceptsOnlyTheExactCheckOrAnEmptyOne) {
    const std::string abc = "JIIICNCFDG@FHAFJKJCNBEGAGHE@LBFLILM@MHIM";
    std::string lower = abc;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    std::string outOfRange = abc;
    // 'P' is '@' + 16, one past the largest digit value, 15.
    outOfRange[0] = 'P';
    std::string otherDigit = abc;
    // Changes the last letter from 'M' to 'N'.
    otherDigit[39] = 'N';
    const struct {
        const char* name;
        std::string text;
        std::string check;
        bool accepted;
    } cases[] = {
        {"matching", "abc", abc, true},
        {"empty check, any text", "abc", "", true},
        {"empty check, empty text", "", "", true},
        {"empty text with its check", "", MakeCredentialCheck(""), true},
        {"other text", "abd", abc, false},
        {"39 characters", "abc", abc.substr(0, 39), false},
        {"41 characters", "abc", abc + "@", false},
        {"lower case", "abc", lower, false},
        {"character past O", "abc", outOfRange, false},
        {"one letter differs", "abc", otherDigit, false},
        {"hex digest itself", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d", false},
    };
    // An empty check is accepted for any text. Any other check must be exactly the 40 letters of
    // the text's digest, in upper case.
    for (const auto& c : cases) {
        EXPECT_EQ(VerifyCredentialCheck(c.text, c.check), c.accepted) << c.name;
    }
}

// The block is the clear length rounded up to 16 bytes, but never under 32: 15 and 31 give 32, 33
// gives 48, and 200 gives 13 * 16 = 208.
TEST(CredentialEncryptTest, BlockSizeZeroByteAndRoundTripByLength) {
    const std::optional<CredentialKey> key = DeriveCredentialKey("master");
    ASSERT_TRUE(key);
    const struct {
        std::size_t length;
        std::size_t blockBytes;
    } cases[] = {{0, 32},  {1, 32},  {15, 32}, {16, 32}, {31, 32},  {32, 32},
                 {33, 48}, {48, 48}, {49, 64}, {64, 64}, {200, 208}};
    for (const auto& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        const std::string text = SampleText(c.length);
        const std::string stored = EncryptCredential(text, "master");
        // 35 characters of prefix, IV and colon, plus two hex digits per ciphertext byte; length
        // 33 gives 35 + 96 = 131.
        ASSERT_EQ(stored.size(), 35 + 2 * c.blockBytes);
        const StoredParts parts = SplitStored(stored);
        const Bytes block = RawDecrypt(*key, parts.iv, parts.cipherText);
        ASSERT_EQ(block.size(), c.blockBytes);
        EXPECT_EQ(Bytes(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(c.length)),
                  ToBytes(text));
        // A zero byte follows the text only when there is room: at lengths 32, 48 and 64 the text
        // fills the block exactly, and no terminator is written.
        if (c.length < c.blockBytes) {
            EXPECT_EQ(block[c.length], 0);
        }
        // DecryptCredential takes the text after the "0C" prefix, while DecodeStoredPassword takes
        // the whole stored text.
        EXPECT_EQ(DecryptCredential(std::string_view(stored).substr(2), "master"), text);
        EXPECT_EQ(DecodeStoredPassword(stored, "master"), text);
    }
}

TEST(CredentialEncryptTest, EachEncryptionHasItsOwnIvAndPadding) {
    const std::optional<CredentialKey> key = DeriveCredentialKey("master");
    ASSERT_TRUE(key);
    const std::string first = EncryptCredential("pw", "master");
    const std::string second = EncryptCredential("pw", "master");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    const StoredParts a = SplitStored(first);
    const StoredParts b = SplitStored(second);
    EXPECT_NE(a.iv, b.iv);
    const Bytes blockA = RawDecrypt(*key, a.iv, a.cipherText);
    const Bytes blockB = RawDecrypt(*key, b.iv, b.cipherText);
    ASSERT_EQ(blockA.size(), 32u);
    ASSERT_EQ(blockB.size(), 32u);
    // "pw" fills bytes 0 and 1 and the zero byte sits at 2, so bytes 3..31 are padding alone. That
    // they differ under the same key shows the padding is drawn anew for each encryption.
    EXPECT_NE(Bytes(blockA.begin() + 3, blockA.end()), Bytes(blockB.begin() + 3, blockB.end()));
    EXPECT_EQ(DecodeStoredPassword(first, "master"), "pw");
    EXPECT_EQ(DecodeStoredPassword(second, "master"), "pw");
}

TEST(CredentialDecryptTest, ReadsAKnownValueInEitherHexCase) {
    EXPECT_EQ(DecodeStoredPassword(kSecretUnderMaster, "master"), "secret");
    std::string upper(kSecretUnderMaster);
    // The "0C" prefix is already upper case and digits do not change, so only the hex letters
    // change case.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(std::toupper(c)); });
    EXPECT_EQ(DecodeStoredPassword(upper, "master"), "secret");
    // No integrity check: a wrong key gives other bytes, not an error.
    EXPECT_NE(DecodeStoredPassword(kSecretUnderMaster, "Master"), "secret");
    EXPECT_NE(DecodeStoredPassword(kSecretUnderMaster, ""), "secret");
}

TEST(CredentialDecryptTest, MalformedEncryptedTextsGiveEmpty) {
    // The character counts in the case names are of the text after the "0C" prefix. The 17-byte
    // and 31-byte ciphertexts are not whole 16-byte blocks.
    const std::string good(kSecretUnderMaster);
    const std::string iv = good.substr(2, 32);
    const std::string cipher = good.substr(35);
    auto replaced = [&](std::size_t at, char c) {
        std::string s = good;
        s[at] = c;
        return s;
    };
    const struct {
        const char* name;
        std::string stored;
    } cases[] = {
        {"prefix only", "0C"},
        {"IV only", "0C" + iv},
        {"IV and colon, 33 characters", "0C" + iv + ":"},
        {"one ciphertext digit, 34 characters", "0C" + iv + ":8"},
        {"no colon after the IV", replaced(34, '-')},
        {"IV one digit short", "0C" + iv.substr(1) + ":" + cipher},
        {"17 bytes", "0C" + iv + ":" + cipher.substr(0, 34)},
        {"31 bytes", "0C" + iv + ":" + cipher.substr(0, 62)},
        {"31 bytes and a half", "0C" + iv + ":" + cipher.substr(0, 63)},
        {"lower-case c", "0c" + good.substr(2)},
        {"leading space", " " + good},
        {"non-hex in IV", replaced(5, 'g')},
        {"non-hex in ciphertext", replaced(40, 'x')},
        {"NUL in ciphertext", replaced(40, '\0')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeStoredPassword(c.stored, "master"), "") << c.name;
    }
    // An empty text after the prefix decrypts to empty as well.
    EXPECT_EQ(DecryptCredential("", "master"), "");
}

TEST(CredentialDecryptTest, StrayTrailingDigitIsIgnored) {
    // One extra digit makes the ciphertext odd in length, yet the value still decodes. So a single
    // unpaired final digit is dropped, unlike "31 bytes and a half", where the remaining 31 whole
    // bytes fail.
    EXPECT_EQ(DecodeStoredPassword(std::string(kSecretUnderMaster) + "7", "master"), "secret");
}

TEST(CredentialLegacyTest, DecodesHandWorkedValues) {
    const struct {
        const char* name;
        std::string stored;
        std::string clear;
    } cases[] = {
        // 'b' = 0x62: low nibble 2, rotation 2; 'F' = 0x46: high nibble 6.
        // 0x62 rotated right by two is 0x98.
        {"rotated pair", "bF", "\x98"},
        // 'A' = 0x41 is odd, so 'Z' is skipped; rotation 0, 0x41.
        {"odd first character skips the third", "ADZ", "A"},
        {"two steps", "ADZbF", "A\x98"},
        {"skipped character missing at the end", "AD", "A"},
        {"lone first character", "b", ""},
        {"half step at the end", "bFb", "\x98"},
        {"half step after a skip", "ADZb", "A"},
        {"zero byte", "@@", std::string(1, '\0')},
        {"first byte 0x7F", "\x7F\x7F\x7F", "\xFF"},
    };
    // In the 0x7F case the first character carries rotation 3 and low nibble F, and the second
    // gives high nibble F. 0xFF is unchanged by rotation, and the third character is skipped
    // because 0x7F is odd.
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeLegacyPassword(c.stored), c.clear) << c.name;
        EXPECT_EQ(DecodeStoredPassword(c.stored, "any master"), c.clear) << c.name;
    }
}

TEST(CredentialLegacyTest, ReadsEveryByteUnderEveryRotation) {
    Bytes all(256);
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<unsigned char>(i);
    }
    // All 256 byte values are encoded under each of the four starting rotations and read back.
    for (unsigned seed = 0; seed < 4; ++seed) {
        const std::string stored = EncodeLegacy(all, seed);
        EXPECT_EQ(ToBytes(DecodeLegacyPassword(stored)), all) << "seed " << seed;
        // The master password plays no part.
        EXPECT_EQ(ToBytes(DecodeStoredPassword(stored, "")), all) << "seed " << seed;
    }
}

TEST(CredentialDecodeStoredTest, FormIsChosenByTheFirstByte) {
    // Only 0x40..0x7F and "0C" lead to a value. "@D" decodes to 0x40 because '@' has rotation 0
    // and nibble 0, and 'D' gives high nibble 4.
    const struct {
        const char* name;
        std::string stored;
        std::string clear;
    } cases[] = {
        {"empty", "", ""},
        {"0x3F before the legacy range", "?D", ""},
        {"0x40 starts the legacy range", "@D", std::string(1, '\x40')},
        {"0x7F ends the legacy range", "\x7F\x6F\x7E", "\xFF"},
        {"0x80 after the legacy range", "\x80\x44", ""},
        {"0xFF", "\xFF\x44", ""},
        {"digit other than 0", "1C" + std::string(kSecretUnderMaster).substr(2), ""},
        {"encrypted", std::string(kSecretUnderMaster), "secret"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeStoredPassword(c.stored, "master"), c.clear) << c.name;
    }
}

// Two equal values among 200 random 32-bit draws have odds of about 200 * 199 / 2 / 2^32, under
// 1e-5, so a repeat points at the generator.
TEST(CredentialRandomTest, ValuesDiffer) {
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 200; ++i) {
        seen.insert(CredentialRandom32());
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(CredentialRandomTest, ThreadsDrawingAtOnceGetWorkingValues) {
    constexpr int kThreads = 4;
    constexpr int kDraws = 500;
    // Each thread appends only to its own inner vector, and the outer vector is sized before any
    // thread starts, so the threads share no container they change.
    std::vector<std::vector<std::uint32_t>> values(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&values, t] {
            for (int i = 0; i < kDraws; ++i) {
                values[t].push_back(CredentialRandom32());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Every bit must be set in some draw and clear in some draw of each thread's list.
    for (const auto& list : values) {
        std::uint32_t anyBit = 0;
        std::uint32_t everyBit = 0xFFFFFFFFu;
        for (const std::uint32_t v : list) {
            anyBit |= v;
            everyBit &= v;
        }
        // A stuck bit across 500 draws would mean a broken generator.
        EXPECT_EQ(anyBit, 0xFFFFFFFFu);
        EXPECT_EQ(everyBit, 0u);
    }
}

// Runs the openssl command on files in a private folder, as an implementation
// apart from ours.
class CredentialOpensslTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A nonzero exit, which includes a missing command, skips every test of the fixture.
        if (std::system("openssl version >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "the openssl command is not available";
        }
    }

    // `openssl <arguments>` with `input` on standard input; its output file, or
    // nothing when the command fails.
    std::optional<Bytes> Openssl(const std::string& arguments, const Bytes& input) {
        const std::filesystem::path in = m_folder / "in";
        const std::filesystem::path out = m_folder / "out";
        {
            std::ofstream file(in, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(input.data()),
                       static_cast<std::streamsize>(input.size()));
        }
        // The old output is removed first, so a failed run cannot hand back the previous call's
        // file.
        std::filesystem::remove(out);
        // Data goes through files, and the key and IV go as hex digits, so the shell sees no bytes
        // of the test data. Only the folder paths sit inside single quotes.
        const std::string command = "openssl " + arguments + " -out '" + out.string() + "' < '" +
                                    in.string() + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            return std::nullopt;
        }
        std::ifstream file(out, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::string Sha1Hex(const Bytes& input) {
        // With -r the output line opens with the 40 hex digits of the digest, and the rest of the
        // line is dropped.
        const std::optional<Bytes> output = Openssl("dgst -sha1 -r", input);
        return output && output->size() >= 40 ? std::string(output->begin(), output->begin() + 40)
                                              : std::string();
    }

    // -nopad makes openssl neither add nor check padding, so the data must be whole 16-byte blocks
    // and comes back block for block. The key comes from our own derivation, so these cipher tests
    // do not check the key.
    static std::string CipherArguments(bool decrypt, std::string_view password, const Bytes& iv) {
        return std::string("enc ") + (decrypt ? "-d " : "") + "-aes-256-cbc -nopad -K " +
               KeyHex(password) + " -iv " + ToHex(iv);
    }

private:
    // m_dir is declared first, so it exists when m_folder reads its path.
    testsupport::TempDir m_dir;
    std::filesystem::path m_folder{m_dir.Path()};
};

TEST_F(CredentialOpensslTest, KeyIsTheDigestsWithEachWordReversed) {
    // Includes non-ASCII and shell-special characters, which reach openssl only through the input
    // file.
    const std::string passwords[] = {"", "abc", std::string(kDefaultMasterPassword),
                                     "\xE3\x83\x91\xE3\x82\xB9 '\"$`\\", SampleText(100)};
    for (const std::string& password : passwords) {
        SCOPED_TRACE(password);
        const std::string first = Sha1Hex(ToBytes(password + std::string(kFirstPepper)));
        const std::string second = Sha1Hex(ToBytes(password + std::string(kSecondPepper)));
        ASSERT_EQ(first.size(), 40u);
        ASSERT_EQ(second.size(), 40u);
        std::string expected;
        // The first 20 bytes of the first digest and the first 12 of the second make up the
        // 32-byte key.
        const std::string words = first + second.substr(0, 24);
        for (std::size_t w = 0; w < 8; ++w) {
            // The bytes of each 4-byte word go in reverse order: digest bytes 01 02 03 04 become
            // 04 03 02 01.
            for (int i = 3; i >= 0; --i) {
                expected += words.substr(8 * w + 2 * static_cast<std::size_t>(i), 2);
            }
        }
        EXPECT_EQ(KeyHex(password), expected);
    }
}

TEST_F(CredentialOpensslTest, DecryptsWhatOpensslEncrypted) {
    const Bytes iv = FromHex("f0e1d2c3b4a5968778695a4b3c2d1e0f");
    const struct {
        const char* name;
        Bytes block;
        std::string clear;
    } cases[] = {
        {"zero byte and padding",
         FromHex("636c6561722074657874203132330077f3a91b2c4d5e6f708192a3b4c5d6e7f8"),
         "clear text 123"},
        {"three full blocks", ToBytes(SampleText(48)), SampleText(48)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Bytes> cipherText =
            Openssl(CipherArguments(false, "master pw", iv), c.block);
        ASSERT_TRUE(cipherText);
        ASSERT_EQ(cipherText->size(), c.block.size());
        // Built without the "0C" prefix, since DecryptCredential is given only the part after it.
        // The three full blocks hold no zero byte, so all 48 bytes come back.
        const std::string stored = ToHex(iv) + ":" + ToHex(*cipherText);
        EXPECT_EQ(DecryptCredential(stored, "master pw"), c.clear);
    }
}

TEST_F(CredentialOpensslTest, OpensslDecryptsWhatWeEncrypted) {
    // 5 leaves room for the zero byte in a 32-byte block, 32 fills the block exactly, and 40 goes
    // to 48 with a terminator.
    for (const std::size_t length : {std::size_t{5}, std::size_t{32}, std::size_t{40}}) {
        SCOPED_TRACE("length " + std::to_string(length));
        const std::string text = SampleText(length);
        const StoredParts parts = SplitStored(EncryptCredential(text, "master pw"));
        const std::optional<Bytes> block =
            Openssl(CipherArguments(true, "master pw", parts.iv), parts.cipherText);
        ASSERT_TRUE(block);
        ASSERT_EQ(block->size(), parts.cipherText.size());
        EXPECT_EQ(Bytes(block->begin(), block->begin() + static_cast<std::ptrdiff_t>(length)),
                  ToBytes(text));
        if (length < block->size()) {
            EXPECT_EQ((*block)[length], 0);
        }
    }
}

}  // namespace
