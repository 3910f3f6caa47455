/*
 * Reading and writing INI documents is tested here, together with the atomic file writes used to
 * save them. Parsing is checked against tables of cases covering line ends, white space, quotes,
 * duplicate sections and keys, and the 255-byte value cap. Integer reading is checked against
 * leading-digit rules with wrap-around. Random and degenerate input must not stop a later
 * well-formed section from reading, and serialized output must parse back unchanged. The on-disk
 * tests give each case a fresh folder under /tmp. They check that WriteFileAtomically yields mode
 * 0600 files and leaves the old content, and no temporary file, after a failure. They also check
 * that ReplacementFile keeps partial bytes away from the target name until Commit.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/atomic_file.h"

namespace {

namespace fs = std::filesystem;

// Binary mode, so CR and NUL bytes compare exactly.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteRaw(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The mask keeps the permission, setuid, setgid and sticky bits and drops the file type, so
// results compare with plain octal modes such as 0600.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

class IniFileOnDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/mirle-ini-XXXXXX";
        // mkdtemp creates the folder with mode 0700 and writes the real name back into the array.
        ASSERT_NE(mkdtemp(name), nullptr);
        m_folder = name;
    }
    void TearDown() override {
        std::error_code ignored;
        // Owner rights are restored first because one test chmods the folder to 0500, and
        // remove_all could not delete its entries otherwise. Errors are ignored so teardown also
        // works when nothing is left.
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_folder, ignored);
    }
    // Counts only the folder's direct entries. Tests use the count to show that no temporary file
    // was left behind.
    std::size_t FileCount() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(m_folder), fs::directory_iterator{}));
    }
    fs::path m_folder;
};

struct ReadCase {
    const char* why;
    std::string file;
    const char* section;
    const char* key;
    std::string expected;  // "<missing>" when the default comes back
};

TEST(IniFileTest, ReadsLikeThePrivateProfileFunctions) {
    const std::string longValue(300, 'v');
    // Each case names the rule it shows. For example, "first duplicate section wins" reads k=1
    // from [S] even though the later [s] has k=2. The next case shows that j=3 in a later [s] is
    // not found at all, so sections with the same name are not merged.
    const ReadCase cases[] = {
        {"plain", "[S]\nk=v\n", "S", "k", "v"},
        {"names ignore ASCII case", "[HoSt0]\nnAmE=v\n", "host0", "NAME", "v"},
        {"CR LF line ends", "[S]\r\nk=v\r\nj=w\r\n", "S", "k", "v"},
        {"lone CR ends a line too", "[S]\rk=v\rj=w", "S", "j", "w"},
        {"no final newline", "[S]\nk=last", "S", "k", "last"},
        {"white space around everything", "  [ S ]  \n\t k \t=  v w \t\n", "S", "k", "v w"},
        {"double quotes stripped", "[S]\nk=\" v \"\n", "S", "k", " v "},
        {"single quotes stripped", "[S]\nk='v'\n", "S", "k", "v"},
        {"unmatched quotes kept", "[S]\nk=\"v'\n", "S", "k", "\"v'"},
        {"lone quote kept", "[S]\nk=\"\n", "S", "k", "\""},
        {"first '=' splits", "[S]\nk=a=b\n", "S", "k", "a=b"},
        {"empty value", "[S]\nk=\n", "S", "k", ""},
        {"first duplicate section wins", "[S]\nk=1\n[T]\n[s]\nk=2\nj=3\n", "S", "k", "1"},
        {"second duplicate section is not merged", "[S]\nk=1\n[s]\nj=3\n", "S", "j", "<missing>"},
        {"first duplicate key wins", "[S]\nk=1\nK=2\n", "S", "k", "1"},
        {"value cut at 255 bytes", "[S]\nk=" + longValue + "\n", "S", "k",
         longValue.substr(0, 255)},
        {"cut after the quotes are stripped", "[S]\nk=\"" + longValue + "\"\n", "S", "k",
         longValue.substr(0, 255)},
        {"NUL ends the value", std::string("[S]\nk=ab\0cd\n", 12), "S", "k", "ab"},
        {"keys before any section belong to none", "k=v\n[S]\n", "", "k", "<missing>"},
        {"line without '=' carries nothing", "[S]\nk\n", "S", "k", "<missing>"},
        {"'[' without ']' is a key line", "[S]\n[k=v\n", "S", "[k", "v"},
        {"']' inside a header", "[a]b]\nk=v\n", "a]b", "k", "v"},
        {"byte order mark", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
        {"missing section", "[S]\nk=v\n", "T", "k", "<missing>"},
        {"missing key", "[S]\nk=v\n", "S", "j", "<missing>"},
        {"other bytes are not folded", "[\xC3\x84]\nk=v\n", "\xC3\xA4", "k", "<missing>"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.why);
        // Parse takes the whole document as one string; no file is involved.
        const IniFile file = IniFile::Parse(c.file);
        EXPECT_EQ(file.GetString(c.section, c.key, "<missing>"), c.expected);
    }
}

TEST(IniFileTest, ReadsIntegersLikeTheProfileIntegerReader) {
    struct Case {
        const char* value;  // nullptr: key missing
        int expected;
    };
    // Reading stops at the first non-digit, so "80x" gives 80 while "x80" and "0x10" give 0. " 12
    // " gives 12 because the value's white space is trimmed. 4294967297 is 2^32 + 1, and wrapping
    // at 32 bits leaves 1.
    const Case cases[] = {
        {nullptr, 42},  // missing: the default
        {"", 42},       // empty reads like missing
        {"-1", -1},        {"8080", 8080}, {"+7", 7},
        {"80x", 80},       {"x80", 0},     {"-", 0},
        {" 12 ", 12},      {"0x10", 0},    {"2147483647", 2147483647},
        {"4294967297", 1},  // wraps instead of overflowing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(missing)");
        const std::string text = c.value != nullptr ? std::string("[S]\nk=") + c.value + "\n" : "";
        // Section and key are asked for as "s" and "K" against "S" and "k", so every integer case
        // also exercises case-insensitive lookup. The missing case parses an empty document.
        EXPECT_EQ(IniFile::Parse(text).GetInt("s", "K", 42), c.expected);
    }
    EXPECT_EQ(ParseLeadingInt(""), 0);
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
    EXPECT_EQ(ParseLeadingInt("-2147483648"), -2147483647 - 1);
}

TEST(IniFileTest, SurvivesHostileInput) {
    // A fixed seed gives the same garbage on every run, so a failure repeats.
    std::mt19937 random(12345);
    std::string garbage(64 * 1024, '\0');
    for (char& c : garbage) {
        c = static_cast<char>(random());
    }
    const std::string inputs[] = {
        garbage,
        std::string(100 * 1024, 'x'),                       // one long line, no newline
        "[S]\nk=" + std::string(100 * 1024, 'y') + "\n",    // one long value
        std::string(5000, '['),                             //
        std::string(5000, ']') + std::string(5000, '='),    //
        std::string(4096, '\0'),                            //
        std::string(4096, '\n') + std::string(4096, '\r'),  //
    };
    for (const std::string& input : inputs) {
        // Whatever came before, a well-formed section after it still reads.
        const IniFile file = IniFile::Parse(input + "\n[Tail]\nkey=value\n");
        EXPECT_EQ(file.GetString("Tail", "key"), "value");
        // And the document can be written and read again.
        const IniFile again = IniFile::Parse(file.Serialize());
        EXPECT_EQ(again.GetString("Tail", "key"), "value");
    }
    // Even without a final newline, the 100 KiB value comes back cut to 255 bytes.
    EXPECT_EQ(IniFile::Parse("[S]\nk=" + std::string(100 * 1024, 'y')).GetString("S", "k").size(),
              255u);
}

// A key before any section may start with the bytes of a byte order mark
// once the line before it was dropped; reading the written file must not
// take them for one.
TEST(IniFileTest, WrittenDocumentReadsBackToItself) {
    for (const std::string input :
         {"junk\n\xEF\xBB\xBFk=v\n[S]\nx=1\n", "\xEF\xBB\xBFk=v\n", "\xEF\xBB\xBF\xEF\xBB\xBFk=v\n",
          "k=v\n[S]\n\xEF\xBB\xBFx=1\n"}) {
        SCOPED_TRACE(input);
        // The first round may drop junk lines, but a second round must give the same bytes, so the
        // written form is stable under reading and writing.
        const std::string once = IniFile::Parse(input).Serialize();
        EXPECT_EQ(IniFile::Parse(once).Serialize(), once);
    }
}

TEST(IniFileTest, WritesSectionsInTheOrderWritten) {
    IniFile file;
    file.AddSection("B");
    file.SetValue("A", "x", "1");
    file.SetValue("b", "y", "2");  // same section, other case
    file.SetValue("A", "X", "3");  // replaces x
    file.AddSection("a");          // exists already
    file.SetValue("C", "z", "");
    // The expected text shows sections in the order they were first touched, and the original key
    // spelling x kept with the replacing value 3. AddSection("a") adds nothing because [A] exists,
    // and an empty value is written as "z=".
    EXPECT_EQ(file.Serialize(), "[B]\ny=2\n[A]\nx=3\n[C]\nz=\n");
    EXPECT_EQ(IniFile().Serialize(), "");
}

TEST(IniFileTest, ValuesReadBackAsWrittenWhereTheFormatAllows) {
    struct Case {
        std::string value;
        std::string readBack;
    };
    // Leading spaces and quotes must come back unchanged even though the reader trims white space
    // and strips one matching pair of quotes. Serialize therefore has to write such values in a
    // form the reader undoes.
    const Case cases[] = {
        {"plain", "plain"},
        {" leading and trailing ", " leading and trailing "},
        {"\ttab", "\ttab"},
        {"\"quoted\"", "\"quoted\""},
        {"'single'", "'single'"},
        {"\"", "\""},
        {"a=b;c#d[e]", "a=b;c#d[e]"},
        {"[Other]", "[Other]"},
        {"日本語のホスト", "日本語のホスト"},
        {"", ""},
        // A value cannot hold a line break or NUL; they are dropped rather than
        // let the rest of the value become a line of its own.
        {"one\ntwo", "onetwo"},
        {"x\r\n[Other]\r\nAutoConnect=5", "x[Other]AutoConnect=5"},
        {std::string("a\0b", 3), "ab"},
        {std::string(300, 'z'), std::string(255, 'z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        IniFile file;
        file.SetValue("S", "k", c.value);
        // A second key after the value shows that a dropped line break neither swallowed nor split
        // the following line.
        file.SetValue("S", "after", "kept");
        const IniFile read = IniFile::Parse(file.Serialize());
        EXPECT_EQ(read.GetString("S", "k"), c.readBack);
        EXPECT_EQ(read.GetString("S", "after"), "kept");
        // The CR LF case would otherwise put AutoConnect=5 into a section [Other] of its own.
        EXPECT_FALSE(read.HasKey("Other", "AutoConnect"));
    }
}

TEST_F(IniFileOnDiskTest, LoadOfMissingOrUnreadableFileIsEmpty) {
    // A missing file and a folder both load as an empty document, which serializes to "".
    EXPECT_EQ(IniFile::Load((m_folder / "missing.ini").string()).Serialize(), "");
    EXPECT_EQ(IniFile::Load(m_folder.string()).Serialize(), "");  // a folder
    // CR LF line end and no final newline still read.
    WriteRaw(m_folder / "a.ini", "[S]\r\nk=v");
    EXPECT_EQ(IniFile::Load((m_folder / "a.ini").string()).GetString("S", "k"), "v");
}

TEST_F(IniFileOnDiskTest, AtomicWriteCreatesAndReplacesWithMode0600) {
    const fs::path target = m_folder / "settings.ini";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(target.string(), "first", 0600, &error)) << error;
    EXPECT_EQ(ReadAll(target), "first");
    EXPECT_EQ(ModeOf(target), 0600u);

    // An older file open to everyone does not pass its mode on.
    chmod(target.c_str(), 0666);
    ASSERT_TRUE(WriteFileAtomically(target.string(), std::string("sec\0ond", 7), 0600, &error));
    EXPECT_EQ(ReadAll(target), std::string("sec\0ond", 7));
    EXPECT_EQ(ModeOf(target), 0600u);

    ASSERT_TRUE(WriteFileAtomically(target.string(), "", 0600, &error));
    EXPECT_EQ(ReadAll(target), "");
    // Only settings.ini remains in the folder.
    EXPECT_EQ(FileCount(), 1u);  // no temporary file left behind
}

TEST_F(IniFileOnDiskTest, FailedAtomicWriteKeepsTheOldFileAndSaysWhy) {
    const fs::path target = m_folder / "settings.ini";
    WriteRaw(target, "old contents");

    struct Failure {
        const char* why;
        fs::path path;
    };
    WriteRaw(m_folder / "plain-file", "x");
    fs::create_directory(m_folder / "a-folder");
    WriteRaw(m_folder / "a-folder" / "inside", "y");
    // In each of these three cases the write cannot even start: the parent is a file, the parent
    // is missing, or the target is a folder.
    const Failure failures[] = {
        {"folder is a regular file", m_folder / "plain-file" / "settings.ini"},
        {"folder does not exist", m_folder / "none" / "settings.ini"},
        {"target is a folder", m_folder / "a-folder"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.why);
        std::string error;
        EXPECT_FALSE(WriteFileAtomically(f.path.string(), "new", 0600, &error));
        // rfind with position 0 returning 0 means the error starts with the path followed by ": ".
        // The size check then shows that some reason follows.
        EXPECT_EQ(error.rfind(f.path.string() + ": ", 0), 0u) << error;
        EXPECT_GT(error.size(), f.path.string().size() + 2);
    }
    EXPECT_TRUE(fs::is_directory(m_folder / "a-folder"));

    // A write that fails halfway (as on a full disk): the file size limit
    // stops root as well as anyone else.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    // With SIGXFSZ ignored, a write past the file size limit fails with an error instead of ending
    // the test process.
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    rlimit small = oldLimit;
    // The 4-byte limit lets the 24-byte write start and then fail partway through.
    small.rlim_cur = 4;
    setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    const bool written =
        WriteFileAtomically(target.string(), "much longer new contents", 0600, &error);
    // Limit and handler are restored right after the call, before anything else writes.
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(written);
    EXPECT_NE(error.find(target.string()), std::string::npos) << error;
    EXPECT_EQ(ReadAll(target), "old contents");
    // Only the three entries made by this test remain.
    EXPECT_EQ(FileCount(), 3u);  // settings.ini, plain-file, a-folder: no temporary file

    // A folder without write permission (meaningless for root, who may write anyway).
    if (geteuid() != 0) {
        // 0500 keeps read and search rights but removes write, so no new file can be created in
        // the folder. 0700 is restored before the checks and teardown.
        chmod(m_folder.c_str(), 0500);
        EXPECT_FALSE(WriteFileAtomically(target.string(), "new", 0600, &error));
        chmod(m_folder.c_str(), 0700);
        EXPECT_EQ(ReadAll(target), "old contents");
    }
}

TEST_F(IniFileOnDiskTest, ReplacementFileNeverShowsPartialBytesUnderTheTargetName) {
    const fs::path target = m_folder / "a.txt";
    WriteRaw(target, "old");
    {
        ReplacementFile file;
        // With Naming::Named the temporary file gets a visible name from the given prefix, which
        // is why FileCount sees two entries.
        ASSERT_TRUE(file.Create(target.string(), (m_folder / ".a.txt.part-").string(),
                                ReplacementFile::Naming::Named));
        ASSERT_TRUE(file.Write("half"));
        EXPECT_EQ(ReadAll(target), "old");
        EXPECT_EQ(FileCount(), 2u);  // the temporary file beside the target
        // Dropped uncommitted, as a failed download is.
    }
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(FileCount(), 1u);

    ReplacementFile file;
    ASSERT_TRUE(file.Create(target.string(), (m_folder / ".a.txt.part-").string(),
                            ReplacementFile::Naming::Named));
    ASSERT_TRUE(file.Write("new"));
    // After Commit the new bytes sit under the target name, and the temporary file is gone.
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_EQ(FileCount(), 1u);
}

// Without /proc an unnamed file cannot be given a name: its bytes and mode
// go to a named file instead. Hiding /proc takes a mount namespace (root).
TEST_F(IniFileOnDiskTest, AtomicWriteWithoutProcStillReplacesTheFile) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root for a private mount namespace";
    }
    const fs::path target = m_folder / "settings.ini";
    WriteRaw(target, "old contents");
    // fork keeps the mount namespace and the hidden /proc in the child, so the test process itself
    // is untouched.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // unshare gives the child its own mount namespace. Making / recursively private stops the
        // new mount from propagating outward, and an empty tmpfs over /proc hides it. Exit code 2
        // marks a setup failure, kept apart from 1 for a failed write.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/proc", "tmpfs", 0, "size=16k") != 0) {
            _exit(2);
        }
        // 0640 differs from the 0600 used elsewhere, so the mode check below shows that the
        // requested mode reached the named file. _exit keeps the child from running the test
        // framework's exit handling.
        _exit(WriteFileAtomically(target.string(), "new contents", 0640) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // A setup failure skips the test instead of failing it.
    if (WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << "no private mount namespace here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(target), "new contents");
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_EQ(FileCount(), 1u);
}

}  // namespace
