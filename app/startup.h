#pragma once

#include <optional>
#include <string>

#include "app/profile.h"

// The questions the start-up asks the user; the window side answers them with
// dialogs, the tests with scripted answers.
class MasterPasswordPrompter {
public:
    virtual ~MasterPasswordPrompter() = default;
    // The master-password dialog in start-up mode: the typed text (may be
    // empty), or nothing when the user cancelled.
    virtual std::optional<std::string> AskMasterPassword() = 0;
    // A Yes/No question; true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // An OK message.
    virtual void ShowMessage(const std::string& text) = 0;
};

inline constexpr const char* kMasterPasswordMismatchRetry =
    "マスターパスワードが一致しません。\n再入力しますか？";
inline constexpr const char* kMasterPasswordGivenUp =
    "マスターパスワードが一致しなかったため、保存されたパスワードは使用できません。";

// Settles the master password for this run and loads the settings file into
// `profile`: the default master password is taken without a prompt when the
// file accepts it; otherwise the user is asked until the text matches or they
// give up, which leaves the master password unknown. Returns true when the
// master password is still the default.
bool SettleMasterPasswordAndLoad(Profile& profile, const std::string& settingsPath,
                                 MasterPasswordPrompter& prompter);
