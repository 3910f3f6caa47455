/*
 * Makes a uniquely named scratch folder with mkdtemp and removes it recursively when the TempDir
 * is destroyed, unless Keep was called. Before removing, it adds owner permissions back to the
 * folder and to every sub-folder so that remove_all can enter and empty them. Names lists the
 * folder's direct entries in sorted order, and ModeOf reads a path's permission bits with lstat.
 */
#include "support/temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& parent) {
    // mkdtemp replaces the six trailing X characters in place, so after the call the string's own
    // buffer holds the name of the folder it made.
    std::string pattern = (parent / "mirle-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("no scratch folder in " + parent.string() + ": " +
                                 std::strerror(errno));
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    if (m_keep) {
        return;
    }
    // A folder without write or search permission for its owner would keep
    // its entries: give them back on the way down.
    std::error_code error;
    // Errors go into an error_code instead of being thrown, because a destructor must not throw;
    // if the walk cannot start, remove_all is still tried.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, error);
    for (fs::recursive_directory_iterator it(m_path, error), end; !error && it != end;
         it.increment(error)) {
        // Links to folders are skipped, because fs::permissions follows links and would change
        // folders outside the scratch folder.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
        // Cleared for each entry, so one entry whose permissions could not be changed does not end
        // the walk at the loop test.
        error.clear();
    }
    fs::remove_all(m_path, error);
}

std::vector<std::string> TempDir::Names() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_path)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no set order, so sorting makes the result comparable with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return 0;
    }
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file type
    // bits.
    return status.st_mode & 07777;
}

}  // namespace testsupport
