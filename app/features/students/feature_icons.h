#pragma once

#include <QColor>
#include <QIcon>

namespace tarvo {

// Line icons of the students, sections and grades screens, drawn in the theme's colours.
enum class FeatureIcon { plus, upload, download, pencil, trend, bin };
QIcon featureIcon(FeatureIcon icon, const QColor &color, int size = 18);
// One frame of a turning arc, for buttons whose work is under way.
QIcon spinnerIcon(const QColor &color, int angle, int size = 18);

} // namespace tarvo
