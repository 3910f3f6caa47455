/*
 * FileVersionInfo is tested here: it finds a version record inside any file by scanning the file's
 * bytes for the record's marker. The test executable itself must carry the build's record exactly
 * once. Files without a whole record must give an empty value for every name, and a record buried
 * deep in a large file must still be found. TempFile writes the given bytes to a fresh file under
 * /tmp and unlinks it on destruction. kRecord copies the build's version block so that tests can
 * plant the whole record, or a cut of it, into their own files.
 */
#include "platform/file_version_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/build_version.h"
#include "platform/executable_path.h"

namespace {

// Reads the whole file in binary mode, so NUL and CR bytes come back unchanged. A path that cannot
// be opened yields an empty string, because the stream produces no characters.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TempFile {
public:
    explicit TempFile(const std::string& bytes) {
        char name[] = "/tmp/mirle-version-XXXXXX";
        // mkstemp replaces the X's in the array in place, which is why m_path is taken from name
        // only after the call.
        int fd = ::mkstemp(name);
        m_path = name;
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            ::close(fd);
        }
    }
    ~TempFile() { ::unlink(m_path.c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Built with an explicit size so that every byte of the block is kept, NULs included; construction
// from the pointer alone would stop at the first NUL.
const std::string kRecord(kVersionBlock, kVersionBlockSize);

TEST(FileVersionInfo, OurExecutableCarriesTheBuildVersion) {
    FileVersionInfo info(ExecutablePath());
    EXPECT_EQ(info.ProductVersion(), "1.0.0.0");
    EXPECT_EQ(info.FileVersion(), "1.0.0.0");
    EXPECT_EQ(info.ProductName(), "mirle");
    EXPECT_EQ(info.Get("OriginalFilename"), "mirle");
    EXPECT_EQ(info.Get("Comments"), "");
    EXPECT_EQ(info.Get("NoSuchName"), "");
    EXPECT_EQ(ProductVersionString(), "1.0.0.0");
    EXPECT_EQ(UserAgent(), "mirle 1.0.0.0");

    // The marker is in the file once, so the scan cannot pick up a stray copy.
    const std::string executable = ReadFile(ExecutablePath());
    // The marker is the first kVersionMarkerSize bytes of the record, the part the scan looks for.
    const std::string marker = kRecord.substr(0, kVersionMarkerSize);
    std::size_t first = executable.find(marker);
    ASSERT_NE(first, std::string::npos);
    // Searching again from first + 1 covers the rest of the file, including a copy that overlaps
    // the first hit.
    EXPECT_EQ(executable.find(marker, first + 1), std::string::npos);
}

TEST(FileVersionInfo, FilesWithoutAWholeRecordGiveEmptyValues) {
    TempFile plain("#!/bin/sh\necho no version here\n");
    TempFile empty("");
    // A marker whose record is cut off by the end of the file.
    TempFile truncated("ELF..." + kRecord.substr(0, kRecord.size() / 2));
    // A folder and a path that does not exist are expected to behave like a file with no record.
    for (const std::string& path : {plain.Path(), empty.Path(), truncated.Path(),
                                    std::string("/tmp"), std::string("/nonexistent/mirle")}) {
        FileVersionInfo info(path);
        EXPECT_EQ(info.ProductVersion(), "") << path;
        // Every name in kNames is checked, not only the product version.
        for (const char* name : FileVersionInfo::kNames) {
            EXPECT_EQ(info.Get(name), "") << path << " " << name;
        }
    }
}

TEST(FileVersionInfo, FindsTheRecordAnywhereInTheFile) {
    // The record sits 100000 bytes into the file, and the 5000 NUL bytes after it show that it
    // need not end the file.
    std::string bytes(100000, 'x');
    bytes += kRecord + std::string(5000, '\0');
    TempFile file(bytes);
    FileVersionInfo info(file.Path());
    EXPECT_EQ(info.ProductVersion(), "1.0.0.0");
    EXPECT_EQ(info.Get("InternalName"), "mirle");
}

}  // namespace
