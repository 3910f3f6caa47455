// The real program on a real X display with a window manager, driven by
// synthetic key presses and clicks: what the offscreen platform cannot show,
// namely which window comes to the front, which one is active, and whether
// real keys reach the widget they are meant for.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/profile.h"
#include "desktop/x_session.h"
#include "support/apache_server.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using desktop::Environment;
using desktop::WaitFor;
using desktop::XSession;
using testsupport::ApacheServer;
using namespace std::chrono_literals;

const char* const kMainTitle = "127.0.0.1 - mirle";

using testsupport::ReadFile;
using testsupport::WriteFile;

// The program's own folder for one run: a link to the built executable, so
// that the settings file beside it is this run's, and the folders it uses.
// It stays after a failure, to be looked at.
struct RunFolder {
    testsupport::TempDir folder{MIRLE_DESKTOP_WORK_DIR};
    fs::path root = folder.Path();

    ~RunFolder() {
        if (::testing::Test::HasFailure()) {
            folder.Keep();
        }
    }
};

class DesktopSmokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<std::string> missing = XSession::MissingPrograms();
        if (!missing.empty()) {
            std::string names;
            for (const std::string& name : missing) {
                names += " " + name;
            }
            GTEST_SKIP() << "not installed:" << names;
        }
        std::string error;
        m_server = ApacheServer::Start(&error);
        if (m_server == nullptr) {
            if (error.find("not installed") != std::string::npos) {
                GTEST_SKIP() << error;
            }
            FAIL() << error;
        }
        ASSERT_FALSE(m_run.root.empty());
        m_session = std::make_unique<XSession>(m_run.root.string(), &error);
        ASSERT_TRUE(m_session->Started()) << error;
    }

    void TearDown() override {
        if (HasFailure() && m_session && m_session->Started()) {
            m_session->Screenshot((m_run.root / "failure.png").string());
            std::fprintf(stderr, "the run's files stay in %s\n", m_run.root.c_str());
        }
        m_program.reset();
        m_session.reset();
    }

    // Puts the program into the run folder with a settings file that knows
    // the test server's /dav/ folder and the local folder.
    void PrepareProgram() {
        const fs::path program = m_run.root / "mirle";
        std::error_code ec;
        fs::create_hard_link(MIRLE_EXECUTABLE, program, ec);
        if (ec) {
            fs::copy_file(MIRLE_EXECUTABLE, program, ec);
        }
        ASSERT_FALSE(ec) << ec.message();
        fs::create_directories(m_local);
        fs::create_directories(m_run.root / "home");
        fs::create_directories(m_run.root / "runtime");
        fs::permissions(m_run.root / "runtime", fs::perms::owner_all);

        Host host;
        host.name = "smoke";
        host.url = m_server->HttpUrl("/dav/");
        host.localDir = m_local.string() + "/";
        host.remoteDir = "/dav/";
        Profile profile;
        profile.hosts.push_back(host);
        ASSERT_TRUE(profile.Save(m_settings.string()));
        m_savedSettings = ReadFile(m_settings);
    }

    void StartProgram() {
        Environment environment = m_session->BaseEnvironment();
        environment["QT_QPA_PLATFORM"] = "xcb";
        environment["HOME"] = (m_run.root / "home").string();
        environment["XDG_CONFIG_HOME"] = (m_run.root / "home" / ".config").string();
        environment["XDG_RUNTIME_DIR"] = (m_run.root / "runtime").string();
        environment["GSETTINGS_BACKEND"] = "memory";
        environment["NO_AT_BRIDGE"] = "1";
        // The update check asks the test server (as a proxy) and nothing else.
        environment["http_proxy"] = m_server->HttpUrl("/");
        environment["https_proxy"] = m_server->HttpUrl("/");
        environment["no_proxy"] = "127.0.0.1,localhost";
        // In the sanitizer build: what the X and font libraries keep until exit
        // is theirs; the unit tests look for our leaks.
        environment["ASAN_OPTIONS"] = "detect_leaks=0";
        m_program = std::make_unique<desktop::Child>(
            std::vector<std::string>{(m_run.root / "mirle").string()}, environment,
            (m_run.root / "mirle.log").string());
        ASSERT_TRUE(m_program->Started());
    }

    // Waits until the window titled `title` is the active one.
    ::testing::AssertionResult ActiveWithin(const std::string& title,
                                            std::chrono::milliseconds timeout = 10s) {
        std::optional<std::string> active;
        if (WaitFor(
                [&] {
                    active = m_session->ActiveWindowTitle();
                    return active && *active == title;
                },
                timeout)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "\"" << title << "\" is not the active window; the active one is \""
               << active.value_or("(none)") << "\"";
    }

    std::string MainWindow() {
        std::vector<std::string> ids;
        WaitFor([&] {
            ids = m_session->WindowsNamed(kMainTitle);
            return !ids.empty();
        });
        return ids.empty() ? std::string() : ids.front();
    }

    RunFolder m_run;
    std::unique_ptr<ApacheServer> m_server;
    std::unique_ptr<XSession> m_session;
    std::unique_ptr<desktop::Child> m_program;
    fs::path m_local = m_run.root / "local";
    fs::path m_settings = m_run.root / "mirle.ini";
    std::string m_savedSettings;
};

TEST_F(DesktopSmokeTest, HostListConnectOverwriteToolWindowsRenameAndExit) {
    ASSERT_NO_FATAL_FAILURE(PrepareProgram());
    WriteFile(m_server->LocalPath("/dav/a.txt"), "from the server\n");
    WriteFile(m_local / "a.txt", "local and old\n");
    // A tree for a download over several connections.
    std::vector<std::string> treeFiles;
    for (int folder = 0; folder < 3; ++folder) {
        const std::string name = "zz-tree/d" + std::to_string(folder);
        fs::create_directories(m_server->LocalPath("/dav/" + name));
        for (int file = 0; file < 12; ++file) {
            treeFiles.push_back(name + "/f" + std::to_string(file) + ".txt");
            WriteFile(m_server->LocalPath("/dav/" + treeFiles.back()), treeFiles.back() + "\n");
        }
    }
    // And one for an upload.
    for (const std::string& name : treeFiles) {
        fs::create_directories((m_local / ("up-" + name)).parent_path());
        WriteFile(m_local / ("up-" + name), "up " + name + "\n");
    }
    ASSERT_NO_FATAL_FAILURE(StartProgram());

    // No host connects by itself: the host list comes up, in front.
    ASSERT_TRUE(ActiveWithin("ホスト一覧", 20s));
    ASSERT_TRUE(m_session->Keys({"space", "Return"}));
    const std::string main = MainWindow();
    ASSERT_FALSE(main.empty()) << "the main window did not take the host's name";
    ASSERT_TRUE(ActiveWithin(kMainTitle));
    ASSERT_TRUE(WaitFor([&] {
        return m_server->AccessLog().find("\"PROPFIND /dav/ HTTP/1.1\" 207") != std::string::npos;
    })) << "the folder was not listed:\n"
        << m_server->AccessLog();

    // Download the one remote file onto the local one of the same name: the
    // question must be the active window, and Enter must answer it.
    // The server's answer is in its log a moment before the pane shows it; a
    // menu opened on the still empty pane has no download, so try again.
    bool asked = false;
    for (int attempt = 0; attempt < 5 && !asked; ++attempt) {
        ASSERT_TRUE(m_session->Keys({"Escape"}));
        ASSERT_TRUE(m_session->ClickAt(main, 0.75, 0.45));
        ASSERT_TRUE(m_session->Keys({"End", "Menu"}));
        ASSERT_TRUE(m_session->Keys({"g"}));
        asked = WaitFor([&] { return !m_session->WindowsNamed("上書き確認").empty(); }, 3s);
    }
    ASSERT_TRUE(asked) << "no overwrite question came up";
    ASSERT_TRUE(ActiveWithin("上書き確認"));
    // The progress window names the file in question: its caption becomes
    // the task's once it has read the paths.
    EXPECT_TRUE(WaitFor([&] { return !m_session->WindowsNamed("ダウンロード").empty(); }))
        << "the progress window shows no paths";
    ASSERT_TRUE(m_session->Keys({"Return"}));
    EXPECT_TRUE(WaitFor([&] { return ReadFile(m_local / "a.txt") == "from the server\n"; }))
        << "the local file was not overwritten";
    ASSERT_TRUE(ActiveWithin(kMainTitle));

    // The tree, chosen by typing its name, downloads whole.
    ASSERT_TRUE(m_session->ClickAt(main, 0.75, 0.45));
    ASSERT_TRUE(m_session->TypeText("zz-tree"));
    ASSERT_TRUE(m_session->Keys({"Menu"}));
    ASSERT_TRUE(m_session->Keys({"g"}));
    EXPECT_TRUE(WaitFor(
        [&] {
            for (const std::string& name : treeFiles) {
                if (ReadFile(m_local / name) != name + "\n") {
                    return false;
                }
            }
            return true;
        },
        20s))
        << "the tree did not arrive whole";
    ASSERT_TRUE(ActiveWithin(kMainTitle));
    ASSERT_TRUE(m_session->ClickAt(main, 0.25, 0.45));
    ASSERT_TRUE(m_session->TypeText("up-zz-tree"));
    ASSERT_TRUE(m_session->Keys({"Menu"}));
    ASSERT_TRUE(m_session->Keys({"u"}));
    EXPECT_TRUE(WaitFor(
        [&] {
            for (const std::string& name : treeFiles) {
                if (ReadFile(m_server->LocalPath("/dav/up-" + name)) != "up " + name + "\n") {
                    return false;
                }
            }
            return true;
        },
        20s))
        << "the tree was not uploaded whole";
    ASSERT_TRUE(ActiveWithin(kMainTitle));

    // The task manager, the menu's last item, comes to the front; Escape
    // closes it.
    ASSERT_TRUE(m_session->Keys({"alt+t"}));
    ASSERT_TRUE(m_session->Keys({"Up", "Return"}));
    ASSERT_TRUE(ActiveWithin("タスクマネージャ"));
    ASSERT_TRUE(m_session->Keys({"Escape"}));
    ASSERT_TRUE(ActiveWithin(kMainTitle));
    // So does the open-files window, the menu's second item.
    ASSERT_TRUE(m_session->Keys({"alt+t"}));
    ASSERT_TRUE(m_session->Keys({"Down", "Return"}));
    ASSERT_TRUE(ActiveWithin("開いているファイル"));
    ASSERT_TRUE(m_session->Keys({"Escape"}));
    ASSERT_TRUE(ActiveWithin(kMainTitle));

    // F2 in the local pane renames the selected file.
    ASSERT_TRUE(m_session->ClickAt(main, 0.25, 0.45));
    ASSERT_TRUE(m_session->Keys({"End", "F2"}));
    ASSERT_TRUE(m_session->Keys({"ctrl+a"}));
    ASSERT_TRUE(m_session->TypeText("renamed.txt"));
    ASSERT_TRUE(m_session->Keys({"Return"}));
    EXPECT_TRUE(WaitFor([&] { return fs::exists(m_local / "renamed.txt"); }))
        << "F2 did not rename a.txt";
    EXPECT_FALSE(fs::exists(m_local / "a.txt"));

    // ファイル > 終了 ends the program, which saves its settings.
    ASSERT_TRUE(m_session->Keys({"alt+f"}));
    ASSERT_TRUE(m_session->Keys({"x"}));
    ASSERT_TRUE(WaitFor([&] { return m_program->HasExited(); }))
        << "the program did not end through the menu";
    EXPECT_TRUE(WIFEXITED(m_program->ExitStatus()) && WEXITSTATUS(m_program->ExitStatus()) == 0);
    const std::string saved = ReadFile(m_settings);
    EXPECT_NE(saved, m_savedSettings) << "the settings file was not saved";
    EXPECT_EQ(saved.find("WindowWidth=-1"), std::string::npos) << "no window size in:\n" << saved;
}

}  // namespace
