#pragma once

#include <QApplication>
#include <QIcon>
#include <memory>
#include <string>

class QtProgressWindowFactory;
class QtUserQuestions;
class TaskDispatcher;
class TaskManagerSlot;

// The window side of the transfer engine: the questions workers put to the
// user and the progress window of each task, installed in the dispatcher
// together with the transfer-thread workers. It must outlive every worker,
// so it goes only after the dispatcher has joined them.
class TransferEngineWindows {
public:
    explicit TransferEngineWindows(TaskDispatcher& dispatcher);
    ~TransferEngineWindows();
    TransferEngineWindows(const TransferEngineWindows&) = delete;
    TransferEngineWindows& operator=(const TransferEngineWindows&) = delete;

private:
    std::unique_ptr<QtUserQuestions> m_questions;
    std::unique_ptr<QtProgressWindowFactory> m_progressWindows;
};

// The application object. Constructing it sets up the task dispatcher, the
// log and the WebDAV library; destroying it ends them in reverse (the task
// manager window, the WebDAV library, the log, the dispatcher). It owns the
// task manager window, which opens and closes through events posted to it.
class CguiApp : public QApplication {
    Q_OBJECT
public:
    CguiApp(int& argc, char** argv);
    ~CguiApp() override;

    // The whole run: settles the master password, loads the settings, runs
    // the main window until it closes and saves the settings. Always false:
    // the program ends afterwards.
    bool InitInstance();

    // The run on the settings file `settingsPath`, after the toolkit is up.
    // A save that fails is reported in a message box.
    static void RunSession(const std::string& settingsPath);

    TaskManagerSlot& TaskManager() { return *m_taskManager; }

    // The program's icon in every size built into it; every window shows it.
    static QIcon ApplicationIcon();

protected:
    bool event(QEvent* event) override;

private:
    std::unique_ptr<TransferEngineWindows> m_engineWindows;
    std::unique_ptr<TaskManagerSlot> m_taskManager;
};
