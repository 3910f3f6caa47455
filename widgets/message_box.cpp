/*
 * Shows the program's message boxes and records each request's text and a running count for tests.
 * Ask and Choose first take an answer of their own type from DialogScript and show nothing when
 * one is queued; otherwise they build the box and run it modally. Notify instead opens a
 * non-blocking box that deletes itself on close. Build is shared by Ask and Notify to relabel the
 * standard buttons.
 */
#include "widgets/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <vector>

#include "widgets/dialog_script.h"

namespace {
// Touched on the window thread only.
QString g_lastText;
// Counts every Ask, Choose, Inform and Notify call, whether answered from a queue or not.
int g_shownCount = 0;
}  // namespace

QMessageBox::StandardButton MessageBox::Ask(QWidget* parent, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::Icon icon,
                                            const std::function<void(QMessageBox*)>& opened) {
    // Recorded before the queue is checked, so a test sees the text of a box it answered without
    // showing it.
    g_lastText = text;
    ++g_shownCount;
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    if (DialogScript::TakeAnswer(answer)) {
        return answer;
    }
    const std::unique_ptr<QMessageBox> box = Build(parent, text, buttons, icon);
    if (opened) {
        opened(box.get());
    }
    // For a box with standard buttons only, exec returns the StandardButton clicked.
    return static_cast<QMessageBox::StandardButton>(box->exec());
}

std::unique_ptr<QMessageBox> MessageBox::Build(QWidget* parent, const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::Icon icon) {
    auto box = std::make_unique<QMessageBox>(icon, QStringLiteral("mirle"), text, buttons, parent);
    // Buttons whose type has no label of the program's own keep the text Qt gave them.
    for (QAbstractButton* button : box->buttons()) {
        const QString label = ButtonText(box->standardButton(button));
        if (!label.isEmpty()) {
            button->setText(label);
        }
    }
    return box;
}

QString MessageBox::ButtonText(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Yes:
            return QStringLiteral("はい");
        case QMessageBox::No:
            return QStringLiteral("いいえ");
        case QMessageBox::Ok:
            return QStringLiteral("OK");
        case QMessageBox::Cancel:
            return QStringLiteral("キャンセル");
        default:
            return {};
    }
}

int MessageBox::Choose(QWidget* parent, const QString& text, const QStringList& buttons,
                       int escapeIndex, QMessageBox::Icon icon,
                       const std::function<void(QMessageBox*)>& opened) {
    g_lastText = text;
    ++g_shownCount;
    Choice choice{};
    if (DialogScript::TakeAnswer(choice)) {
        return choice.index;
    }
    QMessageBox box(icon, QStringLiteral("mirle"), text, QMessageBox::NoButton, parent);
    std::vector<QAbstractButton*> made;
    for (const QString& label : buttons) {
        made.push_back(box.addButton(label, QMessageBox::AcceptRole));
    }
    const int count = static_cast<int>(made.size());
    // An index out of range falls back to the last button: with three labels, -1 or 5 both give 2;
    // with no labels, escape is -1.
    const int escape = escapeIndex >= 0 && escapeIndex < count ? escapeIndex : count - 1;
    if (!made.empty()) {
        box.setDefaultButton(static_cast<QPushButton*>(made.front()));
        box.setEscapeButton(made[static_cast<std::size_t>(escape)]);
    }
    if (opened) {
        opened(&box);
    }
    box.exec();
    for (int i = 0; i < count; ++i) {
        // When no clicked button matches, the escape index is returned instead, which is -1 when
        // there were no buttons.
        if (box.clickedButton() == made[static_cast<std::size_t>(i)]) {
            return i;
        }
    }
    return escape;
}

void MessageBox::Inform(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
    Ask(parent, text, QMessageBox::Ok, icon);
}

void MessageBox::Notify(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
    g_lastText = text;
    ++g_shownCount;
    static const QString kName = QStringLiteral("mirleNotifyBox");
    if (parent != nullptr) {
        // One box at a time: the latest news replaces what is still open.
        if (auto* open = parent->findChild<QMessageBox*>(kName, Qt::FindDirectChildrenOnly)) {
            // Cleared first: with WA_DeleteOnClose, close deletes the box only later, and until
            // then findChild would still find it under this name.
            open->setObjectName(QString());
            open->close();
        }
    }
    // Released: the box deletes itself when closed, and open returns at once instead of running a
    // loop.
    QMessageBox* box = Build(parent, text, QMessageBox::Ok, icon).release();
    box->setObjectName(kName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

QString MessageBox::LastText() {
    return g_lastText;
}

int MessageBox::ShownCount() {
    return g_shownCount;
}
