#pragma once

#include "app/profile.h"

class QWidget;

// The main window's "マスターパスワードの設定(&P)..." command: asks for a new
// master password (or the reset to the default) and sets it in `profile`; it
// takes effect when the settings are saved at exit. With the master password
// unknown the user confirms first, since the saved passwords cannot be carried
// over. True when the master password was set.
bool RunMasterPasswordCommand(QWidget* parent, Profile& profile);
