#pragma once

#include <string>

// The operation log's line for one server operation, written by the code that
// made the call, after it returned: "SUCCESS GET \"/a.txt\" -> \"/home/u/a.txt\"".
// `word` is the operation ("GET", "PUT", "DELETE", "MKDIR", "MOVE", "COPY",
// "PROPFIND"); paths are in the program's plain form. The calls themselves
// write nothing, because only the caller knows whether a call is logged at
// all (a folder made for an upload is not, a folder the user makes is).
std::string FormatOperationLine(bool ok, const char* word, const std::string& path);
std::string FormatOperationLine(bool ok, const char* word, const std::string& source,
                                const std::string& target);

// Formats the line and writes it through Log::Write.
void WriteOperationLine(bool ok, const char* word, const std::string& path);
void WriteOperationLine(bool ok, const char* word, const std::string& source,
                        const std::string& target);
