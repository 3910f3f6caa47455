#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/mutex.h"
#include "transfer/user_questions.h"

class QMessageBox;
class QWidget;

// Puts the workers' questions to the user on the window thread. It must be
// made on the window thread and outlive the workers that use it (the dispatcher
// joins them before it goes).
//
// A worker's call only queues the question and wakes the window thread; the
// worker then waits on its PendingAnswer. The window thread shows the dialog
// without blocking (the overwrite question is modeless, so the progress
// window's Cancel stays reachable) and resolves the answer when the user
// chooses. A cancel that resolves the answer first closes a dialog still
// showing. Nothing here can leave a worker waiting for good: a question that
// arrives after this object is gone, once the application is quitting, or that
// is still queued when this object is destroyed is answered "cancel".
class QtUserQuestions : public QObject, public UserQuestions {
    Q_OBJECT
public:
    explicit QtUserQuestions(QObject* parent = nullptr);
    ~QtUserQuestions() override;

    // Worker threads.
    void AskOverwrite(std::uint32_t workerId, TaskDoneTarget* owner, const std::string& path,
                      std::shared_ptr<PendingAnswer> answer) override;
    void AskYesNo(std::uint32_t workerId, const std::string& text,
                  std::shared_ptr<PendingAnswer> answer) override;
    void AskCertificate(std::uint32_t workerId, const ServerCertificateFacts& facts,
                        std::shared_ptr<PendingAnswer> answer) override;
    void AskChoice(std::uint32_t workerId, const std::string& text,
                   const std::vector<std::string>& buttons,
                   std::shared_ptr<PendingAnswer> answer) override;

    // Window thread: the questions on screen now.
    std::size_t OpenCount() const { return m_open.size(); }

private slots:
    // Shows the questions the workers have queued.
    void TakeQueued();

private:
    struct Question {
        bool overwrite = false;
        TaskDoneTarget* owner = nullptr;
        std::string text;
        std::shared_ptr<PendingAnswer> answer;
        bool certificate = false;  // the certificate question, about `facts`
        ServerCertificateFacts facts;
        std::vector<std::string> buttons;  // a choice question's answers
    };
    struct OpenQuestion {
        QPointer<QDialog> dialog;  // null until a message box runs
        bool messageBox = false;
        std::shared_ptr<PendingAnswer> answer;
        bool closing = false;  // done() already asked for
    };

    void Queue(Question question);
    void ShowOverwrite(const Question& question);
    void ShowYesNo(const Question& question);
    void ShowChoice(const Question& question);
    // Hands a message box, once it runs, to the open question `id`.
    static std::function<void(QMessageBox*)> OpenedHook(QPointer<QtUserQuestions> self, int id);
    void ShowCertificate(const Question& question);
    // Shows a question's dialog without blocking; its result answers.
    void ShowModeless(QDialog* dialog, std::shared_ptr<PendingAnswer> answer);
    void CloseAnswered();
    void CancelAll();

    // Guards the hand-over from the workers.
    Mutex m_mutex;
    // Gone or quitting: every question is cancelled.
    bool m_closed GUARDED_BY(m_mutex) = false;
    std::vector<Question> m_queued GUARDED_BY(m_mutex);

    // Window thread only.
    std::map<int, OpenQuestion> m_open;
    int m_nextOpen = 0;
    QTimer m_watch;  // closes dialogs whose answer came from a cancel
};
