/*
 * Runs the session through InitInstance; exec runs only if it returns true.
 */
#include "app/gui/gui_app.h"

int main(int argc, char* argv[]) {
    CguiApp application(argc, argv);
    return application.InitInstance() ? application.exec() : 0;
}
