/*
 * Builds each widget test's world in a fixed order: a cleared shared WebDAV server, a fresh log
 * and task dispatcher wired to Qt question and progress windows, then a shown remote pane whose
 * signals bump counters. Helpers make remote content through the setup client, read it back from
 * the server's own folder, and pick rows by display name. Connect and WaitForListingAfter both key
 * off the listing counter.
 */
#include "support/gui/remote_pane_fixture.h"

#include <stdlib.h>

#include <QItemSelectionModel>
#include <algorithm>
#include <filesystem>

#include "log/log.h"
#include "support/files.h"
#include "support/gui_wait.h"
#include "support/shared_apache.h"
#include "transfer/task_dispatcher.h"
#include "transfer/transfer_thread.h"

namespace testsupport {

std::unique_ptr<TempDir> PrivateRuntimeTest::s_runtimeDir;

void PrivateRuntimeTest::SetUpTestSuite() {
    // Set before any test runs, since the runtime folder is chosen once per run; the final 1
    // overwrites any value already in the environment.
    s_runtimeDir = std::make_unique<TempDir>();
    ::setenv("XDG_RUNTIME_DIR", s_runtimeDir->Path().c_str(), 1);
}

void PrivateRuntimeTest::TearDownTestSuite() {
    s_runtimeDir.reset();
}

void RemotePaneFixture::SetUp() {
    MIRLE_USE_SHARED_APACHE(m_server);
    // The server is shared by the tests, so it is cleared before this test connects to it.
    m_server->Clear();
    ASSERT_TRUE(m_setup.Connect(m_server->HttpUrl("/dav/")));

    m_localDir = std::make_unique<TempDir>();
    m_local = m_localDir->Path();

    // A log left from an earlier test goes first, so the captured log holds only this test's
    // lines.
    Log::Destroy();
    m_log = std::make_unique<CapturedLog>();

    // The dispatcher is a singleton: destroying it makes GetInstance build a fresh one, which then
    // gets this test's transfer thread factory and progress windows.
    TaskDispatcher::DestroyInstance();
    TaskDispatcher& dispatcher = TaskDispatcher::GetInstance();
    m_questions = std::make_unique<QtUserQuestions>();
    InstallTransferThreadFactory(dispatcher, m_questions.get());
    dispatcher.SetProgressWindowFactory(&m_progressWindows);

    m_pane = std::make_unique<CRemoteListCtrl>();
    m_pane->resize(600, 400);
    m_pane->show();
    // The counters these handlers bump are what the waits below poll.
    QObject::connect(m_pane.get(), &CRemoteListCtrl::DownloadRequested, [this] {
        ++m_downloadRequests;
        m_pane->DownloadSelectionTo(m_local);
    });
    QObject::connect(m_pane.get(), &CRemoteListCtrl::DownloadFinished,
                     [this] { ++m_downloadsFinished; });
    QObject::connect(m_pane.get(), &CRemoteListCtrl::FolderShown, [this] { ++m_listingsShown; });
}

void RemotePaneFixture::TearDown() {
    // Torn down in reverse of SetUp: the pane first, and the dispatcher before the questions
    // object its transfer thread factory was given.
    m_pane.reset();
    TaskDispatcher::DestroyInstance();
    m_questions.reset();
    m_log.reset();
    Log::Destroy();
    m_localDir.reset();
}

void RemotePaneFixture::RemoteFolder(const std::string& path) {
    ASSERT_TRUE(m_setup.MakeCollection(path));
}

void RemotePaneFixture::RemoteFile(const std::string& path, const std::string& data) {
    // The file goes up by a PUT from a dot-named staging copy in the local folder, removed once
    // sent.
    const std::string staging = m_local + "/.staging";
    WriteFile(staging, data);
    ASSERT_TRUE(m_setup.Put(path, staging)) << path;
    std::filesystem::remove(staging);
}

std::string RemotePaneFixture::RemoteData(const std::string& path) const {
    // Read straight from the server's folder on disk, not over WebDAV.
    return ReadFile(m_server->LocalPath(path));
}

bool RemotePaneFixture::RemoteExists(const std::string& path) const {
    return std::filesystem::exists(m_server->LocalPath(path));
}

Host RemotePaneFixture::TestHost(const std::string& remoteDir) const {
    Host host;
    host.url = m_server->HttpUrl("/dav/");
    host.remoteDir = remoteDir;
    return host;
}

void RemotePaneFixture::Connect(const std::string& remoteDir) {
    // The count is taken before connecting, so a listing shown earlier cannot end the wait.
    const int before = m_listingsShown;
    m_pane->ConnectHost(TestHost(remoteDir));
    WaitForListingAfter(before);
}

void RemotePaneFixture::WaitForListingAfter(int listingsBefore) {
    // Requiring an empty queue as well makes tasks still queued after the listing finish before
    // the test goes on; the wait fails the test after 10 s.
    MIRLE_WAIT_UNTIL(m_listingsShown > listingsBefore &&
                     TaskDispatcher::GetInstance().GetQueueCount() == 0);
}

std::vector<std::string> RemotePaneFixture::Names() const {
    std::vector<std::string> names;
    for (const webdav::Resource& entry : m_pane->Entries()) {
        names.push_back(m_pane->GetDisplayName(entry));
    }
    return names;
}

int RemotePaneFixture::RowOf(const std::string& name) const {
    const std::vector<std::string> names = Names();
    auto found = std::find(names.begin(), names.end(), name);
    // -1 when no row shows `name`; with repeated display names the first row wins.
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

void RemotePaneFixture::Select(const std::vector<std::string>& names) {
    // Rows are added one at a time to an emptied selection; an unknown name fails the test and
    // stops selecting there.
    m_pane->clearSelection();
    for (const std::string& name : names) {
        const int row = RowOf(name);
        ASSERT_GE(row, 0) << name;
        m_pane->selectionModel()->select(m_pane->model()->index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

}  // namespace testsupport
