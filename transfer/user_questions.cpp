/*
 * Implements PendingAnswer as a one-shot answer where the first Resolve or Cancel wins, and gives
 * the default certificate and choice questions, which answer at once with the cancel value.
 */
#include "transfer/user_questions.h"

bool PendingAnswer::Resolve(int value) {
    {
        MutexLock lock(m_mutex);
        // A later Resolve or Cancel leaves the first answer in place.
        if (m_value.has_value()) {
            return false;
        }
        m_value = value;
    }
    m_answered.notify_all();
    return true;
}

bool PendingAnswer::IsResolved() const {
    MutexLock lock(m_mutex);
    return m_value.has_value();
}

int PendingAnswer::Wait() {
    MutexLock lock(m_mutex);
    // The loop re-checks after each wake, so a wake with no answer yet keeps waiting.
    while (!m_value.has_value()) {
        m_mutex.Wait(m_answered);
    }
    return *m_value;
}

std::string OverwriteTargetQuestion(const std::string& targetPath) {
    return "上書きしますか？\n" + targetPath;
}

void UserQuestions::AskCertificate(std::uint32_t, const ServerCertificateFacts&,
                                   std::shared_ptr<PendingAnswer> answer) {
    // Resolving at once means the worker's Wait returns immediately with the cancel value.
    answer->Cancel();
}

void UserQuestions::AskChoice(std::uint32_t, const std::string&, const std::vector<std::string>&,
                              std::shared_ptr<PendingAnswer> answer) {
    answer->Cancel();
}
