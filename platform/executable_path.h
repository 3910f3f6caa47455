#pragma once

#include <string>

// The full path of the running executable, read from /proc/self/exe; empty if
// the system does not tell.
std::string ExecutablePath();
// The folder that holds the running executable, with a trailing "/".
std::string ExecutableFolder();
