/*
 * Starts external programs without a shell, either detached or with their output captured.
 * FindProgram resolves a name against PATH. SpawnDetached forks twice so the program is never our
 * child. RunAndCapture uses posix_spawn, reads the child's standard output through a pipe until
 * end of file or a deadline, and then reaps the child. Desktop's methods build on these helpers. A
 * mutex-guarded set of test hooks can replace launches with recorded entries and fix
 * HasDefaultApplication's answer.
 */
#include "platform/desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>

#if __has_include(<linux/close_range.h>)
#include <linux/close_range.h>

#include "platform/posix_handles.h"
#endif

extern char** environ;

namespace {

// Guards g_recording, g_launches and g_defaultApplicationAnswer. The hooks are static, so they are
// shared by every caller and thread.
std::mutex g_hookMutex;
bool g_recording = false;
std::vector<Desktop::Launch> g_launches;
std::optional<bool> g_defaultApplicationAnswer;

// Both checks are needed: access with X_OK also succeeds on a searchable directory, and S_ISREG
// rejects that.
bool IsExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Reads until end of file; false on a read error.
bool ReadAll(int fd, std::string& out) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
}

// Retrying on EINTR keeps a signal from leaving the child unreaped.
pid_t WaitForChild(pid_t pid, int& status) {
    pid_t result;
    do {
        result = ::waitpid(pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    return result;
}

// Starts `program` (a full path) with `argv`, detached: the middle process of
// a double fork ends at once and is reaped here, the program itself is
// adopted by init (or the session's subreaper) and reaped there. Only
// async-signal-safe calls run between fork and exec, as the program has other
// threads. The program's exec status comes back through a close-on-exec pipe:
// end of file means it started, an errno value means it did not.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& arguments) {
    // The argument strings and pointers are built before fork, so the child only calls execve and
    // never allocates. argv points into argvStrings, which must outlive the exec.
    std::vector<std::string> argvStrings;
    argvStrings.push_back(program);
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : argvStrings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);

    int statusPipe[2];
    // Both ends are close-on-exec. A successful execve drops the grandchild's write end, so end of
    // file reaches the parent once the middle process has exited too.
    if (::pipe2(statusPipe, O_CLOEXEC) != 0) {
        return false;
    }
    const UniqueFd statusIn(statusPipe[0]);
    UniqueFd statusOut(statusPipe[1]);
    const pid_t middle = ::fork();
    if (middle < 0) {
        return false;
    }
    if (middle == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        // This branch is the middle process. It reports a failed second fork through the pipe and
        // exits at once either way.
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int error = errno;
                (void)!::write(statusOut.Get(), &error, sizeof error);
            }
            ::_exit(0);
        }
        // Nothing of ours leaks into the program: every descriptor above
        // stdio is closed on exec, and signals start from their defaults.
#ifdef CLOSE_RANGE_CLOEXEC
        ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
#endif
        // The signal mask is inherited across fork and execve, so it is cleared to let the program
        // see every signal.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &defaultAction, nullptr);
        ::sigaction(SIGCHLD, &defaultAction, nullptr);
        ::execve(argv[0], argv.data(), environ);
        // execve returns only on failure. Its errno goes to the parent, and _exit avoids running
        // the parent's atexit handlers in the child.
        const int error = errno;
        (void)!::write(statusOut.Get(), &error, sizeof error);
        ::_exit(127);
    }
    // The parent's own write end must be closed, or ReadAll would never see end of file.
    statusOut.Reset();
    int status = 0;
    // The middle process's exit status is not used; the pipe alone tells whether the exec worked.
    WaitForChild(middle, status);
    std::string report;
    // An empty report means every write end closed without a word, i.e. execve succeeded. Any
    // bytes are an errno from a failed fork or exec.
    return ReadAll(statusIn.Get(), report) && report.empty();
}

// Appends the launch and returns true only while recording is on, so the caller starts nothing.
bool RecordIfTesting(const std::string& program, const std::vector<std::string>& arguments) {
    std::lock_guard lock(g_hookMutex);
    if (!g_recording) {
        return false;
    }
    g_launches.push_back({program, arguments});
    return true;
}

// xdg-mime ends its answer with a newline, e.g. "text/plain\n" becomes "text/plain".
std::string TrimLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '\t')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

// An empty PATH entry means the current folder: with PATH "/usr/bin::/bin", "./name" is tried
// second. A name containing '/' is returned without any check, and an unset PATH falls back to the
// three standard folders.
std::string FindProgram(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char* pathVariable = std::getenv("PATH");
    const std::string path = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = path.find(':', begin);
        // For the last entry, end is npos and substr takes the rest of the string.
        std::string folder = path.substr(begin, end == std::string::npos ? end : end - begin);
        if (folder.empty()) {
            folder = ".";
        }
        const std::string candidate = folder + "/" + name;
        if (IsExecutableFile(candidate)) {
            return candidate;
        }
        if (end == std::string::npos) {
            return {};
        }
        begin = end + 1;
    }
}

std::optional<std::string> RunAndCapture(const std::vector<std::string>& argv,
                                         int timeoutMilliseconds) {
    if (argv.empty()) {
        return std::nullopt;
    }
    const std::string program = FindProgram(argv[0]);
    if (program.empty()) {
        return std::nullopt;
    }
    // argv[0] is replaced with the resolved path, since posix_spawn does not search PATH itself.
    std::vector<std::string> strings = argv;
    strings[0] = program;
    std::vector<char*> args;
    for (std::string& s : strings) {
        args.push_back(s.data());
    }
    args.push_back(nullptr);

    int outPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    const UniqueFd outputIn(outPipe[0]);
    UniqueFd outputOut(outPipe[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 gives the child a standard output without close-on-exec. The original pipe descriptors
    // stay close-on-exec, so they do not reach the program.
    posix_spawn_file_actions_adddup2(&actions, outputOut.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts with an empty signal mask and SIGPIPE at its default, even if this process
    // ignores or blocks them.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent's write end is closed, so the read sees end of file when the child closes its
    // output.
    outputOut.Reset();
    if (spawned != 0) {
        return std::nullopt;
    }

    std::string output;
    bool timedOut = false;
    // The remaining time is recomputed on every pass, so many small reads together still stay
    // within the timeout.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // A timeout of 0 or less ends here on the first pass, so the child is killed without being
        // read.
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd fd{outputIn.Get(), POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // poll returning 0 is a timeout. Any other poll error ends reading without marking a
        // timeout.
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(outputIn.Get(), buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    // The kill comes before the wait, so a hung child cannot block the wait below.
    if (timedOut) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    // Output is returned only for a normal exit with status 0, within the time limit.
    if (WaitForChild(pid, status) != pid || timedOut || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return output;
}

// Recorded under the program name "xdg-open" while test recording is on.
bool Desktop::Open(const std::string& pathOrUrl) {
    if (RecordIfTesting("xdg-open", {pathOrUrl})) {
        return true;
    }
    const std::string program = FindProgram("xdg-open");
    return !program.empty() && SpawnDetached(program, {pathOrUrl});
}

// A fixed test answer wins. The lock is dropped before running xdg-mime, so slow queries do not
// hold up the other hooks.
bool Desktop::HasDefaultApplication(const std::string& path) {
    {
        std::lock_guard lock(g_hookMutex);
        if (g_defaultApplicationAnswer) {
            return *g_defaultApplicationAnswer;
        }
    }
    constexpr int kTimeoutMilliseconds = 5000;
    // Two queries with 5 s each, so a negative answer can take up to about 10 s.
    const auto type = RunAndCapture({"xdg-mime", "query", "filetype", path}, kTimeoutMilliseconds);
    if (!type || TrimLine(*type).empty()) {
        return false;
    }
    const auto application =
        RunAndCapture({"xdg-mime", "query", "default", TrimLine(*type)}, kTimeoutMilliseconds);
    return application && !TrimLine(*application).empty();
}

// Recorded with the program name as given, before any PATH lookup.
bool Desktop::StartProgram(const std::string& program, const std::string& argument) {
    if (RecordIfTesting(program, {argument})) {
        return true;
    }
    const std::string resolved = FindProgram(program);
    return !resolved.empty() && SpawnDetached(resolved, {argument});
}

// Turning recording off does not clear launches already recorded.
void Desktop::RecordLaunches(bool on) {
    std::lock_guard lock(g_hookMutex);
    g_recording = on;
}

// Returns a copy, so the caller can read it without holding the lock.
std::vector<Desktop::Launch> Desktop::RecordedLaunches() {
    std::lock_guard lock(g_hookMutex);
    return g_launches;
}

void Desktop::ClearRecordedLaunches() {
    std::lock_guard lock(g_hookMutex);
    g_launches.clear();
}

// Passing nullopt makes HasDefaultApplication ask xdg-mime again.
void Desktop::SetDefaultApplicationAnswer(std::optional<bool> answer) {
    std::lock_guard lock(g_hookMutex);
    g_defaultApplicationAnswer = answer;
}
