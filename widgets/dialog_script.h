#pragma once

#include <functional>

class QDialog;

// Runs the program's own modal dialogs. Tests queue a script (SetNext) that
// gets the next dialog shown, types and clicks in it like a user and closes
// it; the dialog then never enters a modal loop, so no test races a timer
// against one. Without a script the dialog runs as usual.
class DialogScript {
public:
    using Script = std::function<void(QDialog& dialog)>;

    // QDialog::exec, or the next queued script. A script that leaves the
    // dialog open counts as the user closing it: Rejected.
    static int Exec(QDialog& dialog);

    static void SetNext(Script script);
    static int Pending();
    static void Clear();
};
