#pragma once

#include <cstdint>
#include <string>

#include "webdav/failure.h"

// The operation log's line for one server operation, written by the code that
// made the call, after it returned: "SUCCESS GET \"/a.txt\" -> \"/home/u/a.txt\"".
// `word` is the operation ("GET", "PUT", "DELETE", "MKDIR", "MOVE", "COPY",
// "PROPFIND"); paths are in the program's plain form. The calls themselves
// write nothing, because only the caller knows whether a call is logged at
// all (a folder made for an upload is not, a folder the user makes is).
//
// A failed operation's line ends with its cause, `why`, in parentheses:
// "ERROR DELETE \"/a/\" (403 Forbidden)". A success ignores `why`. One that
// the user cancelled is no failure: "CANCEL GET \"/a\" -> \"/home/u/a\"".
std::string FormatOperationLine(bool ok, const char* word, const std::string& path,
                                const webdav::Failure& why);
std::string FormatOperationLine(bool ok, const char* word, const std::string& source,
                                const std::string& target, const webdav::Failure& why);

// Formats the line and writes it through Log::Write.
void WriteOperationLine(bool ok, const char* word, const std::string& path,
                        const webdav::Failure& why);
void WriteOperationLine(bool ok, const char* word, const std::string& source,
                        const std::string& target, const webdav::Failure& why);

// The line before a transfer is tried again after `why`:
// "RETRY GET \"/a\" -> \"/home/u/a\" (connection closed; 2/3, from byte 65536)".
std::string FormatRetryLine(const char* word, const std::string& source, const std::string& target,
                            const webdav::Failure& why, int nextTry, int maxTries,
                            std::int64_t resumeAt);

// A cause of the program's own making, such as a refused name.
webdav::Failure LocalFailure(const std::string& reason);
