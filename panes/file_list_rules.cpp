#include "panes/file_list_rules.h"

#include <algorithm>
#include <ctime>
#include <string_view>

namespace {

constexpr FileListColumnInfo kColumns[kFileListColumnCount] = {
    {"名前", 200, false},
    {"サイズ", 60, true},
    {"種類", 100, false},
    {"更新日時", 150, false},
};

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithIgnoringAsciiCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (AsciiLower(text[i]) != AsciiLower(prefix[i])) {
            return false;
        }
    }
    return true;
}

// The last segment of a path, a folder's trailing "/" not counted: the name
// webdav::Resource::operator< compares.
std::string_view BaseName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// An entry with its name prepared once. For a name of ASCII characters only
// the library's name order is the order of the lower-cased bytes; other
// names are compared with webdav::CompareNames itself.
struct NameKey {
    std::size_t index;
    int type;
    bool ascii;
    std::string name;
    std::string folded;
};

bool NameKeyLess(const NameKey& a, const NameKey& b, const std::vector<webdav::Resource>& entries) {
    if (a.type != b.type) {
        return a.type > b.type;
    }
    int byName = 0;
    if (a.ascii && b.ascii) {
        byName = a.folded.compare(b.folded);
        if (byName == 0) {
            byName = a.name.compare(b.name);
        }
    } else {
        byName = webdav::CompareNames(a.name, b.name);
    }
    if (byName != 0) {
        return byName < 0;
    }
    return entries[a.index].GetPath() < entries[b.index].GetPath();
}

// Sorts by the name order (folders first), ascending or as its exact reverse.
void SortByName(std::vector<webdav::Resource>& entries, bool descending) {
    std::vector<NameKey> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        NameKey key{i,
                    static_cast<int>(entries[i].GetType()),
                    true,
                    std::string(BaseName(entries[i].GetPath())),
                    {}};
        key.folded = key.name;
        for (char& c : key.folded) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                key.ascii = false;
                break;
            }
            c = AsciiLower(c);
        }
        keys.push_back(std::move(key));
    }
    // Sorting pointers moves 8 bytes per swap instead of a whole key.
    std::vector<const NameKey*> order;
    order.reserve(keys.size());
    for (const NameKey& key : keys) {
        order.push_back(&key);
    }
    std::sort(order.begin(), order.end(), [&entries](const NameKey* a, const NameKey* b) {
        return NameKeyLess(*a, *b, entries);
    });
    if (descending) {
        std::reverse(order.begin(), order.end());
    }
    std::vector<webdav::Resource> sorted;
    sorted.reserve(entries.size());
    for (const NameKey* key : order) {
        sorted.push_back(std::move(entries[key->index]));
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
        if (StartsWithIgnoringAsciiCase(nameAt(row), prefix)) {
            return static_cast<int>(row);
        }
    }
    return -1;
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
            return "開く(&O)";
        case kCommandDownload:
            return "ダウンロード(&G)";
        case kCommandUpload:
            return "アップロード(&U)";
        case kCommandRename:
            return "名前の変更(&M)";
        case kCommandCut:
            return "切り取り(&T)";
        case kCommandCopy:
            return "コピー(&C)";
        case kCommandPaste:
            return "貼り付け(&P)";
        default:
            return "";
    }
}
