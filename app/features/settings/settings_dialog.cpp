/*
 * Opens the settings entry as a placeholder dialog titled after the requested tab.
 */
#include "features/settings/settings_dialog.h"

#include "core/i18n.h"
#include "features/settings/placeholder_dialog.h"

#include <QStringList>

namespace tarvo {

void showSettingsDialog(AppContext &, QWidget *parent, int tab)
{
    static const QStringList tabs = {QStringLiteral("Profil"), QStringLiteral("Genel"),
                                     QStringLiteral("Hizmet Ayarları"), QStringLiteral("Kullanıcılar")};
    // QStringList::value falls back to the first title for an out-of-range index, so tab 7 or -1
    // both give the "Profil" title.
    const QString title = t(tabs.value(tab, tabs.first()));
    showPlaceholderDialog(parent, QStringLiteral("settingsDialog"), title);
}

} // namespace tarvo
