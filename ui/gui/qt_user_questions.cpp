#include "ui/gui/qt_user_questions.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>
#include <utility>

#include "transfer/task_notify.h"
#include "ui/gui/certificate_dlg.h"
#include "ui/gui/overwrite_dlg.h"
#include "widgets/dialog_script.h"
#include "widgets/message_box.h"
#include "widgets/qt_text.h"
#include "widgets/window_front.h"

namespace {

// How often an open question looks whether a cancel has answered it.
constexpr int kWatchPeriodMs = 20;

// The window a question belongs to: its owner, else the window of the
// moment, so that the main window does not block it.
QWidget* QuestionParent(TaskDoneTarget* owner) {
    if (auto* widget = dynamic_cast<QWidget*>(owner)) {
        return widget;
    }
    return OwnerWindow();
}

}  // namespace

std::function<void(QMessageBox*)> QtUserQuestions::OpenedHook(QPointer<QtUserQuestions> self,
                                                              int id) {
    // The box is known from the moment it runs, so that a cancel answering
    // the question meanwhile can close it.
    return [self, id](QMessageBox* box) {
        if (!self.isNull()) {
            if (const auto open = self->m_open.find(id); open != self->m_open.end()) {
                open->second.dialog = box;
            }
        }
    };
}

QtUserQuestions::QtUserQuestions(QObject* parent) : QObject(parent) {
    m_watch.setInterval(kWatchPeriodMs);
    connect(&m_watch, &QTimer::timeout, this, &QtUserQuestions::CloseAnswered);
    // Once the event loop is over nobody would show a later question.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, &QtUserQuestions::CancelAll);
    }
}

QtUserQuestions::~QtUserQuestions() {
    // Wake-ups queued for this object die with it; their questions are
    // answered here.
    CancelAll();
}

void QtUserQuestions::AskOverwrite(std::uint32_t /*workerId*/, TaskDoneTarget* owner,
                                   const std::string& path, std::shared_ptr<PendingAnswer> answer) {
    Queue(Question{true, owner, path, std::move(answer), false, {}, {}});
}

void QtUserQuestions::AskYesNo(std::uint32_t /*workerId*/, const std::string& text,
                               std::shared_ptr<PendingAnswer> answer) {
    Queue(Question{false, nullptr, text, std::move(answer), false, {}, {}});
}

void QtUserQuestions::AskCertificate(std::uint32_t /*workerId*/,
                                     const ServerCertificateFacts& facts,
                                     std::shared_ptr<PendingAnswer> answer) {
    Queue(Question{
        false, nullptr, CertificateQuestionText(facts), std::move(answer), true, facts, {}});
}

void QtUserQuestions::AskChoice(std::uint32_t /*workerId*/, const std::string& text,
                                const std::vector<std::string>& buttons,
                                std::shared_ptr<PendingAnswer> answer) {
    Question question{false, nullptr, text, std::move(answer), false, {}, {}};
    question.buttons = buttons;
    Queue(std::move(question));
}

void QtUserQuestions::Queue(Question question) {
    {
        MutexLock lock(m_mutex);
        if (!m_closed && QCoreApplication::instance() != nullptr &&
            !QCoreApplication::closingDown()) {
            // One wake-up serves every question queued before it is handled.
            const bool wake = m_queued.empty();
            m_queued.push_back(std::move(question));
            if (wake) {
                // By name: the queued call is then made and read inside the
                // toolkit alone, and the questions themselves pass under
                // m_mutex, which race checkers can follow.
                QMetaObject::invokeMethod(this, "TakeQueued", Qt::QueuedConnection);
            }
            return;
        }
    }
    question.answer->Cancel();
}

void QtUserQuestions::TakeQueued() {
    std::vector<Question> questions;
    {
        MutexLock lock(m_mutex);
        questions.swap(m_queued);
    }
    QPointer<QtUserQuestions> self(this);
    for (std::size_t i = 0; i < questions.size(); ++i) {
        if (self.isNull()) {
            // Destroyed inside a message box's loop: nobody will ask the rest.
            questions[i].answer->Cancel();
            continue;
        }
        if (questions[i].certificate) {
            ShowCertificate(questions[i]);
        } else if (questions[i].overwrite) {
            ShowOverwrite(questions[i]);
        } else if (!questions[i].buttons.empty()) {
            ShowChoice(questions[i]);
        } else {
            ShowYesNo(questions[i]);
        }
    }
}

void QtUserQuestions::ShowOverwrite(const Question& question) {
    // A worker cancelled before its question came up needs no dialog; its
    // owner may even be gone by now.
    if (question.answer->IsResolved()) {
        return;
    }
    COverwriteDlg::NoteQuestion(question.text);
    OverwriteAnswer hooked = OverwriteAnswer::Cancel;
    if (DialogScript::TakeAnswer(hooked)) {
        question.answer->Resolve(static_cast<int>(hooked));
        return;
    }
    auto* dialog = new COverwriteDlg(QuestionParent(question.owner));
    dialog->SetPath(question.text);
    ShowModeless(dialog, question.answer);
}

void QtUserQuestions::ShowCertificate(const Question& question) {
    if (question.answer->IsResolved()) {
        return;
    }
    CertificateAnswer hooked = CertificateAnswer::Cancel;
    if (DialogScript::TakeAnswer(hooked)) {
        question.answer->Resolve(static_cast<int>(hooked));
        return;
    }
    auto* dialog = new CCertificateDlg(QuestionParent(nullptr));
    dialog->SetFacts(question.facts);
    ShowModeless(dialog, question.answer);
}

void QtUserQuestions::ShowModeless(QDialog* dialog, std::shared_ptr<PendingAnswer> answer) {
    // Modeless, unlike a plain modal question: the worker waits, not the
    // window thread, so the panes and the progress window's Cancel stay
    // usable while the question is open.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int id = m_nextOpen++;
    connect(dialog, &QDialog::finished, dialog, [answer](int value) { answer->Resolve(value); });
    connect(dialog, &QDialog::finished, this, [this, id] { m_open.erase(id); });
    // A dialog that goes with its owner, unanswered, must not leave the
    // worker waiting.
    connect(dialog, &QObject::destroyed, [answer] { answer->Cancel(); });
    m_open[id] = OpenQuestion{dialog, false, answer};
    m_watch.start();
    // In front of the progress window that opened meanwhile, and the window
    // that takes the keys: Enter answers with the default button at once.
    ShowInFront(dialog);
}

void QtUserQuestions::ShowYesNo(const Question& question) {
    if (question.answer->IsResolved()) {
        return;
    }
    const int id = m_nextOpen++;
    m_open[id] = OpenQuestion{nullptr, true, question.answer};
    m_watch.start();
    QPointer<QtUserQuestions> self(this);
    const QMessageBox::StandardButton button = MessageBox::Ask(
        QuestionParent(nullptr), ToQString(question.text), QMessageBox::Yes | QMessageBox::No,
        QMessageBox::Question, OpenedHook(self, id));
    question.answer->Resolve(button == QMessageBox::Yes ? kAnswerYes : kAnswerNo);
    if (!self.isNull()) {
        m_open.erase(id);
    }
}

void QtUserQuestions::ShowChoice(const Question& question) {
    if (question.answer->IsResolved()) {
        return;
    }
    const int id = m_nextOpen++;
    m_open[id] = OpenQuestion{nullptr, true, question.answer};
    m_watch.start();
    QStringList labels;
    for (const std::string& label : question.buttons) {
        labels.push_back(ToQString(label));
    }
    QPointer<QtUserQuestions> self(this);
    const int chosen = MessageBox::Choose(QuestionParent(nullptr), ToQString(question.text), labels,
                                          -1, QMessageBox::Question, OpenedHook(self, id));
    question.answer->Resolve(chosen);
    if (!self.isNull()) {
        m_open.erase(id);
    }
}

void QtUserQuestions::CloseAnswered() {
    std::vector<std::pair<QPointer<QDialog>, int>> toClose;
    for (auto it = m_open.begin(); it != m_open.end();) {
        OpenQuestion& open = it->second;
        if (!open.answer->IsResolved() || open.closing) {
            ++it;
            continue;
        }
        if (!open.messageBox && open.dialog.isNull()) {
            it = m_open.erase(it);
            continue;
        }
        if (!open.dialog.isNull()) {
            open.closing = true;
            toClose.emplace_back(open.dialog, open.messageBox
                                                  ? static_cast<int>(QMessageBox::No)
                                                  : static_cast<int>(OverwriteAnswer::Cancel));
        }
        ++it;
    }
    // Closing runs the dialogs' finished handlers, which change m_open.
    for (auto& [dialog, value] : toClose) {
        if (!dialog.isNull()) {
            dialog->done(value);
        }
    }
    if (m_open.empty()) {
        m_watch.stop();
    }
}

void QtUserQuestions::CancelAll() {
    std::vector<Question> queued;
    {
        MutexLock lock(m_mutex);
        m_closed = true;
        queued.swap(m_queued);
    }
    for (Question& question : queued) {
        question.answer->Cancel();
    }
    std::vector<QPointer<QDialog>> dialogs;
    for (auto& [id, open] : m_open) {
        open.answer->Cancel();
        if (!open.dialog.isNull()) {
            dialogs.push_back(open.dialog);
        }
    }
    for (QPointer<QDialog>& dialog : dialogs) {
        if (!dialog.isNull()) {
            auto* box = qobject_cast<QMessageBox*>(dialog.data());
            dialog->done(box != nullptr ? static_cast<int>(QMessageBox::No)
                                        : static_cast<int>(OverwriteAnswer::Cancel));
        }
    }
    m_watch.stop();
}
