#pragma once

#include <string>

#include "app/profile.h"

// The rules of the master-password dialog and of the main window's command
// that sets a new master password, apart from the widgets.
class MasterPasswordChange {
public:
    static constexpr const char* kEmptyRefused = "空のマスターパスワードは設定できません";
    static constexpr const char* kResetQuestion =
        "マスターパスワードをデフォルトに設定しますか？デフォルトパスワードにすると起動時のパスワー"
        "ド入力が不要となりますが、設定ファイルに保存されたパスワードの暗号化強度が不十分となります"
        "。";
    static constexpr const char* kMismatchRefused =
        "確認用に入力したマスターパスワードが一致しません。もう一度入力してください。";
    static constexpr const char* kStartUpLabel = "マスターパスワードを入力してください:";
    static constexpr const char* kNewLabel = "新しいマスターパスワード:";
    static constexpr const char* kConfirmLabel = "確認のためもう一度入力:";
    static constexpr const char* kResetHint =
        "パスワードリセットは、マスターパスワードをデフォルトのパスワードに戻します。";
    // Log lines: the change takes effect when the settings are saved.
    static constexpr const char* kChangedLog =
        "マスターパスワードを変更しました。終了時の保存から使われます。";
    static constexpr const char* kResetLog =
        "マスターパスワードをデフォルトに戻しました。終了時の保存から使われます。";
    static constexpr const char* kUnknownConfirmation =
        "今マスターパスワードを変更すると保存されているパスワード情報は復元できなくなります。\n"
        "本当にマスターパスワードを変更しますか？";

    // Whether OK with this text ends the dialog. A new master password may
    // not be empty; at start-up every text is a candidate, the empty one too.
    static bool AcceptsText(const std::string& text, bool changeMode) {
        return !changeMode || !text.empty();
    }

    // Whether the user must confirm before the change. With the master
    // password unknown the saved passwords read as meaningless text, and any
    // new master password, the default included, would encrypt that text at
    // the next save: the old passwords would be lost for good.
    static bool NeedsConfirmation(const Profile& profile) { return !profile.masterPasswordKnown; }

    // The master password the profile gets after the dialog ended with OK.
    static std::string NewPassword(const Profile& profile, bool resetRequested,
                                   const std::string& typed);

    static void Apply(Profile& profile, bool resetRequested, const std::string& typed) {
        profile.SetMasterPassword(NewPassword(profile, resetRequested, typed));
    }
};
