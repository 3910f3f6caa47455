#pragma once

#include <optional>
#include <string>
#include <vector>

// The desktop's ways of starting programs: the default application of a file
// (xdg-open, xdg-mime) and an external program with one argument. Programs
// are started directly with an argument vector, never through a shell, so a
// file name with quotes, blanks or "$" reaches the program as it is. They are
// not waited for: each start forks twice (the middle process ends at once and
// is reaped here), so the program runs on as a child of init and never
// becomes a zombie of ours.
class Desktop {
public:
    // Opens a file or URL with the desktop's default application
    // (xdg-open). False when xdg-open could not be started.
    static bool Open(const std::string& pathOrUrl);

    // True when the desktop knows a default application for the file's type:
    // `xdg-mime query filetype <file>`, then `xdg-mime query default <type>`
    // answers a non-empty name.
    static bool HasDefaultApplication(const std::string& path);

    // Starts `program` (a path, or a name looked up in PATH) with `argument`
    // as its only argument, in the current folder and environment. False when
    // the program could not be started.
    static bool StartProgram(const std::string& program, const std::string& argument);

    // ---- Test hooks ----
    struct Launch {
        std::string program;  // "xdg-open" for Open
        std::vector<std::string> arguments;
    };
    // While recording, Open and StartProgram start nothing: they record the
    // launch and report success.
    static void RecordLaunches(bool on);
    static std::vector<Launch> RecordedLaunches();
    static void ClearRecordedLaunches();
    // Fixes the answer of HasDefaultApplication (nullopt: ask the desktop).
    static void SetDefaultApplicationAnswer(std::optional<bool> answer);
};

// Runs `argv` (argv[0] a path or a name in PATH) without a shell and returns
// what it wrote to its standard output, or nullopt when it could not be run,
// did not exit with 0 or ran longer than `timeoutMilliseconds` (it is then
// killed). Standard error is discarded.
std::optional<std::string> RunAndCapture(const std::vector<std::string>& argv,
                                         int timeoutMilliseconds);

// The full path of a program name as execvp would find it in PATH; a name
// with a "/" is returned unchanged; "" when not found.
std::string FindProgram(const std::string& name);
