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
    if (!g_nextAnswers.empty()) {
        const auto answer = g_nextAnswers.front();
        g_nextAnswers.pop_front();
        return answer;
    }
    QMessageBox box(icon, QStringLiteral("mirle"), text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBox::Inform(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
    Ask(parent, text, QMessageBox::Ok, icon);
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
