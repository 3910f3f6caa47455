/*
 * Tests the Profile settings store, which saves an INI file with a fixed section and key order and
 * loads it back with defaults for anything absent. Stored passwords are encrypted under the master
 * password, or written back unchanged when that password is unknown. A fixture gives each test a
 * fresh temporary folder and raw helpers (WriteFile, ReadFile, Lines, Raw), so assertions look at
 * the file's bytes rather than at Profile's own parser. Most tests follow one pattern: write a
 * file, call LoadWith, then Save and inspect the raw text or load it again. The last test checks
 * that the settings path is derived from the executable's folder.
 */
#include "app/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/credential.h"
#include "platform/executable_path.h"

namespace {

namespace fs = std::filesystem;

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array
        // rather than a pointer to a literal.
        char name[] = "/tmp/mirle-profile-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_folder = name;
        m_path = (m_folder / "mirle.ini").string();
    }
    void TearDown() override {
        std::error_code ignored;
        // FailedSaveReportsAndKeepsTheOldFile can leave the folder at 0500, so owner rights are
        // added back first or remove_all could not delete the file inside it; the error_code
        // overloads keep TearDown from throwing.
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_folder, ignored);
    }

    void WriteFile(const std::string& bytes) const {
        // Truncating matters because looped cases rewrite the same file, and binary mode keeps the
        // bytes exactly as given.
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string ReadFile() const {
        std::ifstream in(m_path, std::ios::binary);
        // Reads the whole file as raw bytes; if the file cannot be opened the result is an empty
        // string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The file as its lines, read without any INI rules.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile());
        // getline drops the '\n' but would keep a '\r', so a stray carriage return in a saved
        // value would show up in the compared lines.
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // The raw text after "key=" in the section, or "<missing>".
    std::string Raw(const std::string& section, const std::string& key) const {
        std::string current;
        for (const std::string& line : Lines()) {
            // A header's name is taken by dropping its first and last characters, so "[Host0]"
            // gives "Host0"; matching here is case-sensitive, unlike the loader's section names.
            if (!line.empty() && line.front() == '[') {
                current = line.substr(1, line.size() - 2);
            } else if (current == section && line.rfind(key + "=", 0) == 0) {
                return line.substr(key.size() + 1);
            }
        }
        // This sentinel lets tests assert that a key was not written at all, which differs from a
        // key written with an empty value.
        return "<missing>";
    }
    // The master password is set before Load because loading is where stored passwords are
    // decrypted; a null pointer loads with the password unknown.
    Profile LoadWith(const std::string* masterPassword) const {
        Profile profile;
        if (masterPassword != nullptr) {
            profile.SetMasterPassword(*masterPassword);
        }
        profile.Load(m_path);
        return profile;
    }

    fs::path m_folder;
    std::string m_path;
};

// The tag makes every host's values distinct, so a shifted or swapped host would fail a
// comparison, and the non-ASCII name checks that UTF-8 bytes pass through unchanged.
Host MakeHost(const std::string& tag, bool rememberDir) {
    Host host;
    host.rememberDir = rememberDir;
    host.name = "名前 " + tag;
    host.url = "https://example.test/" + tag + "/";
    host.username = "user-" + tag;
    host.password = "secret-" + tag;
    host.localDir = "/home/user/" + tag;
    host.remoteDir = "/files/" + tag + "/";
    return host;
}

// Every field gets a non-default value, including a negative window position and a second host
// with rememberDir off, so a round trip that drops or resets any field is caught.
Profile MakeFullProfile() {
    Profile profile;
    profile.hosts.push_back(MakeHost("a", true));
    profile.hosts.push_back(MakeHost("b", false));
    profile.hosts[1].password.clear();  // an empty password is saved like any other
    profile.toolPath = "/usr/bin/mousepad";
    profile.proxy.host = "proxy.test";
    profile.proxy.port = 3128;
    profile.proxy.username = "proxy-user";
    profile.proxy.password = "proxy-secret";
    profile.autoConnect = 1;
    profile.windowPosX = -8;
    profile.windowPosY = 80;
    profile.windowWidth = 800;
    profile.windowHeight = 600;
    profile.windowMaximum = true;
    profile.paneSplit = 420;
    profile.logHeight = 130;
    return profile;
}

// Accepts only canonical decimal text within int range: the to_string comparison rejects forms
// like "+5" or "007", and "2147483648" fails the range check while "-1234567" passes.
bool IsInt32Text(const std::string& text) {
    if (text.empty() || text.find_first_not_of("-0123456789") != std::string::npos) {
        return false;
    }
    const long long value = std::stoll(text);
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max() &&
           std::to_string(value) == text;
}

// With the second host popped, only Host0 is written; no Certificates section is expected because
// no pins are set.
TEST_F(ProfileTest, SavesEveryKeyInOrderAndFormat) {
    Profile profile = MakeFullProfile();
    profile.hosts.pop_back();
    profile.SetMasterPassword("master");
    ASSERT_TRUE(profile.Save(m_path));

    std::vector<std::string> shape;
    for (const std::string& line : Lines()) {
        // Header lines are kept whole and every other line is reduced to its key, the text before
        // the first '=', so the comparison covers order and names but not values.
        shape.push_back(line.front() == '[' ? line : line.substr(0, line.find('=')));
    }
    const std::vector<std::string> expected = {"[MasterPassword]",
                                               "CredentialSalt",
                                               "CredentialCheck",
                                               "[Host0]",
                                               "Name",
                                               "URL",
                                               "Username",
                                               "Password",
                                               "LocalDir",
                                               "RemoteDir",
                                               "RememberDir",
                                               "[General]",
                                               "ToolPath",
                                               "KeepModifiedTime",
                                               "[Proxy]",
                                               "Host",
                                               "Port",
                                               "Username",
                                               "Password",
                                               "[Other]",
                                               "AutoConnect",
                                               "WindowPosX",
                                               "WindowPosY",
                                               "WindowWidth",
                                               "WindowHeight",
                                               "WindowMaximum",
                                               "PaneSplit",
                                               "LogHeight"};
    EXPECT_EQ(shape, expected);

    const std::string salt = Raw("MasterPassword", "CredentialSalt");
    EXPECT_TRUE(IsInt32Text(salt)) << salt;
    // The check value is computed over the master password followed directly by the salt text,
    // with nothing between them.
    EXPECT_EQ(Raw("MasterPassword", "CredentialCheck"), MakeCredentialCheck("master" + salt));
    EXPECT_EQ(Raw("Host0", "Name"), "名前 a");
    EXPECT_EQ(Raw("Host0", "RememberDir"), "1");
    // The length works out as 2 + 32 + 1 + 64 = 99, which fits hex text for a 16-byte IV and the
    // 32 stored bytes.
    EXPECT_EQ(Raw("Host0", "Password").size(), 99u);  // "0C", IV, ":", 32 bytes
    EXPECT_EQ(Raw("Host0", "Password").substr(0, 2), "0C");
    EXPECT_EQ(Raw("Proxy", "Port"), "3128");
    EXPECT_EQ(Raw("Other", "WindowPosX"), "-8");
    EXPECT_EQ(Raw("Other", "WindowMaximum"), "1");
}

// The pins are stored under a Certificates section as HostN keys; the bracketed IPv6 entry is
// expected as Host0, and '[' sorts before 'f' in byte order.
TEST_F(ProfileTest, EveryFieldSurvivesSaveAndLoad) {
    Profile saved = MakeFullProfile();
    saved.SetMasterPassword("master");
    const std::string fingerprint = "AB:" + std::string(93, '0');
    saved.certificatePins = {{"files.example.test:443", fingerprint},
                             {"[fe80::1]:8443", "CD:" + std::string(93, '1')}};
    ASSERT_TRUE(saved.Save(m_path));
    EXPECT_EQ(Raw("Certificates", "Host0"), "[fe80::1]:8443");

    const std::string master = "master";
    const Profile loaded = LoadWith(&master);
    ASSERT_EQ(loaded.hosts.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Host& a = saved.hosts[i];
        const Host& b = loaded.hosts[i];
        EXPECT_EQ(b.rememberDir, a.rememberDir);
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.url, a.url);
        EXPECT_EQ(b.username, a.username);
        EXPECT_EQ(b.password, a.password);
        // storedPassword holds the password exactly as it appears in the file, which is what
        // allows it to be written back unchanged later.
        EXPECT_EQ(b.storedPassword, Raw("Host" + std::to_string(i), "Password"));
        EXPECT_EQ(b.localDir, a.localDir);
        EXPECT_EQ(b.remoteDir, a.remoteDir);
    }
    EXPECT_EQ(loaded.toolPath, saved.toolPath);
    EXPECT_EQ(loaded.keepModifiedTime, saved.keepModifiedTime);
    EXPECT_EQ(loaded.proxy.host, saved.proxy.host);
    EXPECT_EQ(loaded.proxy.port, saved.proxy.port);
    EXPECT_EQ(loaded.proxy.username, saved.proxy.username);
    EXPECT_EQ(loaded.proxy.password, saved.proxy.password);
    EXPECT_EQ(loaded.proxy.storedPassword, Raw("Proxy", "Password"));
    EXPECT_EQ(loaded.credentialSalt, Raw("MasterPassword", "CredentialSalt"));
    EXPECT_EQ(loaded.credentialCheck, Raw("MasterPassword", "CredentialCheck"));
    EXPECT_EQ(loaded.autoConnect, 1);
    EXPECT_EQ(loaded.windowPosX, -8);
    EXPECT_EQ(loaded.windowPosY, 80);
    EXPECT_EQ(loaded.windowWidth, 800);
    EXPECT_EQ(loaded.windowHeight, 600);
    EXPECT_TRUE(loaded.windowMaximum);
    EXPECT_EQ(loaded.paneSplit, 420);
    EXPECT_EQ(loaded.logHeight, 130);
    EXPECT_EQ(loaded.certificatePins, saved.certificatePins);
}

// Load on a missing file still reports success and resets every field to its default, clearing
// earlier pins and credential values. Geometry fields and autoConnect default to -1, and
// keepModifiedTime defaults to on.
TEST_F(ProfileTest, MissingFileReadsAsDefaultsOverAnyEarlierState) {
    Profile profile = MakeFullProfile();
    profile.certificatePins["h:443"] = "x";
    profile.credentialSalt = "1";
    profile.credentialCheck = "x";
    EXPECT_TRUE(profile.Load(m_path));
    EXPECT_TRUE(profile.hosts.empty());
    EXPECT_EQ(profile.toolPath, "");
    EXPECT_TRUE(profile.keepModifiedTime);
    EXPECT_EQ(profile.proxy.host, "");
    EXPECT_EQ(profile.proxy.port, 0);
    EXPECT_EQ(profile.proxy.password, "");
    EXPECT_EQ(profile.credentialSalt, "");
    EXPECT_EQ(profile.credentialCheck, "");
    EXPECT_EQ(profile.autoConnect, -1);
    EXPECT_EQ(profile.windowPosX, -1);
    EXPECT_EQ(profile.windowHeight, -1);
    EXPECT_FALSE(profile.windowMaximum);
    EXPECT_EQ(profile.paneSplit, -1);
    EXPECT_EQ(profile.logHeight, -1);
    EXPECT_TRUE(profile.certificatePins.empty());
}

// A missing key reads as on and only "0" turns the setting off; each save writes the key
// explicitly, so the third column is never missing.
TEST_F(ProfileTest, KeepModifiedTimeIsOnUnlessTheFileTurnsItOff) {
    struct Case {
        const char* value;  // nullptr: key missing
        bool read;
        const char* saved;
    };
    const Case cases[] = {{nullptr, true, "1"}, {"1", true, "1"}, {"0", false, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(missing)");
        WriteFile(std::string("[General]\nToolPath=/bin/ed\n") +
                  (c.value != nullptr ? std::string("KeepModifiedTime=") + c.value + "\n" : ""));
        Profile profile = LoadWith(nullptr);
        EXPECT_EQ(profile.keepModifiedTime, c.read);
        ASSERT_TRUE(profile.Save(m_path));
        EXPECT_EQ(Raw("General", "KeepModifiedTime"), c.saved);
    }
}

// Loading reads Host0, Host1 and so on, and stops at the first index whose section has neither
// Name nor URL; either one alone is enough. Username or Password alone does not count, and a
// missing index ends the list even if higher ones follow.
TEST_F(ProfileTest, HostListEndsAtTheFirstSectionWithoutNameAndUrl) {
    struct Case {
        const char* why;
        std::string file;
        std::vector<std::string> urls;
    };
    const Case cases[] = {
        {"gap after Host0", "[Host0]\nName=a\n[Host2]\nName=c\n", {""}},
        {"empty name, URL set", "[Host0]\nURL=u0\n[Host1]\nName=b\nURL=u1\n", {"u0", "u1"}},
        {"user and password do not make a host",
         "[Host0]\nName=a\nURL=u0\n[Host1]\nUsername=x\nPassword=Abcd\n[Host2]\nName=c\n",
         {"u0"}},
        {"names ignore case, any section order",
         "[HOST1]\nurl=u1\n[Other]\n[host0]\nURL=u0\n",
         {"u0", "u1"}},
        {"no hosts", "[Host1]\nName=b\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // An unknown section is appended to every case so the save below can show that it is
        // dropped.
        WriteFile(c.file + "[Unknown]\nKey=1\n");
        Profile profile = LoadWith(nullptr);
        std::vector<std::string> urls;
        for (const Host& host : profile.hosts) {
            urls.push_back(host.url);
        }
        EXPECT_EQ(urls, c.urls);

        // Everything past the list and every unknown section is gone after a save.
        ASSERT_TRUE(profile.Save(m_path));
        // Save writes only the loaded hosts, so the index equal to the count is absent; in the gap
        // case Host0 alone is saved and the old Host2 is gone.
        EXPECT_EQ(Raw("Host" + std::to_string(urls.size()), "Name"), "<missing>");
        EXPECT_EQ(Raw("Unknown", "Key"), "<missing>");
        EXPECT_EQ(LoadWith(nullptr).hosts.size(), urls.size());
    }
}

// Flags read false only for "0" and non-numeric text like "x"; other numbers, empty text and a
// missing key read true, and saving writes them back as "1" or "0". Ports take a leading integer
// after spaces ("80x" gives 80, " 443 " gives 443), while empty or non-numeric text gives 0.
TEST_F(ProfileTest, ReadsFlagsNumbersAndLongValuesAsTheFileFormatDefines) {
    struct Case {
        const char* rememberDir;  // nullptr: key missing
        bool rememberDirRead;
        const char* rememberDirSaved;
        const char* port;
        int portRead;
    };
    const Case cases[] = {
        {nullptr, true, "1", "8080", 8080}, {"7", true, "1", "", 0},
        {"0", false, "0", "80x", 80},       {"-1", true, "1", "-5", -5},
        {"x", false, "0", "abc", 0},        {"", true, "1", " 443 ", 443},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rememberDir ? c.rememberDir : "(missing)") + " / " + c.port);
        std::string file = "[Host0]\nName=a\n";
        if (c.rememberDir != nullptr) {
            file += std::string("RememberDir=") + c.rememberDir + "\n";
        }
        WriteFile(file + "[Proxy]\nPort=" + c.port + "\n");
        Profile profile = LoadWith(nullptr);
        ASSERT_EQ(profile.hosts.size(), 1u);
        EXPECT_EQ(profile.hosts[0].rememberDir, c.rememberDirRead);
        EXPECT_EQ(profile.proxy.port, c.portRead);
        ASSERT_TRUE(profile.Save(m_path));
        EXPECT_EQ(Raw("Host0", "RememberDir"), c.rememberDirSaved);
        EXPECT_EQ(Raw("Proxy", "Port"), std::to_string(c.portRead));
    }

    // Values longer than 255 bytes are cut to their first 255 bytes when read, for host names and
    // the tool path alike.
    const std::string longName(300, 'n');
    WriteFile("[Host0]\nName=" + longName + "\n[General]\nToolPath=" + longName + "\n");
    const Profile profile = LoadWith(nullptr);
    ASSERT_EQ(profile.hosts.size(), 1u);
    EXPECT_EQ(profile.hosts[0].name, longName.substr(0, 255));
    EXPECT_EQ(profile.toolPath, longName.substr(0, 255));
}

TEST_F(ProfileTest, VeryManyHostsLoadInLinearTime) {
    // Every host is looked up by its section name; a search through all
    // sections for each would take minutes here.
    constexpr int kHosts = 50000;
    // Each of the 50000 sections holds only a URL, which is enough for it to count as a host.
    std::string file;
    for (int i = 0; i < kHosts; ++i) {
        file += "[Host" + std::to_string(i) + "]\nURL=u\n";
    }
    WriteFile(file);
    EXPECT_EQ(LoadWith(nullptr).hosts.size(), static_cast<std::size_t>(kHosts));
}

// inFile is the text placed in the file; writtenBack is what a save with the master password
// unknown must produce.
struct StoredText {
    std::string inFile;
    std::string writtenBack;
};

// Stored texts of every kind, each as it must come back when the master
// password is unknown.
std::vector<StoredText> StoredTexts() {
    // Every entry must come back byte for byte, except the 300-character one, which is already cut
    // to 255 when read.
    const std::string encrypted = EncryptCredential("under another key", "other");
    return {
        {encrypted, encrypted},
        {"Abcdefg", "Abcdefg"},                                      // legacy form
        {"0Czz:1", "0Czz:1"},                                        // odd length, not hex
        {"0c" + std::string(97, 'a'), "0c" + std::string(97, 'a')},  // lower-case marker
        {"\xFF\xFE garbage ~!", "\xFF\xFE garbage ~!"},
        {"", ""},
        {std::string(255, 'Q'), std::string(255, 'Q')},
        {std::string(300, '0'), std::string(255, '0')},  // cut when read
    };
}

TEST_F(ProfileTest, UnknownMasterPasswordWritesStoredTextsBackByteForByte) {
    // Salt and check values are kept as read even when the check is not a valid value, so an
    // unknown master password leaves the credential section untouched.
    std::string file = "[MasterPassword]\nCredentialSalt=-1234567\nCredentialCheck=not a check\n";
    const std::vector<StoredText> texts = StoredTexts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        file += "[Host" + std::to_string(i) + "]\nName=h\nPassword=" + texts[i].inFile + "\n";
    }
    // The proxy password goes through the same rule as host passwords.
    WriteFile(file + "[Proxy]\nPassword=Abcdefg\n");

    Profile profile = LoadWith(nullptr);
    ASSERT_EQ(profile.hosts.size(), texts.size());
    // Legacy values need no key and read correctly all the same.
    EXPECT_EQ(profile.hosts[1].password, DecodeLegacyPassword("Abcdefg"));
    EXPECT_EQ(profile.proxy.password, DecodeLegacyPassword("Abcdefg"));
    // Typing a new password for a host does not matter while nothing can be encrypted.
    profile.hosts[0].password = "typed";
    ASSERT_TRUE(profile.Save(m_path));

    // Host0's typed password is not saved; its stored text is written back instead.
    EXPECT_EQ(Raw("MasterPassword", "CredentialSalt"), "-1234567");
    EXPECT_EQ(Raw("MasterPassword", "CredentialCheck"), "not a check");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Raw("Host" + std::to_string(i), "Password"), texts[i].writtenBack);
    }
    EXPECT_EQ(Raw("Proxy", "Password"), "Abcdefg");
}

// With the master password known, encrypted, legacy, empty and unreadable stored texts are all
// saved as fresh "0C" values, empty ones included.
TEST_F(ProfileTest, KnownMasterPasswordEncryptsEveryPasswordAfresh) {
    const std::string legacy = "Abcdefg";
    WriteFile("[Host0]\nName=a\nPassword=" + EncryptCredential("first", "master") +
              "\n[Host1]\nName=b\nPassword=" + legacy + "\n[Host2]\nName=c\nPassword=\n" +
              "[Host3]\nName=d\nPassword=0Cbroken\n[Proxy]\nPassword=" + legacy + "\n");
    const std::string master = "master";
    Profile profile = LoadWith(&master);
    ASSERT_EQ(profile.hosts.size(), 4u);
    EXPECT_EQ(profile.hosts[0].password, "first");
    ASSERT_TRUE(profile.Save(m_path));

    for (int i = 0; i < 4; ++i) {
        const std::string stored = Raw("Host" + std::to_string(i), "Password");
        EXPECT_EQ(stored.substr(0, 2), "0C") << i;
    }
    EXPECT_EQ(Raw("Proxy", "Password").substr(0, 2), "0C");

    const Profile again = LoadWith(&master);
    ASSERT_EQ(again.hosts.size(), 4u);
    EXPECT_EQ(again.hosts[0].password, "first");
    EXPECT_EQ(again.hosts[1].password, DecodeLegacyPassword(legacy));
    EXPECT_EQ(again.hosts[2].password, "");
    // Host3's "0Cbroken" carries the marker but cannot be decrypted, so it reads as empty and is
    // saved as an encrypted empty password.
    EXPECT_EQ(again.hosts[3].password, "");
    EXPECT_EQ(again.proxy.password, DecodeLegacyPassword(legacy));
}

// "ADZ" decodes to "A" and "@@" to a NUL byte: the password is what comes
// before it, and stays so when the save encrypts it anew.
TEST_F(ProfileTest, LegacyPasswordEndsAtADecodedNulAndSurvivesTheSave) {
    WriteFile("[Host0]\nName=a\nPassword=ADZ@@ADZ\n[Proxy]\nPassword=@@ADZ\n");
    const std::string master = "master";
    Profile profile = LoadWith(&master);
    ASSERT_EQ(profile.hosts.size(), 1u);
    EXPECT_EQ(profile.hosts[0].password, "A");
    EXPECT_EQ(profile.proxy.password, "");
    ASSERT_TRUE(profile.Save(m_path));

    const Profile again = LoadWith(&master);
    ASSERT_EQ(again.hosts.size(), 1u);
    EXPECT_EQ(again.hosts[0].password, "A");
    EXPECT_EQ(again.proxy.password, "");
}

// 250 legacy characters decode to 125 bytes, more than an encrypted value
// can hold within the value limit.
TEST_F(ProfileTest, LongLegacyPasswordKeepsItsFormInsteadOfBeingLost) {
    // The long legacy value is written back exactly as read, while the short one beside it is
    // re-encrypted, so the rule is applied to each password separately.
    const std::string legacy(250, 'B');
    WriteFile("[Host0]\nName=a\nPassword=" + legacy + "\n[Host1]\nName=b\nPassword=Abcdefg\n");
    const std::string master = "master";
    Profile profile = LoadWith(&master);
    ASSERT_EQ(profile.hosts.size(), 2u);
    ASSERT_EQ(profile.hosts[0].password, DecodeLegacyPassword(legacy));
    ASSERT_GT(profile.hosts[0].password.size(), 96u);
    ASSERT_TRUE(profile.Save(m_path));

    EXPECT_EQ(Raw("Host0", "Password"), legacy);
    EXPECT_EQ(Raw("Host1", "Password").substr(0, 2), "0C");
    const Profile again = LoadWith(&master);
    ASSERT_EQ(again.hosts.size(), 2u);
    EXPECT_EQ(again.hosts[0].password, profile.hosts[0].password);
    EXPECT_EQ(again.hosts[1].password, DecodeLegacyPassword("Abcdefg"));
}

TEST_F(ProfileTest, TwoSavesOfTheSameSettingsDiffer) {
    Profile profile = MakeFullProfile();
    profile.SetMasterPassword("master");
    ASSERT_TRUE(profile.Save(m_path));
    const std::vector<std::string> first = Lines();
    // The salt counts milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(profile.Save(m_path));
    const std::vector<std::string> second = Lines();

    ASSERT_EQ(first.size(), second.size());
    std::vector<std::string> changed;
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (first[i] != second[i]) {
            changed.push_back(first[i].substr(0, first[i].find('=')));
        }
    }
    // All other lines are identical; the three Password lines are Host0, Host1 (whose empty
    // password is still encrypted) and the proxy.
    EXPECT_EQ(changed, (std::vector<std::string>{"CredentialSalt", "CredentialCheck", "Password",
                                                 "Password", "Password"}));
}

// The static check reads only the file, not any Profile state; a missing file or a missing check
// value accepts any candidate.
TEST_F(ProfileTest, CheckMasterPasswordUsesOnlyTheFile) {
    EXPECT_TRUE(Profile::CheckMasterPassword(m_path, "anything"));  // no file

    WriteFile("[MasterPassword]\nCredentialSalt=99\n");
    EXPECT_TRUE(Profile::CheckMasterPassword(m_path, "anything"));  // no check value

    Profile profile;
    profile.SetMasterPassword("master");
    ASSERT_TRUE(profile.Save(m_path));
    EXPECT_TRUE(Profile::CheckMasterPassword(m_path, "master"));
    // Near-misses in case, trailing space and empty input are all rejected.
    for (const char* wrong : {"Master", "master ", "", "Xhspy Fgtvncx Rjobayhp"}) {
        EXPECT_FALSE(Profile::CheckMasterPassword(m_path, wrong)) << wrong;
    }

    // The check value covers the candidate followed directly by the salt.
    const std::pair<std::string, bool> checks[] = {
        {"master5", true}, {"5master", false}, {"master", false}};
    for (const auto& [checked, accepted] : checks) {
        WriteFile("[MasterPassword]\nCredentialSalt=5\nCredentialCheck=" +
                  MakeCredentialCheck(checked) + "\n");
        EXPECT_EQ(Profile::CheckMasterPassword(m_path, "master"), accepted) << checked;
    }
}

// Saving strips line breaks from values, so a URL holding "\n[Other]\n" cannot start a new
// section. Spaces and quotes are kept as typed. autoConnect staying at -1 shows that the injected
// key was never read.
TEST_F(ProfileTest, TypedValuesCannotBreakTheFile) {
    Profile profile;
    Host host;
    host.name = "  spaced  ";
    host.url = "https://x.test/\n[Other]\nAutoConnect=0";
    host.username = "\"quoted\"";
    profile.hosts.push_back(host);
    profile.toolPath = "/bin/tool\r\n";
    ASSERT_TRUE(profile.Save(m_path));

    const Profile loaded = LoadWith(nullptr);
    ASSERT_EQ(loaded.hosts.size(), 1u);
    EXPECT_EQ(loaded.hosts[0].name, "  spaced  ");
    EXPECT_EQ(loaded.hosts[0].url, "https://x.test/[Other]AutoConnect=0");
    EXPECT_EQ(loaded.hosts[0].username, "\"quoted\"");
    EXPECT_EQ(loaded.toolPath, "/bin/tool");
    EXPECT_EQ(loaded.autoConnect, -1);
}

TEST_F(ProfileTest, SaveReplacesTheFileWithMode0600) {
    WriteFile("[Host0]\nName=old\n");
    // The old file is made 0644 to show that saving sets 0600 rather than keeping the existing
    // mode.
    chmod(m_path.c_str(), 0644);
    Profile profile;
    profile.hosts.push_back(MakeHost("new", true));
    std::string error;
    ASSERT_TRUE(profile.Save(m_path, &error)) << error;
    EXPECT_EQ(error, "");

    struct stat info {};
    ASSERT_EQ(stat(m_path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(LoadWith(nullptr).hosts.at(0).name, "名前 new");
    // Exactly one entry in the folder means the save left no side file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator{}), 1);
}

TEST_F(ProfileTest, FailedSaveReportsAndKeepsTheOldFile) {
    Profile profile;
    profile.hosts.push_back(MakeHost("new", true));

    // A folder that even root cannot write into: its path runs through a file.
    const std::string blocked = m_path + "/mirle.ini";
    WriteFile("[Host0]\nName=old\n");
    std::string error;
    EXPECT_FALSE(profile.Save(blocked, &error));
    // The message starts with a fixed prefix, then the path, then ": " and the reason.
    EXPECT_EQ(error.rfind("設定ファイルを保存できませんでした: " + blocked + ": ", 0), 0u) << error;
    // The error pointer is optional; without it, failure is reported only through the return
    // value.
    EXPECT_FALSE(profile.Save(blocked));  // no message wanted
    EXPECT_EQ(ReadFile(), "[Host0]\nName=old\n");

    // Root ignores directory permission bits, so the read-only folder case runs only for other
    // users.
    if (geteuid() != 0) {
        // Mode 0500 allows reading the folder but not creating or replacing files in it.
        chmod(m_folder.c_str(), 0500);
        EXPECT_FALSE(profile.Save(m_path, &error));
        chmod(m_folder.c_str(), 0700);
        EXPECT_EQ(ReadFile(), "[Host0]\nName=old\n");
    }
}

TEST(SettingsFilePathTest, IsMirleIniBesideTheExecutable) {
    // ExecutableFolder must end with a separator, since the file name is appended without one.
    const std::string path = GetSettingsFilePath();
    EXPECT_EQ(path, ExecutableFolder() + "mirle.ini");
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(ExecutablePath()).parent_path());
    EXPECT_EQ(fs::path(path).filename(), "mirle.ini");
    EXPECT_EQ(path.front(), '/');
}

}  // namespace
