#pragma once

class QCoreApplication;

// Sets back the times of X11 selection requests that lie far ahead of the
// X server's clock, which would otherwise stop every later drag of this
// program from handing over its data. Installed once, by the application;
// does nothing on other window systems.
void InstallBogusSelectionTimeFilter(QCoreApplication& application);
