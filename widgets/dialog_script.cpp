#include "widgets/dialog_script.h"

#include <QDialog>
#include <deque>

namespace {
// Touched on the window thread only.
std::deque<DialogScript::Script> g_scripts;
}  // namespace

int DialogScript::Exec(QDialog& dialog) {
    if (g_scripts.empty()) {
        return dialog.exec();
    }
    Script script = std::move(g_scripts.front());
    g_scripts.pop_front();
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

int DialogScript::Pending() {
    return static_cast<int>(g_scripts.size());
}

void DialogScript::Clear() {
    g_scripts.clear();
}
