// The program's run as a user sees it: start-up with its master-password
// questions, the main window with its menu, panes, layout and splitters, and
// the settings file written at the end. Dialogs are answered by scripts, so
// no test waits on a modal loop.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/credential.h"
#include "app/gui_app.h"
#include "app/startup.h"
#include "log/log.h"
#include "log/log_list_ctrl.h"
#include "openfiles/open_files_dlg.h"
#include "panes/folder_dialog.h"
#include "panes/icon_button.h"
#include "panes/local_list_ctrl.h"
#include "panes/remote_list_ctrl.h"
#include "support/apache_server.h"
#include "support/shared_apache.h"
#include "transfer/task_dispatcher.h"
#include "ui/connect_dlg.h"
#include "ui/dialog_script.h"
#include "ui/gui_dlg.h"
#include "ui/master_password_change.h"
#include "ui/master_password_dlg.h"
#include "ui/message_box.h"
#include "ui/option_general_page.h"
#include "ui/option_property_sheet.h"
#include "ui/path_box.h"
#include "ui/qt_text.h"
#include "ui/site_list_ctrl.h"
#include "ui/site_list_dlg.h"
#include "ui/task_manager_dlg.h"
#include "update/about_dlg.h"
#include "webdav/my_webdav.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ApacheServer;

// Upper bound, in milliseconds, for every qWaitFor in this file.
constexpr int kTimeout = 15000;

// The whole file as bytes. If the file cannot be opened, the stream fails and an empty string
// comes back.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary ofstream closes at the end of the statement, so the file is complete when the call
// returns. An existing file is truncated.
void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// Null when the dialog a script receives is not the main window, for example a master-password
// prompt.
CguiDlg* MainWindowOf(QDialog& dialog) {
    return dynamic_cast<CguiDlg*>(&dialog);
}

// The messages of the log pane's store, in store order; an index for which EntryAt yields nothing
// is skipped.
std::vector<std::string> LogLines(const CguiDlg& window) {
    std::vector<std::string> lines;
    const LogStore& store = window.LogPane()->Store();
    for (std::size_t i = 0; i < store.Count(); ++i) {
        if (const auto entry = store.EntryAt(i)) {
            lines.push_back(entry->message);
        }
    }
    return lines;
}

// Matches whole lines only, not substrings.
bool HasLogLine(const CguiDlg& window, const std::string& line) {
    const std::vector<std::string> lines = LogLines(window);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Records the next dialog the program shows, as `shown`, and closes it.
void ExpectHostList(bool* shown) {
    // The script only records whether it received a CSiteListDlg. The result lands in *shown, so
    // the pointed-to flag must outlive the dialog.
    DialogScript::SetNext(
        [shown](QDialog& dialog) { *shown = dynamic_cast<CSiteListDlg*>(&dialog) != nullptr; });
}

void SelectRow(QAbstractItemView* view, int row) {
    // Cleared first, so only the one row ends up selected.
    view->clearSelection();
    view->selectionModel()->select(view->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the current index onto the row without changing the selection just made.
    view->selectionModel()->setCurrentIndex(view->model()->index(row, 0),
                                            QItemSelectionModel::NoUpdate);
}

// The row whose display name equals name, or -1. Waits use it as a test of whether an entry is
// listed yet.
int RowOf(const CFileListCtrl& pane, const std::string& name) {
    for (int row = 0; row < pane.GetEntryCount(); ++row) {
        if (pane.GetDisplayName(pane.GetEntry(row)) == name) {
            return row;
        }
    }
    return -1;
}

class MainWindowTest : public ::testing::Test {
protected:
    // The private temporary folder of opened files is chosen once per run.
    static void SetUpTestSuite() {
        // mkdtemp fills in the XXXXXX in place, so pattern then holds the created folder's name.
        char pattern[] = "/tmp/mirle-main-run-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        s_runtimeDir = pattern;
        ::setenv("XDG_RUNTIME_DIR", pattern, 1);
    }
    static void TearDownTestSuite() {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing during suite teardown.
        fs::remove_all(s_runtimeDir, error);
    }

    void SetUp() override {
        // A fresh folder for each test, holding the settings file and any test files.
        char pattern[] = "/tmp/mirle-main-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_settings = m_dir + "/mirle.ini";

        // Dialog scripts, the log and the task dispatcher are static, so they are reset to keep
        // one test's leftovers out of the next. The engine is then built on the new dispatcher.
        DialogScript::Clear();
        Log::Destroy();
        TaskDispatcher::DestroyInstance();
        m_engine = std::make_unique<TransferEngineWindows>(TaskDispatcher::GetInstance());
        // Nothing listens there: the check ends at once and writes no line.
        CguiDlg::SetUpdateCheckUrl("http://127.0.0.1:1/checkversion");
    }

    void TearDown() override {
        // Scripts are cleared first; the dispatcher goes before the engine built on it is reset;
        // then the log and the test folder.
        DialogScript::Clear();
        TaskDispatcher::DestroyInstance();
        m_engine.reset();
        Log::Destroy();
        std::error_code error;
        fs::remove_all(m_dir, error);
    }

    // A settings file holding `profile` under `masterPassword`.
    void WriteSettings(Profile profile, const std::string& masterPassword) {
        // The master password is set on the profile before saving, so the file is written under
        // it.
        profile.SetMasterPassword(masterPassword);
        std::string error;
        // An ASSERT in a helper returns only from the helper, so the calling test goes on; the
        // streamed error tells why the write failed.
        ASSERT_TRUE(profile.Save(m_settings, &error)) << error;
    }

    // Load's result is not checked; callers check the fields they read.
    Profile ReadSettings(const std::string& masterPassword) {
        Profile profile;
        profile.SetMasterPassword(masterPassword);
        profile.Load(m_settings);
        return profile;
    }

    // Shared by the whole suite and set once in SetUpTestSuite.
    static std::string s_runtimeDir;
    std::string m_dir;
    std::string m_settings;
    std::unique_ptr<TransferEngineWindows> m_engine;
};

std::string MainWindowTest::s_runtimeDir;

// The default master password as a std::string for the helpers and comparisons.
const std::string kDefault(kDefaultMasterPassword);

// ---- Start-up ------------------------------------------------------------

TEST_F(MainWindowTest, WithoutSettingsTheDefaultPasswordIsTakenAndTheFileIsWrittenAtExit) {
    // The count before the run, so the later check shows that the session showed no box.
    const int boxes = MessageBox::ShownCount();
    bool hostList = false;
    // Scripts run in the order set. This first one must get the main window; a prompt arriving
    // first fails the ASSERT.
    DialogScript::SetNext([&](QDialog& dialog) {
        CguiDlg* window = MainWindowOf(dialog);
        ASSERT_NE(window, nullptr) << "a prompt came first";
        EXPECT_EQ(window->windowTitle(), QStringLiteral("mirle"));
        // With no settings file, the default master password is taken and logged.
        EXPECT_TRUE(HasLogLine(*window, CguiDlg::kDefaultPasswordNotice));
        // With no hosts the host list opens by itself once the loop runs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return hostList; }, kTimeout));
        // Exit ends the session, so RunSession returns after this script.
        window->CommandAction(CguiDlg::kCommandExit)->trigger();
        EXPECT_FALSE(window->isVisible());
    });
    // Set second, so it answers the host list that opens while the first script waits on hostList.
    ExpectHostList(&hostList);

    // Start-up, the main window and the save at exit run in this one call.
    CguiApp::RunSession(m_settings);

    EXPECT_EQ(DialogScript::Pending(), 0);
    EXPECT_EQ(MessageBox::ShownCount(), boxes);
    ASSERT_TRUE(fs::exists(m_settings));
    // A fresh salt and check value for the default password.
    EXPECT_TRUE(Profile::CheckMasterPassword(m_settings, kDefault));
    EXPECT_FALSE(Profile::CheckMasterPassword(m_settings, "anything else"));
    // A salt was created and written under the default password.
    EXPECT_FALSE(ReadSettings(kDefault).credentialSalt.empty());
}

// Each test starts from a settings file with one host whose password is saved under "geheim".
class StartupPromptTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Host host;
        host.name = "saved";
        host.url = "http://127.0.0.1:1/dav/";
        host.password = "host-secret";
        Profile profile;
        profile.hosts.push_back(host);
        WriteSettings(profile, "geheim");
        // The stored form of the host password as written, compared later with what a session
        // writes back.
        m_storedBefore = ReadSettings("geheim").hosts.at(0).storedPassword;
        ASSERT_FALSE(m_storedBefore.empty());
    }

    // The next start-up prompt: types `text` and confirms, or cancels.
    static void Prompt(std::optional<std::string> text) {
        DialogScript::SetNext([text](QDialog& dialog) {
            auto* prompt = dynamic_cast<CMasterPasswordDlg*>(&dialog);
            ASSERT_NE(prompt, nullptr);
            // Without text the script presses Cancel and types nothing.
            if (!text) {
                prompt->CancelButton()->click();
                return;
            }
            prompt->PasswordEdit()->setText(ToQString(*text));
            prompt->OkButton()->click();
        });
    }

    // The main window: records what it holds and closes.
    void RunMainWindow() {
        DialogScript::SetNext([this](QDialog& dialog) {
            CguiDlg* window = MainWindowOf(dialog);
            ASSERT_NE(window, nullptr) << "another prompt came";
            // The profile and the log check are taken while the window is still open.
            m_seen = window->GetProfile();
            m_defaultNotice = HasLogLine(*window, CguiDlg::kDefaultPasswordNotice);
            window->close();
        });
        bool hostList = false;
        ExpectHostList(&hostList);
        CguiApp::RunSession(m_settings);
        // The host-list script is never used because the window closes first, so one script is
        // left and then cleared.
        EXPECT_EQ(DialogScript::Pending(), 1) << "the window closed before its host list";
        DialogScript::Clear();
    }

    std::string m_storedBefore;
    Profile m_seen;
    // Starts as true, so an expected false shows the window held no such line.
    bool m_defaultNotice = true;
};

TEST_F(StartupPromptTest, TheRightPasswordOpensTheSavedPasswords) {
    const int boxes = MessageBox::ShownCount();
    Prompt("geheim");
    RunMainWindow();
    // No box: the right password is accepted at once.
    EXPECT_EQ(MessageBox::ShownCount(), boxes);
    EXPECT_TRUE(m_seen.masterPasswordKnown);
    ASSERT_EQ(m_seen.hosts.size(), 1u);
    EXPECT_EQ(m_seen.hosts[0].password, "host-secret");
    // A real master password means no default-password line.
    EXPECT_FALSE(m_defaultNotice);
    EXPECT_TRUE(Profile::CheckMasterPassword(m_settings, "geheim"));
    EXPECT_EQ(ReadSettings("geheim").hosts.at(0).password, "host-secret");
}

TEST_F(StartupPromptTest, CancelAsksAgainAndTheRightPasswordThenCounts) {
    Prompt(std::nullopt);
    // Cancel brings a Yes/No box; Yes leads to the second prompt with the right password.
    MessageBox::SetNextAnswer(QMessageBox::Yes);
    Prompt("geheim");
    RunMainWindow();
    // The last box shown is the retry question.
    EXPECT_EQ(MessageBox::LastText(), QString::fromUtf8(kMasterPasswordMismatchRetry));
    EXPECT_TRUE(m_seen.masterPasswordKnown);
    EXPECT_EQ(m_seen.hosts.at(0).password, "host-secret");
}

TEST_F(StartupPromptTest, GivingUpOpensTheWindowAndSavesThePasswordsUntouched) {
    Prompt("falsch");
    // No at the retry question, then Ok at the give-up message: two boxes in all.
    MessageBox::SetNextAnswer(QMessageBox::No);
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    const int boxes = MessageBox::ShownCount();
    RunMainWindow();
    EXPECT_EQ(MessageBox::ShownCount(), boxes + 2);
    EXPECT_EQ(MessageBox::LastText(), QString::fromUtf8(kMasterPasswordGivenUp));
    // The window opens without the master password. The host is listed, but its password is not
    // the clear one.
    EXPECT_FALSE(m_seen.masterPasswordKnown);
    ASSERT_EQ(m_seen.hosts.size(), 1u);
    EXPECT_EQ(m_seen.hosts[0].name, "saved");
    EXPECT_NE(m_seen.hosts[0].password, "host-secret");
    // Written back as it was read: the right password still opens it.
    EXPECT_TRUE(Profile::CheckMasterPassword(m_settings, "geheim"));
    // Written back exactly as SetUp read it, so the host password survives the session.
    EXPECT_EQ(ReadSettings("geheim").hosts.at(0).storedPassword, m_storedBefore);
    EXPECT_EQ(ReadSettings("geheim").hosts.at(0).password, "host-secret");
}

TEST_F(MainWindowTest, AFailedSaveIsShownInAMessageBox) {
    // The folder does not exist, so the save at exit fails.
    m_settings = m_dir + "/missing-folder/mirle.ini";
    DialogScript::SetNext([](QDialog& dialog) {
        ASSERT_NE(MainWindowOf(dialog), nullptr);
        // Closing ends the session; the queued Ok answers the box that reports the failed save.
        dialog.close();
    });
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    const int boxes = MessageBox::ShownCount();
    CguiApp::RunSession(m_settings);
    EXPECT_EQ(MessageBox::ShownCount(), boxes + 1);
    EXPECT_TRUE(
        MessageBox::LastText().startsWith(QStringLiteral("設定ファイルを保存できませんでした")))
        << MessageBox::LastText().toStdString();
}

TEST_F(MainWindowTest, GeometryIsRestoredAndSavedWithTheMaximisedState) {
    Profile profile;
    profile.windowPosX = 40;
    profile.windowPosY = 30;
    profile.windowWidth = 700;
    profile.windowHeight = 500;
    // Maximised over a normal rectangle of 40,30 with size 700x500.
    profile.windowMaximum = true;
    WriteSettings(profile, kDefault);

    DialogScript::SetNext([](QDialog& dialog) {
        CguiDlg* window = MainWindowOf(dialog);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isMaximized());
        // normalGeometry is the rectangle used when un-maximised and must equal the saved values.
        EXPECT_EQ(window->normalGeometry(), QRect(40, 30, 700, 500));
        window->close();
    });
    CguiApp::RunSession(m_settings);
    Profile saved = ReadSettings(kDefault);
    // A maximised window saves its normal rectangle and the flag, not its maximised size.
    EXPECT_EQ(saved.windowPosX, 40);
    EXPECT_EQ(saved.windowPosY, 30);
    EXPECT_EQ(saved.windowWidth, 700);
    EXPECT_EQ(saved.windowHeight, 500);
    EXPECT_TRUE(saved.windowMaximum);

    // Restored and moved: the new normal rectangle, not maximised.
    DialogScript::SetNext([](QDialog& dialog) {
        CguiDlg* window = MainWindowOf(dialog);
        ASSERT_NE(window, nullptr);
        // showNormal comes before setGeometry, and the wait lets the window system report the
        // change before Exit saves.
        window->showNormal();
        window->setGeometry(60, 70, 720, 520);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isMaximized(); }, kTimeout));
        window->CommandAction(CguiDlg::kCommandExit)->trigger();
    });
    CguiApp::RunSession(m_settings);
    saved = ReadSettings(kDefault);
    // The moved rectangle is saved and the flag is cleared.
    EXPECT_EQ(saved.windowPosX, 60);
    EXPECT_EQ(saved.windowPosY, 70);
    EXPECT_EQ(saved.windowWidth, 720);
    EXPECT_EQ(saved.windowHeight, 520);
    EXPECT_FALSE(saved.windowMaximum);
}

// ---- The window on its own -----------------------------------------------

class ShownWindowTest : public MainWindowTest {
protected:
    // Shows a window on `profile`; the host list it may post at start is
    // closed unseen.
    void Show(const Profile& profile) {
        // An auto-connect index in range means no host list is posted and no script is set;
        // otherwise the empty script takes the list.
        if (AutoConnectIndexOf(profile) < 0) {
            DialogScript::SetNext([](QDialog&) {});
        }
        m_window = std::make_unique<CguiDlg>(profile, false);
        m_window->show();
        // Waits until the script, if one was set, has been used, so each test starts with no
        // dialog pending.
        ASSERT_TRUE(QTest::qWaitFor([] { return DialogScript::Pending() == 0; }, kTimeout));
        // One more pass, so events posted while the script ran are handled before the checks.
        QCoreApplication::processEvents();
    }
    // autoConnect counts only when it indexes an existing host; autoConnect 1 with one host gives
    // -1.
    static int AutoConnectIndexOf(const Profile& profile) {
        return profile.autoConnect >= 0 &&
                       profile.autoConnect < static_cast<int>(profile.hosts.size())
                   ? profile.autoConnect
                   : -1;
    }
    void TearDown() override {
        // The window is destroyed before the base teardown clears the dispatcher and log it may
        // use.
        m_window.reset();
        MainWindowTest::TearDown();
    }

    std::unique_ptr<CguiDlg> m_window;
};

TEST_F(ShownWindowTest, MenuHoldsTheCommandsWithTheirTextsAndAllAreEnabled) {
    Show(Profile{});
    struct Menu {
        const char* title;
        std::vector<std::pair<const char*, int>> items;
    };
    // Menus are matched by position and items as an ordered vector, so order and count matter as
    // well as text.
    const std::vector<Menu> expected = {
        {"ファイル(&F)",
         {{"接続(&C)...", 32773},
          {"クイック接続(&Q)...", 32777},
          {"マスターパスワードの設定(&P)...", 32784},
          {"終了(&X)", 32779}}},
        {"ツール(&T)",
         {{"オプション...(&O)", 32778},
          {"開いているファイル(&F)...", 32786},
          {"タスクマネージャ(&K)...", CguiDlg::kCommandTaskManager}}},
        {"ヘルプ(&H)", {{"mirleについて(&A)...", 32781}, {"バージョン情報(&V)...", 16}}},
    };
    // One action per menu; the size is asserted so the index below stays in range.
    const QList<QAction*> menus = m_window->MenuBar()->actions();
    ASSERT_EQ(menus.size(), static_cast<int>(expected.size()));
    for (std::size_t m = 0; m < expected.size(); ++m) {
        QAction* menuAction = menus[static_cast<int>(m)];
        EXPECT_EQ(menuAction->text(), QString::fromUtf8(expected[m].title));
        ASSERT_NE(menuAction->menu(), nullptr);
        std::vector<std::pair<QString, int>> items;
        for (QAction* action : menuAction->menu()->actions()) {
            // Separators are skipped; every other action must be enabled and gives its text and
            // the int in its data().
            if (!action->isSeparator()) {
                EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
                items.emplace_back(action->text(), action->data().toInt());
            }
        }
        std::vector<std::pair<QString, int>> wanted;
        for (const auto& [text, id] : expected[m].items) {
            wanted.emplace_back(QString::fromUtf8(text), id);
        }
        EXPECT_EQ(items, wanted) << expected[m].title;
        // Each access key once within its menu, so it chooses at once.
        std::set<QChar> keys;
        for (const auto& [text, id] : items) {
            // The access key is the character after the first '&', so "終了(&X)" gives X.
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            ASSERT_GE(amp, 0) << text.toStdString();
            // Upper-cased, so o and O collide; a repeat makes insert's .second false.
            EXPECT_TRUE(keys.insert(text.at(amp + 1).toUpper()).second) << text.toStdString();
        }
    }
}

TEST_F(ShownWindowTest, TheLocalPathBoxGoesToATypedFolderAndListsTheVisitedOnesNewestFirst) {
    Show(Profile{});
    // two is reached only through the relative text "../two".
    fs::create_directories(m_dir + "/one");
    fs::create_directories(m_dir + "/two");
    CPathBox* box = m_window->LocalPathBox();
    CLocalListCtrl* pane = m_window->LocalPane();
    // Commits typed text by pressing Return in the box's line edit.
    const auto enter = [box](const std::string& text) {
        box->lineEdit()->setText(ToQString(text));
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    };
    const auto items = [box] {
        QStringList list;
        for (int i = 0; i < box->count(); ++i) {
            list << box->itemText(i);
        }
        return list;
    };
    const QString start = ToQString(pane->GetCurrentFolder());
    enter(m_dir + "/one");
    EXPECT_EQ(pane->GetCurrentFolder(), m_dir + "/one");
    enter("../two");
    // The relative text is joined to the current folder and left unnormalised.
    EXPECT_EQ(pane->GetCurrentFolder(), m_dir + "/one/../two");
    EXPECT_EQ(box->currentText(), ToQString(m_dir + "/one/../two"));
    // Newest first, ending with the starting folder: three entries.
    EXPECT_EQ(items(),
              (QStringList{ToQString(m_dir + "/one/../two"), ToQString(m_dir + "/one"), start}));

    // Chosen from the list: it goes there and heads the list, once.
    emit box->textActivated(box->itemText(1));
    // itemText(1) was m_dir/one; it moves to the top instead of being added twice.
    EXPECT_EQ(pane->GetCurrentFolder(), m_dir + "/one");
    EXPECT_EQ(items(),
              (QStringList{ToQString(m_dir + "/one"), ToQString(m_dir + "/one/../two"), start}));

    // A folder that is not there: a message, and the pane stays.
    const int shown = MessageBox::ShownCount();
    // Answers the missing-folder box so no modal loop waits.
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    enter(m_dir + "/missing");
    EXPECT_EQ(MessageBox::ShownCount(), shown + 1);
    EXPECT_EQ(MessageBox::LastText(),
              QString::fromUtf8(CguiDlg::kLocalFolderMissing).arg(ToQString(m_dir + "/missing")));
    // A failed path leaves the pane, the box's text and its three entries unchanged.
    EXPECT_EQ(pane->GetCurrentFolder(), m_dir + "/one");
    EXPECT_EQ(box->currentText(), ToQString(m_dir + "/one"));
    EXPECT_EQ(box->count(), 3);
}

TEST_F(ShownWindowTest, EnterAndEscapeDoNothingWhileExitAndCloseBoxEndTheRun) {
    Show(Profile{});
    // Keys that would reject or accept a plain QDialog must leave this window open.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTest::keyClick(m_window->LocalPane(), Qt::Key_Escape);
    QTest::keyClick(m_window->LocalPathBox(), Qt::Key_Return);
    QTest::keyClick(m_window.get(), Qt::Key_Enter);
    EXPECT_TRUE(m_window->isVisible());

    m_window->CommandAction(CguiDlg::kCommandExit)->trigger();
    EXPECT_FALSE(m_window->isVisible());
    // Exit leaves the result at Accepted.
    EXPECT_EQ(m_window->result(), QDialog::Accepted);

    Show(Profile{});
    // True only if the close event was accepted.
    EXPECT_TRUE(m_window->close());
    EXPECT_FALSE(m_window->isVisible());
}

TEST_F(ShownWindowTest, HelpToolAndButtonCommandsOpenWhatTheySay) {
    Profile profile;
    // The profile starts with the default master password; the later prompt is expected to show
    // its reset button.
    profile.SetMasterPassword(kDefault);
    Show(profile);

    // Both help items open the About box.
    for (int id : {CguiDlg::kCommandAbout, CguiDlg::kCommandVersionInfo}) {
        bool about = false;
        DialogScript::SetNext(
            [&](QDialog& dialog) { about = dynamic_cast<CAboutDlg*>(&dialog) != nullptr; });
        m_window->CommandAction(id)->trigger();
        EXPECT_TRUE(about) << id;
    }

    // The task manager is asked of the application.
    struct Watcher : QObject {
        int shown = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            // Counts the task-manager event type only when aimed at the application object, and
            // lets every event through.
            if (watched == QCoreApplication::instance() && event->type() == kShowTaskManagerEvent) {
                ++shown;
            }
            return false;
        }
    } watcher;
    qApp->installEventFilter(&watcher);
    m_window->CommandAction(CguiDlg::kCommandTaskManager)->trigger();
    // qWaitFor runs the event loop, so a posted event is seen; exactly one is wanted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.shown == 1; }, kTimeout));
    qApp->removeEventFilter(&watcher);

    // The open files window is a window of its own.
    m_window->CommandAction(CguiDlg::kCommandOpenFiles)->trigger();
    COpenFilesDlg* openFiles = nullptr;
    // The open-files window is shown without a script and is found among the top-level widgets.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<COpenFilesDlg*>(widget); dialog && dialog->isVisible()) {
            openFiles = dialog;
        }
    }
    ASSERT_NE(openFiles, nullptr);
    openFiles->close();

    // Options: the new tool path reaches both panes.
    DialogScript::SetNext([](QDialog& dialog) {
        auto* sheet = dynamic_cast<COptionPropertySheet*>(&dialog);
        ASSERT_NE(sheet, nullptr);
        sheet->GeneralPage()->ToolEdit()->setText(QStringLiteral("/usr/bin/tool"));
        sheet->Buttons()->button(QDialogButtonBox::Ok)->click();
    });
    // The script sets the tool path and presses Ok; the path must then reach the profile and both
    // panes.
    m_window->CommandAction(CguiDlg::kCommandOptions)->trigger();
    EXPECT_EQ(m_window->GetProfile().toolPath, "/usr/bin/tool");
    EXPECT_EQ(m_window->LocalPane()->GetToolPath(), "/usr/bin/tool");
    EXPECT_EQ(m_window->RemotePane()->GetToolPath(), "/usr/bin/tool");

    // Master password: the new one is set in the window's settings.
    DialogScript::SetNext([](QDialog& dialog) {
        auto* prompt = dynamic_cast<CMasterPasswordDlg*>(&dialog);
        ASSERT_NE(prompt, nullptr);
        EXPECT_TRUE(prompt->ResetButton()->isVisible());
        prompt->PasswordEdit()->setText(QStringLiteral("neu"));
        prompt->ConfirmEdit()->setText(QStringLiteral("neu"));
        prompt->OkButton()->click();
    });
    // The same new password in both fields; afterwards the profile holds it and the change is
    // logged.
    m_window->CommandAction(CguiDlg::kCommandMasterPassword)->trigger();
    EXPECT_EQ(m_window->GetProfile().masterPassword, "neu");
    EXPECT_TRUE(HasLogLine(*m_window, MasterPasswordChange::kChangedLog));

    // The local buttons: up one folder, and a folder chosen in the picker.
    fs::create_directories(m_dir + "/sub");
    // The path box shows the folder with the trailing slash as given.
    m_window->LocalPane()->ShowFolder(m_dir + "/sub/");
    EXPECT_EQ(m_window->LocalPathBox()->currentText(), ToQString(m_dir + "/sub/"));
    // Up from m_dir/sub/ gives m_dir/.
    QTest::mouseClick(m_window->LocalUpButton(), Qt::LeftButton);
    EXPECT_EQ(m_window->LocalPane()->GetCurrentFolder(), m_dir + "/");
    // The picker returns this folder instead of opening.
    CFolderDialog::SetNextAnswer(m_dir + "/sub");
    QTest::mouseClick(m_window->FolderButton(), Qt::LeftButton);
    EXPECT_EQ(m_window->LocalPane()->GetCurrentFolder(), m_dir + "/sub");
    // No folder, as from a cancel: the pane stays.
    CFolderDialog::SetNextAnswer(std::nullopt);
    QTest::mouseClick(m_window->FolderButton(), Qt::LeftButton);
    EXPECT_EQ(m_window->LocalPane()->GetCurrentFolder(), m_dir + "/sub");
}

TEST_F(ShownWindowTest, QuickConnectShowsTheHostInTheTitleAndIsNotRemembered) {
    Host saved;
    saved.url = "http://localhost:1/saved/";
    saved.localDir = m_dir + "/";
    saved.remoteDir = "/saved/";
    Profile profile;
    profile.hosts.push_back(saved);
    // Index 0 is the saved host, connected at start.
    profile.autoConnect = 0;
    Show(profile);
    // The title is the URL's host followed by " - mirle".
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("localhost - mirle"));
    EXPECT_EQ(m_window->CurrentHostIndex(), 0);

    DialogScript::SetNext([](QDialog& dialog) {
        auto* connect = dynamic_cast<CConnectDlg*>(&dialog);
        ASSERT_NE(connect, nullptr);
        connect->UrlBox()->setEditText(QStringLiteral("http://127.0.0.1:1/quick/"));
        connect->Buttons()->button(QDialogButtonBox::Ok)->click();
    });
    m_window->CommandAction(CguiDlg::kCommandQuickConnect)->trigger();
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("127.0.0.1 - mirle"));
    // -1: the quick connection belongs to no saved host.
    EXPECT_EQ(m_window->CurrentHostIndex(), -1);
    EXPECT_EQ(m_window->RemotePane()->GetHost().url, "http://127.0.0.1:1/quick/");

    m_window->close();
    // The saved host's folders are untouched, since index -1 points at none.
    EXPECT_EQ(m_window->GetProfile().hosts.at(0).remoteDir, "/saved/");
    EXPECT_EQ(m_window->GetProfile().hosts.at(0).localDir, m_dir + "/");
}

TEST_F(ShownWindowTest, HostListEditsAreKeptAndADeletedCurrentHostIsNotTouchedAtClose) {
    Host a;
    a.name = "A";
    a.url = "http://localhost:1/a/";
    a.localDir = m_dir + "/";
    Host b;
    b.name = "B";
    b.url = "http://127.0.0.1:1/b/";
    b.remoteDir = "/b/";
    Profile profile;
    profile.hosts = {a, b};
    // B is current from the start.
    profile.autoConnect = 1;
    Show(profile);
    EXPECT_EQ(m_window->CurrentHostIndex(), 1);
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("127.0.0.1 - mirle"));

    // "閉じる" after deleting B: the deletion stays, nothing connects.
    DialogScript::SetNext([](QDialog& dialog) {
        auto* list = dynamic_cast<CSiteListDlg*>(&dialog);
        ASSERT_NE(list, nullptr);
        SelectRow(list->List(), 1);
        // Answers the box the deletion shows before the list is closed.
        MessageBox::SetNextAnswer(QMessageBox::Ok);
        list->DeleteButton()->click();
        list->CloseButton()->click();
    });
    m_window->CommandAction(CguiDlg::kCommandConnect)->trigger();
    ASSERT_EQ(m_window->GetProfile().hosts.size(), 1u);
    EXPECT_EQ(m_window->GetProfile().hosts[0].name, "A");
    // The index stays 1 while only index 0 remains.
    EXPECT_EQ(m_window->CurrentHostIndex(), 1);

    // Index 1 now lies beyond the list: closing touches no host.
    m_window->close();
    ASSERT_EQ(m_window->GetProfile().hosts.size(), 1u);
    // A keeps its folders, because no host sits at index 1.
    EXPECT_EQ(m_window->GetProfile().hosts[0].localDir, m_dir + "/");
    EXPECT_EQ(m_window->GetProfile().hosts[0].remoteDir, "");
}

TEST_F(ShownWindowTest, ConnectFromTheHostListMovesTheLocalPaneOnlyForAHostWithAFolder) {
    fs::create_directories(m_dir + "/a");
    Host a;
    a.name = "A";
    a.url = "http://localhost:1/a/";
    a.localDir = m_dir + "/a/";
    Host b;
    b.name = "B";
    b.url = "http://127.0.0.1:1/b/";
    Profile profile;
    profile.hosts = {a, b};
    Show(profile);
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("mirle"));
    const std::string start = m_window->LocalPane()->GetCurrentFolder();

    // Selects one row in the host list and presses Connect.
    auto connectTo = [this](int row) {
        DialogScript::SetNext([row](QDialog& dialog) {
            auto* list = dynamic_cast<CSiteListDlg*>(&dialog);
            ASSERT_NE(list, nullptr);
            SelectRow(list->List(), row);
            list->ConnectButton()->click();
        });
        m_window->CommandAction(CguiDlg::kCommandConnect)->trigger();
    };
    connectTo(1);
    EXPECT_EQ(m_window->CurrentHostIndex(), 1);
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("127.0.0.1 - mirle"));
    // B has no local folder, so the pane stays put.
    EXPECT_EQ(m_window->LocalPane()->GetCurrentFolder(), start);
    connectTo(0);
    EXPECT_EQ(m_window->CurrentHostIndex(), 0);
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("localhost - mirle"));
    // A's folder moves both the pane and the path box.
    EXPECT_EQ(m_window->LocalPane()->GetCurrentFolder(), m_dir + "/a/");
    EXPECT_EQ(m_window->LocalPathBox()->currentText(), ToQString(m_dir + "/a/"));
}

// ---- Layout and splitters ------------------------------------------------

class LayoutTest : public ShownWindowTest {
protected:
    void SetUp() override {
        ShownWindowTest::SetUp();
        // Every layout test starts from a shown window on a default profile.
        Show(Profile{});
    }
    QRect Geometry(QWidget* widget) const { return widget->geometry(); }
    // The window grows by dx and dy, and the wait ends when the client area has grown by the same
    // amount, since the layout follows through the event loop.
    void ResizeBy(int dx, int dy) {
        QWidget* client = m_window->ClientArea();
        const QSize target = client->size() + QSize(dx, dy);
        m_window->resize(m_window->size() + QSize(dx, dy));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->size() == target; }, kTimeout));
    }
    // A pointer event on the client area, as the window system delivers it.
    void Mouse(QEvent::Type type, const QPoint& point, Qt::MouseButtons buttons) {
        QWidget* client = m_window->ClientArea();
        // A move carries no button of its own, while press and release are for the left button;
        // buttons gives what is held during the event.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, point, client->mapToGlobal(point), button, buttons, Qt::NoModifier);
        // sendEvent delivers at once, so the splitter phase can be read straight after each call.
        QApplication::sendEvent(client, &event);
    }
    // A full drag: hover, press, a move through the midpoint, a move to the end, release. The
    // phase must go Over, Dragging, Idle, and no grab may remain.
    void Drag(const QPoint& from, const QPoint& to) {
        Mouse(QEvent::MouseMove, from, Qt::NoButton);
        ASSERT_EQ(m_window->GetSplitterPhase(), SplitterTracker::Phase::Over);
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        ASSERT_EQ(m_window->GetSplitterPhase(), SplitterTracker::Phase::Dragging);
        Mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        Mouse(QEvent::MouseMove, to, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
        EXPECT_EQ(m_window->GetSplitterPhase(), SplitterTracker::Phase::Idle);
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    }
};

// The local pane's part of both panes' width.
double ShareOf(const CguiDlg& w) {
    // Widths as double so the quotient is a fraction: 300 and 600 give 1/3.
    const double local = w.LocalPane()->width();
    return local / (local + w.RemotePane()->width());
}

// The log pane shows whole lines only.
void ExpectWholeLogRows(const CguiDlg& w) {
    const CLogListCtrl* log = w.LogPane();
    // A closed log of height 0 has no rows to check.
    if (log->height() == 0) {
        return;
    }
    // Height less ChromeHeight must be whole rows: with chrome 4 and row 18, height 58 passes and
    // 60 fails.
    EXPECT_EQ((log->height() - log->ChromeHeight()) % log->RowHeight(), 0)
        << log->height() << " " << log->ChromeHeight() << " " << log->RowHeight();
    EXPECT_GE(log->height(), log->ChromeHeight() + log->RowHeight());
    if (log->isVisible()) {
        // Only a visible log has a laid-out viewport to check.
        EXPECT_EQ(log->viewport()->height() % log->RowHeight(), 0) << log->viewport()->height();
    }
}

TEST_F(LayoutTest, BothPanesShareTheWidthInProportionAndKeepTheirMinimum) {
    CguiDlg& w = *m_window;
    const QRect local = Geometry(w.LocalPane());
    const QRect remote = Geometry(w.RemotePane());
    const QRect log = Geometry(w.LogPane());
    const QRect localBox = Geometry(w.LocalPathBox());
    const QRect remoteBox = Geometry(w.RemotePathBox());
    const QRect remoteUp = Geometry(w.RemoteUpButton());
    // Left to right and top to bottom as in the template, with gaps between.
    EXPECT_LT(local.right(), remote.left());
    EXPECT_LT(localBox.right(), remoteUp.left());
    EXPECT_LT(remote.bottom(), log.top());
    // The log spans from the client area's left edge to the remote pane's right edge.
    EXPECT_EQ(log.left(), 0);
    EXPECT_EQ(log.right(), remote.right());
    // Both up buttons use one icon, the folder button another, at 16x16.
    EXPECT_EQ(w.LocalUpButton()->GetIconId(), kIconUpFolder);
    EXPECT_EQ(w.RemoteUpButton()->GetIconId(), kIconUpFolder);
    EXPECT_EQ(w.FolderButton()->GetIconId(), kIconFolder);
    EXPECT_EQ(w.LocalUpButton()->GetIconSize(), QSize(16, 16));
    // Each of the three buttons must have a tooltip.
    for (CIconButton* button : {w.LocalUpButton(), w.FolderButton(), w.RemoteUpButton()}) {
        EXPECT_FALSE(button->toolTip().isEmpty());
    }
    ExpectWholeLogRows(w);
    // The share before any resize, the reference for the later checks.
    const double share = ShareOf(w);

    // Wider and taller: both panes widen, the log keeps its height at the bottom.
    ResizeBy(300, 50);
    // Within one percent, since pane widths are whole pixels.
    EXPECT_NEAR(ShareOf(w), share, 0.01);
    EXPECT_GT(Geometry(w.LocalPane()).width(), local.width());
    // All 50 extra pixels of height go to the panes; the log moves down 50, widens by 300 and
    // keeps its height.
    EXPECT_EQ(Geometry(w.LocalPane()).height(), local.height() + 50);
    EXPECT_EQ(Geometry(w.RemotePane()).right(), remote.right() + 300);
    EXPECT_EQ(Geometry(w.LogPane()), log.adjusted(0, 50, 300, 50));
    EXPECT_EQ(Geometry(w.RemotePathBox()).right(), remoteBox.right() + 300);
    // The remote path box keeps its offset from the pane's left edge and grows on the right.
    EXPECT_EQ(Geometry(w.RemotePathBox()).left() - Geometry(w.RemotePane()).left(),
              remoteBox.left() - remote.left());
    EXPECT_EQ(Geometry(w.RemoteUpButton()).size(), remoteUp.size());
    // The local path box keeps its distance from the local pane's right edge.
    EXPECT_EQ(Geometry(w.LocalPathBox()).right() - Geometry(w.LocalPane()).right(),
              localBox.right() - local.right());

    // As small as the window goes: each pane keeps its minimum width, and
    // the remote pane no longer vanishes.
    m_window->resize(1, 1);
    QCoreApplication::processEvents();
    const int least = w.Minimums().paneWidth;
    // The minimum pane width must exceed 60 pixels.
    EXPECT_GT(least, 60);
    EXPECT_GE(Geometry(w.LocalPane()).width(), least);
    EXPECT_GE(Geometry(w.RemotePane()).width(), least);
    EXPECT_GE(Geometry(w.RemotePane()).height(), w.Minimums().paneHeight);
    // The remote pane's right edge stays inside the client area.
    EXPECT_LE(Geometry(w.RemotePane()).right(), w.ClientArea()->width());

    // Back to the old size: the old proportion, not the one the minimum forced.
    m_window->resize(w.minimumSize() + QSize(400, 200));
    QCoreApplication::processEvents();
    // The stored split comes back, not the share the minimums forced.
    EXPECT_NEAR(ShareOf(w), share, 0.01);
    ExpectWholeLogRows(w);
}

TEST_F(LayoutTest, VerticalSplitterStopsAtThePaneMinimumAndItsProportionSurvivesAResize) {
    CguiDlg& w = *m_window;
    // 200 pixels wider, so both extreme drags have room to stop at a minimum.
    ResizeBy(200, 0);
    const QRect box = Geometry(w.LocalPathBox());
    const QRect remote = Geometry(w.RemotePane());
    // Just right of the local path box and 20 pixels below the remote pane's top: the gap, where
    // hovering gives Over.
    const QPoint gap(box.x() + box.width(), remote.top() + 20);
    const int least = w.Minimums().paneWidth;

    // Far left of the client area: the local pane stops at its minimum, and the remote pane's
    // right edge stays.
    Drag(gap, QPoint(-200, gap.y()));
    EXPECT_EQ(Geometry(w.LocalPane()).width(), least);
    EXPECT_EQ(Geometry(w.RemotePane()).right(), remote.right());

    const QRect boxNow = Geometry(w.LocalPathBox());
    // The gap has moved, so it is found again before dragging far right; the remote pane stops at
    // its minimum.
    Drag(QPoint(boxNow.x() + boxNow.width(), gap.y()), QPoint(5000, gap.y()));
    EXPECT_EQ(Geometry(w.RemotePane()).width(), least);

    // A third of the way: the proportion holds at every size from now on.
    const QRect boxRight = Geometry(w.LocalPathBox());
    // A third of the span from the local pane's left to the remote pane's right: left 0 and right
    // 900 give 300.
    const int third = w.LocalPane()->x() + (remote.right() - w.LocalPane()->x()) / 3;
    Drag(QPoint(boxRight.x() + boxRight.width(), gap.y()), QPoint(third, gap.y()));
    const double share = ShareOf(w);
    EXPECT_NEAR(share, 1.0 / 3, 0.03);
    // The window's stored split agrees with the measured share.
    EXPECT_NEAR(w.Split().localShare, share, 0.001);
    // Wider, then narrower than the start: the dragged share holds at both sizes.
    ResizeBy(240, 0);
    EXPECT_NEAR(ShareOf(w), share, 0.01);
    ResizeBy(-300, 0);
    EXPECT_NEAR(ShareOf(w), share, 0.01);
}

TEST_F(LayoutTest, HorizontalSplitterStopsBelowThePaneTopAndAtTheLogBottom) {
    CguiDlg& w = *m_window;
    const QRect remote = Geometry(w.RemotePane());
    const QRect log = Geometry(w.LogPane());
    // The gap below the remote pane, at its horizontal centre.
    const QPoint gap(remote.center().x(), remote.y() + remote.height());
    const int row = w.LogPane()->RowHeight();

    // Up: the panes keep 24 pixels, less than a row more once the log has
    // settled on whole lines.
    Drag(gap, QPoint(gap.x(), -300));
    EXPECT_GE(Geometry(w.RemotePane()).height(), 24);
    // The range 24 to 24 + row - 1 allows for the log rounding to whole lines.
    EXPECT_LT(Geometry(w.RemotePane()).height(), 24 + row);
    // Both panes share a bottom edge, and the log's bottom stays put.
    EXPECT_EQ(Geometry(w.LocalPane()).bottom(), Geometry(w.RemotePane()).bottom());
    EXPECT_EQ(Geometry(w.LogPane()).bottom(), log.bottom());
    ExpectWholeLogRows(w);

    const QRect remoteNow = Geometry(w.RemotePane());
    // Dragged far below: the log closes to 0 at the old bottom, and the panes take its space.
    Drag(QPoint(gap.x(), remoteNow.y() + remoteNow.height()), QPoint(gap.x(), 5000));
    EXPECT_EQ(Geometry(w.LogPane()).height(), 0);
    EXPECT_EQ(Geometry(w.LogPane()).y(), log.y() + log.height());
    EXPECT_GT(Geometry(w.RemotePane()).height(), remote.height());

    // Resized taller, the log keeps its (closed) height at the bottom.
    ResizeBy(0, 40);
    EXPECT_EQ(Geometry(w.LogPane()).height(), 0);
    // The closed log moves down the 40 pixels with the bottom edge.
    EXPECT_EQ(Geometry(w.LogPane()).y(), log.y() + log.height() + 40);
}

TEST_F(MainWindowTest, FirstStartTakesTwoThirdsOfTheScreenAndTheSplitIsRememberedInTheSettings) {
    QRect screen;
    QRect opened;
    DialogScript::SetNext([&](QDialog& dialog) {
        CguiDlg* window = MainWindowOf(dialog);
        ASSERT_NE(window, nullptr);
        // The available screen area and the opened geometry are recorded before closing.
        screen = window->screen()->availableGeometry();
        opened = window->geometry();
        // The host list posted at start is not wanted here.
        DialogScript::SetNext([](QDialog&) {});
        window->close();
    });
    CguiApp::RunSession(m_settings);
    // Two thirds each way: an available 1920x1080 gives 1280x720.
    const QSize twoThirds = screen.size() * 2 / 3;
    // One pixel of slack, and never more than the screen itself.
    EXPECT_GE(opened.width(), std::min(twoThirds.width(), screen.width()) - 1);
    EXPECT_GE(opened.height(), std::min(twoThirds.height(), screen.height()) - 1);
    // The window's centre lies on the available screen area.
    EXPECT_TRUE(screen.contains(opened.center()));
    Profile saved = ReadSettings(kDefault);
    // The first split is saved between 400 and 600, and the log height above zero.
    EXPECT_GT(saved.paneSplit, 400);
    EXPECT_LT(saved.paneSplit, 600);
    EXPECT_GT(saved.logHeight, 0);

    // A split of 250 and a closed log are written for the second run.
    saved.paneSplit = 250;
    saved.logHeight = 0;
    WriteSettings(saved, kDefault);
    DialogScript::SetNext([](QDialog& dialog) {
        CguiDlg* window = MainWindowOf(dialog);
        ASSERT_NE(window, nullptr);
        // The saved 250 reopens as a local share of 0.25, with the log closed.
        EXPECT_NEAR(ShareOf(*window), 0.25, 0.01);
        EXPECT_EQ(window->LogPane()->height(), 0);
        DialogScript::SetNext([](QDialog&) {});
        window->close();
    });
    CguiApp::RunSession(m_settings);
    saved = ReadSettings(kDefault);
    // Both values survive the second session unchanged.
    EXPECT_EQ(saved.paneSplit, 250);
    EXPECT_EQ(saved.logHeight, 0);
}

// ---- A whole run against a real server -----------------------------------

class EndToEndTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        MIRLE_USE_SHARED_APACHE(m_server);
        // Cleared, then m_setup connects to /dav/ to put the test files in place.
        m_server->Clear();
        ASSERT_TRUE(m_setup.Connect(m_server->HttpUrl("/dav/")));
    }

    ApacheServer* m_server = nullptr;
    // A separate client that prepares the server before the program runs.
    MyWebDAV m_setup;
};

TEST_F(EndToEndTest, AutoConnectBrowseDownloadUploadAndCloseRemembersTheFolders) {
    const std::string local = m_dir + "/local/";
    // A local folder with a subfolder and a file to upload.
    fs::create_directories(local + "sub");
    WriteFile(local + "up.txt", "going up");
    // staging is only a source for Put; down.txt receives its content.
    WriteFile(m_dir + "/staging", "coming down");
    ASSERT_TRUE(m_setup.Put("/dav/down.txt", m_dir + "/staging"));
    // A remote subfolder to browse into later.
    ASSERT_TRUE(m_setup.MakeCollection("/dav/sub/"));
    // The update check asks the fixture too, and its answer is a log line.
    WriteFile(m_dir + "/staging", "mirle は最新版です");
    ASSERT_TRUE(m_setup.Put("/dav/version.txt", m_dir + "/staging"));
    // Replaces the update URL set in SetUp with the file just put.
    CguiDlg::SetUpdateCheckUrl(m_server->HttpUrl("/dav/version.txt"));

    Host host;
    host.name = "fixture";
    host.url = m_server->HttpUrl("/dav/");
    host.localDir = local;
    host.remoteDir = "/dav/";
    Profile profile;
    profile.hosts.push_back(host);
    // Index 0 is the fixture host, so the window connects to it at start.
    profile.autoConnect = 0;
    WriteSettings(profile, kDefault);

    DialogScript::SetNext([&](QDialog& dialog) {
        CguiDlg* window = MainWindowOf(dialog);
        ASSERT_NE(window, nullptr);
        CRemoteListCtrl* remote = window->RemotePane();
        CLocalListCtrl* localPane = window->LocalPane();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("127.0.0.1 - mirle"));
        // The local path box is at the host's folder before any listing arrives.
        EXPECT_EQ(window->LocalPathBox()->currentText(), ToQString(local));

        // The listing arrives and its folder shows in the path box.
        ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf(*remote, "down.txt") >= 0; }, kTimeout));
        EXPECT_EQ(window->RemotePathBox()->currentText(), QStringLiteral("/dav/"));
        EXPECT_TRUE(HasLogLine(*window, "SUCCESS PROPFIND \"/dav/\""));

        // Download into the local folder; the local pane is listed again.
        SelectRow(remote, RowOf(*remote, "down.txt"));
        // Download acts on the selection just set.
        remote->DownloadSelection();
        ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf(*localPane, "down.txt") >= 0; }, kTimeout));
        EXPECT_EQ(ReadFile(local + "down.txt"), "coming down");
        // The log line names the method, then the source and target in quotes.
        EXPECT_TRUE(
            HasLogLine(*window, "SUCCESS GET \"/dav/down.txt\" -> \"" + local + "down.txt\""));

        // Upload from the local pane into the remote folder.
        SelectRow(localPane, RowOf(*localPane, "up.txt"));
        localPane->UploadSelection();
        ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf(*remote, "up.txt") >= 0; }, kTimeout));
        // Read from the server's disk through LocalPath.
        EXPECT_EQ(ReadFile(m_server->LocalPath("/dav/up.txt")), "going up");
        EXPECT_TRUE(HasLogLine(*window, "SUCCESS PUT \"" + local + "up.txt\" -> \"/dav/up.txt\""));

        // The version text put earlier appears as a log line.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return HasLogLine(*window, "mirle は最新版です"); }, kTimeout));

        // The remote path box: a folder the server does not have leaves the
        // pane where it is; one it has is listed and shown.
        const int shown = MessageBox::ShownCount();
        CPathBox* remoteBox = window->RemotePathBox();
        // No trailing slash is typed; the message shows /dav/missing/ with one added.
        remoteBox->lineEdit()->setText(QStringLiteral("/dav/missing"));
        QTest::keyClick(remoteBox->lineEdit(), Qt::Key_Return);
        // The listing fails after the event loop has run, so the box count is polled.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return MessageBox::ShownCount() == shown + 1; }, kTimeout));
        EXPECT_TRUE(MessageBox::LastText().startsWith(
            QStringLiteral("フォルダ[/dav/missing/]の一覧を取得できませんでした。")))
            << MessageBox::LastText().toStdString();
        // The pane, its rows and the box text all stay at /dav/.
        EXPECT_EQ(remote->GetCurrentFolder(), "/dav/");
        EXPECT_GE(RowOf(*remote, "down.txt"), 0);
        EXPECT_EQ(remoteBox->currentText(), QStringLiteral("/dav/"));
        // A relative name resolves against /dav/ to /dav/sub/.
        remoteBox->lineEdit()->setText(QStringLiteral("sub"));
        QTest::keyClick(remoteBox->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return remote->GetCurrentFolder() == "/dav/sub/"; }, kTimeout));
        EXPECT_EQ(RowOf(*remote, "down.txt"), -1);
        // The new folder heads the history, and the old one follows.
        EXPECT_EQ(remoteBox->itemText(0), QStringLiteral("/dav/sub/"));
        EXPECT_EQ(remoteBox->itemText(1), QStringLiteral("/dav/"));

        // Into the subfolders on both sides, then the close box.
        remote->ShowFolder("/dav/sub/");
        localPane->ShowFolder(local + "sub/");
        // Waits until the remote listing shows in the box.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window->RemotePathBox()->currentText() == QStringLiteral("/dav/sub/"); },
            kTimeout));
        // Waits for an empty queue, so no transfer is running at close.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return TaskDispatcher::GetInstance().GetQueueCount() == 0; }, kTimeout));
        window->close();
    });
    CguiApp::RunSession(m_settings);
    EXPECT_EQ(DialogScript::Pending(), 0);

    const Profile saved = ReadSettings(kDefault);
    ASSERT_EQ(saved.hosts.size(), 1u);
    // The last folders on both sides are saved into the host, and autoConnect stays 0.
    EXPECT_EQ(saved.hosts[0].remoteDir, "/dav/sub/");
    EXPECT_EQ(saved.hosts[0].localDir, local + "sub/");
    EXPECT_EQ(saved.autoConnect, 0);
    // The window size is written at exit.
    EXPECT_GT(saved.windowWidth, 0);
    EXPECT_GT(saved.windowHeight, 0);
}

}  // namespace
