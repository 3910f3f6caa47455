#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/file_digest.h"

// Watches single files for saves and reports each save whose content differs
// from what was known before, on a thread of its own (inotify).
//
// The folder of each file is watched, not the file's inode: editors save by
// writing in place, by writing a new file and renaming it over the old one, or
// by deleting the file and creating it again, and only the folder sees all
// three. Events for a file start a quiet period (`settle`); when nothing more
// happened to it for that long it is hashed (SHA-256) and, if the content
// differs from the last content known for it, the handler gets the new
// snapshot. A save that writes the same bytes again reports nothing.
class FileWatcher {
public:
    // Called on the watcher's thread; it must not call back into the watcher
    // synchronously with a wait on the caller (Unwatch from the handler is
    // fine).
    using ChangeHandler = std::function<void(const std::string& path, const FileSnapshot& now)>;

    explicit FileWatcher(ChangeHandler handler,
                         std::chrono::milliseconds settle = std::chrono::milliseconds(1000));
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;
    // Stops the thread; no handler runs after it returned.
    ~FileWatcher();

    // False when inotify is not available: nothing will be reported.
    bool IsRunning() const { return m_inotify >= 0; }

    // Watches `path` (absolute), whose content is now `knownSha256` (lower-case
    // hex; "" when unknown, so that the first settled save reports). Watching
    // a path again only replaces what is known of it. False when its folder
    // cannot be watched.
    bool Watch(const std::string& path, const std::string& knownSha256);
    // Stops reporting `path`; a pending report for it is dropped.
    void Unwatch(const std::string& path);

private:
    struct Folder {
        int descriptor = -1;
        // File names in the folder -> their known content hash.
        std::map<std::string, std::string> files;
    };
    using Clock = std::chrono::steady_clock;

    void Run();
    void ReadEvents();
    void ReportSettled();

    ChangeHandler m_handler;
    const std::chrono::milliseconds m_settle;
    int m_inotify = -1;
    int m_wake[2] = {-1, -1};  // a pipe: a byte ends the thread's wait

    std::mutex m_mutex;                                  // guards m_folders and m_pending
    std::map<std::string, Folder> m_folders;             // by folder path
    std::map<std::string, Clock::time_point> m_pending;  // full path -> report due
    std::thread m_thread;
};
