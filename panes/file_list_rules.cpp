#include "panes/file_list_rules.h"

#include <algorithm>
#include <ctime>
#include <string_view>

#include "platform/ascii.h"

namespace {

constexpr FileListColumnInfo kColumns[kFileListColumnCount] = {
    {"名前", 200, false},
    {"サイズ", 60, true},
    {"種類", 100, false},
    {"更新日時", 150, false},
};

// An entry's place in the name sort. The name keys (webdav::NameSortKey)
// lie side by side in one buffer, and their first sixteen bytes are kept here
// as two numbers, so most comparisons touch neither the buffer nor the
// entries, and a name is folded only once per sort.
struct NameSortItem {
    std::uint64_t head[2];
    std::uint32_t offset;
    std::uint32_t length;
    std::uint32_t index;
    int type;
};

// Eight bytes of a key from `from`, big-endian, zeros after its end: heads
// that differ order their keys the same way.
std::uint64_t KeyHead(std::string_view key, std::size_t from) {
    std::uint64_t head = 0;
    for (std::size_t i = from; i < from + 8; ++i) {
        head = (head << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    }
    return head;
}

// Sorts by the name order (folders first), ascending or as its exact reverse.
void SortByName(std::vector<webdav::Resource>& entries, bool descending) {
    std::size_t bytes = 0;
    for (const webdav::Resource& entry : entries) {
        bytes += entry.GetPath().size() * 2 + 1;
    }
    std::string keys;
    keys.reserve(bytes);
    std::vector<NameSortItem> items;
    items.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t offset = keys.size();
        webdav::AppendNameSortKey(keys, webdav::SortName(entries[i].GetPath()));
        const std::string_view key = std::string_view(keys).substr(offset);
        items.push_back({{KeyHead(key, 0), KeyHead(key, 8)},
                         static_cast<std::uint32_t>(offset),
                         static_cast<std::uint32_t>(key.size()),
                         static_cast<std::uint32_t>(i),
                         static_cast<int>(entries[i].GetType())});
    }
    const std::string_view all = keys;
    const auto less = [&entries, all](const NameSortItem& a, const NameSortItem& b) {
        if (a.type != b.type) {
            return a.type > b.type;
        }
        if (a.head[0] != b.head[0]) {
            return a.head[0] < b.head[0];
        }
        if (a.head[1] != b.head[1]) {
            return a.head[1] < b.head[1];
        }
        const int byName = all.substr(a.offset, a.length).compare(all.substr(b.offset, b.length));
        if (byName != 0) {
            return byName < 0;
        }
        // Equal names (the same name in two folders, or "b" and "b/").
        return entries[a.index].GetPath() < entries[b.index].GetPath();
    };
    // A header click mostly finds the rows already in name order, one way or
    // the other; then there is nothing to sort or to move but a reversal.
    if (std::is_sorted(items.begin(), items.end(), less)) {
        if (descending) {
            std::reverse(entries.begin(), entries.end());
        }
        return;
    }
    if (std::is_sorted(items.rbegin(), items.rend(), less)) {
        if (!descending) {
            std::reverse(entries.begin(), entries.end());
        }
        return;
    }
    std::sort(items.begin(), items.end(), less);
    if (descending) {
        std::reverse(items.begin(), items.end());
    }
    std::vector<webdav::Resource> sorted;
    sorted.reserve(entries.size());
    for (const NameSortItem& item : items) {
        sorted.push_back(std::move(entries[item.index]));
    }
    entries = std::move(sorted);
}

}  // namespace

void SortInListingOrder(std::vector<webdav::Resource>& entries) {
    SortByName(entries, false);
}

const FileListColumnInfo& FileListColumnAt(int column) {
    return kColumns[std::clamp(column, 0, kFileListColumnCount - 1)];
}

std::string FileSizeText(const webdav::Resource& entry) {
    if (IsFolder(entry)) {
        return {};
    }
    // The byte count as an unsigned 64-bit number, every digit.
    return std::to_string(static_cast<std::uint64_t>(entry.GetSize()));
}

std::string FileTypeText(const webdav::Resource& entry) {
    return IsFolder(entry) ? "フォルダ" : "";
}

std::string FileTimeText(std::int64_t secondsSince1970) {
    const auto time = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) {
        return {};
    }
    char buffer[128];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S", &local);
    return std::string(buffer, length);
}

int FileIconIndex(const webdav::Resource& entry) {
    return IsFolder(entry) ? 0 : 1;
}

bool FileListLess(int column, const webdav::Resource& a, const webdav::Resource& b) {
    // Folders (type 1) before files: the greater type sorts first.
    if (a.GetType() != b.GetType()) {
        return a.GetType() > b.GetType();
    }
    switch (column) {
        case kColumnSize:
            return a.GetSize() < b.GetSize();
        case kColumnModified:
            return a.GetModifiedTime() < b.GetModifiedTime();
        default:
            return a < b;
    }
}

bool SortFileList(std::vector<webdav::Resource>& entries, FileListSortState& state, int column) {
    if (column == kColumnType || column < 0 || column >= kFileListColumnCount) {
        return false;
    }
    const bool descending = column == state.column && !state.descending;
    const auto less = [column](const webdav::Resource& a, const webdav::Resource& b) {
        return FileListLess(column, a, b);
    };
    if (column == kColumnName) {
        // The name order is total, so its reverse is the descending order.
        SortByName(entries, descending);
    } else if (descending) {
        // Sorting the reversed sequence ascending leaves the exact reverse of
        // the ascending order: files first, keys from high to low.
        std::sort(entries.rbegin(), entries.rend(), less);
    } else {
        std::sort(entries.begin(), entries.end(), less);
    }
    state.column = column;
    state.descending = descending;
    return true;
}

int FindEntryByPrefix(std::size_t rowCount, const std::function<std::string(std::size_t)>& nameAt,
                      const std::string& prefix, int start) {
    if (rowCount == 0) {
        return -1;
    }
    const std::size_t first = (start < 0 || static_cast<std::size_t>(start) >= rowCount)
                                  ? 0
                                  : static_cast<std::size_t>(start);
    for (std::size_t n = 0; n < rowCount; ++n) {
        const std::size_t row = (first + n) % rowCount;
        if (AsciiStartsWithIgnoringCase(nameAt(row), prefix)) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

FileListTypeAhead::Search FileListTypeAhead::Type(const std::string& typed,
                                                  std::chrono::steady_clock::time_point now,
                                                  std::chrono::milliseconds interval,
                                                  int currentRow) {
    const bool continuing = !m_typed.empty() && now - m_lastKey <= interval;
    m_lastKey = now;
    m_typed = continuing ? m_typed + typed : typed;

    const bool sameLetter = m_typed.find_first_not_of(m_typed.front()) == std::string::npos;
    if (!continuing || sameLetter) {
        return {sameLetter ? m_typed.substr(0, 1) : m_typed, currentRow + 1};
    }
    return {m_typed, currentRow < 0 ? 0 : currentRow};
}

const char* FileListCommandText(int id) {
    switch (id) {
        case kCommandDelete:
            return "削除(&D)\tDEL";
        case kCommandRefresh:
            return "最新の情報に更新(&E)\tF5";
        case kCommandMakeFolder:
            return "フォルダ作成(&M)";
        case kCommandOpenWithTool:
            return "ツールから開く(&H)";
        case kCommandOpen:
            return "開く(&O)\tEnter";
        case kCommandDownload:
            return "ダウンロード(&G)";
        case kCommandUpload:
            return "アップロード(&U)";
        case kCommandRename:
            return "名前の変更(&M)\tF2";
        case kCommandCut:
            return "切り取り(&T)\tCtrl+X";
        case kCommandCopy:
            return "コピー(&C)\tCtrl+C";
        case kCommandPaste:
            return "貼り付け(&P)\tCtrl+V";
        default:
            return "";
    }
}

std::string DeleteQuestionText(const std::string& side, const std::vector<std::string>& names) {
    const std::string what = names.size() == 1 ? "「" + names.front() + "」"
                                               : " " + std::to_string(names.size()) + " 個の項目";
    return side + "の" + what + "を" + kDeleteQuestion;
}
