#pragma once

#include <QRgb>
#include <QString>

namespace tarvo {

enum class AppFlavor { educator, admin };

// Brand data of a build flavour. The subtitle and greeting are Turkish source texts; the
// localisation layer translates them where they are shown.
struct Brand {
    QString title;
    QString loginSubtitle;
    QString mascotGreeting;
    QRgb accent;
    QString logoAsset; // Qt resource path
};

// The flavour of the running build: written once at the very start of runTarvo, read-only after.
AppFlavor currentFlavor();
void setCurrentFlavor(AppFlavor flavor);

const Brand &brandOf(AppFlavor flavor);
inline const Brand &brand() { return brandOf(currentFlavor()); }

} // namespace tarvo
