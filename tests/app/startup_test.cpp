/*
 * Drives SettleMasterPasswordAndLoad through a scripted prompter and checks both the exchange it
 * holds and the Profile it leaves behind. ScriptedPrompter pops one queued password or yes/no
 * answer per question and records every question, so each test compares the whole transcript with
 * an expected list built from kRetry and kGivenUp. StartupTest writes a one-host settings file,
 * saved under a chosen master password, into a temporary folder. The tests cover the default
 * password taken without asking, a retry after a wrong password, cancel and refusal, and the empty
 * string checked as a real password.
 */
#include "app/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/credential.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Answers from a script and writes down every question, so a test sees the
// whole conversation. A question the script did not expect fails the test and
// gives up, which also ends the prompt loop.
class ScriptedPrompter : public MasterPasswordPrompter {
public:
    // Replies are consumed front first; std::nullopt plays the user cancelling the password
    // dialog.
    std::deque<std::optional<std::string>> passwords;
    std::deque<bool> answers;
    // Each question in order: "ask" for a password prompt, otherwise "yes/no: " or "message: "
    // followed by the text shown.
    std::vector<std::string> transcript;

    std::optional<std::string> AskMasterPassword() override {
        transcript.push_back("ask");
        // A script that runs short fails the test and returns nullopt; the retry question that
        // follows then finds no answer either, returns false and ends the loop, so a short script
        // fails instead of hanging.
        if (passwords.empty()) {
            ADD_FAILURE() << "unexpected password prompt";
            return std::nullopt;
        }
        auto typed = passwords.front();
        passwords.pop_front();
        return typed;
    }
    bool AskYesNo(const std::string& text) override {
        transcript.push_back("yes/no: " + text);
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question";
            return false;
        }
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void ShowMessage(const std::string& text) override { transcript.push_back("message: " + text); }
};

// Expected transcript entries, built from the same constants the startup code puts in front of the
// user.
const std::string kRetry = std::string("yes/no: ") + kMasterPasswordMismatchRetry;
const std::string kGivenUp = std::string("message: ") + kMasterPasswordGivenUp;

class StartupTest : public ::testing::Test {
protected:
    // A settings file with one host whose password is "host-secret", saved
    // under `master`.
    void SaveFileUnder(const std::string& master) const {
        Profile profile;
        Host host;
        host.name = "server";
        host.password = "host-secret";
        profile.hosts.push_back(host);
        // Set before Save, so the stored host password depends on `master`; the tests read it back
        // only after that password is settled.
        profile.SetMasterPassword(master);
        // ASSERT_TRUE in this void helper returns only from the helper, so a failed save does not
        // by itself stop the calling test.
        ASSERT_TRUE(profile.Save(m_path));
    }

    testsupport::TempDir m_dir;
    // Relies on m_dir being declared first, so it is constructed before its Path is called here.
    std::string m_path = m_dir.Path("mirle.ini");
};

TEST_F(StartupTest, DefaultMasterPasswordIsTakenWithoutPrompt) {
    const std::string defaultPassword(kDefaultMasterPassword);
    struct Case {
        const char* why;
        std::string file;  // empty: no file at all
    };
    // The three ways the default applies: nothing saved, a salt with no CredentialCheck, and a
    // check value made from the default password with the salt "12" appended.
    const Case cases[] = {
        {"no file", ""},
        {"file without check value", "[MasterPassword]\nCredentialSalt=12\n[Host0]\nName=a\n"},
        {"check value of the default", "[MasterPassword]\nCredentialSalt=12\nCredentialCheck=" +
                                           MakeCredentialCheck(defaultPassword + "12") +
                                           "\n[Host0]\nName=a\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts from no file, because the previous case may have written one.
        fs::remove(m_path);
        if (!c.file.empty()) {
            std::ofstream(m_path) << c.file;
        }
        Profile profile;
        ScriptedPrompter prompter;
        // True where nothing had to be asked; every prompting test below sees false, even when the
        // right password was typed.
        EXPECT_TRUE(SettleMasterPasswordAndLoad(profile, m_path, prompter));
        EXPECT_TRUE(prompter.transcript.empty());
        EXPECT_EQ(profile.defaultMasterPassword, defaultPassword);
        EXPECT_EQ(profile.masterPassword, defaultPassword);
        EXPECT_TRUE(profile.masterPasswordKnown);
        // A file yields the one host from [Host0]; no file yields none.
        EXPECT_EQ(profile.hosts.size(), c.file.empty() ? 0u : 1u);
    }
}

TEST_F(StartupTest, RightPasswordOnSecondTry) {
    SaveFileUnder("master");
    Profile profile;
    ScriptedPrompter prompter;
    // Wrong first, right second, with one yes to the retry question between them; no retry follows
    // the right password.
    prompter.passwords = {"wrong", "master"};
    prompter.answers = {true};

    EXPECT_FALSE(SettleMasterPasswordAndLoad(profile, m_path, prompter));
    EXPECT_EQ(prompter.transcript, (std::vector<std::string>{"ask", kRetry, "ask"}));
    EXPECT_EQ(profile.masterPassword, "master");
    EXPECT_TRUE(profile.masterPasswordKnown);
    EXPECT_EQ(profile.defaultMasterPassword, std::string(kDefaultMasterPassword));
    ASSERT_EQ(profile.hosts.size(), 1u);
    // Loaded after the password was settled, so the host password decodes.
    EXPECT_EQ(profile.hosts[0].password, "host-secret");
}

TEST_F(StartupTest, CancelAsksTheSameQuestionAndNoGivesUp) {
    SaveFileUnder("master");
    Profile profile;
    // A stale value that must be cleared when the user gives up.
    profile.masterPassword = "left over";
    ScriptedPrompter prompter;
    // Cancel leads to the same retry question as a wrong password; yes asks again, and the second
    // answer, no, ends the loop with the give-up message.
    prompter.passwords = {std::nullopt, "wrong"};
    prompter.answers = {true, false};

    EXPECT_FALSE(SettleMasterPasswordAndLoad(profile, m_path, prompter));
    EXPECT_EQ(prompter.transcript,
              (std::vector<std::string>{"ask", kRetry, "ask", kRetry, kGivenUp}));
    EXPECT_EQ(profile.masterPassword, "");
    EXPECT_FALSE(profile.masterPasswordKnown);
    // The hosts are listed all the same, and their stored texts are kept for the save.
    ASSERT_EQ(profile.hosts.size(), 1u);
    EXPECT_EQ(profile.hosts[0].name, "server");
    // The text read from the file is kept unchanged, checked here by its first two characters, so
    // a later save without the master password still writes it back.
    EXPECT_EQ(profile.hosts[0].storedPassword.substr(0, 2), "0C");
}

TEST_F(StartupTest, EmptyTextIsCheckedLikeAnyOther) {
    SaveFileUnder("");
    Profile profile;
    ScriptedPrompter prompter;
    // A file saved under the empty master password accepts an empty answer with no retry, so empty
    // is compared like any text rather than treated as cancel.
    prompter.passwords = {""};
    EXPECT_FALSE(SettleMasterPasswordAndLoad(profile, m_path, prompter));
    EXPECT_EQ(prompter.transcript, std::vector<std::string>{"ask"});
    EXPECT_TRUE(profile.masterPasswordKnown);
    EXPECT_EQ(profile.masterPassword, "");
    ASSERT_EQ(profile.hosts.size(), 1u);
    EXPECT_EQ(profile.hosts[0].password, "host-secret");

    // The same path is rewritten under "master": the empty answer is now wrong, and a no to the
    // retry gives up with the password unknown.
    SaveFileUnder("master");
    Profile other;
    ScriptedPrompter refused;
    refused.passwords = {""};
    refused.answers = {false};
    EXPECT_FALSE(SettleMasterPasswordAndLoad(other, m_path, refused));
    EXPECT_EQ(refused.transcript, (std::vector<std::string>{"ask", kRetry, kGivenUp}));
    EXPECT_FALSE(other.masterPasswordKnown);
}

}  // namespace
