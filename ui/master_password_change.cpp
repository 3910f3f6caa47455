#include "ui/master_password_change.h"

#include "app/credential.h"

std::string MasterPasswordChange::NewPassword(const Profile& profile, bool resetRequested,
                                              const std::string& typed) {
    if (!resetRequested) {
        return typed;
    }
    // The start-up fills the default in; a profile made elsewhere may not
    // carry it, and resetting to an empty text would be no reset at all.
    return profile.defaultMasterPassword.empty() ? std::string(kDefaultMasterPassword)
                                                 : profile.defaultMasterPassword;
}
