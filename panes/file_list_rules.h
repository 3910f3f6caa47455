#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "webdav/resource.h"

// The toolkit-free rules of the file lists: columns, cell texts, sorting,
// type-ahead find and the command table. The widgets only ask these.

// Columns of both panes, left to right. The size stands before the type.
enum FileListColumn { kColumnName = 0, kColumnSize = 1, kColumnType = 2, kColumnModified = 3 };
constexpr int kFileListColumnCount = 4;

struct FileListColumnInfo {
    const char* header;  // UTF-8
    int width;           // pixels
    bool alignRight;
};

// Header text, width and alignment of a column (0..3).
const FileListColumnInfo& FileListColumnAt(int column);

// Cell texts, UTF-8 (ASCII digits and the program's own fixed words). The
// name column is the pane's display name and is not produced here.
// A file's size in bytes, all digits, no separators; "" for a folder.
std::string FileSizeText(const webdav::Resource& entry);
// "フォルダ" for a folder, "" for a file.
std::string FileTypeText(const webdav::Resource& entry);
// Local time "%Y/%m/%d %H:%M:%S"; "" when the time has no local form.
std::string FileTimeText(std::int64_t secondsSince1970);
// Row image: 0 folder, 1 document.
int FileIconIndex(const webdav::Resource& entry);

// True when `entry` is a folder (type 1); every other type is a file.
inline bool IsFolder(const webdav::Resource& entry) {
    return entry.GetType() == webdav::Resource::Collection;
}

// Sort state of a list: the column last sorted and its direction. A fresh
// list stands at the name column ascending, so the first click on the name
// header sorts descending.
struct FileListSortState {
    int column = kColumnName;
    bool descending = false;
};

// The comparison of a column: folders before files, then the column's key
// ascending. The name key is the one the fresh listings use
// (webdav::Resource::operator<), so an ascending name sort keeps a listing's
// order and the first click reverses it exactly.
bool FileListLess(int column, const webdav::Resource& a, const webdav::Resource& b);

// Puts a fresh listing in its default order: the same order as sorting with
// webdav::Resource::operator<, computed with one name key per entry so a
// folder of 100,000 entries sorts quickly.
void SortInListingOrder(std::vector<webdav::Resource>& entries);

// A header click on `column`. The type column changes nothing (false is
// returned). Otherwise the direction flips if `column` is the sorted column
// and it was ascending, else it becomes ascending; the entries are sorted
// (descending is the exact reverse of ascending) and the state is updated.
bool SortFileList(std::vector<webdav::Resource>& entries, FileListSortState& state, int column);

// Type-ahead find: the first row, trying `start` to the last and then 0 to
// start-1, whose name begins with `prefix` (bytes, ASCII letters without
// regard to case); -1 if none. `nameAt(row)` gives the row's display name.
int FindEntryByPrefix(std::size_t rowCount, const std::function<std::string(std::size_t)>& nameAt,
                      const std::string& prefix, int start);

// Type-ahead find as the keys come: letters typed quickly enough one after
// the other make one word, and the same letter typed again steps through
// the names that begin with it.
class FileListTypeAhead {
public:
    // Where to look for a row.
    struct Search {
        std::string prefix;
        int start;  // the first row to try (FindEntryByPrefix wraps round)
    };

    // One key's text `typed` (UTF-8, not empty) at `now`; `interval` is the
    // longest pause that still continues the word, and `currentRow` the
    // focused row (-1 for none). A new word, or the same letter typed again,
    // moves on past the focused row; a longer word may still match it.
    Search Type(const std::string& typed, std::chrono::steady_clock::time_point now,
                std::chrono::milliseconds interval, int currentRow);

private:
    std::string m_typed;
    std::chrono::steady_clock::time_point m_lastKey;
};

// Commands of the panes (context menus and keys).
enum FileListCommand {
    kCommandDelete = 1000,
    kCommandRefresh = 1001,
    kCommandMakeFolder = 1002,
    kCommandOpenWithTool = 1003,
    kCommandOpen = 1004,
    kCommandDownload = 1005,
    kCommandUpload = 1006,
    kCommandRename = 1007,
    kCommandCut = 1008,
    kCommandCopy = 1009,
    kCommandPaste = 1010,
};

// Menu text of a command (UTF-8, with its access key and, after a tab, the
// key that does the same in the pane); "" for an unknown ID.
const char* FileListCommandText(int id);

// The delete question.
inline constexpr const char* kDeleteQuestion = "削除してもよろしいですか？";
// The pane's name in its delete question and log lines.
inline constexpr const char* kLocalSideName = "ローカル";
inline constexpr const char* kRemoteSideName = "サーバー";
// The delete question that says what goes and where: the one entry's name,
// or "n 個の項目", on `side`, followed by the question.
std::string DeleteQuestionText(const std::string& side, const std::vector<std::string>& names);
