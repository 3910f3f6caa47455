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

// Writes the line before the transfer of a file between `local` and `remote`
// is tried again after `why`; a download (`method` "GET") names the remote
// side first, an upload the local one:
// "RETRY GET \"/a\" -> \"/home/u/a\" (connection closed; 2/3, from byte 65536)".
void WriteRetryLine(const char* method, const std::string& local, const std::string& remote,
                    const webdav::Failure& why, int nextTry, std::int64_t resumeAt);

// A cause of the program's own making, such as a refused name.
webdav::Failure LocalFailure(const std::string& reason);
