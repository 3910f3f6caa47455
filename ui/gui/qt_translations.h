#pragma once

class QCoreApplication;

// Makes Qt's own texts (the file and folder choosers, the buttons of its
// dialogs, the edit fields' context menus) speak Japanese like the rest of
// the program, whatever the locale: loads Qt's Japanese catalogue from the
// folder Qt was installed with. False when the catalogue is not installed;
// the program then runs with Qt's English texts, and its own dialogs still
// label their buttons themselves.
bool InstallQtTranslations(QCoreApplication& application);
