#include "main_educator.h"

#include "core/context.h"
#include "core/flavor.h"
#include "core/session.h"
#include "app.h"

#include <QLocale>
#include <QMainWindow>

namespace tarvo {

std::unique_ptr<AppContext> runTarvo(QMainWindow &window)
{
    setCurrentFlavor(AppFlavor::educator);
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));

    // The context loads the server override before the Api is built on the effective address.
    auto context = std::make_unique<AppContext>(Platform::system());
    context->session().start(); // runs on by itself; the root follows the session state

    // The window keeps the host's title; the product title shows in the brand rows of the pages.
    window.setCentralWidget(new TarvoApp(*context, &window));
    return context;
}

} // namespace tarvo
