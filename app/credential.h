#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Protection of the passwords kept in the settings file.
//
// Stored forms of a password value:
//   "0C" + 32 lowercase hex digits (IV) + ":" + 2n lowercase hex digits
//        AES-256-CBC without padding, n a multiple of 16 and at least 32;
//   legacy: first byte 0x40..0x7F, a keyless scramble that is read but never written;
//   anything else decodes to the empty text.
// The check value is SHA-1(text) written as 40 letters from '@' to 'O'.

// The default master password, taken without a prompt while the file's check
// value accepts it.
inline constexpr std::string_view kDefaultMasterPassword = "Xhspy Fgtvncx Rjobayhp";

using CredentialKey = std::array<unsigned char, 32>;

// Two SHA-1 digests of the password with fixed peppers, each word least
// significant byte first. Nothing only when the digest cannot be computed.
std::optional<CredentialKey> DeriveCredentialKey(std::string_view password);

// The "0C…" form of `clearText` under `masterPassword`, with a fresh IV and
// fresh padding; empty on failure.
std::string EncryptCredential(std::string_view clearText, std::string_view masterPassword);

// `stored` is the text after its leading "0C". Empty on any failure.
std::string DecryptCredential(std::string_view stored, std::string_view masterPassword);

std::string DecodeLegacyPassword(std::string_view stored);

// Legacy decoding, decryption, or empty, by the stored text's first characters.
std::string DecodeStoredPassword(std::string_view stored, std::string_view masterPassword);

std::string MakeCredentialCheck(std::string_view text);
// An empty check value accepts every text.
bool VerifyCredentialCheck(std::string_view text, std::string_view check);

// The program's random source for IVs and padding: SHA-1 over a process-wide
// state refreshed from the kernel's random source on every call. The state is
// behind a mutex, so any thread may call it.
std::uint32_t CredentialRandom32();
