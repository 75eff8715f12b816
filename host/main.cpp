/*
 * Starts the desktop host: names the organisation and application, builds a 1280 by 720 main
 * window, lets runTarvo fill it, shows it and runs the event loop.
 */
#include "core/context.h"
#include "main_educator.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tarvo"));
    QApplication::setApplicationName(QStringLiteral("Tarvo Eğitmen"));
    std::unique_ptr<tarvo::AppContext> context; // outlives the window and every page in it
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quilla Todo"));
    window.resize(1280, 720);
    context = tarvo::runTarvo(window);
    window.show();
    return app.exec();
}
