// Paths and URLs as servers and users write them: escaping, base name, parent,
// resolving a name in a folder, the unsafe-name check and the server URL.
//
// Properties: unescaping an escaped path gives it back; a name not refused as
// unsafe, resolved in a folder, stays one entry of that folder; a URL shown
// without its user information no longer carries the password.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "webdav/remote_path.h"
#include "webdav/server_url.h"
#include "webdav/utils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Up to the first newline a folder, after it a name; both any bytes.
    const std::size_t newline = bytes.find('\n');
    const std::string first = bytes.substr(0, newline);
    const std::string second = newline == std::string::npos ? bytes : bytes.substr(newline + 1);

    webdav::Utils utils;
    const std::string escaped = utils.Escape(bytes);
    FUZZ_CHECK(escaped.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                         "0123456789-._~/%") == std::string::npos);
    utils.Unescape(escaped);
    FUZZ_CHECK(utils.Result() == bytes);
    utils.Unescape(bytes);
    utils.GetBaseName(bytes);
    utils.GetPath(bytes);
    utils.GetParentPath(bytes);
    const std::string parent = utils.Result();
    FUZZ_CHECK(!parent.empty() && parent.back() == '/');

    // A folder with a name in it: the name that is not refused as unsafe is
    // exactly one level below the folder and is the name given.
    std::string folder = utils.Escape("/" + first);
    if (folder.back() != '/') {
        folder += '/';
    }
    webdav::HasUnsafeBaseName(second);
    if (!webdav::IsUnsafeBaseName(second)) {
        const std::string resolved = utils.ResolvePath(folder, second, true);
        utils.GetBaseName(resolved);
        FUZZ_CHECK(utils.Result() == second);
        FUZZ_CHECK(!webdav::HasUnsafeBaseName(resolved));
        utils.GetParentPath(resolved);
        if (folder.find("//") == std::string::npos) {
            FUZZ_CHECK(utils.Result() == folder);
        }
        const std::string plainFolder = UnescapePath(folder);
        const std::string plain = UnescapePath(ResolveRemotePath(plainFolder, second));
        FUZZ_CHECK(RemoteBaseName(plain) == second);
        if (plainFolder.find("//") == std::string::npos) {
            FUZZ_CHECK(RemoteParentPath(plain) == plainFolder);
        }
    }
    FUZZ_CHECK(UnescapePath(EscapePath(bytes)) == bytes);
    PlainPathKeepingName(bytes);
    const std::string urlPath = UrlPath(bytes);
    FUZZ_CHECK(!urlPath.empty() && urlPath.front() == '/');

    webdav::IsServerUrl(bytes);
    const std::string shown = webdav::UrlWithoutUserInfo(bytes);
    std::string user;
    std::string password;
    if (webdav::UrlUserInfo(bytes, &user, &password)) {
        FUZZ_CHECK(!webdav::UrlUserInfo(shown, &user, &password));
    }
    return 0;
}
