#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// What every test server fixture needs around the server program itself: a
// private temporary folder, free 127.0.0.1 ports, the program started in a
// process group of its own, the wait until it listens, and its stop.
namespace testsupport {

bool WriteTextFile(const std::filesystem::path& path, const std::string& text);
std::string ReadTextFile(const std::filesystem::path& path);
// The last `maxLines` lines of `text`, for a failure message.
std::string TailLines(const std::string& text, size_t maxLines);

// A new empty folder "<$TMPDIR or /tmp>/<prefix>-XXXXXX"; empty (and the
// reason in `error`) when it cannot be made.
std::filesystem::path MakeTempRoot(const std::string& prefix, std::string* error);

// `count` different ports that are free on 127.0.0.1 just now; empty when
// they cannot be found. A server may still lose one to someone else before
// it binds; the fixtures then try again with new ports (SaysAddressInUse).
std::vector<int> FindFreePorts(int count);
bool CanConnect(int port);
// A log line of a server that could not bind its port: worth a new try.
bool SaysAddressInUse(const std::string& log);

// Runs a program found on PATH to its end, its output going to `logPath`.
// Returns its exit status, or -1 when it could not run or was killed.
int RunProgram(const std::vector<std::string>& args, const std::filesystem::path& logPath);

class ServerProcess;

// Picks `portCount` free ports into *ports and calls `launch`, which writes
// the configuration, starts `process` and waits until it listens. When that
// fails and `logTail` says a port was taken meanwhile, it tries again with
// new ports (up to four times); any other failure is final.
bool StartOnFreePorts(ServerProcess& process, int portCount, std::vector<int>* ports,
                      const std::function<bool(std::string* error)>& launch,
                      const std::function<std::string()>& logTail, std::string* error);

// One server program running in the background, in its own process group.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts `argv` (argv[0] a full path), stdin from /dev/null and its output
    // into `logPath`. Started from the main thread, it gets SIGTERM when the
    // test program dies, so no server outlives a crashed test.
    bool Launch(const std::vector<std::string>& argv, const std::filesystem::path& logPath,
                std::string* error);
    // Waits until every port accepts connections; false (with the reason)
    // when the program ends first or the time runs out.
    bool WaitUntilListening(const std::vector<int>& ports, std::chrono::seconds timeout,
                            const std::string& name, std::string* error);
    // SIGTERM, then SIGKILL to the whole group after `grace`. Idempotent; in a
    // forked child (a death test) it only forgets the process.
    void Stop(std::chrono::seconds grace = std::chrono::seconds(5));
    bool IsRunning();

private:
    pid_t m_owner = -1;  // the process that started it and may stop it
    pid_t m_pid = -1;    // leader of its own process group
};

}  // namespace testsupport
