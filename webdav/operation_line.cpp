/*
 * Builds the operation log's lines. ResultWord picks SUCCESS, ERROR or CANCEL. Result adds the
 * parenthesised cause only for a failure that is not a cancel. The Write functions pass the
 * formatted line to Log::Write. WriteRetryLine orders the two paths by transfer direction and
 * shows the try count against WebDAV::kMaxTries.
 */
#include "webdav/operation_line.h"

#include <cstring>

#include "log/log.h"
#include "webdav/webdav.h"

namespace {

bool IsCancel(bool ok, const webdav::Failure& why) {
    // ok is checked first, so a successful call whose `why` still says Cancelled is logged as a
    // success.
    return !ok && why.kind == webdav::FailureKind::Cancelled;
}

std::string Result(bool ok, const webdav::Failure& why) {
    // A cancel is the user's own doing: its word says it all.
    if (ok || IsCancel(ok, why)) {
        return {};
    }
    const std::string cause = webdav::FailureCause(why);
    // Every failing call records its cause; "unknown" would point at one
    // that did not.
    return " (" + (cause.empty() ? std::string("unknown") : cause) + ")";
}

const char* ResultWord(bool ok, const webdav::Failure& why) {
    if (IsCancel(ok, why)) {
        return "CANCEL";
    }
    return ok ? "SUCCESS" : "ERROR";
}

}  // namespace

std::string FormatOperationLine(bool ok, const char* word, const std::string& path,
                                const webdav::Failure& why) {
    return std::string(ResultWord(ok, why)) + " " + word + " \"" + path + "\"" + Result(ok, why);
}

std::string FormatOperationLine(bool ok, const char* word, const std::string& source,
                                const std::string& target, const webdav::Failure& why) {
    return std::string(ResultWord(ok, why)) + " " + word + " \"" + source + "\" -> \"" + target +
           "\"" + Result(ok, why);
}

void WriteOperationLine(bool ok, const char* word, const std::string& path,
                        const webdav::Failure& why) {
    Log::Write(FormatOperationLine(ok, word, path, why));
}

void WriteOperationLine(bool ok, const char* word, const std::string& source,
                        const std::string& target, const webdav::Failure& why) {
    Log::Write(FormatOperationLine(ok, word, source, target, why));
}

webdav::Failure LocalFailure(const std::string& reason) {
    // A local cause has no HTTP status, so the status is 0.
    return webdav::Failure{webdav::FailureKind::Local, 0, reason};
}

void WriteRetryLine(const char* method, const std::string& local, const std::string& remote,
                    const webdav::Failure& why, int nextTry, std::int64_t resumeAt) {
    // Only the exact method "GET" counts as a download; any other method, PUT for instance, names
    // the local file first.
    const bool get = std::strcmp(method, "GET") == 0;
    const std::string& source = get ? remote : local;
    const std::string& target = get ? local : remote;
    // For example, a retry after a closed connection before try 2 reads "(connection closed; 2/"
    // followed by kMaxTries.
    std::string line = std::string("RETRY ") + method + " \"" + source + "\" -> \"" + target +
                       "\" (" + webdav::FailureCause(why) + "; " + std::to_string(nextTry) + "/" +
                       std::to_string(webdav::WebDAV::kMaxTries);
    // For example, resumeAt 65536 adds ", from byte 65536" before the closing parenthesis; 0 or
    // less adds nothing.
    if (resumeAt > 0) {
        line += ", from byte " + std::to_string(resumeAt);
    }
    Log::Write(line + ")");
}
