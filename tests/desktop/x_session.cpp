/*
 * Runs helper processes for the desktop tests and implements the X session they drive. Spawn forks
 * and execs a command with exactly the given environment. Child owns the resulting pid and ends
 * it. RunCommand collects a short command's output under a deadline, and WaitFor polls a
 * condition. XSession must start Xvfb first, because only its reply gives the display number that
 * BaseEnvironment hands to openbox, xprop and every later xdotool call.
 */
#include "desktop/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;

// The pointers point into `strings`, which must outlive them and must not be resized; the trailing
// nullptr ends the list as exec requires.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

std::vector<std::string> EnvironmentStrings(const Environment& environment) {
    std::vector<std::string> strings;
    for (const auto& [name, value] : environment) {
        strings.push_back(name + "=" + value);
    }
    return strings;
}

// Forks and execs `argv` with exactly `environment`; standard output goes to
// `stdoutFd` (or /dev/null when -1), standard error to `stderrFd`; `keepFd`
// stays open in the child. Returns the child's pid or -1.
pid_t Spawn(const std::vector<std::string>& argv, const Environment& environment, int stdoutFd,
            int stderrFd, int keepFd = -1) {
    // Copies are made because CStrings needs writable char data; everything is built before fork
    // so the child only has to dup and exec.
    std::vector<std::string> args = argv;
    std::vector<std::string> env = EnvironmentStrings(environment);
    std::vector<char*> argp = CStrings(args);
    std::vector<char*> envp = CStrings(env);
    // A failed fork returns -1 to the caller unchanged; the parent gets the child's pid.
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    // The child: only async-signal-safe calls from here on.
    const int nullFd = open("/dev/null", O_RDWR);
    dup2(nullFd, 0);
    dup2(stdoutFd >= 0 ? stdoutFd : nullFd, 1);
    dup2(stderrFd >= 0 ? stderrFd : nullFd, 2);
    if (keepFd >= 0) {
        // Clears close-on-exec so this descriptor, though opened with O_CLOEXEC, survives exec
        // into the new program.
        fcntl(keepFd, F_SETFD, 0);
    }
    // Its own process group, so a stop reaches what it starts as well.
    setpgid(0, 0);
    execvpe(argp[0], argp.data(), envp.data());
    // Reached only when exec failed; status 127 then reads as a failed command in RunCommand.
    _exit(127);
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const Environment& environment,
             const std::string& logPath) {
    // If the log cannot be opened, logFd is -1 and Spawn sends both streams to /dev/null instead.
    const int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    m_pid = Spawn(argv, environment, logFd, logFd);
    if (logFd >= 0) {
        // Only the parent's copy is closed; the child holds its own through the dup2 onto 1 and 2.
        close(logFd);
    }
}

Child::~Child() {
    Stop();
}

bool Child::HasExited() {
    // A process that never started counts as exited, so Stop and the destructor do nothing for it.
    if (m_pid <= 0 || m_exited) {
        return true;
    }
    int status = 0;
    // A pid can be reaped only once, so the status is kept and m_exited answers every later call.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_exited = true;
        m_status = status;
    }
    return m_exited;
}

void Child::Stop() {
    if (m_pid <= 0 || HasExited()) {
        return;
    }
    // The group signal reaches what the program started; the direct one still reaches the child if
    // its own group does not exist yet.
    kill(-m_pid, SIGTERM);
    kill(m_pid, SIGTERM);
    // Three seconds of grace after SIGTERM, then SIGKILL and a blocking reap.
    if (!WaitFor([this] { return HasExited(); }, std::chrono::seconds(3))) {
        kill(-m_pid, SIGKILL);
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_exited = true;
        m_status = status;
    }
}

std::optional<std::string> RunCommand(const std::vector<std::string>& argv,
                                      const Environment& environment,
                                      std::chrono::milliseconds timeout) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    // Standard output goes into the pipe; standard error (-1) goes to /dev/null.
    const pid_t pid = Spawn(argv, environment, fds[1], -1);
    // The parent's write end must be closed, or read would never see end of file and every call
    // would run to the deadline.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return std::nullopt;
    }
    std::string output;
    const Clock::time_point deadline = Clock::now() + timeout;
    bool timedOut = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd entry{fds[0], POLLIN, 0};
        // A poll timeout or interruption just loops; the deadline check at the top ends the loop.
        if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        // Zero means every write end is closed, normally because the command exited.
        if (got <= 0) {
            break;
        }
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    if (timedOut) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A non-zero exit yields nothing even when output was printed, so for example a search that
    // finds nothing gives WindowsNamed an empty list.
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return output;
}

bool HaveProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    // Empty PATH entries are skipped rather than taken as the current folder.
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    // The condition is tested before any sleep, so one already true returns at once; with the
    // default 10 s it is tested about 200 times.
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::vector<std::string> XSession::MissingPrograms() {
    std::vector<std::string> missing;
    // The screenshot program is not listed here; Screenshot just skips it when absent.
    for (const char* program : {"Xvfb", "openbox", "xdotool", "xprop"}) {
        if (!HaveProgram(program)) {
            missing.emplace_back(program);
        }
    }
    return missing;
}

XSession::XSession(const std::string& workFolder, std::string* error) {
    // Xvfb picks a free display number itself and writes it to the pipe once
    // it accepts connections: no guessing, no race with other sessions.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = "pipe failed";
        return;
    }
    // Xvfb gets only PATH, so no DISPLAY or locale of the test process reaches it.
    Environment environment{{"PATH", std::getenv("PATH") != nullptr ? std::getenv("PATH") : ""}};
    const int logFd =
        open((workFolder + "/xvfb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                             "1280x800x24", "-nolisten", "tcp", "-noreset"},
                            environment, logFd, logFd, fds[1]);
    if (logFd >= 0) {
        close(logFd);
    }
    // Closing our write end lets a dying Xvfb give end of file at once instead of a ten-second
    // wait.
    close(fds[1]);
    std::string number;
    pollfd entry{fds[0], POLLIN, 0};
    // Reads one byte at a time up to the newline, each with up to 10 s of waiting: a reply of
    // "1\n" gives number "1" and display ":1".
    while (poll(&entry, 1, 10000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    close(fds[0]);
    // The pid is taken over even when the display number never came, so the destructor still ends
    // that Xvfb.
    m_server = std::make_unique<Child>(pid);
    // m_display stays empty here, which is what makes Started() false.
    if (number.empty()) {
        *error = "Xvfb did not start (see " + workFolder + "/xvfb.log)";
        return;
    }
    m_display = ":" + number;

    Environment wmEnvironment = BaseEnvironment();
    // HOME and config folder inside the work folder keep openbox away from the user's own
    // settings.
    wmEnvironment["HOME"] = workFolder;
    wmEnvironment["XDG_CONFIG_HOME"] = workFolder + "/config";
    m_windowManager = std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"},
                                              wmEnvironment, workFolder + "/openbox.log");
    // The window manager is up once it has named itself on the root window.
    const bool managed = WaitFor([this] {
        const std::optional<std::string> check =
            RunCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, BaseEnvironment());
        // The property shows a window id once openbox has set it; before that the output lacks it
        // or the command fails.
        return check && check->find("window id") != std::string::npos;
    });
    if (!managed) {
        *error = "openbox did not start (see " + workFolder + "/openbox.log)";
        // Clearing the display marks the session as not started; both children are still ended by
        // their owners.
        m_display.clear();
    }
}

// Members go in reverse order of declaration, so the window manager is stopped before the X
// server.
XSession::~XSession() = default;

Environment XSession::BaseEnvironment() const {
    const char* path = std::getenv("PATH");
    return Environment{{"DISPLAY", m_display},
                       {"PATH", path != nullptr ? path : "/usr/bin:/bin"},
                       {"LANG", "C.UTF-8"},
                       {"LC_ALL", "C.UTF-8"}};
}

std::optional<std::string> XSession::Xdo(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::optional<std::string> output = RunCommand(argv, BaseEnvironment());
    // Only one final newline is removed, so a one-line title compares equal to the expected
    // string.
    if (output && !output->empty() && output->back() == '\n') {
        output->pop_back();
    }
    return output;
}

std::vector<std::string> XSession::WindowsNamed(const std::string& title) const {
    std::vector<std::string> ids;
    const std::optional<std::string> output =
        Xdo({"search", "--onlyvisible", "--name", "^" + title + "$"});
    if (output) {
        std::stringstream lines(*output);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty()) {
                ids.push_back(line);
            }
        }
    }
    return ids;
}

std::optional<std::string> XSession::ActiveWindowTitle() const {
    // Fails, giving nothing, when xdotool finds no active window.
    return Xdo({"getactivewindow", "getwindowname"});
}

bool XSession::Keys(const std::vector<std::string>& keys) const {
    // 60 ms between keys, and 40 ms between characters below, for the application to take each
    // one.
    std::vector<std::string> args{"key", "--delay", "60"};
    args.insert(args.end(), keys.begin(), keys.end());
    return Xdo(args).has_value();
}

bool XSession::TypeText(const std::string& text) const {
    return Xdo({"type", "--delay", "40", text}).has_value();
}

bool XSession::ClickAt(const std::string& window, double xFraction, double yFraction) const {
    const std::optional<std::string> shell = Xdo({"getwindowgeometry", "--shell", window});
    if (!shell) {
        return false;
    }
    int width = 0;
    int height = 0;
    std::stringstream lines(*shell);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind at position 0 tests for the prefix; the number follows it.
        if (line.rfind("WIDTH=", 0) == 0) {
            width = std::atoi(line.c_str() + 6);
        } else if (line.rfind("HEIGHT=", 0) == 0) {
            height = std::atoi(line.c_str() + 7);
        }
    }
    if (width <= 0 || height <= 0) {
        return false;
    }
    // Coordinates are relative to the window and cut to whole pixels: WIDTH=800 with xFraction
    // 0.75 clicks at x 600.
    return Xdo({"mousemove", "--window", window,
                std::to_string(static_cast<int>(width * xFraction)),
                std::to_string(static_cast<int>(height * yFraction)), "click", "1"})
        .has_value();
}

void XSession::Screenshot(const std::string& path) const {
    // Without ImageMagick's import there is simply no screenshot, and a failed capture is ignored.
    if (HaveProgram("import")) {
        RunCommand({"import", "-window", "root", path}, BaseEnvironment());
    }
}

}  // namespace desktop
