#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QAbstractButton;
class QWidget;

namespace tarvo {

enum class Brightness { light, dark };

// Semantic colours by meaning; every status colour in the panel comes from here.
struct AppColors {
    QColor sidebar;
    QColor border;
    QColor muted;
    QColor subtle;
    QColor selected;
    QColor success;
    QColor successBg;
    QColor info;
    QColor infoBg;
    QColor warning;
    QColor warningBg;
    QColor danger;
    QColor dangerBg;

    static const AppColors &light();
    static const AppColors &dark();
    static const AppColors &of(Brightness brightness);
};

// The complete look of one brightness: semantic colours, base colours, palette and style sheet.
struct Theme {
    Brightness brightness = Brightness::light;
    AppColors colors;
    QColor accent;     // primary, the flavour's accent colour
    QColor onAccent;   // text on the accent colour
    QColor background; // page background and surface
    QColor card;       // cards, inputs, menus, lower surface containers
    QColor text;
    QPalette palette;
    QString styleSheet;
};

Theme buildTheme(Brightness brightness);

// Installs a theme on the whole application (palette, style sheet, base style).
void applyTheme(const Theme &theme);

// The AppColors for a widget's place in the tree (from its palette; the application's when null).
const AppColors &colors(const QWidget *widget = nullptr);
bool isDark(const QWidget *widget = nullptr);

// The accent colour of the educator build.
QColor accentColor();

// Style hooks the generated style sheet knows. Buttons: filled (accent), outlined (card + border,
// the default), text (no frame). Labels: muted, title, danger, small.
enum class ButtonKind { filled, outlined, text };
void setButtonKind(QAbstractButton *button, ButtonKind kind);
enum class TextRole { normal, muted, title, danger, small, smallMuted };
void setTextRole(QWidget *label, TextRole role);
// A flat card: card colour, 14 px radius, 1 px border outline.
void markCard(QWidget *widget);
// An input field shown in its error state (danger outline).
void setFieldError(QWidget *field, bool error);

} // namespace tarvo
