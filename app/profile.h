#pragma once

#include <map>
#include <string>
#include <vector>

#include "webdav/endpoint.h"

// One saved host.
class Host {
public:
    virtual ~Host() = default;

    bool rememberDir = true;
    std::string name;
    std::string url;
    std::string username;
    std::string password;        // clear text, memory only
    std::string storedPassword;  // the Password value exactly as read from the file
    std::string localDir;
    std::string remoteDir;

    // What a session needs to reach this host through `proxy`: the URL and
    // the credentials, nothing of the rest.
    webdav::Endpoint MakeEndpoint(const webdav::Proxy& proxy) const {
        return webdav::Endpoint{url, username, password, proxy};
    }
};

// The proxy as the settings file holds it.
struct ProxySettings : webdav::Proxy {
    std::string storedPassword;  // the Password value of [Proxy] as read from the file
};

// All settings of one run, mirrored from and to the settings file.
class Profile {
public:
    virtual ~Profile() = default;

    // Fills the profile from the file. Stored passwords are decoded under the
    // master password held at this moment, so settle that first. A missing or
    // unreadable file reads as all defaults. Always true.
    bool Load(const std::string& path);

    // Writes the whole file anew. The complete new file is written beside the
    // old one (mode 0600: it holds password ciphertext) and renamed over it, so
    // a failed save leaves the old file as it was. On failure returns false and
    // puts a message for the user into `error` when given.
    bool Save(const std::string& path, std::string* error = nullptr) const;

    // True when `candidate` matches the check value stored in the file, or the
    // file stores none. The profile's own fields are not used.
    static bool CheckMasterPassword(const std::string& path, const std::string& candidate);

    void SetMasterPassword(const std::string& password);

    std::vector<Host> hosts;
    std::string toolPath;
    // Downloaded files take the server's modification time (General,
    // KeepModifiedTime; a file without the key keeps it).
    bool keepModifiedTime = true;
    ProxySettings proxy;
    std::string masterPassword;
    bool masterPasswordKnown = false;
    std::string credentialSalt;   // as read from the file
    std::string credentialCheck;  // as read from the file
    std::string defaultMasterPassword;
    int autoConnect = -1;
    int windowPosX = -1;
    int windowPosY = -1;
    int windowWidth = -1;
    int windowHeight = -1;
    bool windowMaximum = false;
    // The main window's splitters: the part of both panes' width the local
    // pane takes, in thousandths, and the log pane's height in pixels; -1
    // when not yet set (the window's own proportions then).
    int paneSplit = -1;
    int logHeight = -1;
    // Certificates the user chose to trust always although they do not
    // verify: "host:port" -> SHA-256 fingerprint ("AB:CD:..."), section
    // [Certificates]. A file without the section has none.
    std::map<std::string, std::string> certificatePins;
};

// "mirle.ini" in the folder of the running executable when it is there or the
// folder is writable, otherwise in $XDG_CONFIG_HOME/mirle/ (by default
// ~/.config/mirle/), whose folder is then created. Computed afresh at each call.
std::string GetSettingsFilePath();
