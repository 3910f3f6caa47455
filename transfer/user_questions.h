#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/mutex.h"
#include "webdav/certificate_trust.h"

class TaskDoneTarget;

// The answer to the overwrite question. The values are those the dialog
// returns; they are not the toolkit's button ids.
enum class OverwriteAnswer : int {
    Overwrite = 0,     // "はい": write this file
    Cancel = 1,        // "キャンセル", Escape, closing the dialog: stop the whole transfer
    Skip = 2,          // "いいえ": leave this file, go on with the next
    OverwriteAll = 3,  // "すべて上書き": write this and every later file without asking
};

// The answers of the yes/no question.
inline constexpr int kAnswerNo = 0;
inline constexpr int kAnswerYes = 1;

// One question a worker waits on. The window thread gives the answer with
// Resolve; the worker's cancel request gives the cancel answer with Cancel.
// Whichever comes first counts, every later call is ignored, so a dialog that
// is answered after its worker gave up does no harm.
//
// Threads: Resolve, Cancel and IsResolved from any thread; Wait on the worker
// thread only. The window side keeps its shared_ptr for as long as its dialog
// is open, so the object outlives whichever side ends first.
class PendingAnswer {
public:
    // `cancelValue` is what Cancel resolves to: OverwriteAnswer::Cancel for the
    // overwrite question, kAnswerNo for yes/no.
    explicit PendingAnswer(int cancelValue) : m_cancelValue(cancelValue) {}
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;

    // True when this call gave the answer, false when there already was one.
    bool Resolve(int value) EXCLUDES(m_mutex);
    bool Cancel() { return Resolve(m_cancelValue); }

    // True once there is an answer. The window side may poll it to close a
    // dialog whose worker was cancelled meanwhile.
    bool IsResolved() const EXCLUDES(m_mutex);

    // Blocks until there is an answer and returns it.
    int Wait() EXCLUDES(m_mutex);

private:
    const int m_cancelValue;
    mutable Mutex m_mutex;
    std::condition_variable m_answered;
    std::optional<int> m_value GUARDED_BY(m_mutex);
};

// The questions a worker puts to the user. The window side implements it; a
// worker never touches a widget. Both calls come from a worker thread and must
// not wait for the user there: they hand the question to the window thread
// (the Qt side posts an event to it), which shows the dialog and calls
// answer->Resolve with the user's choice. The worker then waits on `answer`,
// and a cancel request for the worker ends that wait with the cancel answer.
//
// `workerId` names the asking worker (its progress window, say).
class UserQuestions {
public:
    virtual ~UserQuestions() = default;

    // "上書き確認" for the existing target `path` (a local path for a
    // download, a remote one for an upload). Answer with an OverwriteAnswer
    // value; values outside it mean "write this file". `owner` is the window
    // to own the dialog, or null for none.
    virtual void AskOverwrite(std::uint32_t workerId, TaskDoneTarget* owner,
                              const std::string& path, std::shared_ptr<PendingAnswer> answer) = 0;

    // A yes/no message box with the question icon and `text` (its lines
    // separated by "\n"). Answer kAnswerYes or kAnswerNo.
    virtual void AskYesNo(std::uint32_t workerId, const std::string& text,
                          std::shared_ptr<PendingAnswer> answer) = 0;

    // The server's certificate does not verify (`facts`, the question's text
    // from CertificateQuestionText). Answer with a CertificateAnswer value.
    // By default nobody is asked and nothing is sent: the answer is Cancel.
    virtual void AskCertificate(std::uint32_t workerId, const ServerCertificateFacts& facts,
                                std::shared_ptr<PendingAnswer> answer);

    // A question with answers of its own: `text` and one button per entry of
    // `buttons`, in order. Answer with the index of the chosen button; the
    // last button is the one Escape and the close box give. By default nobody
    // is asked and the answer is the cancel value the worker set.
    virtual void AskChoice(std::uint32_t workerId, const std::string& text,
                           const std::vector<std::string>& buttons,
                           std::shared_ptr<PendingAnswer> answer);
};

// The text of the question before a move or copy onto an existing target.
std::string OverwriteTargetQuestion(const std::string& targetPath);
