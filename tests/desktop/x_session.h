#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

// The environment of a child process: name to value. Nothing of ours is
// inherited unless it is put here.
using Environment = std::map<std::string, std::string>;

// A child process that is ended (SIGTERM, then SIGKILL) and reaped when the
// object goes, unless it has already exited.
class Child {
public:
    Child() = default;
    Child(const std::vector<std::string>& argv, const Environment& environment,
          const std::string& logPath);
    // Takes over a process started elsewhere.
    explicit Child(pid_t pid) : m_pid(pid) {}
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return m_pid > 0; }
    // True once the process has exited; its status is then in ExitStatus.
    bool HasExited();
    int ExitStatus() const { return m_status; }
    void Stop();

private:
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_status = -1;
};

// Runs a command to its end (at most `timeout`) and returns its standard
// output, or nothing when it failed or ran too long.
std::optional<std::string> RunCommand(const std::vector<std::string>& argv,
                                      const Environment& environment,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10));

// True when `name` is an executable on PATH.
bool HaveProgram(const std::string& name);

// Polls `done` every 50 ms until it holds or `timeout` has passed.
bool WaitFor(const std::function<bool()>& done,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A virtual X display (Xvfb, on a display number the server picks itself)
// with a window manager (openbox) on it, and the xdotool and xprop commands
// to drive and read it. Both servers go with the object.
class XSession {
public:
    // The X programs the session needs; a missing one is a reason to skip.
    static std::vector<std::string> MissingPrograms();

    // Starts both; on failure Started() is false and `error` says why.
    explicit XSession(const std::string& workFolder, std::string* error);
    ~XSession();

    bool Started() const { return !m_display.empty(); }
    const std::string& Display() const { return m_display; }
    // DISPLAY and a clean, Japanese-capable locale, for the programs started
    // on this display.
    Environment BaseEnvironment() const;

    // xdotool with these arguments; its output without the final newline.
    std::optional<std::string> Xdo(const std::vector<std::string>& args) const;
    // The ids of the visible windows whose title is exactly `title`.
    std::vector<std::string> WindowsNamed(const std::string& title) const;
    // The title of the window that has the input focus as the window manager
    // sees it (_NET_ACTIVE_WINDOW), or nothing.
    std::optional<std::string> ActiveWindowTitle() const;
    // Keys as xdotool names them ("Return", "alt+t", "F2").
    bool Keys(const std::vector<std::string>& keys) const;
    bool TypeText(const std::string& text) const;
    // A click at a point of a window given as a fraction of its size.
    bool ClickAt(const std::string& window, double xFraction, double yFraction) const;
    // A screenshot of the whole display, for looking at a failure.
    void Screenshot(const std::string& path) const;

private:
    std::string m_display;
    // The window manager goes first, while its display is still there.
    std::unique_ptr<Child> m_server;
    std::unique_ptr<Child> m_windowManager;
};

}  // namespace desktop
