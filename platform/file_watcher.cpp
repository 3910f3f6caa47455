/*
 * Watches single files by putting an inotify watch on each file's folder and filtering its events
 * by name. A thread started by the constructor polls the inotify descriptor and a wake pipe. Each
 * event for a watched name sets or pushes back that file's deadline in m_pending. Once a deadline
 * passes, the file is hashed, and the handler runs only if the SHA-256 differs from the last one
 * known. m_mutex guards m_folders and m_pending between Watch/Unwatch and the thread; the
 * destructor wakes the thread and joins it.
 */
#include "platform/file_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// Create and move events are included too, so a save that writes a temporary file and renames it
// onto the name is still seen.
constexpr std::uint32_t kFolderEvents =
    IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_ATTRIB;

// "/a/b/c.txt" -> {"/a/b", "c.txt"}; a path without a folder is refused.
bool SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash + 1 >= path.size()) {
        return false;
    }
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
    return true;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

FileWatcher::FileWatcher(ChangeHandler handler, std::chrono::milliseconds settle)
    : m_handler(std::move(handler)), m_settle(settle) {
    // On failure no thread is started and m_inotify stays negative, so each Watch returns false.
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0) {
        return;
    }
    if (::pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        ::close(m_inotify);
        m_inotify = -1;
        return;
    }
    // The thread starts last, since Run uses both descriptors from its first pass.
    m_thread = std::thread([this] { Run(); });
}

FileWatcher::~FileWatcher() {
    // One byte on the wake pipe ends Run. The join comes before the descriptors are closed, so the
    // thread never uses a closed one.
    if (m_thread.joinable()) {
        const char byte = 0;
        while (::write(m_wake[1], &byte, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    for (int fd : {m_inotify, m_wake[0], m_wake[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// A later report needs a digest that differs from knownSha256. Watching again resets the stored
// digest and drops any pending report.
bool FileWatcher::Watch(const std::string& path, const std::string& knownSha256) {
    std::string folder;
    std::string name;
    if (m_inotify < 0 || !SplitPath(path, folder, name)) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    // operator[] creates the folder's entry. If adding the watch fails it is erased again, so no
    // entry remains without a watch.
    Folder& entry = m_folders[folder];
    if (entry.descriptor < 0) {
        entry.descriptor = ::inotify_add_watch(m_inotify, folder.c_str(), kFolderEvents);
        if (entry.descriptor < 0) {
            m_folders.erase(folder);
            return false;
        }
    }
    entry.files[name] = knownSha256;
    m_pending.erase(path);
    return true;
}

// The folder's inotify watch is removed when its last watched file goes.
void FileWatcher::Unwatch(const std::string& path) {
    std::string folder;
    std::string name;
    if (!SplitPath(path, folder, name)) {
        return;
    }
    std::lock_guard lock(m_mutex);
    m_pending.erase(path);
    auto found = m_folders.find(folder);
    if (found == m_folders.end()) {
        return;
    }
    found->second.files.erase(name);
    if (found->second.files.empty()) {
        ::inotify_rm_watch(m_inotify, found->second.descriptor);
        m_folders.erase(found);
    }
}

// Poll waits until the earliest deadline, or indefinitely when nothing is pending. The added 1 ms
// rounds up: with 2.4 ms left, the cast gives 2 and poll waits 3, so it does not wake early and
// spin.
void FileWatcher::Run() {
    for (;;) {
        int timeout = -1;
        {
            std::lock_guard lock(m_mutex);
            if (!m_pending.empty()) {
                auto next = std::min_element(
                    m_pending.begin(), m_pending.end(),
                    [](const auto& a, const auto& b) { return a.second < b.second; });
                const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                    next->second - Clock::now());
                timeout = static_cast<int>(std::max<std::int64_t>(0, wait.count() + 1));
            }
        }
        pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR) {
            return;
        }
        // Any activity on the wake pipe ends the thread, even with events or reports still
        // pending.
        if (fds[1].revents != 0) {
            return;
        }
        if (fds[0].revents != 0) {
            ReadEvents();
        }
        ReportSettled();
    }
}

// The inotify descriptor is non-blocking, so the loop drains every queued event and stops when
// read fails.
void FileWatcher::ReadEvents() {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(m_inotify, buffer, sizeof buffer);
        if (got <= 0) {
            return;
        }
        std::lock_guard lock(m_mutex);
        // All events of one read share one due time, m_settle from now.
        const auto due = Clock::now() + m_settle;
        for (ssize_t offset = 0; offset < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Each event is its header plus len bytes of padded name.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Events with no name concern the folder itself, not a file in it.
            if (event->len == 0) {
                continue;
            }
            const std::string name(event->name);
            for (const auto& [folder, entry] : m_folders) {
                if (entry.descriptor == event->wd && entry.files.count(name) != 0) {
                    // Every event of a save pushes the report further out, so
                    // an editor's several writes make one report.
                    m_pending[JoinPath(folder, name)] = due;
                }
            }
        }
    }
}

// Collects the due paths under the lock, then hashes each one without it.
void FileWatcher::ReportSettled() {
    std::vector<std::string> due;
    {
        std::lock_guard lock(m_mutex);
        const auto now = Clock::now();
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (it->second <= now) {
                due.push_back(it->first);
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const std::string& path : due) {
        // Hashed without the lock: a large file must not hold up Watch.
        // Missing (deleted and not yet made again): the new file's own events
        // bring it back.
        const std::optional<FileSnapshot> now = SnapshotFile(path);
        if (!now) {
            continue;
        }
        std::string folder;
        std::string name;
        // The path was built by JoinPath from a valid split, so this split cannot fail.
        SplitPath(path, folder, name);
        {
            std::lock_guard lock(m_mutex);
            // The lock was released during hashing, so the file may have been unwatched meanwhile.
            // It is checked again here.
            auto found = m_folders.find(folder);
            if (found == m_folders.end()) {
                continue;
            }
            auto file = found->second.files.find(name);
            // The same digest means no report: a touch that changes only the time raises IN_ATTRIB
            // but calls no handler.
            if (file == found->second.files.end() || file->second == now->sha256) {
                continue;
            }
            // The new digest is stored before the handler runs, so the next report needs different
            // content again.
            file->second = now->sha256;
        }
        // The handler runs on the watcher thread without the lock, so it may call Watch or
        // Unwatch.
        m_handler(path, *now);
    }
}
