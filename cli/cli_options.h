#pragma once

#include <string>
#include <vector>

#include "app/profile.h"
#include "transfer/user_questions.h"

// What the headless program is asked to do.
enum class CliOperation {
    None,
    List,        // print the entries of one remote folder
    Download,    // remote entries into one local folder
    Upload,      // local entries into one remote folder
    Delete,      // remote entries
    MakeFolder,  // remote folders, each made on its own
    Move,        // remote entries into one remote folder, each a server-side move
    Copy,        // remote entries into one remote folder, each a server-side copy
    Rename,      // one remote entry to a new name in its folder
};

// The command line of mirle-cli, read but not yet acted upon.
struct CliOptions {
    bool help = false;
    bool version = false;
    std::string url;
    std::string user;
    // Where the password comes from: the argument itself, an environment
    // variable, or the first line of standard input ("-p -"). Only one of the
    // three is set; none means no password.
    std::string password;
    bool passwordGiven = false;
    std::string passwordEnv;
    bool passwordFromStdin = false;
    CliOperation operation = CliOperation::None;
    // The operation's paths as typed: remote paths may be relative to the
    // URL's folder (ResolveCliRemotePath).
    std::vector<std::string> sources;
    // Download: the local folder; Upload, Move, Copy: the remote folder;
    // Rename: the new name.
    std::string target;
    // Given to every overwrite question; the move/copy question reads
    // Overwrite and OverwriteAll as yes, the rest as no.
    OverwriteAnswer overwrite = OverwriteAnswer::Skip;
    // --trust-fingerprint: the one certificate taken although it does not
    // verify, normalized ("AB:CD:..."); empty when not given.
    std::string trustFingerprint;
    // --connections: the connections of a download or upload of a folder.
    int connections = kDefaultTransferConnections;
    // --insecure: every certificate is taken.
    bool insecure = false;
    // The index into argv of the password argument, so that the program can
    // blank it out of its visible command line; 0 when there is none.
    int passwordArgIndex = 0;
};

// Reads argv[1..]. False with a message for the user in `error` when the
// command line is wrong; --help and --version are never wrong.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error);

// The usage text, ending in a newline.
std::string CliUsage(const std::string& programName);

// A remote path as typed, made absolute: one starting with "/" stays as it
// is, any other is taken inside `urlFolder` (the URL's own path). "." and
// ".." segments are resolved, empty ones dropped (never above the root). A
// trailing "/" is kept only for the root.
std::string ResolveCliRemotePath(const std::string& urlFolder, const std::string& typed);

// The answer words of --overwrite: "yes", "no", "all", "cancel". False for
// any other word.
bool ParseOverwriteAnswer(const std::string& word, OverwriteAnswer& answer);
