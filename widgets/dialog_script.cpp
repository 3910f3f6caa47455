/*
 * Runs dialogs either normally or under test control: Exec hands the next queued script a shown,
 * non-modal dialog, and TakeAnswer pops answers kept in a separate queue per requested type. Both
 * queues are process-wide, filled by SetNext and Queue and emptied by use or Clear.
 */
#include "widgets/dialog_script.h"

#include <QDialog>
#include <deque>
#include <unordered_map>

namespace {
// Touched on the window thread only.
std::deque<DialogScript::Script> g_scripts;
std::unordered_map<std::type_index, std::deque<std::any>> g_answers;
}  // namespace

int DialogScript::Exec(QDialog& dialog) {
    if (g_scripts.empty()) {
        return dialog.exec();
    }
    Script script = std::move(g_scripts.front());
    g_scripts.pop_front();
    // Preset so that a script which only hides the dialog yields Rejected; an accept or reject
    // inside the script overrides it.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    script(dialog);
    if (dialog.isVisible()) {
        dialog.reject();
    }
    return dialog.result();
}

void DialogScript::SetNext(Script script) {
    g_scripts.push_back(std::move(script));
}

void DialogScript::Queue(std::type_index type, std::any answer) {
    g_answers[type].push_back(std::move(answer));
}

bool DialogScript::Take(std::type_index type, std::any& answer) {
    const auto queue = g_answers.find(type);
    if (queue == g_answers.end() || queue->second.empty()) {
        return false;
    }
    answer = std::move(queue->second.front());
    queue->second.pop_front();
    return true;
}

int DialogScript::Pending() {
    std::size_t pending = g_scripts.size();
    for (const auto& entry : g_answers) {
        pending += entry.second.size();
    }
    return static_cast<int>(pending);
}

void DialogScript::Clear() {
    g_scripts.clear();
    g_answers.clear();
}
