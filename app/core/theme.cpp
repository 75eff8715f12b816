/*
 * Builds the light and dark looks of the application and installs them. buildTheme fills a Theme
 * with fixed base colours and the matching AppColors set, then derives a QPalette and a style
 * sheet from those same colours, so both stay in step. applyTheme installs the result and swaps in
 * the proxy style the first time only. The setter helpers tag widgets with dynamic properties
 * ("kind", "role", "card", "error") that the generated sheet's attribute selectors match, and
 * re-polish them so the change shows at once. isDark and colors choose the semantic set from a
 * widget's palette rather than from any stored flag.
 */
#include "core/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace tarvo {

namespace {

// Takes the alpha byte from the top of the 32-bit value, so a colour written as 0xFF… is fully
// opaque.
QColor argb(quint32 v) { return QColor::fromRgba(v); }

// Fusion everywhere, so the panel looks the same on every desktop; tooltips after 400 ms.
class TarvoStyle : public QProxyStyle {
public:
    // The proxy owns the style made by QStyleFactory and deletes it along with itself.
    TarvoStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *ret) const override
    {
        // Only this one hint is changed; every other hint goes to the Fusion base style untouched.
        if (hint == SH_ToolTip_WakeUpDelay)
            return 400;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

// Turns a colour into text the style sheet parser accepts, keeping translucency when there is any.
QString css(const QColor &c)
{
    // Opaque colours become "#rrggbb"; anything else becomes rgba() with alpha as a 0–255 integer,
    // e.g. alpha 0.10 gives about 26.
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Takes the colour by value, so the caller's colour keeps its own alpha.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// The sheet is written once with @name placeholders, and each placeholder is then replaced by a
// concrete colour or resource path for this theme.
QString makeStyleSheet(const Theme &th)
{
    const AppColors &c = th.colors;
    const bool dark = th.brightness == Brightness::dark;
    QString s = QStringLiteral(R"(
QPushButton {
  min-height: 40px; padding: 0px 14px; border-radius: 10px;
  font-size: 14px; font-weight: 600;
  background: @card; color: @text; border: 1px solid @border;
}
QPushButton:hover { background: @subtle; }
QPushButton:pressed { background: @selected; }
QPushButton:disabled { color: @muted; }
QPushButton:focus { border: 1px solid @accent; }
QPushButton[kind="filled"] { background: @accent; color: @onAccent; border: none; }
QPushButton[kind="filled"]:hover { background: @accentHover; }
QPushButton[kind="filled"]:pressed { background: @accentPressed; }
QPushButton[kind="filled"]:disabled { background: @accentDisabled; color: @onAccent; }
QPushButton[kind="filled"]:focus { border: 2px solid @accentPressed; }
QPushButton[kind="text"] { background: transparent; border: none; color: @accent; }
QPushButton[kind="text"]:hover { background: @accentTint; }
QPushButton[kind="text"]:disabled { color: @muted; }
QToolButton { background: transparent; border: none; border-radius: 8px; padding: 4px; color: @text; }
QToolButton:hover { background: @subtle; }
QToolButton:pressed { background: @selected; }
QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QComboBox {
  background: @card; color: @text; border: 1px solid @border; border-radius: 10px;
  selection-background-color: @accent; selection-color: @onAccent;
}
QLineEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QComboBox { min-height: 38px; padding: 0px 12px; }
QPlainTextEdit, QTextEdit { padding: 6px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,
QDateEdit:focus, QComboBox:focus { border: 1px solid @accent; }
QLineEdit[error="true"], QPlainTextEdit[error="true"], QComboBox[error="true"] { border: 1px solid @danger; }
QLineEdit:disabled, QComboBox:disabled { color: @muted; background: @subtle; }
QComboBox::drop-down { border: none; width: 28px; }
QComboBox::down-arrow { image: url(@chevron); width: 16px; height: 16px; }
QComboBox QAbstractItemView { background: @card; border: 1px solid @border; selection-background-color: @selected; selection-color: @text; outline: none; }
QComboBox QAbstractItemView::item { min-height: 32px; padding: 0px 8px; }
QLabel[role="muted"] { color: @muted; }
QLabel[role="title"] { font-size: 24px; font-weight: 700; }
QLabel[role="danger"] { color: @danger; }
QLabel[role="small"] { font-size: 12px; }
QLabel[role="smallMuted"] { font-size: 12px; color: @muted; }
QFrame[card="true"] { background: @card; border: 1px solid @border; border-radius: 14px; }
QMenu { background: @card; color: @text; border: 1px solid @border; padding: 6px; }
QMenu::item { padding: 7px 18px; border-radius: 6px; }
QMenu::item:selected { background: @selected; color: @text; }
QMenu::separator { height: 1px; background: @border; margin: 4px 6px; }
QToolTip { background: @tooltipBg; color: @tooltipText; border: none; padding: 4px 8px; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QTabBar::tab:selected { color: @accent; }
QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: @accent; border: 1px solid @accent; }
QScrollBar:vertical { background: transparent; width: 12px; margin: 0px; }
QScrollBar:horizontal { background: transparent; height: 12px; margin: 0px; }
QScrollBar::handle:vertical { background: @scrollHandle; border-radius: 4px; min-height: 32px; margin: 2px; }
QScrollBar::handle:horizontal { background: @scrollHandle; border-radius: 4px; min-width: 32px; margin: 2px; }
QScrollBar::handle:hover { background: @muted; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QAbstractScrollArea::corner { background: transparent; border: none; }
QProgressBar { border: none; background: @subtle; border-radius: 3px; max-height: 6px; }
QProgressBar::chunk { background: @accent; border-radius: 3px; }
)");
    // Pressed and visited shades use darker(115), which divides brightness by 1.15; hover uses
    // lighter(110), which multiplies it by 1.1.
    const QList<QPair<QString, QColor>> vars = {
        // Longer names first, so "@accent" does not eat "@accentHover".
        {QStringLiteral("@accentDisabled"), withAlpha(th.accent, 0.55)},
        {QStringLiteral("@accentPressed"), th.accent.darker(115)},
        {QStringLiteral("@accentHover"), th.accent.lighter(110)},
        {QStringLiteral("@accentTint"), withAlpha(th.accent, 0.10)},
        {QStringLiteral("@accent"), th.accent},
        {QStringLiteral("@scrollHandle"), withAlpha(c.muted, 0.45)},
        {QStringLiteral("@onAccent"), th.onAccent},
        {QStringLiteral("@card"), th.card},
        {QStringLiteral("@text"), th.text},
        {QStringLiteral("@border"), c.border},
        {QStringLiteral("@subtle"), c.subtle},
        {QStringLiteral("@selected"), c.selected},
        {QStringLiteral("@muted"), c.muted},
        {QStringLiteral("@danger"), c.danger},
        {QStringLiteral("@tooltipBg"), dark ? QColor(0xED, 0xED, 0xEB) : QColor(0x33, 0x33, 0x31)},
        {QStringLiteral("@tooltipText"), dark ? QColor(0x1B, 0x1B, 0x1A) : QColor(0xFA, 0xF9, 0xF7)},
    };
    // Plain text replacement in list order, so a name must come before any other name that begins
    // with it.
    for (const auto &[name, colour] : vars)
        s.replace(name, css(colour));
    // The drop-down arrow is an image rather than a colour, so it is chosen by brightness outside
    // the colour list.
    s.replace(QStringLiteral("@chevron"), dark ? QStringLiteral(":/images/chevron-down-dark.svg")
                                               : QStringLiteral(":/images/chevron-down-light.svg"));
    return s;
}

// Mirrors the style sheet colours into the palette, for widgets and custom painting that read
// palette roles instead of the sheet.
QPalette makePalette(const Theme &th)
{
    const AppColors &c = th.colors;
    QPalette p;
    // All three colour groups get the same colours, except that Disabled uses muted text and a
    // selected-colour highlight with muted highlighted text.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? c.muted : th.text;
        p.setColor(group, QPalette::Window, th.background);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, th.card);
        p.setColor(group, QPalette::AlternateBase, c.subtle);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, th.card);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, th.onAccent);
        p.setColor(group, QPalette::Highlight, disabled ? c.selected : th.accent);
        p.setColor(group, QPalette::HighlightedText, disabled ? c.muted : th.onAccent);
        p.setColor(group, QPalette::PlaceholderText, c.muted);
        p.setColor(group, QPalette::ToolTipBase, th.card);
        p.setColor(group, QPalette::ToolTipText, th.text);
        p.setColor(group, QPalette::Link, th.accent);
        p.setColor(group, QPalette::LinkVisited, th.accent.darker(115));
        p.setColor(group, QPalette::Light, th.card);
        p.setColor(group, QPalette::Midlight, c.subtle);
        p.setColor(group, QPalette::Mid, c.border);
        p.setColor(group, QPalette::Dark, c.border.darker(130));
        // The dark theme uses pure black for shadows; the light theme uses a much darker border
        // colour instead.
        p.setColor(group, QPalette::Shadow, th.brightness == Brightness::dark ? QColor(0, 0, 0) : c.border.darker(160));
    }
    return p;
}

} // namespace

const AppColors &AppColors::light()
{
    // A function-local static, built on first call and then shared; the values are given in
    // declaration order of AppColors, so that order must not change.
    static const AppColors c{
        argb(0xFFF7F6F3), argb(0xFFE8E6E1), argb(0xFF6E6E6A), argb(0xFFF0EEEA), argb(0xFFEDEBE6),
        argb(0xFF1E7B34), argb(0xFFE4F5E8), argb(0xFF1F5FD1), argb(0xFFE3EDFF), argb(0xFFB45309),
        argb(0xFFFFF1D6), argb(0xFFE5484D), argb(0xFFFFE7E7),
    };
    return c;
}

const AppColors &AppColors::dark()
{
    static const AppColors c{
        argb(0xFF1A1A1A), argb(0xFF2E2E2E), argb(0xFF9A9A96), argb(0xFF262626), argb(0xFF2B2B2B),
        argb(0xFF5BD47A), argb(0xFF173A22), argb(0xFF7AA7FF), argb(0xFF1A2A4A), argb(0xFFF5B34A),
        argb(0xFF3D2C10), argb(0xFFFF6B6F), argb(0xFF451C1E),
    };
    return c;
}

const AppColors &AppColors::of(Brightness brightness)
{
    // Any value other than dark falls back to the light set.
    return brightness == Brightness::dark ? dark() : light();
}

QColor accentColor() { return argb(0xFFD9600F); }

// Base colours must be set before makePalette and makeStyleSheet run, since both read them from
// th.
Theme buildTheme(Brightness brightness)
{
    Theme th;
    const bool dark = brightness == Brightness::dark;
    th.brightness = brightness;
    th.colors = AppColors::of(brightness);
    th.accent = accentColor();
    th.onAccent = Qt::white;
    th.background = dark ? argb(0xFF151515) : argb(0xFFFAF9F7);
    th.card = dark ? argb(0xFF1E1E1E) : QColor(Qt::white);
    th.text = dark ? argb(0xFFEDEDEB) : argb(0xFF1B1B1A);
    th.palette = makePalette(th);
    th.styleSheet = makeStyleSheet(th);
    return th;
}

// Without a QApplication (for example under a plain QCoreApplication) there are no widgets to
// theme, so nothing happens.
void applyTheme(const Theme &theme)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    // The style and the 14 px font are set only when the current style is not already the proxy,
    // so switching themes later keeps any font the application set meanwhile.
    if (!dynamic_cast<TarvoStyle *>(QApplication::style())) {
        QApplication::setStyle(new TarvoStyle);
        QFont font = QApplication::font();
        font.setPixelSize(14);
        QApplication::setFont(font);
    }
    // The palette goes to the static QApplication setter and the sheet to the instance, whose cast
    // was checked above.
    QApplication::setPalette(theme.palette);
    app->setStyleSheet(theme.styleSheet);
}

bool isDark(const QWidget *widget)
{
    // A null widget falls back to the application palette.
    const QPalette pal = widget ? widget->palette() : QGuiApplication::palette();
    // Brightness is judged from the Window colour alone: lightness below 128 counts as dark.
    return pal.color(QPalette::Window).lightness() < 128;
}

const AppColors &colors(const QWidget *widget)
{
    // Because the choice follows the palette, a subtree with a different palette gets its own
    // semantic set.
    return isDark(widget) ? AppColors::dark() : AppColors::light();
}

void setButtonKind(QAbstractButton *button, ButtonKind kind)
{
    // Indexed by the enum value, so this order must match ButtonKind. "outlined" has no selector
    // of its own and gets the plain QPushButton rule.
    static const char *names[] = {"filled", "outlined", "text"};
    button->setProperty("kind", QString::fromLatin1(names[static_cast<int>(kind)]));
    // Qt does not re-run style sheet selectors when a dynamic property changes; unpolish followed
    // by polish forces the [kind=…] rules to apply now.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

void setTextRole(QWidget *label, TextRole role)
{
    // Must follow TextRole order; the first entry, for normal, matches none of the QLabel role
    // rules, so the label keeps the default look.
    static const char *names[] = {"", "muted", "title", "danger", "small", "smallMuted"};
    label->setProperty("role", QString::fromLatin1(names[static_cast<int>(role)]));
    label->style()->unpolish(label);
    label->style()->polish(label);
}

void markCard(QWidget *widget)
{
    widget->setProperty("card", true);
    // The property matches the QFrame[card="true"] rule; WA_StyledBackground makes the sheet's
    // background actually get painted.
    widget->setAttribute(Qt::WA_StyledBackground, true);
}

void setFieldError(QWidget *field, bool error)
{
    // Skips the costly re-polish when the state is already the requested one.
    if (field->property("error").toBool() == error)
        return;
    field->setProperty("error", error);
    field->style()->unpolish(field);
    field->style()->polish(field);
}

} // namespace tarvo
