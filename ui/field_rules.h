#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Checks on what is typed into the dialogs, kept apart from the widgets.
class FieldRules {
public:
    // Settings values are read back cut to 255 bytes. A stored password is
    // "0C", 32 hex digits of IV, ":" and two hex digits per ciphertext byte,
    // the ciphertext being the text rounded up to whole 16-byte blocks (at
    // least two). 96 bytes give 35 + 192 = 227 characters; 97 bytes already
    // need 259, which would come back cut and undecodable.
    static constexpr std::size_t kSettingsValueLimit = 255;
    static constexpr std::size_t kMaxStoredPasswordBytes = 96;

    static constexpr const char* kEnterInteger = "整数を入力してください。";
    static constexpr const char* kInvalidServerUrl =
        "URLが正しくありません。\n"
        "http:// または https:// で始まり、ホスト名を含むURLを入力してください。";
    static constexpr const char* kPasswordTooLong =
        "パスワードが長すぎるため保存できません。\n"
        "パスワードは96バイト（半角英数字で96文字）以内で入力してください。";

    // A whole signed 32-bit decimal number, blanks allowed around it; nothing
    // for anything else (empty, letters after the digits, out of range).
    static std::optional<int> ParseInteger(std::string_view text);

    // Whether a password of this many bytes still fits the settings file.
    static bool IsStorablePassword(std::string_view password) {
        return password.size() <= kMaxStoredPasswordBytes;
    }
};
