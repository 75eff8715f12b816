/*
 * Builds a placeholder dialog with a bold heading, a muted note and a right-aligned close button,
 * then shows it window-modal through open(), which returns at once instead of blocking the caller.
 */
#include "features/settings/placeholder_dialog.h"

#include "core/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {

void showPlaceholderDialog(QWidget *parent, const QString &objectName, const QString &title)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    // The dialog pointer is never returned and open() does not wait, so deleting on close is what
    // frees it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(380);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    auto *heading = new QLabel(title, dialog);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    layout->addWidget(heading);
    auto *note = new QLabel(QStringLiteral("Bu bölüm yakında burada olacak."), dialog);
    setTextRole(note, TextRole::muted);
    layout->addWidget(note);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Kapat"), dialog);
    close->setObjectName(QStringLiteral("closeButton"));
    setButtonKind(close, ButtonKind::filled);
    // The only way out besides the window controls; accept() closes the dialog, which the
    // delete-on-close attribute then frees.
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    dialog->open();
}

} // namespace tarvo
