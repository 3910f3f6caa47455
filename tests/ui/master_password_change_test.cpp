/*
 * Tests MasterPasswordChange. AcceptsText refuses an empty text only when its flag is true. Apply
 * either stores the typed text or, on reset, the profile's default master password, and falls back
 * to kDefaultMasterPassword when the profile has none.
 */
#include "ui/master_password_change.h"

#include <gtest/gtest.h>

#include "app/credential.h"

namespace {

TEST(MasterPasswordChange, AnEmptyTextIsRefusedOnlyAsANewMasterPassword) {
    EXPECT_FALSE(MasterPasswordChange::AcceptsText("", true));
    EXPECT_TRUE(MasterPasswordChange::AcceptsText("x", true));
    EXPECT_TRUE(MasterPasswordChange::AcceptsText("", false));
    EXPECT_TRUE(MasterPasswordChange::AcceptsText("x", false));
}

TEST(MasterPasswordChange, TheResetSetsTheDefaultAndATypedTextSetsItself) {
    Profile profile;
    profile.defaultMasterPassword = "the default";
    // A fresh profile, whose master password is not yet known, needs confirmation; once Apply has
    // set masterPasswordKnown, it does not.
    EXPECT_TRUE(MasterPasswordChange::NeedsConfirmation(profile));

    MasterPasswordChange::Apply(profile, false, "typed");
    EXPECT_EQ(profile.masterPassword, "typed");
    EXPECT_TRUE(profile.masterPasswordKnown);
    EXPECT_FALSE(MasterPasswordChange::NeedsConfirmation(profile));

    // The reset ignores what was typed.
    MasterPasswordChange::Apply(profile, true, "typed");
    // The reset copies the profile's own defaultMasterPassword.
    EXPECT_EQ(profile.masterPassword, "the default");

    // A profile with no default set takes the global kDefaultMasterPassword on reset, and the
    // empty typed text is ignored.
    Profile withoutDefault;
    MasterPasswordChange::Apply(withoutDefault, true, "");
    EXPECT_EQ(withoutDefault.masterPassword, kDefaultMasterPassword);
}

}  // namespace
