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
#include "support/files.h"
#include "support/gui/remote_pane_fixture.h"
#include "support/temp_dir.h"
#include "transfer/task_dispatcher.h"
#include "ui/gui/gui_dlg.h"
#include "widgets/dialog_script.h"

namespace mainwindowtest {

namespace fs = std::filesystem;

constexpr int kTimeout = 15000;

using testsupport::ReadFile;
using testsupport::WriteFile;
CguiDlg* MainWindowOf(QDialog& dialog);
std::vector<std::string> LogLines(const CguiDlg& window);
bool HasLogLine(const CguiDlg& window, const std::string& line);
// Records the next dialog the program shows, as `shown`, and closes it.
void ExpectHostList(bool* shown);
void SelectRow(QAbstractItemView* view, int row);
int RowOf(const CFileListCtrl& pane, const std::string& name);

class MainWindowTest : public testsupport::PrivateRuntimeTest {
protected:
    void SetUp() override {
        m_scratch = std::make_unique<testsupport::TempDir>();
        m_dir = m_scratch->Path();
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
        m_scratch.reset();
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

    std::unique_ptr<testsupport::TempDir> m_scratch;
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
