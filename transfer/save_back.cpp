/*
 * Decides whether a remote file is still the version that was fetched, and builds the conflict
 * question and a side-by-side copy name for when it is not. SameRemoteVersion prefers ETags with
 * any weak mark stripped, falls back to Last-Modified text, and otherwise treats the file as
 * unchanged; ConflictCopyPath puts a local-time tag before the last extension.
 */
#include "transfer/save_back.h"

#include "webdav/remote_path.h"

namespace {

std::string WithoutWeakMark(const std::string& etag) {
    // Only a leading "W/" is removed, so a weak tag and the same tag sent strong compare equal.
    return etag.rfind("W/", 0) == 0 ? etag.substr(2) : etag;
}

}  // namespace

bool IsWeakOrMissingTag(const std::string& etag) {
    return etag.empty() || etag.rfind("W/", 0) == 0;
}

bool SameRemoteVersion(const webdav::Validators& before, const webdav::Validators& now) {
    if (!before.etag.empty() && !now.etag.empty()) {
        return WithoutWeakMark(before.etag) == WithoutWeakMark(now.etag);
    }
    // Reached whenever either side lacks an ETag, even if the other side has one.
    if (!before.lastModified.empty() && !now.lastModified.empty()) {
        return before.lastModified == now.lastModified;
    }
    return true;
}

std::string ConflictQuestionText(const std::string& remotePath) {
    return "サーバー上の " + remotePath +
           " は、開いた後にほかで変更されています。\n"
           "編集したファイルでサーバーのファイルを上書きしますか？\n"
           "「別名で保存」は、サーバーのファイルを残して、編集したファイルを同じフォルダーに別の"
           "名前で保存します。";
}

std::string ConflictCopyPath(const std::string& remotePath, std::time_t when, int attempt) {
    const std::string name = RemoteBaseName(remotePath);
    std::string folder = remotePath.substr(0, remotePath.size() - name.size());
    // ".bashrc" has no extension to keep; "a.tar.gz" keeps ".gz" only.
    const std::size_t dot = name.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    std::tm local{};
    ::localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string tag = std::string(" (編集 ") + stamp;
    // An attempt of 1 or below adds nothing, so the first try carries no number suffix.
    if (attempt > 1) {
        tag += "-" + std::to_string(attempt);
    }
    return folder + stem + tag + ")" + extension;
}
