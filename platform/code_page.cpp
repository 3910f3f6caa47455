/*
 * Finds the locale's code set once and converts text between it and UTF-8 with iconv.
 * DetectCodeSet folds an empty name, the ASCII names and the UTF-8 spellings into "UTF-8".
 * ProgramCodeSet keeps that answer in a function-local static, so the locale must be set before
 * the first call. ToUtf8 and FromUtf8 return a plain copy when the code set is UTF-8, and
 * otherwise go through ConvertCodeSet, which writes '?' for each byte iconv rejects.
 */
#include "platform/code_page.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <cerrno>
#include <cstring>

namespace {

bool IsUtf8Name(const char* name) {
    return strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0;
}

std::string DetectCodeSet() {
    const char* name = nl_langinfo(CODESET);
    if (name == nullptr || *name == '\0' || IsUtf8Name(name) ||
        std::strcmp(name, "ANSI_X3.4-1968") == 0 || std::strcmp(name, "US-ASCII") == 0 ||
        std::strcmp(name, "ASCII") == 0) {
        return "UTF-8";
    }
    return name;
}

}  // namespace

const std::string& ProgramCodeSet() {
    static const std::string codeSet = DetectCodeSet();
    return codeSet;
}

bool ProgramCodeSetIsUtf8() {
    return IsUtf8Name(ProgramCodeSet().c_str());
}

std::string ConvertCodeSet(std::string_view text, const char* from, const char* to) {
    // Transliteration turns characters the target lacks into '?' (or a close
    // equivalent); what is left as an error is input that is not valid.
    const std::string target = std::string(to) + "//TRANSLIT";
    iconv_t cd = iconv_open(target.c_str(), from);
    // When iconv has no converter for this pair, the text comes back unchanged rather than empty.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size() + text.size() / 2 + 8);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buffer[4096];
    while (true) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        // When no input is left, a null input pointer asks iconv to write any closing shift
        // sequence. Empty text therefore needs only this one call before the loop ends.
        const std::size_t rc = iconv(cd, inLeft > 0 ? &in : nullptr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (rc != static_cast<std::size_t>(-1)) {
            if (inLeft == 0) {
                break;
            }
            continue;
        }
        // E2BIG only means the 4096-byte buffer filled up. Its bytes were already appended, so the
        // loop calls again with a fresh buffer.
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ (invalid input) or EINVAL (truncated sequence at the end):
        // replace one byte and go on.
        out.push_back('?');
        // A failure during the final flush, with no input left, still ends the loop after its '?'.
        if (inLeft == 0) {
            break;
        }
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    return out;
}

std::string ToUtf8(std::string_view text) {
    if (ProgramCodeSetIsUtf8()) {
        return std::string(text);
    }
    return ConvertCodeSet(text, ProgramCodeSet().c_str(), "UTF-8");
}

std::string FromUtf8(std::string_view text) {
    if (ProgramCodeSetIsUtf8()) {
        return std::string(text);
    }
    return ConvertCodeSet(text, "UTF-8", ProgramCodeSet().c_str());
}
