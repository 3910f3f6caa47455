/*
 * ChooseSettingsFilePath and CreatePrivateFolderFor are tested here. One overload takes stated
 * facts about the executable's folder (settings file already there, folder writable) plus the XDG
 * and home values, and is checked with a table. The other overload asks the file system itself.
 * Settings go beside the executable when the file exists there or the folder is writable.
 * Otherwise they go under an absolute XDG folder or under home/.config, and the executable's
 * folder is the last resort. CreatePrivateFolderFor makes the missing folders with mode 0700.
 */
#include "platform/settings_location.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using testsupport::ModeOf;
using testsupport::TempDir;

}  // namespace

// A trailing slash on the executable folder, the XDG folder or the home folder never doubles up in
// the result. An empty or relative XDG value falls back to home.
TEST(SettingsLocation, BesideTheExecutableWhenItCanBeKeptThereElseTheConfigFolder) {
    struct Case {
        const char* what;
        bool fileThere;
        bool writable;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // The last case knows neither XDG nor home and falls back to the executable's folder even
    // though it is read-only.
    const Case cases[] = {
        {"file beside a read-only executable", true, false, "/x", "/h", "/opt/m/mirle.ini"},
        {"writable folder (portable)", false, true, "/x", "/h", "/opt/m/mirle.ini"},
        {"read-only, XDG set", false, false, "/x/conf", "/h", "/x/conf/mirle/mirle.ini"},
        {"read-only, XDG with a slash", false, false, "/x/conf/", "/h", "/x/conf/mirle/mirle.ini"},
        {"read-only, XDG unset", false, false, nullptr, "/h", "/h/.config/mirle/mirle.ini"},
        {"read-only, XDG empty", false, false, "", "/h/", "/h/.config/mirle/mirle.ini"},
        // The base directory rules ignore a relative path.
        {"read-only, XDG relative", false, false, "conf", "/h", "/h/.config/mirle/mirle.ini"},
        {"read-only, nothing known", false, false, nullptr, nullptr, "/opt/m/mirle.ini"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseSettingsFilePath("/opt/m/", "mirle.ini", {c.fileThere, c.writable}, c.xdg,
                                         c.home),
                  c.expected)
            << c.what;
    }
}

TEST(SettingsLocation, TheFileSystemDecidesAndTheConfigFolderIsMadePrivate) {
    TempDir dir;
    const std::string exe = dir.Path() + "/bin/";
    fs::create_directories(exe);
    const std::string xdg = dir.Path() + "/conf";
    // The test can write into the bin folder, so the settings go beside the executable.
    EXPECT_EQ(ChooseSettingsFilePath(exe, "mirle.ini", xdg.c_str(), "/h"), exe + "mirle.ini");

    // A folder nobody can write into, root included: its parent is a file.
    std::ofstream(dir.Path() + "/plain") << "x";
    // This folder's parent is a regular file, so it can neither exist nor be written.
    const std::string blocked = dir.Path() + "/plain/bin/";
    const std::string path = ChooseSettingsFilePath(blocked, "mirle.ini", xdg.c_str(), "/h");
    EXPECT_EQ(path, xdg + "/mirle/mirle.ini");
    ASSERT_TRUE(CreatePrivateFolderFor(path));
    // Both the XDG folder and the subfolder under it are created with mode 0700.
    EXPECT_EQ(ModeOf(xdg), 0700u);
    EXPECT_EQ(ModeOf(xdg + "/mirle"), 0700u);
    // Made already: taken as it is.
    EXPECT_TRUE(CreatePrivateFolderFor(path));
    // Fails when the folder would have to be made under a regular file.
    EXPECT_FALSE(CreatePrivateFolderFor(blocked + "mirle.ini"));
}
