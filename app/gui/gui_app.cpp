#include "app/gui/gui_app.h"

#include <QIcon>
#include <clocale>

#include "app/startup.h"
#include "log/log.h"
#include "platform/gui/selection_time_filter.h"
#include "transfer/task_dispatcher.h"
#include "transfer/transfer_thread.h"
#include "ui/gui/gui_dlg.h"
#include "ui/gui/qt_master_password_prompter.h"
#include "ui/gui/qt_progress_window.h"
#include "ui/gui/qt_translations.h"
#include "ui/gui/qt_user_questions.h"
#include "ui/gui/task_manager_dlg.h"
#include "webdav/certificate_trust.h"
#include "webdav/webdav.h"
#include "widgets/dialog_script.h"
#include "widgets/message_box.h"
#include "widgets/qt_text.h"

TransferEngineWindows::TransferEngineWindows(TaskDispatcher& dispatcher)
    : m_questions(std::make_unique<QtUserQuestions>()),
      m_progressWindows(std::make_unique<QtProgressWindowFactory>()) {
    InstallTransferThreadFactory(dispatcher, m_questions.get());
    dispatcher.SetProgressWindowFactory(m_progressWindows.get());
}

TransferEngineWindows::~TransferEngineWindows() = default;

CguiApp::CguiApp(int& argc, char** argv) : QApplication(argc, argv) {
    setWindowIcon(ApplicationIcon());
    // Lets the desktop match the windows to the menu entry and its icon.
    setDesktopFileName(QStringLiteral("mirle"));
    InstallQtTranslations(*this);
    InstallBogusSelectionTimeFilter(*this);
    TaskDispatcher& dispatcher = TaskDispatcher::GetInstance();
    // A library that fails to start shows itself in the operations that fail.
    webdav::WebDAV::Init();
    m_engineWindows = std::make_unique<TransferEngineWindows>(dispatcher);
    m_taskManager = std::make_unique<TaskManagerSlot>(this, dispatcher);
}

QIcon CguiApp::ApplicationIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/mirle/mirle-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

CguiApp::~CguiApp() {
    m_taskManager.reset();
    // The main window's remote pane has joined its workers already; this only
    // makes sure none is left to use the library after it has ended.
    TaskDispatcher::GetInstance().StopAll();
    webdav::WebDAV::Exit();
    Log::Destroy();
    TaskDispatcher::DestroyInstance();
    // The questions and progress windows outlive the workers that used them.
    m_engineWindows.reset();
}

bool CguiApp::InitInstance() {
    // The program's byte strings follow the locale's code set.
    std::setlocale(LC_ALL, "");
    RunSession(GetSettingsFilePath());
    return false;
}

void CguiApp::RunSession(const std::string& settingsPath) {
    Profile profile;
    QtMasterPasswordPrompter prompter;
    const bool isDefault = SettleMasterPasswordAndLoad(profile, settingsPath, prompter);
    CertificateTrust::Instance().SetPins(profile.certificatePins);

    {
        CguiDlg window(profile, isDefault);
        DialogScript::Exec(window);
        profile = window.GetProfile();
        // The window goes before the save: its remote pane joins the workers
        // and deletes the local copies of opened files.
    }

    // The workers pin the certificates the user trusts always while the
    // window runs; they are saved with the rest.
    profile.certificatePins = CertificateTrust::Instance().Pins();
    std::string error;
    if (!profile.Save(settingsPath, &error)) {
        if (error.empty()) {
            error = "設定ファイルを保存できませんでした: " + settingsPath;
        }
        MessageBox::Inform(nullptr, ToQString(error), QMessageBox::Warning);
    }
}

bool CguiApp::event(QEvent* event) {
    if (m_taskManager && m_taskManager->HandleEvent(event)) {
        return true;
    }
    return QApplication::event(event);
}
