/*
 * Opens the bulletin and FAQ entries as placeholder dialogs, each with its own object name and a
 * title passed through t().
 */
#include "features/settings/bulletin_dialog.h"

#include "core/i18n.h"
#include "features/settings/placeholder_dialog.h"

namespace tarvo {

void showBulletinDialog(AppContext &, QWidget *parent)
{
    showPlaceholderDialog(parent, QStringLiteral("bulletinDialog"), t(QStringLiteral("Aylık Bülten")));
}

void showFaqDialog(AppContext &, QWidget *parent)
{
    showPlaceholderDialog(parent, QStringLiteral("faqDialog"), t(QStringLiteral("Sıkça Sorulan Sorular")));
}

} // namespace tarvo
