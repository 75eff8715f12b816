#include "main_educator.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quilla Todo"));
    window.resize(1280, 720);
    tarvo::runTarvo(window);
    window.show();
    return app.exec();
}
