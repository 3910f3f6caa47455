#pragma once

// File systems of the tests' own: small or read-only, without touching the
// machine's mounts. Needs root (a private mount namespace).

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace testsupport {

// Mounts a tmpfs with `options` ("size=64k,mode=0700") on `folder`, for this
// process and its later children alone. The process must have one thread.
inline bool MountOwnTmpfs(const std::string& folder, const std::string& options) {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// A tmpfs on `folder` in a mount namespace that a child process holds, for a
// process with threads (which cannot change its own namespace). This process
// reaches it at Path(), through the child's view of the file system; the
// mount goes with the object.
class PrivateMount {
public:
    // `prepare` runs in the child on the new file system (given its folder)
    // before it is made read-only, when `readOnly`.
    PrivateMount(const std::string& folder, const std::string& options, bool readOnly = false,
                 const std::function<void(const std::string&)>& prepare = {}) {
        int ready[2];
        int hold[2];
        if (::pipe(ready) != 0) {
            m_error = std::strerror(errno);
            return;
        }
        if (::pipe(hold) != 0) {
            m_error = std::strerror(errno);
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            std::string answer = "y";
            if (!MountOwnTmpfs(folder, options)) {
                answer =
                    std::string("cannot mount a file system of its own: ") + std::strerror(errno);
            } else {
                if (prepare) {
                    prepare(folder);
                }
                if (readOnly && ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                                        nullptr) != 0) {
                    answer = std::string("cannot make it read-only: ") + std::strerror(errno);
                }
            }
            [[maybe_unused]] ssize_t sent = ::write(ready[1], answer.data(), answer.size());
            ::close(ready[1]);
            char byte;
            while (::read(hold[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        m_hold = hold[1];
        std::string answer;
        char buffer[256];
        for (ssize_t got; (got = ::read(ready[0], buffer, sizeof buffer)) > 0;) {
            answer.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(ready[0]);
        if (answer == "y") {
            m_path = "/proc/" + std::to_string(m_child) + "/root" + folder;
        } else {
            m_error = answer.empty() ? "the child holding the mount ended" : answer;
        }
    }
    ~PrivateMount() {
        if (m_hold >= 0) {
            ::close(m_hold);
        }
        if (m_child > 0) {
            int status = 0;
            ::waitpid(m_child, &status, 0);
        }
    }
    PrivateMount(const PrivateMount&) = delete;
    PrivateMount& operator=(const PrivateMount&) = delete;

    // Empty when there is no mount; Error() says why.
    const std::string& Path() const { return m_path; }
    const std::string& Error() const { return m_error; }

private:
    pid_t m_child = -1;
    int m_hold = -1;
    std::string m_path;
    std::string m_error;
};

}  // namespace testsupport
