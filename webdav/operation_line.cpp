#include "webdav/operation_line.h"

#include "log/log.h"

namespace {

std::string Result(bool ok, const webdav::Failure& why) {
    if (ok) {
        return {};
    }
    const std::string cause = webdav::FailureCause(why);
    // Every failing call records its cause; "unknown" would point at one
    // that did not.
    return " (" + (cause.empty() ? std::string("unknown") : cause) + ")";
}

const char* ResultWord(bool ok) {
    return ok ? "SUCCESS" : "ERROR";
}

}  // namespace

std::string FormatOperationLine(bool ok, const char* word, const std::string& path,
                                const webdav::Failure& why) {
    return std::string(ResultWord(ok)) + " " + word + " \"" + path + "\"" + Result(ok, why);
}

std::string FormatOperationLine(bool ok, const char* word, const std::string& source,
                                const std::string& target, const webdav::Failure& why) {
    return std::string(ResultWord(ok)) + " " + word + " \"" + source + "\" -> \"" + target + "\"" +
           Result(ok, why);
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
    return webdav::Failure{webdav::FailureKind::Local, 0, reason};
}
