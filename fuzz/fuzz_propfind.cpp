// A folder listing's reply: the multi-status body as the server sends it, read
// by the program's own reader and turned into listing entries, and the
// getcontentlength and getlastmodified texts.
//
// Properties: whatever the body says, an entry is a direct child of the folder
// listed, and a name that is not safe as a local file name is flagged, never
// passed on as one that is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "webdav/listing_entry.h"
#include "webdav/remote_path.h"
#include "webdav/unparsed_members.h"
#include "webdav/utils.h"

namespace {

constexpr const char* kFolder = "/dav/a%20b/";
constexpr const char* kPlainFolder = "/dav/a b/";

void CheckEntry(const webdav::Resource& entry) {
    const std::string& path = entry.GetPath();
    FUZZ_CHECK(!path.empty() && path.front() == '/');
    webdav::Utils utils;
    FUZZ_CHECK(std::string(utils.GetParentPath(path)) == kFolder);
    FUZZ_CHECK(entry.GetSize() >= 0);
    if (webdav::HasUnsafeBaseName(path)) {
        // The pane keeps such a name escaped: it must stay one entry of the
        // folder, not reach into another.
        const std::string plain = PlainPathKeepingName(path);
        FUZZ_CHECK(plain.starts_with(kPlainFolder));
        FUZZ_CHECK(plain.find('/', std::string(kPlainFolder).size()) == std::string::npos);
        return;
    }
    const std::string name = RemoteBaseName(UnescapePath(path));
    FUZZ_CHECK(!webdav::IsUnsafeBaseName(name));
    FUZZ_CHECK(RemoteParentPath(UnescapePath(path)) == kPlainFolder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // The body arrives in blocks; the first byte chooses where the first ends.
    webdav::UnparsedMembers reader;
    const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
    reader.Feed(bytes.data(), split);
    reader.Feed(bytes.data() + split, size - split);
    std::vector<webdav::Resource> entries;
    webdav::AddUnparsedMembers(kFolder, reader.Take(), &entries);
    for (const webdav::Resource& entry : entries) {
        CheckEntry(entry);
    }

    // The whole input as one href and as the property texts, as neon hands
    // them over for the members it parsed itself.
    const std::string text = bytes.substr(0, bytes.find('\0'));
    for (const bool collection : {false, true}) {
        if (auto entry =
                webdav::MakeListingEntry(kFolder, bytes, collection, text.c_str(), text.c_str())) {
            CheckEntry(*entry);
            FUZZ_CHECK(collection == (entry->GetPath().back() == '/'));
        }
    }
    const std::int64_t length = webdav::ParseContentLength(text.c_str());
    FUZZ_CHECK(length >= 0);
    webdav::ParseLastModified(text.c_str());
    return 0;
}
