/*
 * Supports test fixtures that run a server program: file and text helpers, a unique temporary
 * folder, free loopback ports found by binding to port 0, and child launchers with output sent to
 * a log. ServerProcess keeps the pid of a child leading its own process group; Launch forks and
 * execs it, WaitUntilListening polls its ports while watching for early exit, and Stop ends and
 * reaps it. StartOnFreePorts ties these together, retrying with new ports when the server's log
 * shows a port was taken.
 */
#include "support/server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <thread>

// Passed to posix_spawnp so RunProgram's child gets this process's environment.
extern char** environ;

namespace testsupport {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

bool IsMainThread() {
    // On Linux the main thread's thread id equals the process id; every other thread's differs.
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

}  // namespace

bool WriteTextFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // The stream's state after close tells whether opening, writing and flushing all worked.
    return static_cast<bool>(out);
}

std::string ReadTextFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened yields empty text, with no error reported.
    text << in.rdbuf();
    return text.str();
}

std::string TailLines(const std::string& text, size_t maxLines) {
    std::deque<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        // The deque holds at most maxLines lines: maxLines 2 over "a\nb\nc" keeps b and c, giving
        // "b\nc\n". Each kept line gets a newline even if the text's last line had none.
        if (lines.size() > maxLines) {
            lines.pop_front();
        }
    }
    std::string tail;
    for (const std::string& line : lines) {
        tail += line + "\n";
    }
    return tail;
}

fs::path MakeTempRoot(const std::string& prefix, std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the six X's in pattern's own buffer, so pattern afterwards names the folder
    // it made.
    if (mkdtemp(pattern.data()) == nullptr) {
        *error = "cannot create a temporary folder from " + pattern + ": " + std::strerror(errno);
        return {};
    }
    return pattern;
}

std::vector<int> FindFreePorts(int count) {
    // Each socket stays bound until all are found, so that no port is
    // handed out twice.
    std::vector<int> fds;
    std::vector<int> ports;
    for (int i = 0; i < count; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            break;
        }
        fds.push_back(fd);
        // Binding to port 0 lets the kernel pick a free port; getsockname reads back which one.
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof(address);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            break;
        }
        ports.push_back(ntohs(address.sin_port));
    }
    for (int fd : fds) {
        close(fd);
    }
    // A partial set is dropped, so the result holds either all `count` ports or none.
    if (static_cast<int>(ports.size()) != count) {
        ports.clear();
    }
    return ports;
}

bool CanConnect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address = Loopback(port);
    // A successful connect means something listens on the port; the socket is closed at once.
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
}

bool SaysAddressInUse(const std::string& log) {
    std::string lower = log;
    // Lowered first so the match ignores case.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("address already in use") != std::string::npos;
}

int RunProgram(const std::vector<std::string>& args, const fs::path& logPath) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Actions run in order: stdin becomes /dev/null, stdout appends to the log, and stderr is then
    // made a copy of stdout, so both land in the log.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    // The wait is retried when a signal interrupts it; any other wait failure, and a child ended
    // by a signal, give -1.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ServerProcess::Launch(const std::vector<std::string>& args, const fs::path& logPath,
                           std::string* error) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // Both descriptors are close-on-exec; the child's dup2 copies onto 0, 1 and 2 lack that flag,
    // so only those reach the server. The log is truncated here, unlike RunProgram's.
    int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (nullFd < 0 || logFd < 0) {
        *error = "cannot open " + logPath.string();
        if (nullFd >= 0) {
            close(nullFd);
        }
        if (logFd >= 0) {
            close(logFd);
        }
        return false;
    }
    // The parent-death signal follows the thread that forks; only the main
    // thread lives as long as the program, so only it can ask for one.
    const bool dieWithUs = IsMainThread();
    // Taken before fork so the child can compare it with getppid.
    const pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls from here to exec.
        setpgid(0, 0);
        if (dieWithUs) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // If the parent died before prctl took effect, no signal will ever come, so the child
            // exits with 127 rather than run unwatched.
            if (getppid() != parent) {
                _exit(127);
            }
        }
        sigset_t none;
        sigemptyset(&none);
        // A blocked signal mask survives exec, so it is cleared and the server receives SIGTERM.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        dup2(nullFd, 0);
        dup2(logFd, 1);
        dup2(logFd, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(nullFd);
    close(logFd);
    if (child < 0) {
        *error = "cannot start " + args.front() + ": " + std::strerror(errno);
        return false;
    }
    // Also set in the parent, so the group exists when Launch returns, whichever process runs
    // first.
    setpgid(child, child);
    m_pid = child;
    m_owner = parent;
    return true;
}

bool ServerProcess::WaitUntilListening(const std::vector<int>& ports, std::chrono::seconds timeout,
                                       const std::string& name, std::string* error) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        int status = 0;
        // A child that exits before its ports accept is reaped here and m_pid cleared, so a later
        // Stop has nothing to do.
        if (m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            *error = name + " stopped while starting (status " + std::to_string(status) + ")";
            return false;
        }
        // Checked every 20 ms; an empty port list counts as listening at once.
        if (std::all_of(ports.begin(), ports.end(), CanConnect)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *error = name + " did not accept connections within " + std::to_string(timeout.count()) + " s";
    return false;
}

void ServerProcess::Stop(std::chrono::seconds grace) {
    if (m_pid <= 0) {
        return;
    }
    // A forked child (a death test) shares our fields but not our server.
    if (getpid() != m_owner) {
        m_pid = -1;
        return;
    }
    kill(m_pid, SIGTERM);
    const auto deadline = Clock::now() + grace;
    int status = 0;
    bool reaped = false;
    while (!reaped && Clock::now() < deadline) {
        pid_t rc = waitpid(m_pid, &status, WNOHANG);
        // A wait error other than EINTR also ends the loop, since there is then no child left to
        // wait for.
        if (rc == m_pid || (rc < 0 && errno != EINTR)) {
            reaped = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (!reaped) {
        // After the grace period the whole group is killed, taking any children the server forked,
        // and the leader is then reaped with a blocking wait.
        killpg(m_pid, SIGKILL);
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    m_pid = -1;
}

bool ServerProcess::IsRunning() {
    if (m_pid <= 0) {
        return false;
    }
    int status = 0;
    // Reaping an ended child here lets a later Stop or IsRunning return at once.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
    }
    return true;
}

bool StartOnFreePorts(ServerProcess& process, int portCount, std::vector<int>* ports,
                      const std::function<bool(std::string* error)>& launch,
                      const std::function<std::string()>& logTail, std::string* error) {
    // Up to four tries, each with fresh ports: if the first try's log says "Address already in
    // use", the second picks new ports; *error keeps the last try's reason and log tail.
    constexpr int kAttempts = 4;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        *ports = FindFreePorts(portCount);
        if (ports->empty()) {
            *error = std::string("cannot find a free port: ") + std::strerror(errno);
            return false;
        }
        std::string reason;
        if (launch(&reason)) {
            return true;
        }
        // Stopped before its log is read, so a half-started server does not stay running into the
        // next try.
        process.Stop();
        const std::string log = logTail();
        *error = reason + "\n" + log;
        // Someone else may have taken a port between our check and the
        // server's bind; anything else will not go away by trying again.
        if (!SaysAddressInUse(log)) {
            break;
        }
    }
    return false;
}

}  // namespace testsupport
