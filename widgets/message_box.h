#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

// The program's message boxes. Tests queue the answer the next box gives
// (DialogScript::QueueAnswer: a QMessageBox::StandardButton for Ask and
// Inform, a Choice for Choose) and the box is then not shown at all, so no
// test races a timer against a modal loop.
class MessageBox {
public:
    // The answer of a Choose: the index of the button, a type of its own so
    // that a queued index is never taken for a standard button.
    struct Choice {
        int index;
    };

    // OK/Cancel, Yes/No or a single OK, as QMessageBox::StandardButtons; the
    // caption is the program's name. Returns the button chosen. `opened`, when
    // given, receives the box just before it runs, for a caller that may have
    // to close it from outside; a queued test answer shows no box and calls
    // no `opened`.
    static QMessageBox::StandardButton Ask(
        QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::Icon icon = QMessageBox::Question,
        const std::function<void(QMessageBox*)>& opened = nullptr);
    // A question with answers of its own, one button per label in order;
    // returns the index of the one chosen. Escape and the close box give
    // `escapeIndex` (-1: the last one). `opened` as for Ask.
    static int Choose(QWidget* parent, const QString& text, const QStringList& buttons,
                      int escapeIndex = -1, QMessageBox::Icon icon = QMessageBox::Question,
                      const std::function<void(QMessageBox*)>& opened = nullptr);
    static void Inform(QWidget* parent, const QString& text,
                       QMessageBox::Icon icon = QMessageBox::Information);
    // As Inform, but returns at once: the box stays until the user closes
    // it, and a later Notify on the same parent replaces it. For news that
    // arrives from the work in the background, which must not stop the
    // window's handling of further news. Takes no queued answer; LastText and
    // ShownCount see it.
    static void Notify(QWidget* parent, const QString& text,
                       QMessageBox::Icon icon = QMessageBox::Information);

    // The box Ask shows, not yet shown: its buttons labelled in Japanese by
    // the program itself, so they read the same with or without Qt's own
    // translations installed.
    static std::unique_ptr<QMessageBox> Build(QWidget* parent, const QString& text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::Icon icon);
    // The label of a standard button ("はい", "いいえ", "OK", "キャンセル"),
    // or an empty text for one the program does not use.
    static QString ButtonText(QMessageBox::StandardButton button);

    // The text of the last box, shown or answered by a queued answer.
    static QString LastText();
    static int ShownCount();
};
