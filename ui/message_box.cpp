/*
 * Wraps the program's message boxes, and each call records its text and adds to a shown count that
 * LastText and ShownCount report. Answers queued with SetNextAnswer are handed out by Ask in
 * order, one per call, in place of a modal box. Notify shows a modeless box and never takes a
 * queued answer.
 */
#include "ui/message_box.h"

#include <QApplication>
#include <deque>

namespace {
// Touched on the window thread only.
std::deque<QMessageBox::StandardButton> g_nextAnswers;
QString g_lastText;
int g_shownCount = 0;
}  // namespace

QMessageBox::StandardButton MessageBox::Ask(QWidget* parent, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::Icon icon) {
    g_lastText = text;
    ++g_shownCount;
    // A queued answer replaces the modal box, but the text and the count were already recorded
    // above.
    if (!g_nextAnswers.empty()) {
        const auto answer = g_nextAnswers.front();
        g_nextAnswers.pop_front();
        return answer;
    }
    QMessageBox box(icon, QStringLiteral("mirle"), text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBox::Inform(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
    // Inform goes through Ask, so it also takes up a queued answer when one is waiting.
    Ask(parent, text, QMessageBox::Ok, icon);
}

void MessageBox::Notify(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
    g_lastText = text;
    ++g_shownCount;
    static const QString kName = QStringLiteral("mirleNotifyBox");
    if (parent != nullptr) {
        // One box at a time: the latest news replaces what is still open.
        if (auto* open = parent->findChild<QMessageBox*>(kName, Qt::FindDirectChildrenOnly)) {
            // The name is cleared because a box closed with WA_DeleteOnClose is deleted only
            // later, and a later search must not find it.
            open->setObjectName(QString());
            open->close();
        }
    }
    auto* box = new QMessageBox(icon, QStringLiteral("mirle"), text, QMessageBox::Ok, parent);
    box->setObjectName(kName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open returns at once, and the box frees itself when it closes.
    box->open();
}

void MessageBox::SetNextAnswer(QMessageBox::StandardButton answer) {
    g_nextAnswers.push_back(answer);
}

QString MessageBox::LastText() {
    return g_lastText;
}

int MessageBox::ShownCount() {
    return g_shownCount;
}
