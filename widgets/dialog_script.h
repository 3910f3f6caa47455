#pragma once

#include <any>
#include <functional>
#include <typeindex>
#include <utility>

class QDialog;

// Runs the program's own modal dialogs. Tests queue a script (SetNext) that
// gets the next dialog shown, types and clicks in it like a user and closes
// it; the dialog then never enters a modal loop, so no test races a timer
// against one. Without a script the dialog runs as usual.
//
// Dialogs that return an answer rather than a QDialog result take it from
// the same place: a test queues an answer (QueueAnswer) and the next dialog
// asking for an answer of that type gives it without showing anything. Each
// type keeps its own queue, so a box's button is never taken for a folder.
// Window thread only, as the dialogs are.
class DialogScript {
public:
    using Script = std::function<void(QDialog& dialog)>;

    // QDialog::exec, or the next queued script. A script that leaves the
    // dialog open counts as the user closing it: Rejected.
    static int Exec(QDialog& dialog);

    static void SetNext(Script script);

    template <typename T>
    static void QueueAnswer(T answer) {
        Queue(typeid(T), std::any(std::move(answer)));
    }
    // The oldest queued answer of type T, if there is one.
    template <typename T>
    static bool TakeAnswer(T& answer) {
        std::any taken;
        if (!Take(typeid(T), taken)) {
            return false;
        }
        answer = std::any_cast<T>(std::move(taken));
        return true;
    }

    // Scripts and answers queued and not yet used.
    static int Pending();
    static void Clear();

private:
    static void Queue(std::type_index type, std::any answer);
    static bool Take(std::type_index type, std::any& answer);
};
