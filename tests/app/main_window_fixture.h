// Set-up shared by the main window's tests: a scratch folder with its
// settings file, a fresh dispatcher and log per test, and a shown window.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDialog>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/credential.h"
#include "app/gui/gui_app.h"
#include "app/profile.h"
#include "log/log.h"
#include "panes/gui/file_list_ctrl.h"
#include "transfer/task_dispatcher.h"
#include "ui/gui/gui_dlg.h"
#include "widgets/dialog_script.h"

namespace mainwindowtest {

namespace fs = std::filesystem;

constexpr int kTimeout = 15000;

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
CguiDlg* MainWindowOf(QDialog& dialog);
std::vector<std::string> LogLines(const CguiDlg& window);
bool HasLogLine(const CguiDlg& window, const std::string& line);
// Records the next dialog the program shows, as `shown`, and closes it.
void ExpectHostList(bool* shown);
void SelectRow(QAbstractItemView* view, int row);
int RowOf(const CFileListCtrl& pane, const std::string& name);

class MainWindowTest : public ::testing::Test {
protected:
    // The private temporary folder of opened files is chosen once per run.
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/mirle-main-run-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        s_runtimeDir = pattern;
        ::setenv("XDG_RUNTIME_DIR", pattern, 1);
    }
    static void TearDownTestSuite() {
        std::error_code error;
        fs::remove_all(s_runtimeDir, error);
    }

    void SetUp() override {
        char pattern[] = "/tmp/mirle-main-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_settings = m_dir + "/mirle.ini";

        DialogScript::Clear();
        Log::Destroy();
        TaskDispatcher::DestroyInstance();
        m_engine = std::make_unique<TransferEngineWindows>(TaskDispatcher::GetInstance());
        // Nothing listens there: the check ends at once and writes no line.
        CguiDlg::SetUpdateCheckUrl("http://127.0.0.1:1/checkversion");
    }

    void TearDown() override {
        DialogScript::Clear();
        TaskDispatcher::DestroyInstance();
        m_engine.reset();
        Log::Destroy();
        std::error_code error;
        fs::remove_all(m_dir, error);
    }

    // A settings file holding `profile` under `masterPassword`.
    void WriteSettings(Profile profile, const std::string& masterPassword) {
        profile.SetMasterPassword(masterPassword);
        std::string error;
        ASSERT_TRUE(profile.Save(m_settings, &error)) << error;
    }

    Profile ReadSettings(const std::string& masterPassword) {
        Profile profile;
        profile.SetMasterPassword(masterPassword);
        profile.Load(m_settings);
        return profile;
    }

    static std::string s_runtimeDir;
    std::string m_dir;
    std::string m_settings;
    std::unique_ptr<TransferEngineWindows> m_engine;
};

inline const std::string kDefault(kDefaultMasterPassword);

class ShownWindowTest : public MainWindowTest {
protected:
    // Shows a window on `profile`; the host list it may post at start is
    // closed unseen.
    void Show(const Profile& profile) {
        if (AutoConnectIndexOf(profile) < 0) {
            DialogScript::SetNext([](QDialog&) {});
        }
        m_window = std::make_unique<CguiDlg>(profile, false);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return DialogScript::Pending() == 0; }, kTimeout));
        QCoreApplication::processEvents();
    }
    static int AutoConnectIndexOf(const Profile& profile) {
        return profile.autoConnect >= 0 &&
                       profile.autoConnect < static_cast<int>(profile.hosts.size())
                   ? profile.autoConnect
                   : -1;
    }
    void TearDown() override {
        m_window.reset();
        MainWindowTest::TearDown();
    }

    std::unique_ptr<CguiDlg> m_window;
};

}  // namespace mainwindowtest
