// A stored password as the settings file holds it, in any of its forms, and
// the check value of the master password.
//
// Properties: decoding never fails loudly; a text encrypted under a master
// password decodes to itself under that password; a check value made for a
// text accepts that text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/credential.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first line is the master password, the rest the stored value.
    const std::size_t newline = bytes.find('\n');
    const std::string_view master =
        newline == std::string_view::npos ? std::string_view() : bytes.substr(0, newline);
    const std::string_view stored =
        newline == std::string_view::npos ? bytes : bytes.substr(newline + 1);

    DecodeStoredPassword(stored, master);
    DecodeLegacyPassword(stored);
    const std::string decrypted = DecryptCredential(stored, master);
    FUZZ_CHECK(decrypted.find('\0') == std::string::npos);
    if (stored.starts_with("0C")) {
        FUZZ_CHECK(DecodeStoredPassword(stored, master) ==
                   DecryptCredential(stored.substr(2), master));
    }

    // A clear text ends at its first NUL, as a decrypted one does.
    const std::string_view clear = stored.substr(0, stored.find('\0'));
    const std::string encrypted = EncryptCredential(clear, master);
    FUZZ_CHECK(encrypted.starts_with("0C"));
    FUZZ_CHECK(DecodeStoredPassword(encrypted, master) == clear);

    const std::string check = MakeCredentialCheck(bytes);
    FUZZ_CHECK(check.size() == 40);
    FUZZ_CHECK(VerifyCredentialCheck(bytes, check));
    VerifyCredentialCheck(master, stored);
    return 0;
}
