#include "app/startup.h"

#include "app/credential.h"

bool SettleMasterPasswordAndLoad(Profile& profile, const std::string& settingsPath,
                                 MasterPasswordPrompter& prompter) {
    const std::string defaultPassword(kDefaultMasterPassword);
    profile.defaultMasterPassword = defaultPassword;

    bool isDefault = false;
    // The default gets exactly one silent try; every other candidate comes
    // from the user.
    if (Profile::CheckMasterPassword(settingsPath, defaultPassword)) {
        profile.SetMasterPassword(defaultPassword);
        isDefault = true;
    } else {
        while (true) {
            const std::optional<std::string> typed = prompter.AskMasterPassword();
            if (typed && Profile::CheckMasterPassword(settingsPath, *typed)) {
                profile.SetMasterPassword(*typed);
                break;
            }
            if (!prompter.AskYesNo(kMasterPasswordMismatchRetry)) {
                prompter.ShowMessage(kMasterPasswordGivenUp);
                // Unknown: the stored passwords and check value are then
                // saved back untouched.
                profile.masterPassword.clear();
                profile.masterPasswordKnown = false;
                break;
            }
        }
    }

    profile.Load(settingsPath);
    return isDefault;
}
