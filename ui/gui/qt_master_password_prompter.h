#pragma once

#include "app/startup.h"

class QWidget;

// The start-up questions as the program's dialogs: the master-password
// dialog in start-up mode and message boxes.
class QtMasterPasswordPrompter : public MasterPasswordPrompter {
public:
    explicit QtMasterPasswordPrompter(QWidget* parent = nullptr) : m_parent(parent) {}

    std::optional<std::string> AskMasterPassword() override;
    bool AskYesNo(const std::string& text) override;
    void ShowMessage(const std::string& text) override;

private:
    QWidget* m_parent;
};
