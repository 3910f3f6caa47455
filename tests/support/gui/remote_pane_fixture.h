// Set-up shared by the widget tests that run the program's panes or window:
// a private runtime folder per test program, and a remote pane shown against
// a real WebDAV server with real transfer threads and the log collected.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/profile.h"
#include "panes/gui/remote_list_ctrl.h"
#include "support/apache_server.h"
#include "support/captured_log.h"
#include "support/temp_dir.h"
#include "ui/gui/qt_progress_window.h"
#include "ui/gui/qt_user_questions.h"
#include "webdav/my_webdav.h"

namespace testsupport {

// The private temporary folder of opened files is chosen once per run: point
// it at a folder of this test program so that runs do not share copies.
class PrivateRuntimeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static std::unique_ptr<TempDir> s_runtimeDir;
};

// A shown remote pane, a fresh dispatcher and log per test, and a local
// folder; the pane's download requests download into that folder, as the
// main window has them do.
class RemotePaneFixture : public PrivateRuntimeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Content is made over WebDAV: the server's workers may run as another
    // user and could not write into folders made here.
    void RemoteFolder(const std::string& path);
    void RemoteFile(const std::string& path, const std::string& data);
    std::string RemoteData(const std::string& path) const;
    bool RemoteExists(const std::string& path) const;

    // The server's /dav/ folder, with `remoteDir` as the host's own folder.
    Host TestHost(const std::string& remoteDir = "") const;
    void Connect(const std::string& remoteDir = "");
    // Waits until the next listing has been shown and no task is left.
    void WaitForListingAfter(int listingsBefore);

    // The display names of the rows, in row order.
    std::vector<std::string> Names() const;
    int RowOf(const std::string& name) const;
    void Select(const std::vector<std::string>& names);

    bool Logged(const std::string& line) const { return m_log->Contains(line); }
    // How often the log received `line` since the test began.
    int CountLogged(const std::string& line) const { return m_log->CountOf(line); }

    ApacheServer* m_server = nullptr;
    std::unique_ptr<CapturedLog> m_log;
    MyWebDAV m_setup;
    std::unique_ptr<TempDir> m_localDir;
    std::string m_local;
    std::unique_ptr<QtUserQuestions> m_questions;
    QtProgressWindowFactory m_progressWindows;
    std::unique_ptr<CRemoteListCtrl> m_pane;
    int m_downloadRequests = 0;
    int m_downloadsFinished = 0;
    int m_listingsShown = 0;
};

}  // namespace testsupport
