#pragma once

#include <string>
#include <vector>

// Edited copies that were neither written back nor thrown away are kept in a
// folder of the user's own data, where a later run or the user finds them.

// "$XDG_DATA_HOME/mirle/recovered/", or "$HOME/.local/share/mirle/recovered/"
// when XDG_DATA_HOME is unset or not absolute; "" without either. Ends in "/".
std::string RecoveredFolder();

struct KeptCopy {
    std::string from;
    std::string to;      // where it is now, "" when it could not be moved
    std::string reason;  // why not, for the log
};

// Moves each file into `folder` (made, with its parents, as needed) under its
// own name; a name already there gets " (2)", " (3)", ... before its
// extension. A move across file systems copies and then deletes the original,
// which is deleted only once the copy is complete. A file that cannot be moved
// stays where it is.
std::vector<KeptCopy> MoveToRecovered(const std::vector<std::string>& files,
                                      const std::string& folder);
