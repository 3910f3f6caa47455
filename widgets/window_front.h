#pragma once

class QWidget;

// The window that a new window of ours belongs to: the modal window of the
// moment, else the active one. The main window runs modally for the whole
// run, so a window without it as parent would be blocked (no clicks, no
// keys) and could be stacked behind it.
QWidget* OwnerWindow();

// Shows `window` and brings it to the front with the input focus.
void ShowInFront(QWidget* window);
