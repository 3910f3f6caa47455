#include "widgets/window_front.h"

#include <QApplication>
#include <QWidget>

QWidget* OwnerWindow() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    return QApplication::activeWindow();
}

void ShowInFront(QWidget* window) {
    window->show();
    // A window shown again keeps its place in the stack and may keep the
    // focus off it; asked for both, the window manager puts it on top.
    window->raise();
    window->activateWindow();
}
