/*
 * Turns the headless program's argument list into a CliOptions and rejects wrong command lines
 * with a message for the user. ParseCliOptions first resets the options and makes one pass that
 * separates options from positional words. It then checks the combinations and maps the second
 * positional word to an operation. The remaining words become sources and, for some operations, a
 * target. ParseOverwriteAnswer reads the --overwrite word, ResolveCliRemotePath makes a typed
 * remote path absolute, and CliUsage builds the help text.
 */
#include "cli/cli_options.h"

#include "webdav/certificate_trust.h"
#include "webdav/utils.h"

// Matches only these four exact lowercase words. Any other word, including "Yes", returns false
// and leaves `answer` as it was.
bool ParseOverwriteAnswer(const std::string& word, OverwriteAnswer& answer) {
    if (word == "yes") {
        answer = OverwriteAnswer::Overwrite;
    } else if (word == "no") {
        answer = OverwriteAnswer::Skip;
    } else if (word == "all") {
        answer = OverwriteAnswer::OverwriteAll;
    } else if (word == "cancel") {
        answer = OverwriteAnswer::Cancel;
    } else {
        return false;
    }
    return true;
}

bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options,
                     std::string& error) {
    // Reset first, so nothing from an earlier parse survives; fields not given keep their
    // defaults.
    options = CliOptions{};
    std::vector<std::string> positional;
    // Counts -p VALUE, -p - and --password-env alike. The check runs after the loop, so the order
    // in which they appear does not matter.
    int passwordSources = 0;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The empty word, a word without a leading '-', and a lone "-" are positional. After "--",
        // every word is positional, even ones starting with '-'.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Returns at once: the words after it are not looked at, and the positional checks are
        // skipped. A bad option placed earlier has already failed.
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            return true;
        }
        if (arg == "-V" || arg == "--version") {
            options.version = true;
            return true;
        }
        if (arg == "--insecure") {
            options.insecure = true;
            continue;
        }
        // Options with a value, as "--name value" or "--name=value".
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        // Only long names are split at '=': "--user=" gives an empty value, while "-u=bob" is
        // looked up whole and rejected as unknown.
        if (arg.starts_with("--")) {
            const std::size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                name = arg.substr(0, equals);
                value = arg.substr(equals + 1);
                hasValue = true;
            }
        }
        // A repeated option overwrites the earlier value; only the password sources are counted.
        const bool known = name == "-u" || name == "--user" || name == "-p" ||
                           name == "--password" || name == "--password-env" || name == "-o" ||
                           name == "--overwrite" || name == "--trust-fingerprint";
        if (!known) {
            error = "unknown option: " + arg;
            return false;
        }
        std::size_t valueIndex = i;
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            // The next word is taken as the value even if it starts with '-'. So "-p -x" sets the
            // password "-x", while "-p -" selects standard input.
            valueIndex = ++i;
            value = args[i];
        }
        if (name == "-u" || name == "--user") {
            options.user = value;
        } else if (name == "-p" || name == "--password") {
            ++passwordSources;
            if (value == "-") {
                options.passwordFromStdin = true;
            } else {
                options.password = value;
                options.passwordGiven = true;
                // args starts at argv[1], so adding 1 gives the argv index. With args {"-p",
                // "secret", ...}, valueIndex is 1 and the index is 2, the value's own word. With
                // "--password=secret", the index is that of the whole argument.
                options.passwordArgIndex = static_cast<int>(valueIndex) + 1;
            }
        } else if (name == "--password-env") {
            ++passwordSources;
            if (value.empty()) {
                error = "--password-env needs the name of a variable";
                return false;
            }
            options.passwordEnv = value;
        } else if (name == "--trust-fingerprint") {
            // An empty result from NormalizeFingerprint is taken as a value that is not a valid
            // fingerprint.
            options.trustFingerprint = NormalizeFingerprint(value);
            if (options.trustFingerprint.empty()) {
                error =
                    "--trust-fingerprint takes a SHA-256 fingerprint: 64 hex digits, "
                    "colons allowed, not \"" +
                    value + "\"";
                return false;
            }
        } else if (!ParseOverwriteAnswer(value, options.overwrite)) {
            error = "--overwrite takes yes, no, all or cancel, not \"" + value + "\"";
            return false;
        }
    }
    // Checked after the loop, so the two options conflict whatever their order.
    if (options.insecure && !options.trustFingerprint.empty()) {
        error = "give --trust-fingerprint or --insecure, not both";
        return false;
    }
    if (passwordSources > 1) {
        error = "give the password once: --password, --password - or --password-env";
        return false;
    }
    // The first positional word is the URL and the second the operation; the rest are paths.
    if (positional.size() < 2) {
        error = positional.empty() ? "missing server URL and operation" : "missing operation";
        return false;
    }
    options.url = positional[0];
    if (!options.url.starts_with("http://") && !options.url.starts_with("https://")) {
        error = "the server URL must start with http:// or https://";
        return false;
    }
    const std::string& operation = positional[1];
    std::vector<std::string> paths(positional.begin() + 2, positional.end());
    if (operation == "list") {
        options.operation = CliOperation::List;
        // With no path, list leaves sources empty.
        if (paths.size() > 1) {
            error = "list takes at most one remote folder";
            return false;
        }
        options.sources = paths;
    } else if (operation == "download" || operation == "upload") {
        options.operation = operation == "download" ? CliOperation::Download : CliOperation::Upload;
        if (paths.size() < 2) {
            error = operation == "download" ? "download needs remote entries and a local folder"
                                            : "upload needs local entries and a remote folder";
            return false;
        }
        // The last word becomes the target and is removed, so `paths` keeps only the sources.
        options.target = paths.back();
        paths.pop_back();
        options.sources = paths;
    } else if (operation == "delete" || operation == "mkdir") {
        options.operation = operation == "delete" ? CliOperation::Delete : CliOperation::MakeFolder;
        if (paths.empty()) {
            error = operation + " needs at least one remote " +
                    (operation == "delete" ? "entry" : "folder");
            return false;
        }
        options.sources = paths;
    } else if (operation == "move" || operation == "copy") {
        options.operation = operation == "move" ? CliOperation::Move : CliOperation::Copy;
        if (paths.size() < 2) {
            error = operation + " needs remote entries and a remote folder";
            return false;
        }
        options.target = paths.back();
        paths.pop_back();
        options.sources = paths;
    } else if (operation == "rename") {
        options.operation = CliOperation::Rename;
        if (paths.size() != 2) {
            error = "rename needs one remote entry and its new name";
            return false;
        }
        // The new name is checked with webdav::IsUnsafeBaseName, which rejects a path given in
        // place of a plain name.
        if (webdav::IsUnsafeBaseName(paths.back())) {
            error = "the new name must be a name, not a path: \"" + paths.back() + "\"";
            return false;
        }
        options.target = paths.back();
        paths.pop_back();
        options.sources = paths;
    } else {
        error = "unknown operation: " + operation;
        return false;
    }
    // By now `paths` holds only the sources, because any target was popped off; the target is
    // checked on its own below.
    for (const std::string& path : paths) {
        if (path.empty()) {
            error = "empty path";
            return false;
        }
    }
    // List, Delete and MakeFolder have no target.
    const bool needsTarget =
        options.operation == CliOperation::Download || options.operation == CliOperation::Upload ||
        options.operation == CliOperation::Move || options.operation == CliOperation::Copy ||
        options.operation == CliOperation::Rename;
    if (options.target.empty() && needsTarget) {
        error = "empty path";
        return false;
    }
    return true;
}

// For example, urlFolder "/dav" and typed "a/../b/./c" give "/dav/a/../b/./c". Its segments reduce
// to dav, b, c, and the result is "/dav/b/c".
std::string ResolveCliRemotePath(const std::string& urlFolder, const std::string& typed) {
    std::string path;
    if (typed.starts_with("/")) {
        path = typed;
    } else {
        path = urlFolder.empty() ? "/" : urlFolder;
        if (path.back() != '/') {
            path += '/';
        }
        path += typed;
    }
    // "." and ".." as a shell takes them: sent as typed, "/dav/./d" is a
    // folder "." to one server (rclone makes it) and the folder itself to
    // the next.
    std::vector<std::string> segments;
    std::size_t start = 0;
    // `<=` makes sure the text after the last '/' is read as a segment; a trailing '/' yields an
    // empty one, which is dropped. ".." at the root pops nothing, so "/../x" gives "/x".
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty()) {
                segments.pop_back();
            }
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string resolved;
    for (const std::string& segment : segments) {
        resolved += "/" + segment;
    }
    // No segments left, as for "" or "/..", means the root.
    return resolved.empty() ? "/" : resolved;
}

// Built by concatenating the program name into each usage line. The text ends in a newline.
std::string CliUsage(const std::string& programName) {
    const std::string p = programName;
    return "Usage:\n"
           "  " +
           p +
           " [options] URL list [REMOTE-FOLDER]\n"
           "  " +
           p +
           " [options] URL download REMOTE... LOCAL-FOLDER\n"
           "  " +
           p +
           " [options] URL upload LOCAL... REMOTE-FOLDER\n"
           "  " +
           p +
           " [options] URL delete REMOTE...\n"
           "  " +
           p +
           " [options] URL mkdir REMOTE...\n"
           "  " +
           p +
           " [options] URL move REMOTE... REMOTE-FOLDER\n"
           "  " +
           p +
           " [options] URL copy REMOTE... REMOTE-FOLDER\n"
           "  " +
           p +
           " [options] URL rename REMOTE NEW-NAME\n"
           "\n"
           "Runs one task of the mirle transfer engine against a WebDAV server and\n"
           "prints the operation log to standard error as it is written; \"list\"\n"
           "prints the folder's entries to standard output, one a line: type, size,\n"
           "time and the name as the server sent it, a folder's with one \"/\" after\n"
           "it. A \"/\", NUL or control character in a name is shown as %XX.\n"
           "\n"
           "URL is the server and its folder, e.g. https://example.org/dav/. Remote\n"
           "paths starting with \"/\" are paths on the server; others are taken\n"
           "inside the URL's folder. Folders are transferred with all their contents.\n"
           "\"move\" and \"copy\" keep each entry's name in the target folder;\n"
           "\"rename\" keeps the entry in its folder.\n"
           "\n"
           "Options:\n"
           "  -u, --user NAME          user name\n"
           "  -p, --password PASSWORD  password; \"-\" reads it from the first line of\n"
           "                           standard input (other users can see arguments)\n"
           "      --password-env VAR   take the password from environment variable VAR\n"
           "  -o, --overwrite ANSWER   the answer to every overwrite question: yes, no\n"
           "                           (skip the file, the default), all or cancel\n"
           "                           (stop the whole transfer); a move, copy or\n"
           "                           rename onto an existing name replaces it only\n"
           "                           for yes or all\n"
           "      --trust-fingerprint SHA256HEX\n"
           "                           take the server's certificate although it does\n"
           "                           not verify, if it is exactly the one with this\n"
           "                           SHA-256 fingerprint (64 hex digits, colons\n"
           "                           allowed)\n"
           "      --insecure           take any certificate, unchecked: anyone on the\n"
           "                           way can read the password and the data\n"
           "  -h, --help               this text\n"
           "  -V, --version            the program's version\n"
           "\n"
           "Exit status: 0 when every operation succeeded, 1 when a log line says\n"
           "ERROR, 2 for a wrong command line, 3 when the server cannot be reached or\n"
           "refuses the credentials, 4 when the server's certificate does not\n"
           "verify (the message shows its fingerprint), 130 when interrupted (Ctrl-C\n"
           "or SIGTERM, which end the request in flight at once).\n"
           "\n"
           "An HTTPS server's certificate is checked before anything is sent: against\n"
           "the system's trusted authorities and the URL's host name.\n";
}
