#include "core/flavor.h"

namespace tarvo {

namespace {
AppFlavor g_flavor = AppFlavor::educator;
}

AppFlavor currentFlavor()
{
    return g_flavor;
}

void setCurrentFlavor(AppFlavor flavor)
{
    g_flavor = flavor;
}

const Brand &brandOf(AppFlavor flavor)
{
    static const Brand educator{
        QStringLiteral("Tarvo Eğitmen"),
        QStringLiteral("Kurum paneline giriş yapın."),
        QStringLiteral("Merhaba! Ben Tarvo. Öğrencilerinin gelişimini birlikte takip edelim."),
        0xFFD9600F,
        QStringLiteral(":/images/logo-educator.png"),
    };
    // The admin build's own branding is outside this program; it shares the educator data.
    Q_UNUSED(flavor);
    return educator;
}

} // namespace tarvo
