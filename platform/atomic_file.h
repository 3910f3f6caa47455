#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// Writes all of `bytes` to `fd`, going on after interrupted writes. False
// with errno set when the file takes no more.
bool WriteAll(int fd, std::string_view bytes);

// A new file that replaces `target` in one step: it is written beside the
// target under a temporary name (or none), and takes the target's name only
// in Commit. So the target is at every moment either the complete old file or
// the complete new one, and nothing partial ever carries the target's name.
// An instance that is destroyed uncommitted removes the new file.
class ReplacementFile {
public:
    enum class Naming {
        // No name at all while it is written, where the file system allows
        // that, so a program killed meanwhile leaves nothing behind; it gets
        // a temporary name just before the rename.
        UnnamedWherePossible,
        // The temporary name from the start.
        Named,
    };

    // The step that failed, for callers that say each one in its own words.
    enum class Step { None, Create, Write, Flush, Close, Rename };

    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // Makes the new, private (0600) file for `target`. Its temporary name is
    // `stem` followed by six random letters; the stem must lie in the
    // target's folder for the rename to be atomic.
    bool Create(const std::string& target, const std::string& stem, Naming naming);

    // The open file, for writing and rewinding it; -1 when none is open.
    int Descriptor() const { return m_fd; }

    bool SetMode(mode_t mode);
    bool Write(std::string_view bytes);
    // Brings the new bytes to the disk (fsync).
    bool Flush();
    // Gives the new file the target's name, replacing any file there. On
    // failure the target is left as it was and the new file is removed.
    bool Commit();

    Step FailedStep() const { return m_failedStep; }
    // The errno of the failed step.
    int Error() const { return m_error; }

private:
    bool Fail(Step step, int error);
    bool NameUnnamedFile(bool* unsupported);
    bool CopyToNamedFile();
    void Discard();

    std::string m_target;
    std::string m_stem;
    std::string m_temporary;  // the current temporary name; empty while unnamed
    int m_fd = -1;
    bool m_unnamed = false;
    bool m_flushed = false;
    Step m_failedStep = Step::None;
    int m_error = 0;
};

// Replaces the file at `path` by `bytes` through a ReplacementFile that is
// unnamed while written, flushed, and made durable by flushing the folder
// after the rename. The result has exactly `mode` whatever the old file had.
// On failure the old file is left as it was, nothing else stays behind, and
// `error` (when given) receives "<path>: <reason>".
bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode,
                         std::string* error = nullptr);
