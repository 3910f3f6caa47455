#pragma once

#include <string>
#include <string_view>

// The program holds text as byte strings in its code page: the code set of the
// user's locale, which on a modern Linux desktop is UTF-8. The C/POSIX locale
// ("ANSI_X3.4-1968") is taken as UTF-8 too, since file names on such systems
// are UTF-8 in practice. These two functions are the only crossing between the
// program's code page and UTF-8 (which the WebDAV library and Qt speak).
//
// The code set is read once, on first use; the program sets its locale
// (setlocale(LC_ALL, "")) before that.

// The name of the program's code set, as iconv knows it ("UTF-8" in the common case).
const std::string& ProgramCodeSet();
bool ProgramCodeSetIsUtf8();

// Program code page -> UTF-8. Bytes that do not convert become '?'.
std::string ToUtf8(std::string_view text);
// UTF-8 -> program code page. Characters the code page lacks become '?'.
std::string FromUtf8(std::string_view text);

// Converts between two named code sets with iconv; exposed for the tests. The
// target must be ASCII-compatible (every code set a Linux locale uses is).
std::string ConvertCodeSet(std::string_view text, const char* from, const char* to);
