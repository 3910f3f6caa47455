#include "app/profile.h"

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "app/credential.h"
#include "platform/atomic_file.h"
#include "platform/executable_path.h"
#include "platform/ini_file.h"
#include "platform/settings_location.h"

namespace {

constexpr const char* kMasterPasswordSection = "MasterPassword";
constexpr const char* kGeneralSection = "General";
constexpr const char* kProxySection = "Proxy";
constexpr const char* kOtherSection = "Other";
// Numbered pairs, as the hosts are: a key of its own per host could not hold
// an IPv6 address, whose "[" would open a section.
constexpr const char* kCertificatesSection = "Certificates";

std::string PinHostKey(std::size_t index) {
    return "Host" + std::to_string(index);
}

std::string PinFingerprintKey(std::size_t index) {
    return "SHA256_" + std::to_string(index);
}

std::string HostSection(std::size_t index) {
    return "Host" + std::to_string(index);
}

// The salt only has to change between saves; milliseconds since boot, cut to
// 32 bits and written signed, give the same kind of number the file has
// always held.
std::string MakeSalt() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto millis = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                        static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(millis)));
}

// A password as the program can use it: it travels as a C string (to the
// server's authentication, and in the encrypted form, whose end is its first
// NUL), so it ends at its first NUL byte. A legacy value may decode to one;
// kept whole, the password would change at the next save.
std::string UsablePassword(std::string decoded) {
    decoded.resize(std::min(decoded.size(), decoded.find('\0')));
    return decoded;
}

// The text a password is saved as. Without the master password the stored text
// cannot be renewed, so it goes back exactly as it was read; reading already cut
// it to the value limit.
std::string StoredPasswordToSave(const Profile& profile, const std::string& password,
                                 const std::string& storedPassword) {
    if (profile.masterPasswordKnown) {
        std::string encrypted = EncryptCredential(password, profile.masterPassword);
        // Past 96 bytes a password has no encrypted form that reads back whole
        // within the value limit. The entry fields refuse such a password, but
        // a legacy value may hold one: it keeps that form rather than be lost
        // at the next load.
        if (encrypted.size() > kIniValueLimit && storedPassword.size() <= kIniValueLimit &&
            UsablePassword(DecodeStoredPassword(storedPassword, profile.masterPassword)) ==
                password) {
            return storedPassword;
        }
        return encrypted;
    }
    return storedPassword.substr(0, kIniValueLimit);
}

}  // namespace

bool Profile::Load(const std::string& path) {
    const IniFile file = IniFile::Load(path);

    hosts.clear();
    credentialSalt = file.GetString(kMasterPasswordSection, "CredentialSalt");
    credentialCheck = file.GetString(kMasterPasswordSection, "CredentialCheck");

    // The list is the unbroken run of host sections from Host0; a section with
    // neither name nor URL (or none at all) ends it.
    for (std::size_t i = 0;; ++i) {
        const std::string section = HostSection(i);
        Host host;
        host.name = file.GetString(section, "Name");
        host.url = file.GetString(section, "URL");
        host.username = file.GetString(section, "Username");
        host.storedPassword = file.GetString(section, "Password");
        host.password = UsablePassword(DecodeStoredPassword(host.storedPassword, masterPassword));
        host.localDir = file.GetString(section, "LocalDir");
        host.remoteDir = file.GetString(section, "RemoteDir");
        host.rememberDir = file.GetInt(section, "RememberDir", 1) != 0;
        if (host.name.empty() && host.url.empty()) {
            break;
        }
        hosts.push_back(std::move(host));
    }

    toolPath = file.GetString(kGeneralSection, "ToolPath");
    keepModifiedTime = file.GetInt(kGeneralSection, "KeepModifiedTime", 1) != 0;

    proxy.host = file.GetString(kProxySection, "Host");
    proxy.port = ParseLeadingInt(file.GetString(kProxySection, "Port"));
    proxy.username = file.GetString(kProxySection, "Username");
    proxy.storedPassword = file.GetString(kProxySection, "Password");
    proxy.password = UsablePassword(DecodeStoredPassword(proxy.storedPassword, masterPassword));

    autoConnect = file.GetInt(kOtherSection, "AutoConnect", -1);
    windowPosX = file.GetInt(kOtherSection, "WindowPosX", -1);
    windowPosY = file.GetInt(kOtherSection, "WindowPosY", -1);
    windowWidth = file.GetInt(kOtherSection, "WindowWidth", -1);
    windowHeight = file.GetInt(kOtherSection, "WindowHeight", -1);
    windowMaximum = file.GetInt(kOtherSection, "WindowMaximum", 0) != 0;
    paneSplit = file.GetInt(kOtherSection, "PaneSplit", -1);
    logHeight = file.GetInt(kOtherSection, "LogHeight", -1);

    certificatePins.clear();
    for (std::size_t i = 0;; ++i) {
        const std::string host = file.GetString(kCertificatesSection, PinHostKey(i));
        if (host.empty()) {
            break;
        }
        certificatePins[host] = file.GetString(kCertificatesSection, PinFingerprintKey(i));
    }
    return true;
}

// Values go into the file as they are held, with two exceptions the INI format
// forces (see IniFile::SetValue): line breaks and NUL bytes cannot stand in a
// value and are dropped, so that a name typed with a line break can never start
// a section or key of its own; and a value with surrounding spaces or quotes is
// written in double quotes, so that it reads back unchanged.
bool Profile::Save(const std::string& path, std::string* error) const {
    IniFile file;

    std::string salt = credentialSalt;
    std::string check = credentialCheck;
    if (masterPasswordKnown) {
        salt = MakeSalt();
        check = MakeCredentialCheck(masterPassword + salt);
    }
    file.SetValue(kMasterPasswordSection, "CredentialSalt", salt);
    file.SetValue(kMasterPasswordSection, "CredentialCheck", check);

    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const Host& host = hosts[i];
        const std::string section = HostSection(i);
        file.SetValue(section, "Name", host.name);
        file.SetValue(section, "URL", host.url);
        file.SetValue(section, "Username", host.username);
        file.SetValue(section, "Password",
                      StoredPasswordToSave(*this, host.password, host.storedPassword));
        file.SetValue(section, "LocalDir", host.localDir);
        file.SetValue(section, "RemoteDir", host.remoteDir);
        file.SetValue(section, "RememberDir", host.rememberDir ? "1" : "0");
    }

    file.SetValue(kGeneralSection, "ToolPath", toolPath);
    file.SetValue(kGeneralSection, "KeepModifiedTime", keepModifiedTime ? "1" : "0");

    file.SetValue(kProxySection, "Host", proxy.host);
    file.SetValue(kProxySection, "Port", std::to_string(proxy.port));
    file.SetValue(kProxySection, "Username", proxy.username);
    file.SetValue(kProxySection, "Password",
                  StoredPasswordToSave(*this, proxy.password, proxy.storedPassword));

    file.SetValue(kOtherSection, "AutoConnect", std::to_string(autoConnect));
    file.SetValue(kOtherSection, "WindowPosX", std::to_string(windowPosX));
    file.SetValue(kOtherSection, "WindowPosY", std::to_string(windowPosY));
    file.SetValue(kOtherSection, "WindowWidth", std::to_string(windowWidth));
    file.SetValue(kOtherSection, "WindowHeight", std::to_string(windowHeight));
    file.SetValue(kOtherSection, "WindowMaximum", windowMaximum ? "1" : "0");
    file.SetValue(kOtherSection, "PaneSplit", std::to_string(paneSplit));
    file.SetValue(kOtherSection, "LogHeight", std::to_string(logHeight));

    std::size_t pin = 0;
    for (const auto& [host, fingerprint] : certificatePins) {
        file.SetValue(kCertificatesSection, PinHostKey(pin), host);
        file.SetValue(kCertificatesSection, PinFingerprintKey(pin), fingerprint);
        ++pin;
    }

    // The file holds password ciphertext and the master password's check value,
    // so it is for its owner alone.
    std::string reason;
    if (!WriteFileAtomically(path, file.Serialize(), 0600, &reason)) {
        if (error != nullptr) {
            *error = "設定ファイルを保存できませんでした: " + reason;
        }
        return false;
    }
    return true;
}

bool Profile::CheckMasterPassword(const std::string& path, const std::string& candidate) {
    const IniFile file = IniFile::Load(path);
    const std::string salt = file.GetString(kMasterPasswordSection, "CredentialSalt");
    const std::string check = file.GetString(kMasterPasswordSection, "CredentialCheck");
    return VerifyCredentialCheck(candidate + salt, check);
}

void Profile::SetMasterPassword(const std::string& password) {
    masterPassword = password;
    masterPasswordKnown = true;
}

std::string GetSettingsFilePath() {
    const std::string home = HomeFolder();
    const std::string path = ChooseSettingsFilePath(ExecutableFolder(), "mirle.ini",
                                                    std::getenv("XDG_CONFIG_HOME"), home.c_str());
    if (path != ExecutableFolder() + "mirle.ini") {
        // The save writes the file itself, with 0600; it needs the folder.
        CreatePrivateFolderFor(path);
    }
    return path;
}
