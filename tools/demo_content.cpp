/*
 * Writes a fixed set of sample files and folders, each with a preset modification time, into three
 * folders that an Apache test server serves and into a local folder. Each entry table goes to one
 * templated filler, which creates folders or writes text, hands ownership over when it can, and
 * then stamps times. The public functions stop at the first failing entry, return false with a
 * message, and accept a null error pointer.
 */
#include "tools/demo_content.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/apache_server.h"

namespace demo {
namespace {

namespace fs = std::filesystem;

// One sample item; a null text is used only for folder entries, whose path ends in a slash.
struct SampleEntry {
    const char* path;  // relative; a trailing "/" makes a folder
    const char* text;  // contents of a file
    int day;           // of April 2026
    int minute;        // of that day
};

constexpr const char* kSakura =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">\n"
    "  <g fill=\"#f6a5c0\"><circle cx=\"32\" cy=\"18\" r=\"12\"/><circle cx=\"46\" cy=\"30\" "
    "r=\"12\"/>\n"
    "  <circle cx=\"40\" cy=\"46\" r=\"12\"/><circle cx=\"24\" cy=\"46\" r=\"12\"/><circle "
    "cx=\"18\" cy=\"30\" r=\"12\"/></g>\n"
    "  <circle cx=\"32\" cy=\"33\" r=\"6\" fill=\"#e2557a\"/>\n"
    "</svg>\n";

constexpr const char* kFuji =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"96\" height=\"64\">\n"
    "  <rect width=\"96\" height=\"64\" fill=\"#bfe3ff\"/>\n"
    "  <path d=\"M0 64 L40 14 H56 L96 64 Z\" fill=\"#4a6fa5\"/>\n"
    "  <path d=\"M33 23 L40 14 H56 L63 23 L55 20 L48 26 L41 20 Z\" fill=\"#ffffff\"/>\n"
    "</svg>\n";

// A folder entry must come before the files inside it, since the file stream does not create
// missing parent folders.
const SampleEntry kServedEntries[] = {
    {"写真/", nullptr, 3, 9 * 60 + 12},
    {"写真/桜.svg", kSakura, 3, 9 * 60 + 12},
    {"写真/富士山.svg", kFuji, 5, 17 * 60 + 40},
    {"資料/", nullptr, 10, 11 * 60 + 5},
    {"資料/議事録 2026-04-10.txt",
     "定例会議 議事録 (2026-04-10)\n\n"
     "1. 新しい WebDAV サーバーへの移行: 5 月中に完了予定\n"
     "2. 共有フォルダーの整理: 各自の「資料」を見直す\n",
     10, 11 * 60 + 5},
    {"資料/売上.csv", "月,売上 (千円)\n1月,1200\n2月,1350\n3月,1420\n", 8, 15 * 60 + 30},
    {"メモ.txt",
     "買い物: 牛乳、卵、パン\n"
     "mirle で試すこと: ダウンロード、アップロード、新しいフォルダー\n",
     12, 8 * 60 + 47},
    {"報告書 2026.md",
     "# 報告書 2026\n\n"
     "## 概要\n\n"
     "このファイルは mirle のデモサーバーの見本です。\n"
     "ダブルクリックで開き、編集して保存するとサーバーに戻ります。\n",
     15, 18 * 60 + 2},
    {"hello.txt", "Hello from the mirle demo server.\n", 1, 10 * 60},
};

const SampleEntry kLocalEntries[] = {
    {"アーカイブ/", nullptr, 2, 20 * 60 + 15},
    {"旅行の計画.md",
     "# 旅行の計画\n\n- 行き先: 京都\n- 日程: 5 月 3 日から 5 日\n- 持ち物: カメラ、充電器\n", 14,
     21 * 60 + 9},
    {"予算.csv", "項目,金額\n交通費,28000\n宿泊費,36000\n食費,15000\n", 13, 19 * 60 + 44},
    {"readme.txt", "Local files: drag them onto the right-hand pane to upload.\n", 1, 9 * 60 + 30},
};

// Midnight UTC of a day in April 2026 plus `minute`, as local display goes
// through the time zone anyway.
std::time_t AprilTime(int day, int minute) {
    std::tm date{};
    date.tm_year = 2026 - 1900;
    date.tm_mon = 3;
    date.tm_mday = day;
    // timegm reads the fields as UTC, so the local time zone does not shift the stored value; for
    // example, day 3 with minute 9*60+12 = 552 is that midnight plus 33120 seconds.
    return timegm(&date) + static_cast<std::time_t>(minute) * 60;
}

bool SetTime(const fs::path& path, std::time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    // Access and modification times get the same value, and a symbolic link is stamped itself
    // rather than its target.
    return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Writes the entries under `root`; files and folders are given to `owner`
// (the served folder's owner, so that Apache's workers may change them)
// when we may.
template <std::size_t N>
bool Fill(const fs::path& root, const SampleEntry (&entries)[N], std::string* error) {
    struct stat rootInfo {};
    if (stat(root.c_str(), &rootInfo) != 0) {
        *error = "cannot read " + root.string() + ": " + std::strerror(errno);
        return false;
    }
    // Changing ownership needs root, and it is skipped when the root folder already belongs to
    // root.
    const bool giveAway = geteuid() == 0 && rootInfo.st_uid != 0;
    std::vector<std::pair<fs::path, std::time_t>> dated;
    for (const SampleEntry& entry : entries) {
        std::string relative = entry.path;
        // An empty path counts as a file and would be opened as the root folder itself.
        const bool isFolder = !relative.empty() && relative.back() == '/';
        if (isFolder) {
            relative.pop_back();
        }
        const fs::path path = root / relative;
        std::error_code ec;
        if (isFolder) {
            fs::create_directories(path, ec);
            // The mode 0755 is applied whether or not the folder already existed.
            fs::permissions(path,
                            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec,
                            ec);
        } else {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << entry.text;
            out.close();
            // The check comes after close, so errors that surface while flushing are counted as
            // well.
            if (!out) {
                ec = std::make_error_code(std::errc::io_error);
            }
        }
        // lchown runs only after the item is created, and it changes a link rather than what the
        // link points to.
        if (ec || (giveAway && lchown(path.c_str(), rootInfo.st_uid, rootInfo.st_gid) != 0)) {
            *error = "cannot write " + path.string();
            return false;
        }
        // Times are collected here rather than set at once, because later writes inside a folder
        // would change that folder's time.
        dated.emplace_back(path, AprilTime(entry.day, entry.minute));
    }
    // Folders last: writing into a folder would move its time again.
    for (auto it = dated.rbegin(); it != dated.rend(); ++it) {
        // The result is ignored, so a failed time stamp does not make the fill fail.
        SetTime(it->first, it->second);
    }
    return true;
}

}  // namespace

// These are the top-level names from kServedEntries, and the count below is derived from the array
// (5).
const char* const kServedNames[] = {"写真", "資料", "メモ.txt", "報告書 2026.md", "hello.txt"};
const int kServedNameCount = static_cast<int>(sizeof(kServedNames) / sizeof(kServedNames[0]));

bool FillServedFolders(const testsupport::ApacheServer& server, std::string* error) {
    std::string ignored;
    if (error == nullptr) {
        error = &ignored;
    }
    // All three locations get the same entries; a failure returns at once and leaves the earlier
    // locations already filled.
    for (const char* location : {"/dav/", "/basic/", "/digest/"}) {
        if (!Fill(server.LocalPath(location), kServedEntries, error)) {
            return false;
        }
    }
    return true;
}

bool FillLocalFolder(const std::string& folder, std::string* error) {
    std::string ignored;
    return Fill(folder, kLocalEntries, error != nullptr ? error : &ignored);
}

}  // namespace demo
