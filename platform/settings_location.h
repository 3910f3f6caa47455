#pragma once

#include <string>

// Where the settings file lives. A copy run from a folder of its own (a
// portable install, a build tree) keeps the file beside the executable; an
// installed copy cannot write there (/usr/bin) and keeps it in the user's
// configuration folder instead, as the desktop expects.

// What the choice depends on besides the environment.
struct ExecutableFolderState {
    bool fileThere = false;  // the settings file is beside the executable
    bool writable = false;   // the folder takes new files
};

// The file beside the executable when it is there already or the folder is
// writable; otherwise `<config>/mirle/<fileName>`, where <config> is
// `xdgConfigHome` when it is an absolute path and else `home` + "/.config".
// Null or empty values count as unset; without any of them the file stays
// beside the executable.
std::string ChooseSettingsFilePath(const std::string& exeFolder, const std::string& fileName,
                                   ExecutableFolderState state, const char* xdgConfigHome,
                                   const char* home);

// The same, with the state read from the file system. Nothing is created.
std::string ChooseSettingsFilePath(const std::string& exeFolder, const std::string& fileName,
                                   const char* xdgConfigHome, const char* home);

// Creates the folder that holds `filePath` and any missing parents, each new
// one readable by the owner only (the file holds password ciphertext). True
// when the folder is there afterwards.
bool CreatePrivateFolderFor(const std::string& filePath);

// The home folder: $HOME, or the password database's entry of this user.
std::string HomeFolder();
