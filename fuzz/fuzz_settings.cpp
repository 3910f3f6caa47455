// The settings file as anyone may have edited it: read, saved and read again.
//
// Properties: the document's own serialisation reads back to itself, and a
// profile saved and loaded again holds every setting it held before, with the
// master password known (passwords encrypted anew) and without it (stored
// passwords kept as read).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "app/profile.h"
#include "fuzz/fuzz_check.h"
#include "platform/ini_file.h"

namespace {

std::string g_scratch;

void RemoveScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(g_scratch, ignored);
}

// A private folder for the files of one run: under $TMPDIR when set (the fuzz
// command points it at a folder it removes, since a fuzzing run does not end
// through exit), else in memory where possible, since the save flushes every
// file it writes.
const std::string& ScratchFolder() {
    if (g_scratch.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = tmp != nullptr && *tmp != '\0'  ? tmp
                                 : access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                                                 : "/tmp";
        std::string pattern = base + "/fuzz_settings.XXXXXX";
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        g_scratch = pattern + "/";
        std::atexit(RemoveScratchFolder);
    }
    return g_scratch;
}

void CheckSameSettings(const Profile& a, const Profile& b, bool masterKnown) {
    FUZZ_CHECK(a.hosts.size() == b.hosts.size());
    for (std::size_t i = 0; i < a.hosts.size(); ++i) {
        const Host& x = a.hosts[i];
        const Host& y = b.hosts[i];
        FUZZ_CHECK(x.name == y.name);
        FUZZ_CHECK(x.url == y.url);
        FUZZ_CHECK(x.username == y.username);
        FUZZ_CHECK(x.password == y.password);
        FUZZ_CHECK(masterKnown || x.storedPassword == y.storedPassword);
        FUZZ_CHECK(x.localDir == y.localDir);
        FUZZ_CHECK(x.remoteDir == y.remoteDir);
        FUZZ_CHECK(x.rememberDir == y.rememberDir);
    }
    FUZZ_CHECK(a.toolPath == b.toolPath);
    FUZZ_CHECK(a.proxy.host == b.proxy.host);
    FUZZ_CHECK(a.proxy.port == b.proxy.port);
    FUZZ_CHECK(a.proxy.username == b.proxy.username);
    FUZZ_CHECK(a.proxy.password == b.proxy.password);
    FUZZ_CHECK(masterKnown || a.proxy.storedPassword == b.proxy.storedPassword);
    FUZZ_CHECK(masterKnown || a.credentialSalt == b.credentialSalt);
    FUZZ_CHECK(masterKnown || a.credentialCheck == b.credentialCheck);
    FUZZ_CHECK(a.autoConnect == b.autoConnect);
    FUZZ_CHECK(a.windowPosX == b.windowPosX);
    FUZZ_CHECK(a.windowPosY == b.windowPosY);
    FUZZ_CHECK(a.windowWidth == b.windowWidth);
    FUZZ_CHECK(a.windowHeight == b.windowHeight);
    FUZZ_CHECK(a.windowMaximum == b.windowMaximum);
    FUZZ_CHECK(a.paneSplit == b.paneSplit);
    FUZZ_CHECK(a.logHeight == b.logHeight);
    FUZZ_CHECK(a.certificatePins == b.certificatePins);
}

void LoadSaveLoad(const std::string& input, bool masterKnown) {
    const std::string saved = ScratchFolder() + "saved.ini";
    Profile first;
    if (masterKnown) {
        first.SetMasterPassword("master");
    }
    first.Load(input);
    std::string error;
    FUZZ_CHECK(first.Save(saved, &error));
    Profile second;
    if (masterKnown) {
        second.SetMasterPassword("master");
    }
    second.Load(saved);
    CheckSameSettings(first, second, masterKnown);
    FUZZ_CHECK(!masterKnown || Profile::CheckMasterPassword(saved, "master"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const IniFile document = IniFile::Parse(bytes);
    const std::string once = document.Serialize();
    const IniFile again = IniFile::Parse(once);
    FUZZ_CHECK(again.Serialize() == once);
    for (const char* key : {"Name", "URL", "Password", "Port"}) {
        for (const char* section : {"Host0", "Proxy", "Other"}) {
            FUZZ_CHECK(document.GetString(section, key, "\n") ==
                       again.GetString(section, key, "\n"));
        }
    }

    const std::string input = ScratchFolder() + "input.ini";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        FUZZ_CHECK(out.good());
    }
    LoadSaveLoad(input, false);
    LoadSaveLoad(input, true);
    return 0;
}
