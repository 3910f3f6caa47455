// Saving the settings while the program is killed or the disk is full, and
// what reaches the disk before the new file takes the settings file's name.
// This program replaces fsync for itself alone (the definition here wins over
// the C library's), so it is a test program of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/profile.h"
#include "support/files.h"
#include "support/private_mount.h"
#include "support/temp_dir.h"

namespace {

// One fsync the program made: what the descriptor was, and whether the
// settings file already had that file's inode at that moment (a rename
// before the flush).
struct Flush {
    bool regularFile = false;
    ino_t inode = 0;
    off_t size = 0;
    bool alreadyNamed = false;
};

std::atomic<bool> g_recording{false};
std::mutex g_flushMutex;
std::vector<Flush> g_flushes;  // guarded by g_flushMutex
std::string g_watchedPath;     // set before recording starts

}  // namespace

extern "C" int fsync(int fd) {
    if (g_recording.load()) {
        Flush flush;
        struct stat info {};
        if (::fstat(fd, &info) == 0) {
            flush.regularFile = S_ISREG(info.st_mode);
            flush.inode = info.st_ino;
            flush.size = info.st_size;
            struct stat named {};
            flush.alreadyNamed =
                ::stat(g_watchedPath.c_str(), &named) == 0 && named.st_ino == info.st_ino;
        }
        std::lock_guard<std::mutex> lock(g_flushMutex);
        g_flushes.push_back(flush);
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

namespace fs = std::filesystem;
using testsupport::ModeOf;
using testsupport::TempDir;

using testsupport::ReadFile;

// Settings with `hosts` hosts. Without the master password the stored texts
// go back as they are, so every save of one profile writes the same bytes.
Profile Settings(int hosts, char tag) {
    Profile profile;
    profile.credentialSalt = "12345";
    profile.credentialCheck = std::string(40, tag);
    for (int i = 0; i < hosts; ++i) {
        Host host;
        host.name = "host " + std::to_string(i) + tag;
        host.url = "https://127.0.0.1:" + std::to_string(8000 + i) + "/dav/";
        host.username = "user" + std::to_string(i);
        host.storedPassword = "0C" + std::string(120, tag);
        host.remoteDir = "/dav/" + std::string(60, tag) + "/";
        profile.hosts.push_back(host);
    }
    profile.toolPath = std::string("/usr/bin/tool-") + tag;
    profile.windowWidth = 800 + hosts;
    return profile;
}

// Runs `body` in a child process and gives back what it reports: "" when all
// was well, otherwise what went wrong (or how the child ended).
std::string InChild(const std::function<std::string()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return std::string("pipe: ") + std::strerror(errno);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const std::string report = body();
        std::size_t done = 0;
        while (done < report.size()) {
            const ssize_t count = ::write(pipeEnds[1], report.data() + done, report.size() - done);
            if (count <= 0) {
                break;
            }
            done += static_cast<std::size_t>(count);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t count; (count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        report += " (child ended with status " + std::to_string(status) + ")";
    }
    return report;
}

// Kills a program that saves the settings in a loop, 1000 times at random
// moments, and looks at the file after each kill. "" when it was always
// complete, old or new, mode 0600, and loaded.
std::string KillWhileSaving(const std::string& folder) {
    const std::string path = folder + "/mirle.ini";
    const Profile small = Settings(1, 'a');
    const Profile large = Settings(60, 'b');
    if (!small.Save(path)) {
        return "the first save failed";
    }
    const std::string smallBytes = ReadFile(path);
    const auto start = std::chrono::steady_clock::now();
    large.Save(path);
    // Kills fall anywhere in about two saves, so both files get replaced
    // midway and some kills come before the first save has begun.
    const auto oneSave = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    const std::string largeBytes = ReadFile(path);
    const int probe = ::open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    const bool unnamedFiles = probe >= 0;
    if (probe >= 0) {
        ::close(probe);
    }

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, 2 * oneSave.count() + 200);
    int sawSmall = 0;
    int sawLarge = 0;
    int leftovers = 0;
    for (int kill = 0; kill < 1000; ++kill) {
        const std::string when =
            "seed " + std::to_string(seed) + ", kill " + std::to_string(kill) + ": ";
        const pid_t child = ::fork();
        if (child < 0) {
            return when + "fork failed";
        }
        if (child == 0) {
            for (;;) {
                small.Save(path);
                large.Save(path);
            }
        }
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        const std::string bytes = ReadFile(path);
        if (bytes != smallBytes && bytes != largeBytes) {
            return when + std::to_string(bytes.size()) + " bytes, neither the old nor the new file";
        }
        (bytes == smallBytes ? sawSmall : sawLarge)++;
        if (ModeOf(path) != 0600) {
            return when + "mode " + std::to_string(ModeOf(path));
        }
        Profile loaded;
        loaded.Load(path);
        if (loaded.hosts.size() != (bytes == smallBytes ? 1u : 60u)) {
            return when + "the file does not load";
        }
        // A kill between naming the new file and the rename leaves it beside
        // the settings. Where the file system has unnamed files, it is named
        // only once complete; it holds password text, so it is the owner's
        // alone as well.
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (entry.path() != path) {
                const std::string left = ReadFile(entry.path().string());
                if (unnamedFiles && left != smallBytes && left != largeBytes) {
                    return when + "an unfinished file was left beside";
                }
                if (ModeOf(entry.path().string()) != 0600) {
                    return when + entry.path().string() + " is open to others";
                }
                fs::remove(entry.path());
                ++leftovers;
            }
        }
    }
    std::printf(
        "1000 kills: the old or new file each time (%d small, %d large), %d complete "
        "files beside it\n",
        sawSmall, sawLarge, leftovers);
    std::fflush(stdout);
    if (sawSmall == 0 || sawLarge == 0) {
        return "the kills never fell between the saves of one of the files";
    }
    return "";
}

// Mounts a small file system of its own on `folder`, for this process and its
// children alone. Needs root (a private mount namespace); false elsewhere.
bool OwnFileSystem(const std::string& folder) {
    return testsupport::MountOwnTmpfs(folder, "size=64k,mode=0700");
}

TEST(ProfileSaveTest, AProgramKilledWhileSavingLeavesTheOldOrTheNewFile) {
    TempDir folder;
    // In memory a save takes microseconds, so the thousand kills take a
    // second or two; on the disk each flush waits for it.
    std::string report = InChild([&] {
        return OwnFileSystem(folder.Path()) ? KillWhileSaving(folder.Path())
                                            : std::string("no own file system");
    });
    if (report == "no own file system") {
        // The shared memory folder is one where the system has it.
        std::unique_ptr<TempDir> shared;
        try {
            shared = std::make_unique<TempDir>("/dev/shm");
        } catch (const std::exception&) {
        }
        report = KillWhileSaving(shared ? shared->Path() : folder.Path());
    }
    EXPECT_EQ(report, "");
}

TEST(ProfileSaveTest, ASaveKilledWhileWritingLeavesNothingBesideTheFile) {
    TempDir folder;
    const std::string path = folder.Path() + "/mirle.ini";
    ASSERT_TRUE(Settings(1, 'a').Save(path));
    const std::string before = ReadFile(path);
    // The file size limit kills the saving program in the middle of its
    // write, at a known moment, where a random kill only sometimes falls.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        ::setrlimit(RLIMIT_CORE, &limit);
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = before.size() + 100;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
        Settings(60, 'b').Save(path);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_EQ(ReadFile(path), before);
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"mirle.ini"});
}

// What a save into a full file system does, in the child that has it. "" when
// all was as it should be.
std::string SaveIntoAFullDisk(const std::string& folder, bool ownFileSystem) {
    const std::string path = folder + "/mirle.ini";
    const Profile small = Settings(1, 'a');
    const Profile large = Settings(60, 'b');
    if (!small.Save(path)) {
        return "the first save failed";
    }
    const std::string before = ReadFile(path);
    const std::string filler = folder + "/filler";
    if (ownFileSystem) {
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        if (errno != ENOSPC) {
            return std::string("filling the disk stopped with: ") + std::strerror(errno);
        }
        ::close(fd);
    } else {
        // Any file grows to the size of the old settings, none further.
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = before.size() + 16;
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }

    std::string report;
    std::string error;
    if (large.Save(path, &error)) {
        report += "a save into a full disk succeeded; ";
    } else if (error.find(path) == std::string::npos) {
        report += "the message does not name the file: " + error + "; ";
    }
    if (ReadFile(path) != before) {
        report += "the old file changed; ";
    }
    if (ModeOf(path) != 0600) {
        report += "the old file's mode changed; ";
    }
    Profile loaded;
    loaded.Load(path);
    if (loaded.hosts.size() != 1) {
        report += "the old file does not load; ";
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path() != path && entry.path() != filler) {
            report += "left behind: " + entry.path().string() + "; ";
        }
    }
    // With room again, the next save goes through.
    if (ownFileSystem) {
        ::unlink(filler.c_str());
    } else {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (!large.Save(path, &error) || ReadFile(path).size() <= before.size()) {
        report += "the save after the disk had room failed: " + error;
    }
    return report;
}

TEST(ProfileSaveTest, ASaveIntoAFullDiskFailsAndKeepsTheOldFile) {
    TempDir folder;
    // A small file system of its own where the system allows one (a private
    // mount namespace needs root), else the file size limit.
    std::string report = InChild([&] {
        return OwnFileSystem(folder.Path()) ? SaveIntoAFullDisk(folder.Path(), true)
                                            : std::string("no own file system");
    });
    if (report == "no own file system") {
        report = InChild([&] { return SaveIntoAFullDisk(folder.Path(), false); });
    }
    EXPECT_EQ(report, "");
}

TEST(ProfileSaveTest, TheNewFileIsOnTheDiskBeforeItTakesTheName) {
    TempDir folder;
    const std::string path = folder.Path() + "/mirle.ini";
    ASSERT_TRUE(Settings(1, 'a').Save(path));
    g_watchedPath = path;
    for (const char* step : {"over an earlier file", "again"}) {
        SCOPED_TRACE(step);
        {
            std::lock_guard<std::mutex> lock(g_flushMutex);
            g_flushes.clear();
        }
        g_recording = true;
        ASSERT_TRUE(Settings(3, 'b').Save(path));
        g_recording = false;

        struct stat saved {};
        ASSERT_EQ(::stat(path.c_str(), &saved), 0);
        std::lock_guard<std::mutex> lock(g_flushMutex);
        int fileFlushes = 0;
        int folderFlushes = 0;
        for (const Flush& flush : g_flushes) {
            if (flush.regularFile && flush.inode == saved.st_ino) {
                ++fileFlushes;
                EXPECT_EQ(flush.size, saved.st_size) << "flushed before it was complete";
                EXPECT_FALSE(flush.alreadyNamed) << "renamed before it was flushed";
            } else if (!flush.regularFile) {
                ++folderFlushes;
            }
        }
        EXPECT_EQ(fileFlushes, 1);
        // And the rename itself, through the folder.
        EXPECT_EQ(folderFlushes, 1);
    }
}

}  // namespace
