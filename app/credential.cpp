/*
 * Turns a master password into an AES-256 key, encrypts and decrypts stored password values with
 * it, reads the older keyless form, and builds and checks the master password's check value. The
 * key comes from two peppered SHA-1 digests of the master password. EncryptCredential pads the
 * clear text with a zero byte and random bytes, draws a random IV, runs AES-256-CBC without
 * padding and writes the prefix, hex IV, a colon and the hex cipher text. DecodeStoredPassword
 * chooses legacy decoding or DecryptCredential by the stored text's first characters, and
 * decryption reverses the encryption steps. IVs and padding come from CredentialRandom32, which
 * hashes a mutex-guarded state refreshed on every call.
 */
#include "app/credential.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ascii.h"

namespace {

// The password gets each of the two peppers in turn, one per digest of the key; changing either
// one makes every stored encrypted value unreadable.
constexpr std::string_view kFirstPepper = "k7#Qw!9zR$2mX&4p";
constexpr std::string_view kSecondPepper = "Tn3%hJ8*Lc5^Vb6@";
// Its first character '0' lies below 0x40, so an encrypted value can never fall into the legacy
// range tested in DecodeStoredPassword.
constexpr std::string_view kEncryptedPrefix = "0C";

constexpr std::size_t kBlockSize = 16;
// Clear text shorter than this is padded up to two blocks, so every encrypted value holds at least
// 32 cipher bytes.
constexpr std::size_t kMinimumBlockBytes = 32;
constexpr std::size_t kDigestSize = 20;
constexpr std::size_t kHexIvLength = 2 * kBlockSize;

using Digest = std::array<unsigned char, kDigestSize>;

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Wipes a buffer that held key material or clear text when it goes out of scope.
class ScopedCleanse {
public:
    ScopedCleanse(void* data, std::size_t size) : m_data(data), m_size(size) {}
    ~ScopedCleanse() { OPENSSL_cleanse(m_data, m_size); }
    // Not copyable, so each buffer has exactly one guard and is wiped once.
    ScopedCleanse(const ScopedCleanse&) = delete;
    ScopedCleanse& operator=(const ScopedCleanse&) = delete;

private:
    void* m_data;
    std::size_t m_size;
};

// Succeeds only when the digest call reports success and has written all 20 bytes.
bool Sha1(const void* data, std::size_t size, Digest& digest) {
    unsigned int length = 0;
    return EVP_Digest(data, size, digest.data(), &length, EVP_sha1(), nullptr) == 1 &&
           length == kDigestSize;
}

// SHA-1 of the text followed by the pepper, as the five digest words.
bool PepperedDigest(std::string_view text, std::string_view pepper, Digest& digest) {
    std::string buffer;
    buffer.reserve(text.size() + pepper.size());
    buffer.append(text);
    buffer.append(pepper);
    const bool ok = Sha1(buffer.data(), buffer.size(), digest);
    // The buffer holds the password, so it is wiped whether or not hashing succeeded.
    OPENSSL_cleanse(buffer.data(), buffer.size());
    return ok;
}

// Copies `words` digest words into `out`, each least significant byte first; the
// standard digest stores them most significant byte first.
void CopyWordsReversed(const Digest& digest, std::size_t words, unsigned char* out) {
    for (std::size_t w = 0; w < words; ++w) {
        for (std::size_t i = 0; i < 4; ++i) {
            // Digest bytes 01 02 03 04, for example, land in `out` as 04 03 02 01.
            out[4 * w + i] = digest[4 * w + 3 - i];
        }
    }
}

// Each 32-bit value is used low byte first; six bytes take two values, and only two bytes of the
// second are used.
void FillRandom(unsigned char* out, std::size_t size) {
    while (size > 0) {
        const std::uint32_t value = CredentialRandom32();
        for (std::size_t i = 0; i < 4 && size > 0; ++i, --size) {
            *out++ = static_cast<unsigned char>(value >> (8 * i));
        }
    }
}

void AppendHex(std::string& out, const unsigned char* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < size; ++i) {
        // Writes the high nibble first, in lowercase: 0xA7 gives "a7".
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0x0F]);
    }
}

// A hand-edited stored text may hold anything; a digit outside the hex set
// makes the whole value unreadable rather than silently changing it.
bool ParseHex(std::string_view hex, unsigned char* out) {
    // Reads whole pairs only, so an odd trailing digit is skipped; `out` needs hex.size() / 2
    // bytes.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = HexDigitValue(hex[i]);
        const int low = HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out[i / 2] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

// Runs AES-256-CBC without padding over `size` bytes; `out` must hold `size` bytes.
bool RunCipher(bool encrypt, const CredentialKey& key, const unsigned char* iv,
               const unsigned char* in, std::size_t size, unsigned char* out) {
    CipherContext ctx(EVP_CIPHER_CTX_new());
    // EVP takes the length as an int, so a longer input is refused before the cast below.
    if (!ctx || size > static_cast<std::size_t>(INT32_MAX)) {
        return false;
    }
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0) !=
            1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        return false;
    }
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out, &written, in, static_cast<int>(size)) != 1) {
        return false;
    }
    int finalWritten = 0;
    // Without padding, Final is where a length that is not a whole number of
    // blocks is refused.
    if (EVP_CipherFinal_ex(ctx.get(), out + written, &finalWritten) != 1) {
        return false;
    }
    // Update and Final together must account for every input byte, or the call counts as failed.
    return static_cast<std::size_t>(written) + static_cast<std::size_t>(finalWritten) == size;
}

// State of the IV and padding generator. Only the window thread draws from it in
// the program, but the lock is cheap and keeps the state sound for any caller.
struct RandomState {
    std::mutex mutex;
    bool initialised = false;
    // Words 0 to 3 are seeded once, from the process id, the thread id and two clocks; words 4 and
    // 5 advance on each call; words 6 to 8 are refilled on each call.
    std::array<std::uint32_t, 9> words{};
};

RandomState& TheRandomState() {
    static RandomState state;
    return state;
}

std::uint64_t ClockNanoseconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    // Seconds are scaled to nanoseconds and the nanosecond part is added: 2 s and 5 ns give
    // 2000000005.
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

bool KernelRandom(void* out, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(out);
    while (size > 0) {
        // getrandom may return fewer bytes than asked for; the loop moves past what arrived, asks
        // for the rest and retries after an interrupting signal.
        const ssize_t got = getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

// Key bytes 0 to 19 are all five words of the first digest, and bytes 20 to 31 are the first three
// words of the second, so the same password always gives the same key.
std::optional<CredentialKey> DeriveCredentialKey(std::string_view password) {
    Digest first{};
    Digest second{};
    // The guards are set up before hashing, so the digests are wiped on the failure return as
    // well.
    ScopedCleanse wipeFirst(first.data(), first.size());
    ScopedCleanse wipeSecond(second.data(), second.size());
    if (!PepperedDigest(password, kFirstPepper, first) ||
        !PepperedDigest(password, kSecondPepper, second)) {
        return std::nullopt;
    }
    CredentialKey key{};
    CopyWordsReversed(first, 5, key.data());
    CopyWordsReversed(second, 3, key.data() + kDigestSize);
    return key;
}

std::string EncryptCredential(std::string_view clearText, std::string_view masterPassword) {
    const std::size_t length = clearText.size();
    // Rounds up to whole blocks: 5 bytes give 16, which is then raised to 32; 40 bytes give 48; 32
    // bytes stay 32.
    std::size_t n = (length + kBlockSize - 1) / kBlockSize * kBlockSize;
    if (n < kMinimumBlockBytes) {
        n = kMinimumBlockBytes;
    }

    std::vector<unsigned char> block(n);
    ScopedCleanse wipeBlock(block.data(), block.size());
    std::copy(clearText.begin(), clearText.end(), block.begin());
    // A zero byte ends the text for DecryptCredential, and random bytes fill the rest. When the
    // length is already a whole number of blocks of at least 32 bytes, there is no terminator and
    // decryption keeps every byte.
    if (length < n) {
        block[length] = 0;
        FillRandom(block.data() + length + 1, n - length - 1);
    }

    std::array<unsigned char, kBlockSize> iv{};
    FillRandom(iv.data(), iv.size());

    std::optional<CredentialKey> key = DeriveCredentialKey(masterPassword);
    if (!key) {
        return {};
    }
    ScopedCleanse wipeKey(key->data(), key->size());

    std::vector<unsigned char> cipherText(n);
    if (!RunCipher(true, *key, iv.data(), block.data(), n, cipherText.data())) {
        return {};
    }

    std::string stored;
    // The prefix, 32 IV digits, a colon, then two digits per cipher byte: 32 bytes give 2 + 32 + 1
    // + 64 = 99 characters.
    stored.reserve(kEncryptedPrefix.size() + kHexIvLength + 1 + 2 * n);
    stored.append(kEncryptedPrefix);
    AppendHex(stored, iv.data(), iv.size());
    stored.push_back(':');
    AppendHex(stored, cipherText.data(), cipherText.size());
    return stored;
}

std::string DecryptCredential(std::string_view stored, std::string_view masterPassword) {
    // Needs the 32 IV digits, the colon and at least one more character. With 97 characters (32 IV
    // digits, ':' and 64 digits), m below is 96 / 2 - 16 = 32 bytes.
    if (stored.size() < kHexIvLength + 2) {
        return {};
    }
    // A stray trailing half-byte digit is ignored.
    const std::size_t m = (stored.size() - 1) / 2 - kBlockSize;

    std::array<unsigned char, kBlockSize> iv{};
    if (!ParseHex(stored.substr(0, kHexIvLength), iv.data()) || stored[kHexIvLength] != ':') {
        return {};
    }
    // A text of 34 characters gives (33 / 2) - 16 = 0, so it has no cipher byte to decrypt.
    if (m == 0) {
        return {};
    }
    std::vector<unsigned char> cipherText(m);
    // Takes exactly 2m digits after the colon; the length formula has already left out an odd last
    // digit.
    if (!ParseHex(stored.substr(kHexIvLength + 1, 2 * m), cipherText.data())) {
        return {};
    }

    std::optional<CredentialKey> key = DeriveCredentialKey(masterPassword);
    if (!key) {
        return {};
    }
    ScopedCleanse wipeKey(key->data(), key->size());

    std::vector<unsigned char> clear(m);
    ScopedCleanse wipeClear(clear.data(), clear.size());
    // RunCipher refuses any m that is not a multiple of 16.
    if (!RunCipher(false, *key, iv.data(), cipherText.data(), m, clear.data())) {
        return {};
    }
    std::size_t end = 0;
    // The clear text ends at the first zero byte, or at m when the block holds none.
    while (end < m && clear[end] != 0) {
        ++end;
    }
    return std::string(reinterpret_cast<const char*>(clear.data()), end);
}

std::string DecodeLegacyPassword(std::string_view stored) {
    std::string out;
    std::size_t i = 0;
    // A step cut short after its first character carries only half a byte and
    // yields nothing; a missing ignored third character costs nothing.
    while (i + 1 < stored.size()) {
        const auto a = static_cast<unsigned char>(stored[i]);
        const auto b = static_cast<unsigned char>(stored[i + 1]);
        // The low nibble comes from the first character and the high nibble from the second,
        // rotated right by bits 4 and 5 of the first: 'A','B' give 0x21 with rotation 0, which is
        // '!'.
        const unsigned x = ((b & 0x0Fu) << 4) | (a & 0x0Fu);
        const unsigned r = (a >> 4) & 3u;
        out.push_back(static_cast<char>(((x >> r) | (x << (8 - r))) & 0xFFu));
        // An odd first character skips one extra character, so a step starting at 'A' advances by
        // three.
        i += (a & 1u) ? 3 : 2;
    }
    return out;
}

std::string DecodeStoredPassword(std::string_view stored, std::string_view masterPassword) {
    if (stored.empty()) {
        return {};
    }
    const auto first = static_cast<unsigned char>(stored.front());
    // '0', the first character of the encrypted prefix, lies below this range, so at most one of
    // the two tests can match.
    if (first >= 0x40 && first <= 0x7F) {
        return DecodeLegacyPassword(stored);
    }
    if (stored.starts_with(kEncryptedPrefix)) {
        return DecryptCredential(stored.substr(kEncryptedPrefix.size()), masterPassword);
    }
    return {};
}

std::string MakeCredentialCheck(std::string_view text) {
    Digest digest{};
    if (!Sha1(text.data(), text.size(), digest)) {
        return {};
    }
    std::string check;
    check.reserve(2 * kDigestSize);
    for (const unsigned char byte : digest) {
        // Each nibble is added to '@', so 0x3A becomes "CJ" and every character falls between '@'
        // and 'O'.
        check.push_back(static_cast<char>('@' + (byte >> 4)));
        check.push_back(static_cast<char>('@' + (byte & 0x0F)));
    }
    return check;
}

bool VerifyCredentialCheck(std::string_view text, std::string_view check) {
    if (check.empty()) {
        return true;
    }
    if (check.size() != 2 * kDigestSize) {
        return false;
    }
    // The form is checked before hashing, so a malformed value fails without a digest being
    // computed.
    for (const char c : check) {
        if (c < '@' || c > 'O') {
            return false;
        }
    }
    const std::string expected = MakeCredentialCheck(text);
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return expected.size() == check.size() &&
           CRYPTO_memcmp(expected.data(), check.data(), check.size()) == 0;
}

std::uint32_t CredentialRandom32() {
    RandomState& state = TheRandomState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto& w = state.words;
    if (!state.initialised) {
        const std::uint64_t monotonic = ClockNanoseconds(CLOCK_MONOTONIC);
        const std::uint64_t realtime = ClockNanoseconds(CLOCK_REALTIME);
        w[0] = static_cast<std::uint32_t>(getpid());
        w[1] = static_cast<std::uint32_t>(gettid());
        // Folds the high half of the 64-bit clock into the 32 bits that are kept.
        w[2] = static_cast<std::uint32_t>(monotonic ^ (monotonic >> 32));
        w[3] = static_cast<std::uint32_t>(realtime ^ (realtime >> 32));
        w[4] = 0;
        w[5] = w[3] + 1;
        state.initialised = true;
    }
    // The counters change on every call, so successive hash inputs differ even when the later
    // words repeat.
    w[4] += 1;
    w[5] += 0x10010;
    // Words 6 to 8 come from the kernel; when that fails they come from the monotonic clock and
    // rand instead.
    if (!KernelRandom(&w[6], 3 * sizeof(std::uint32_t))) {
        const std::uint64_t now = ClockNanoseconds(CLOCK_MONOTONIC);
        w[6] = static_cast<std::uint32_t>(now);
        w[7] = static_cast<std::uint32_t>(now >> 32);
        w[8] = static_cast<std::uint32_t>(std::rand());
    }

    // All nine words, each low byte first, make 36 bytes.
    std::array<unsigned char, 36> bytes{};
    for (std::size_t i = 0; i < w.size(); ++i) {
        for (std::size_t b = 0; b < 4; ++b) {
            bytes[4 * i + b] = static_cast<unsigned char>(w[i] >> (8 * b));
        }
    }
    Digest digest{};
    ScopedCleanse wipeBytes(bytes.data(), bytes.size());
    ScopedCleanse wipeDigest(digest.data(), digest.size());
    if (!Sha1(bytes.data(), bytes.size(), digest)) {
        // Still fresh: the kernel words alone, or the clock and rand fallback.
        return w[6] ^ w[7] ^ w[8];
    }
    std::uint32_t result = 0;
    // The result is the XOR of the digest's five words, each read most significant byte first.
    for (std::size_t i = 0; i < 5; ++i) {
        result ^= static_cast<std::uint32_t>(digest[4 * i]) << 24 |
                  static_cast<std::uint32_t>(digest[4 * i + 1]) << 16 |
                  static_cast<std::uint32_t>(digest[4 * i + 2]) << 8 |
                  static_cast<std::uint32_t>(digest[4 * i + 3]);
    }
    return result;
}
