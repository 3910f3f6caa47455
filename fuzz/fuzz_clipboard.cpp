// What another program puts on the clipboard or drops on a pane: the
// entry-list block of remote entries, and text/uri-list, GNOME's copied files
// and KDE's cut mark for local ones.
//
// Properties: a block read is rebuilt into one that reads back the same; every
// local path read is absolute and normalised, and survives the trip through a
// file URL and a uri-list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "panes/entry_list_block.h"

namespace {

void CheckLocalPaths(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        FUZZ_CHECK(!path.empty() && path.front() == '/');
        FUZZ_CHECK(path.find('\0') == std::string::npos);
        FUZZ_CHECK(NormaliseLocalPath(path) == path);
        std::string back;
        FUZZ_CHECK(PathFromFileUrl(FileUrlFromPath(path), back));
        FUZZ_CHECK(back == path);
    }
    FUZZ_CHECK(DecodeUriList(EncodeUriList(paths)) == paths);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    EntryList list;
    if (ParseEntryListBlock(bytes, list)) {
        for (const std::string& path : list.paths) {
            FUZZ_CHECK(path.size() <= kEntryRecordSize);
            FUZZ_CHECK(path.find('\0') == std::string::npos);
        }
        const std::string rebuilt = BuildEntryListBlock(list.paths, list.cut);
        FUZZ_CHECK(rebuilt.size() == list.paths.size() * kEntryRecordSize + kEntryListHeaderSize +
                                         kEntryListTrailerSize);
        EntryList again;
        FUZZ_CHECK(ParseEntryListBlock(rebuilt, again));
        FUZZ_CHECK(again.cut == list.cut);
        FUZZ_CHECK(again.paths.size() == list.paths.size());
        // A path another program wrote past the limit is cut on the way, and
        // both ends know it may have been.
        for (std::size_t i = 0; i < list.paths.size(); ++i) {
            if (MayBeCutEntryPath(list.paths[i])) {
                FUZZ_CHECK(MayBeCutEntryPath(again.paths[i]));
                FUZZ_CHECK(list.paths[i].starts_with(again.paths[i]));
            } else {
                FUZZ_CHECK(again.paths[i] == list.paths[i]);
            }
        }
    }

    CheckLocalPaths(DecodeUriList(bytes));
    bool cut = false;
    std::vector<std::string> paths;
    if (DecodeGnomeCopiedFiles(bytes, cut, paths)) {
        CheckLocalPaths(paths);
    }
    DecodeKdeCutSelection(bytes);

    std::string path;
    if (PathFromFileUrl(bytes, path)) {
        CheckLocalPaths({path});
    }
    // A path of any bytes, as a local file name may be.
    if (bytes.find('\0') == std::string::npos && !bytes.empty() && bytes.front() == '/') {
        const std::string normal = NormaliseLocalPath(bytes);
        CheckLocalPaths({normal});
    }
    return 0;
}
