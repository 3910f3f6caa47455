#include "webdav/operation_line.h"

#include "log/log.h"

namespace {

const char* ResultWord(bool ok) {
    return ok ? "SUCCESS" : "ERROR";
}

}  // namespace

std::string FormatOperationLine(bool ok, const char* word, const std::string& path) {
    return std::string(ResultWord(ok)) + " " + word + " \"" + path + "\"";
}

std::string FormatOperationLine(bool ok, const char* word, const std::string& source,
                                const std::string& target) {
    return std::string(ResultWord(ok)) + " " + word + " \"" + source + "\" -> \"" + target + "\"";
}

void WriteOperationLine(bool ok, const char* word, const std::string& path) {
    Log::Write(FormatOperationLine(ok, word, path));
}

void WriteOperationLine(bool ok, const char* word, const std::string& source,
                        const std::string& target) {
    Log::Write(FormatOperationLine(ok, word, source, target));
}
