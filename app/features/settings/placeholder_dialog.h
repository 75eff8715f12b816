#pragma once

#include <QString>

class QWidget;

namespace tarvo {

// A small modal dialog with a title, a note and a close button; stands in for dialogs whose
// content is not there yet.
void showPlaceholderDialog(QWidget *parent, const QString &objectName, const QString &title);

} // namespace tarvo
