// Opened remote files against a real server: an edit is noticed, asked
// about and written back; a copy that cannot be opened says why; closing
// keeps, uploads or discards edits as answered.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "log/log.h"
#include "openfiles/gui/open_file_sync.h"
#include "openfiles/open_file_pool.h"
#include "panes/gui/remote_list_ctrl.h"
#include "platform/desktop.h"
#include "platform/temp_folder.h"
#include "support/apache_server.h"
#include "support/gui_wait.h"
#include "support/shared_apache.h"
#include "support/temp_dir.h"
#include "transfer/task_dispatcher.h"
#include "transfer/transfer_thread.h"
#include "ui/gui/gui_dlg.h"
#include "ui/gui/qt_progress_window.h"
#include "ui/gui/qt_user_questions.h"
#include "webdav/my_webdav.h"
#include "widgets/dialog_script.h"
#include "widgets/message_box.h"

namespace {

namespace fs = std::filesystem;

// Writes the bytes unchanged in binary mode, replacing any existing file; a failure is not
// reported.
void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// Returns the whole file as raw bytes, or an empty string if it cannot be opened.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Guards g_logLines, which the transfer worker fills while the test thread reads it.
std::mutex g_logMutex;
std::vector<std::string> g_logLines;

// Keeps each line's text and ignores its time and context.
void CollectLine(std::int64_t, const char* text, void*) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logLines.push_back(text);
}

// Counts collected lines containing " GET "; Open compares this count before and after to learn
// that a fetch was logged.
std::size_t GetLines() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    return static_cast<std::size_t>(std::count_if(
        g_logLines.begin(), g_logLines.end(),
        [](const std::string& line) { return line.find(" GET ") != std::string::npos; }));
}

// True only if some collected line equals the text exactly.
bool Logged(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    return std::find(g_logLines.begin(), g_logLines.end(), line) != g_logLines.end();
}

class OpenEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Uses the one server shared by all tests and empties it, so files from earlier tests
        // cannot show up here.
        MIRLE_USE_SHARED_APACHE(m_server);
        m_server->Clear();
        // m_setup is a separate connection used only to put fixture files, apart from the pane
        // under test.
        ASSERT_TRUE(m_setup.Connect(m_server->HttpUrl("/dav/")));
        // The copies and the kept files go to folders of this test.
        ::setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_data.Path().c_str(), 1);
        {
            std::lock_guard<std::mutex> lock(g_logMutex);
            g_logLines.clear();
        }
        // The context is null because CollectLine works on the globals.
        Log::SetSink(&CollectLine, nullptr);
        // Launches are recorded for inspection, and the default-application check answers yes
        // unless a test sets otherwise.
        Desktop::RecordLaunches(true);
        Desktop::ClearRecordedLaunches();
        Desktop::SetDefaultApplicationAnswer(true);
        // Drops any dispatcher left by an earlier test, so the worker factory and progress windows
        // below attach to a fresh one.
        TaskDispatcher::DestroyInstance();
        m_questions = std::make_unique<QtUserQuestions>();
        InstallTransferThreadFactory(TaskDispatcher::GetInstance(), m_questions.get());
        TaskDispatcher::GetInstance().SetProgressWindowFactory(&m_progressWindows);
        m_pane = std::make_unique<CRemoteListCtrl>();
        Host host;
        host.url = m_server->HttpUrl("/dav/");
        m_pane->ConnectHost(host);
        // The keeper ties the pane to the open-file pool; it asks the upload questions and
        // resolves edits at close.
        m_keeper = CguiDlg::MakeOpenedCopyKeeper(*m_pane);
    }

    // The pane's opened-copy hooks are emptied before the keeper is freed, and the dispatcher is
    // stopped before the question object its workers were given.
    void TearDown() override {
        if (m_pane) {
            m_pane->SetOpenedCopyHooks({});
        }
        m_keeper.reset();
        m_pane.reset();
        TaskDispatcher::DestroyInstance();
        m_questions.reset();
        Desktop::RecordLaunches(false);
        Desktop::SetDefaultApplicationAnswer(std::nullopt);
        Log::Destroy();
    }

    // Puts data on the server through a staging file in the data folder, which is removed
    // afterwards; a failure names the path.
    void RemoteFile(const std::string& path, const std::string& data) {
        const std::string staging = m_data.Path() + "/.staging";
        WriteFile(staging, data);
        ASSERT_TRUE(m_setup.Put(path, staging)) << path;
        fs::remove(staging);
    }
    // Reads what the server stores for the path directly from its disk.
    std::string RemoteData(const std::string& path) { return ReadFile(m_server->LocalPath(path)); }

    // Opens /dav/<name> as a double click does and waits until it is recorded.
    std::string Open(const std::string& name) {
        webdav::Resource entry;
        entry.SetPath("/dav/" + name);
        entry.SetType(webdav::Resource::File);
        // The copy's path is the user temp folder plus the bare name, which is also its key in the
        // process-wide pool.
        const std::string copy = UserTempFolder() + name;
        const std::size_t before = GetLines();
        m_pane->OpenEntry(entry, false);
        // The fetch is logged by the worker; the copy is recorded when the
        // pane retires the task.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return GetLines() > before && !TaskDispatcher::GetInstance().IsBusy(); }, 10000));
        // After the wait, the pool must hold a record for the copy.
        EXPECT_NE(COpenFilePool::Instance().Lookup(copy), nullptr);
        return copy;
    }

    // Saves like an editor that writes a new file and renames it over.
    static void Save(const std::string& copy, const std::string& data) {
        // Writing a new file and renaming it over the copy replaces the file instead of writing
        // into it.
        WriteFile(copy + ".new", data);
        fs::rename(copy + ".new", copy);
    }

    const COpenFile* Record(const std::string& copy) {
        return COpenFilePool::Instance().Lookup(copy);
    }

    testsupport::ApacheServer* m_server = nullptr;
    MyWebDAV m_setup;
    testsupport::TempDir m_runtime;
    testsupport::TempDir m_data;
    std::unique_ptr<QtUserQuestions> m_questions;
    QtProgressWindowFactory m_progressWindows;
    std::unique_ptr<CRemoteListCtrl> m_pane;
    std::unique_ptr<COpenFileSync> m_keeper;
};

TEST_F(OpenEditTest, EditIsAskedAboutAndWrittenBackByteForByte) {
    RemoteFile("/dav/doc.txt", "fetched\n");
    const std::string copy = Open("doc.txt");
    EXPECT_EQ(Record(copy)->state, OpenFileState::Unchanged);

    std::string edited = "fetched\n";
    // Appends all 256 byte values, so the upload must carry zero and high bytes unchanged.
    for (int i = 0; i < 256; ++i) {
        edited += static_cast<char>(i);
    }
    const int shown = MessageBox::ShownCount();
    // The answer is queued before saving because the question appears as soon as the change is
    // noticed.
    DialogScript::QueueAnswer(MessageBox::Choice{COpenFileSync::kUpload});
    Save(copy, edited);
    MIRLE_WAIT_UNTIL(RemoteData("/dav/doc.txt") == edited);
    EXPECT_EQ(MessageBox::ShownCount(), shown + 1);
    EXPECT_EQ(MessageBox::LastText(),
              QStringLiteral("doc.txt が変更されました。サーバーにアップロードしますか？"));
    MIRLE_WAIT_UNTIL(Record(copy)->state == OpenFileState::Uploaded);
    // Noting the edit stores a non-zero change time.
    EXPECT_NE(Record(copy)->lastChange, 0);
    EXPECT_TRUE(Logged("SUCCESS PUT \"" + copy + "\" -> \"/dav/doc.txt\""));

    // "常にアップロード": asked once more, then every save goes up unasked.
    DialogScript::QueueAnswer(MessageBox::Choice{COpenFileSync::kAlways});
    Save(copy, "second");
    MIRLE_WAIT_UNTIL(RemoteData("/dav/doc.txt") == "second");
    MIRLE_WAIT_UNTIL(Record(copy)->state == OpenFileState::Uploaded);
    Save(copy, "third");
    MIRLE_WAIT_UNTIL(RemoteData("/dav/doc.txt") == "third");
    // Only two questions in all: after the always answer, the third save uploads without a box.
    EXPECT_EQ(MessageBox::ShownCount(), shown + 2);
}

TEST_F(OpenEditTest, CopyWithoutAProgramToOpenItSaysWhy) {
    RemoteFile("/dav/data.unknown", "x");
    // With no default program, nothing is launched, and the reason goes both to the log and to the
    // message box.
    Desktop::SetDefaultApplicationAnswer(false);
    const std::string copy = Open("data.unknown");
    const std::string why = "関連付けられたプログラムがなく、ツールも設定されていません";
    MIRLE_WAIT_UNTIL(Logged("ERROR OPEN \"" + copy + "\" (" + why + ")"));
    EXPECT_TRUE(MessageBox::LastText().startsWith(QStringLiteral("data.unknown を開けません。")));
    EXPECT_TRUE(MessageBox::LastText().contains(QString::fromStdString(why)));
    EXPECT_TRUE(Desktop::RecordedLaunches().empty());

    // A tool that cannot start.
    Desktop::RecordLaunches(false);
    // With recording off, a real start of the missing tool fails, and that failure's own reason is
    // logged.
    m_pane->SetToolPath("/nonexistent/editor");
    Open("data.unknown");
    MIRLE_WAIT_UNTIL(
        Logged("ERROR OPEN \"" + copy + "\" (ツール /nonexistent/editor を起動できません)"));
}

// Opening the file again fetches over the copy: an edit still only in the
// copy is moved aside first.
TEST_F(OpenEditTest, OpeningAgainKeepsAnEditNotYetUploaded) {
    RemoteFile("/dav/doc.txt", "server");
    const std::string copy = Open("doc.txt");
    const int shown = MessageBox::ShownCount();
    // The not-now answer leaves the edit only in the copy, with the record in state Changed.
    DialogScript::QueueAnswer(MessageBox::Choice{COpenFileSync::kNotNow});
    Save(copy, "edit");
    MIRLE_WAIT_UNTIL(MessageBox::ShownCount() == shown + 1);

    // The second fetch overwrites the copy; the edit is first moved to recovered/doc.txt in the
    // data folder, the move is logged, and the record returns to Unchanged.
    Open("doc.txt");
    const std::string kept = m_data.Path() + "/mirle/recovered/doc.txt";
    MIRLE_WAIT_UNTIL(ReadFile(copy) == "server");
    EXPECT_EQ(ReadFile(kept), "edit");
    EXPECT_TRUE(Logged("SUCCESS 退避 \"" + copy + "\" -> \"" + kept + "\""));
    EXPECT_EQ(Record(copy)->state, OpenFileState::Unchanged);
}

// Closing with an edit the server does not have: each answer, and the edit
// survives unless it was thrown away on purpose.
TEST_F(OpenEditTest, CloseAsksAboutEditsAndKeepsUploadsOrDiscardsThem) {
    const std::string recovered = m_data.Path() + "/mirle/recovered/doc.txt";
    // Each pass starts from fresh server content and a fresh edit, after removing any recovered
    // file left by the previous pass.
    for (int answer : {COpenFileSync::kKeep, COpenFileSync::kUploadAll, COpenFileSync::kDiscard}) {
        SCOPED_TRACE(answer);
        fs::remove(recovered);
        RemoteFile("/dav/doc.txt", "server");
        const std::string copy = Open("doc.txt");
        const int shown = MessageBox::ShownCount();
        DialogScript::QueueAnswer(MessageBox::Choice{COpenFileSync::kNotNow});
        Save(copy, "edit");
        MIRLE_WAIT_UNTIL(MessageBox::ShownCount() == shown + 1);
        ASSERT_EQ(Record(copy)->state, OpenFileState::Changed);

        // Queues this pass's answer to the close question; keep also shows a second box telling
        // where the files went, so one more Ok is queued and the count rises by two.
        DialogScript::QueueAnswer(MessageBox::Choice{answer});
        if (answer == COpenFileSync::kKeep) {
            // The box that tells where the files went.
            DialogScript::QueueAnswer(QMessageBox::Ok);
        }
        const int before = MessageBox::ShownCount();
        m_keeper->ResolveBeforeClose(nullptr);
        EXPECT_EQ(MessageBox::ShownCount(), before + (answer == COpenFileSync::kKeep ? 2 : 1));
        if (answer == COpenFileSync::kKeep) {
            EXPECT_EQ(ReadFile(recovered), "edit");
            EXPECT_FALSE(fs::exists(copy));
            EXPECT_EQ(Record(copy), nullptr);
            EXPECT_TRUE(MessageBox::LastText().contains(
                QString::fromStdString(m_data.Path() + "/mirle/recovered/")));
            EXPECT_EQ(RemoteData("/dav/doc.txt"), "server");
        } else if (answer == COpenFileSync::kUploadAll) {
            // Upload all sends the edit and marks the record Uploaded; nothing is moved aside.
            EXPECT_EQ(RemoteData("/dav/doc.txt"), "edit");
            EXPECT_EQ(Record(copy)->state, OpenFileState::Uploaded);
            EXPECT_FALSE(fs::exists(recovered));
        } else {
            // Discard deletes the copy without keeping it, and the last box shown is the question
            // that lists doc.txt as unsent.
            EXPECT_FALSE(fs::exists(copy));
            EXPECT_FALSE(fs::exists(recovered));
            EXPECT_EQ(RemoteData("/dav/doc.txt"), "server");
            EXPECT_TRUE(MessageBox::LastText().startsWith(
                QStringLiteral("サーバーにアップロードしていない変更があります:\n  doc.txt")));
        }
    }
}

}  // namespace
