#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A fresh private folder, removed with everything in it at the end, even
// where a test took its own permissions away.
class TempDir {
public:
    // Under the system's temporary folder, or under `parent`. Throws when no
    // folder can be made there, which stops the test as a failed assertion
    // would: nothing after it could mean anything.
    TempDir();
    explicit TempDir(const std::filesystem::path& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string Path(const std::string& relative) const { return m_path + "/" + relative; }
    // The names in the folder itself, sorted: shows what a step left behind.
    std::vector<std::string> Names() const;
    // Leaves the folder behind at the end, to be looked at after a failure.
    void Keep() { m_keep = true; }

private:
    std::string m_path;
    bool m_keep = false;
};

// The permission bits of `path` itself (a link is not followed); 0 when it
// does not exist.
mode_t ModeOf(const std::filesystem::path& path);

}  // namespace testsupport
