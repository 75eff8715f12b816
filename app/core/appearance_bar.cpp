/*
 * Holds the user's theme mode and language and lets a row of segment buttons change them.
 * AppearanceController takes its value from the signed-in profile or, signed out, from stored
 * preferences, and rebuilds it on every session change. It combines the mode with the desktop's
 * dark preference into an effective brightness, emitting changed for any new value and
 * brightnessChanged only when that brightness moves. AppearanceBar shows two groups of
 * AppearanceSegment buttons that call the controller's set and re-render from its value. It also
 * watches its top-level window's width to hide labels and stack the groups.
 */
#include "core/appearance_bar.h"

#include "core/errors.h"
#include "core/i18n.h"
#include "core/platform.h"
#include "core/session.h"
#include "core/widgets.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSettings>
#include <QShowEvent>

#include <cmath>

namespace tarvo {

namespace {
constexpr double kPi = 3.14159265358979323846;
const auto kThemeKey = QStringLiteral("theme");
const auto kLanguageKey = QStringLiteral("language");
// Segment labels appear only on windows at least this wide.
constexpr int kLabelMinWidth = 560;
} // namespace

// Any other text, including "SYSTEM" and the empty string, maps to system, so every stored value
// yields a mode.
ThemeMode themeModeFromStored(const QString &stored)
{
    if (stored == QLatin1String("LIGHT"))
        return ThemeMode::light;
    if (stored == QLatin1String("DARK"))
        return ThemeMode::dark;
    return ThemeMode::system;
}

QString storedThemeMode(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("LIGHT");
    case ThemeMode::dark:
        return QStringLiteral("DARK");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("SYSTEM");
}

bool detectSystemDark()
{
#ifdef Q_OS_WIN
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    // A value of 0 means dark; when the value is missing it defaults to 1, which reads as light.
    return personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0;
#else
    // Before the panel installs its own palette this is the desktop's; later calls repeat the first
    // answer, since Qt 6.4 has no public colour-scheme query.
    static const bool initial = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return initial;
#endif
}

// ---- AppearanceController ------------------------------------------------------------------

AppearanceController::AppearanceController(SessionController &session, Preferences &preferences, QObject *parent)
    : QObject(parent), m_session(session), m_preferences(preferences)
{
    // Built at construction and again on every session change, so signing in or out replaces any
    // locally chosen appearance.
    rebuild(session.state());
    connect(&session, &SessionController::changed, this, [this](const SessionState &state) { rebuild(state); });
}

void AppearanceController::rebuild(const SessionState &state)
{
    if (state.me) {
        // Signed in: the profile wins; local values are ignored.
        replace(Appearance{themeModeFromStored(state.me->theme()), state.me->language()});
        return;
    }
    // Signed out, the defaults of Appearance stay unless at least one key is stored; a lone theme
    // key gets language "TR", and a lone language key gets system mode.
    Appearance local;
    const auto theme = m_preferences.value(kThemeKey);
    const auto language = m_preferences.value(kLanguageKey);
    if (theme || language) {
        local.mode = themeModeFromStored(theme.value_or(QString()));
        local.language = language.value_or(QStringLiteral("TR"));
    }
    replace(local);
}

void AppearanceController::replace(const Appearance &value)
{
    // Equal values emit nothing. Switching from system to dark while the desktop is already dark
    // emits changed but not brightnessChanged, since the effective brightness stays dark.
    if (value == m_value)
        return;
    const Brightness before = brightness();
    m_value = value;
    Q_EMIT changed(m_value);
    if (brightness() != before)
        Q_EMIT brightnessChanged(brightness());
}

Brightness AppearanceController::brightness() const
{
    switch (m_value.mode) {
    case ThemeMode::light:
        return Brightness::light;
    case ThemeMode::dark:
        return Brightness::dark;
    case ThemeMode::system:
        break;
    }
    // In system mode the desktop preference decides.
    return m_systemDark ? Brightness::dark : Brightness::light;
}

void AppearanceController::setSystemDark(bool dark)
{
    // Outside system mode the brightness cannot move, so only the stored flag changes and nothing
    // is emitted.
    if (dark == m_systemDark)
        return;
    const Brightness before = brightness();
    m_systemDark = dark;
    if (brightness() != before)
        Q_EMIT brightnessChanged(brightness());
}

// The new value is applied and written to preferences before any network work, so the screen
// changes even if the profile update then fails; that failure propagates out of the task.
QCoro::Task<> AppearanceController::set(std::optional<ThemeMode> mode, std::optional<QString> language)
{
    Appearance next = m_value;
    if (mode)
        next.mode = *mode;
    if (language)
        next.language = *language;
    replace(next);
    // Both keys are written every time, even when only one changed, so rebuild finds both later.
    m_preferences.setValue(kThemeKey, storedThemeMode(next.mode));
    m_preferences.setValue(kLanguageKey, next.language);
    if (m_session.state().status == AuthStatus::signedIn) {
        QJsonObject fields{{kThemeKey, storedThemeMode(next.mode)}, {kLanguageKey, next.language}};
        co_await m_session.updateProfile(fields);
    }
}

// ---- Flags and icons -----------------------------------------------------------------------

void paintFlag(QPainter &p, const QRectF &r, FlagKind kind)
{
    const double w = r.width();
    const double h = r.height();
    // State is saved and clipped to r, then the origin moves to r's corner so the drawing below
    // uses coordinates 0 to w and 0 to h.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(r);
    p.translate(r.topLeft());
    p.setPen(Qt::NoPen);
    if (kind == FlagKind::tr) {
        const QColor red = QColor::fromRgba(0xFFE30A17);
        p.fillRect(QRectF(0, 0, w, h), red);
        p.setBrush(Qt::white);
        // A white disc with a smaller red disc drawn over it, shifted right by 0.04 w, leaves a
        // crescent.
        p.drawEllipse(QPointF(0.375 * w, 0.5 * h), 0.25 * h, 0.25 * h);
        p.setBrush(red);
        p.drawEllipse(QPointF(0.415 * w, 0.5 * h), 0.2 * h, 0.2 * h);
        QPainterPath star;
        const QPointF c(0.58 * w, 0.5 * h);
        // Ten points alternate between radius 0.125 h and 0.05 h, starting at angle π in steps of
        // π/5, which forms a five-pointed star; at h = 14 the radii are 1.75 and 0.7.
        for (int k = 0; k < 10; ++k) {
            const double a = kPi + k * kPi / 5.0;
            const double d = (k % 2 == 0 ? 0.125 : 0.05) * h;
            const QPointF pt(c.x() + d * std::cos(a), c.y() + d * std::sin(a));
            k == 0 ? star.moveTo(pt) : star.lineTo(pt);
        }
        star.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(star);
    } else {
        p.fillRect(QRectF(0, 0, w, h), QColor::fromRgba(0xFF012169));
        const QColor red = QColor::fromRgba(0xFFC8102E);
        auto line = [&](const QColor &colour, double width, QPointF a, QPointF b) {
            p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(a, b);
        };
        // Wide white diagonals come first with thinner red ones on top, then the same for the
        // centre cross, so later lines cover earlier ones where they meet.
        line(Qt::white, 0.2 * h, {0, 0}, {w, h});
        line(Qt::white, 0.2 * h, {w, 0}, {0, h});
        line(red, 0.07 * h, {0, 0}, {w, h});
        line(red, 0.07 * h, {w, 0}, {0, h});
        line(Qt::white, 0.33 * h, {w / 2, 0}, {w / 2, h});
        line(Qt::white, 0.33 * h, {0, h / 2}, {w, h / 2});
        line(red, 0.2 * h, {w / 2, 0}, {w / 2, h});
        line(red, 0.2 * h, {0, h / 2}, {w, h / 2});
    }
    p.restore();
}

namespace {

// 20 x 14 with corners rounded by 2; each kind is painted once per pixel ratio.
QPixmap flagPixmap(FlagKind kind, qreal dpr)
{
    // Keyed by kind and pixel ratio times 100, so a ratio of 1.5 gives key 150; the cache lives
    // for the process and holds one pixmap per pair seen.
    static QHash<QPair<int, int>, QPixmap> cache;
    const auto key = qMakePair(static_cast<int>(kind), qRound(dpr * 100));
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return it.value();
    // 20 x 14 logical pixels scaled by the ratio, e.g. 40 x 28 device pixels at 2.0, so flags stay
    // sharp on dense screens.
    QPixmap pm(QSize(20, 14) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, 20, 14), 2, 2);
    p.setClipPath(clip);
    paintFlag(p, QRectF(0, 0, 20, 14), kind);
    p.end();
    cache.insert(key, pm);
    return pm;
}

// Draws the sun, moon or monitor centred in r; flag icons draw nothing here because paintEvent
// uses flagPixmap for them.
void paintSymbol(QPainter &p, const QRectF &r, SegmentIcon icon, const QColor &colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = r.center();
    QPen pen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (icon) {
    case SegmentIcon::sun: {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(c, 3.4, 3.4);
        p.setPen(pen);
        // Eight rays at 45° steps run from radius 5.6 to 7.6, leaving a gap around the 3.4 disc.
        for (int k = 0; k < 8; ++k) {
            const double a = k * kPi / 4.0;
            p.drawLine(QPointF(c.x() + 5.6 * std::cos(a), c.y() + 5.6 * std::sin(a)),
                       QPointF(c.x() + 7.6 * std::cos(a), c.y() + 7.6 * std::sin(a)));
        }
        break;
    }
    case SegmentIcon::moon: {
        QPainterPath disc;
        disc.addEllipse(c, 6.5, 6.5);
        QPainterPath bite;
        bite.addEllipse(QPointF(c.x() + 4.2, c.y() - 3.2), 5.6, 5.6);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // The moon is the disc minus a circle shifted up and to the right.
        p.drawPath(disc.subtracted(bite));
        break;
    }
    case SegmentIcon::monitor: {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(c.x() - 7.5, c.y() - 6.5, 15, 10), 1.8, 1.8);
        p.drawLine(QPointF(c.x(), c.y() + 3.5), QPointF(c.x(), c.y() + 6.5));
        p.drawLine(QPointF(c.x() - 3.5, c.y() + 6.8), QPointF(c.x() + 3.5, c.y() + 6.8));
        break;
    }
    case SegmentIcon::flagTr:
    case SegmentIcon::flagUk:
        break;
    }
    p.restore();
}

// A group container: radius 12, border outline, lowest surface colour.
class SegmentGroup : public QWidget {
public:
    explicit SegmentGroup(QWidget *parent) : QWidget(parent)
    {
        auto *l = new QHBoxLayout(this);
        l->setContentsMargins(3, 3, 3, 3);
        l->setSpacing(2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colors(this).border, 1));
        p.setBrush(palette().color(QPalette::Base));
        // The half-pixel inset puts the 1-pixel outline on pixel centres, so it is neither clipped
        // nor blurred at the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

AppearanceSegment::AppearanceSegment(SegmentIcon icon, QWidget *parent) : QAbstractButton(parent), m_icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    // TabFocus means clicks do not take focus, so the focus ring shows only after keyboard
    // navigation.
    setFocusPolicy(Qt::TabFocus);
}

void AppearanceSegment::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // Selection is exposed through the accessible description, emptied again when deselected.
    setAccessibleDescription(selected ? QStringLiteral("seçili") : QString());
    update();
}

void AppearanceSegment::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    setAccessibleName(label);
    // sizeHint depends on the label, so the layout is told to ask again; unchanged values return
    // early and avoid needless relayouts.
    updateGeometry();
    update();
}

void AppearanceSegment::setLabelShown(bool shown)
{
    if (shown == m_labelShown)
        return;
    m_labelShown = shown;
    updateGeometry();
    update();
}

// Width is 10 padding, the icon (20 for flags, 16 for symbols), 10 padding, plus 6 and the label's
// width when shown; height is always 32. Without a label a flag segment is 40 wide and a symbol
// segment 36.
QSize AppearanceSegment::sizeHint() const
{
    const bool flag = m_icon == SegmentIcon::flagTr || m_icon == SegmentIcon::flagUk;
    int w = 10 + (flag ? 20 : 16) + 10;
    if (m_labelShown && !m_label.isEmpty()) {
        QFont f = font();
        f.setPixelSize(13);
        f.setWeight(QFont::DemiBold);
        // This font must match the one paintEvent uses, or the label would be clipped or padded.
        w += 6 + QFontMetrics(f).horizontalAdvance(m_label);
    }
    return QSize(w, 32);
}

void AppearanceSegment::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Selected segments draw white on the accent colour; others use the muted colour, over a
    // subtle background while hovered.
    const QColor fg = m_selected ? QColor(Qt::white) : colors(this).muted;
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(accentColor());
        p.drawRoundedRect(QRectF(rect()), 9, 9);
    } else if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors(this).subtle);
        p.drawRoundedRect(QRectF(rect()), 9, 9);
    }
    if (hasFocus()) {
        p.setPen(QPen(accentColor(), 1.5));
        p.setBrush(Qt::NoBrush);
        // The ring sits 1 pixel inside the edge with radius 8, so it stays within the 9-radius
        // background.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    const bool flag = m_icon == SegmentIcon::flagTr || m_icon == SegmentIcon::flagUk;
    const double iconW = flag ? 20 : 16;
    double x = 10;
    // Without a label the icon is centred: in a 36-wide symbol segment x = (36 - 16) / 2 = 10, the
    // same as the padding.
    if (!m_labelShown || m_label.isEmpty())
        x = (width() - iconW) / 2.0;
    if (flag) {
        const QPixmap pm = flagPixmap(m_icon == SegmentIcon::flagTr ? FlagKind::tr : FlagKind::uk, devicePixelRatioF());
        p.drawPixmap(QPointF(x, (height() - 14) / 2.0), pm);
    } else {
        paintSymbol(p, QRectF(x, (height() - 16) / 2.0, 16, 16), m_icon, fg);
    }
    if (m_labelShown && !m_label.isEmpty()) {
        QFont f = font();
        f.setPixelSize(13);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(fg);
        // Text starts 6 pixels after the icon and is left-aligned in the remaining width.
        p.drawText(QRectF(x + iconW + 6, 0, width() - x - iconW - 6, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   m_label);
    }
}

// ---- AppearanceBar -------------------------------------------------------------------------

AppearanceBar::AppearanceBar(AppearanceController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("appearanceBar"));
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);

    // Language segments fill the first group and theme segments the second; render relies on this
    // order when it reads itemAt(0) and itemAt(1).
    auto *language = new SegmentGroup(this);
    auto *theme = new SegmentGroup(this);
    m_tr = new AppearanceSegment(SegmentIcon::flagTr, language);
    m_en = new AppearanceSegment(SegmentIcon::flagUk, language);
    m_light = new AppearanceSegment(SegmentIcon::sun, theme);
    m_dark = new AppearanceSegment(SegmentIcon::moon, theme);
    m_system = new AppearanceSegment(SegmentIcon::monitor, theme);
    m_tr->setObjectName(QStringLiteral("languageTr"));
    m_en->setObjectName(QStringLiteral("languageEn"));
    m_light->setObjectName(QStringLiteral("themeLight"));
    m_dark->setObjectName(QStringLiteral("themeDark"));
    m_system->setObjectName(QStringLiteral("themeSystem"));
    for (auto *s : {m_tr, m_en})
        language->layout()->addWidget(s);
    for (auto *s : {m_light, m_dark, m_system})
        theme->layout()->addWidget(s);
    m_layout->addWidget(language, 0, Qt::AlignRight);
    m_layout->addWidget(theme, 0, Qt::AlignRight);

    // Each button changes one setting and passes nullopt for the other, which set leaves as it is.
    connect(m_tr, &QAbstractButton::clicked, this, [this] { choose(std::nullopt, QStringLiteral("TR")); });
    connect(m_en, &QAbstractButton::clicked, this, [this] { choose(std::nullopt, QStringLiteral("EN")); });
    connect(m_light, &QAbstractButton::clicked, this, [this] { choose(ThemeMode::light, std::nullopt); });
    connect(m_dark, &QAbstractButton::clicked, this, [this] { choose(ThemeMode::dark, std::nullopt); });
    connect(m_system, &QAbstractButton::clicked, this, [this] { choose(ThemeMode::system, std::nullopt); });
    connect(&controller, &AppearanceController::changed, this, [this] { render(); });
    render();
}

void AppearanceBar::choose(std::optional<ThemeMode> mode, std::optional<QString> language)
{
    // The choice is on screen at once; a profile that cannot be updated is reported as a toast.
    run(this, m_controller.set(mode, std::move(language)));
}

void AppearanceBar::render()
{
    const Appearance &a = m_controller.value();
    // Exactly one segment per group is selected: TR unless the value is English, and the theme
    // button matching the mode.
    m_tr->setSelected(!a.english());
    m_en->setSelected(a.english());
    m_light->setSelected(a.mode == ThemeMode::light);
    m_dark->setSelected(a.mode == ThemeMode::dark);
    m_system->setSelected(a.mode == ThemeMode::system);

    m_tr->setToolTip(QStringLiteral("Türkçe"));
    m_en->setToolTip(QStringLiteral("English"));
    m_tr->setLabel(QStringLiteral("TR"));
    m_en->setLabel(QStringLiteral("EN"));
    // Set after setLabel, which had set the accessible names to "TR" and "EN"; this order leaves
    // the full language names.
    m_tr->setAccessibleName(QStringLiteral("Türkçe"));
    m_en->setAccessibleName(QStringLiteral("English"));
    // Theme labels pass through t() on each render, which is why LanguageChange re-renders.
    const QString light = t(QStringLiteral("Açık"));
    const QString dark = t(QStringLiteral("Koyu"));
    const QString system = t(QStringLiteral("Sistem"));
    m_light->setToolTip(light);
    m_light->setLabel(light);
    m_dark->setToolTip(dark);
    m_dark->setLabel(dark);
    m_system->setToolTip(system);
    m_system->setLabel(system);

    // The top-level window's width decides, not the bar's own.
    const int windowWidth = window() ? window()->width() : width();
    const bool labels = windowWidth >= kLabelMinWidth;
    // Label visibility is set before measuring, so the size hints read below already reflect it.
    for (auto *s : {m_tr, m_en, m_light, m_dark, m_system})
        s->setLabelShown(labels);
    // Wrap the second group onto its own line when the window cannot hold both side by side.
    const int needed = m_layout->itemAt(0)->widget()->sizeHint().width() +
                       m_layout->itemAt(1)->widget()->sizeHint().width() + m_layout->spacing() + 32;
    // Groups hinting 88 and 118 need 88 + 118 + 8 + 32 = 246, so a window 240 wide stacks them
    // vertically.
    m_layout->setDirection(windowWidth < needed ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void AppearanceBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        render();
    QWidget::changeEvent(event);
}

void AppearanceBar::showEvent(QShowEvent *event)
{
    QWidget *w = window();
    // The filter follows the bar into whichever window now holds it: the old window's filter is
    // removed, the new one is installed, and the bar never filters itself when it is its own
    // window.
    if (w != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = w;
        if (w && w != this)
            w->installEventFilter(this);
    }
    render();
    QWidget::showEvent(event);
}

bool AppearanceBar::eventFilter(QObject *watched, QEvent *event)
{
    // Window resizes re-run render so label visibility and wrapping follow the width; the event
    // still passes on.
    if (watched == m_window && event->type() == QEvent::Resize)
        render();
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvo
