#include "transfer/user_questions.h"

bool PendingAnswer::Resolve(int value) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_value.has_value()) {
            return false;
        }
        m_value = value;
    }
    m_answered.notify_all();
    return true;
}

bool PendingAnswer::IsResolved() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_value.has_value();
}

int PendingAnswer::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_answered.wait(lock, [this] { return m_value.has_value(); });
    return *m_value;
}

std::string OverwriteTargetQuestion(const std::string& targetPath) {
    return "上書きしますか？\n" + targetPath;
}

void UserQuestions::AskCertificate(std::uint32_t, const ServerCertificateFacts&,
                                   std::shared_ptr<PendingAnswer> answer) {
    answer->Cancel();
}

void UserQuestions::AskChoice(std::uint32_t, const std::string&, const std::vector<std::string>&,
                              std::shared_ptr<PendingAnswer> answer) {
    answer->Cancel();
}
