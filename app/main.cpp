#include <QApplication>
#include <QMainWindow>
#include <clocale>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // The program's byte strings follow the locale's code set.
    std::setlocale(LC_ALL, "");
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("mirle"));
    window.resize(800, 600);
    window.show();
    return application.exec();
}
