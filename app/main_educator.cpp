#include "main_educator.h"

#include <QLabel>
#include <QMainWindow>

namespace tarvo {

void runTarvo(QMainWindow &window)
{
    window.setCentralWidget(new QLabel(QStringLiteral("Tarvo Eğitmen"), &window));
}

} // namespace tarvo
