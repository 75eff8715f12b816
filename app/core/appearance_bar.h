#pragma once

#include "core/theme.h"

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QBoxLayout;

namespace tarvo {

class Preferences;
class SessionController;
struct SessionState;

enum class ThemeMode { system, light, dark };

// The look-and-language choice. Only language "EN" selects English; "TR" and "AUTO" mean Turkish.
struct Appearance {
    ThemeMode mode = ThemeMode::system;
    QString language = QStringLiteral("TR");

    bool english() const { return language == QLatin1String("EN"); }
    bool operator==(const Appearance &) const = default;
};

// "LIGHT" gives light, "DARK" gives dark, anything else system.
ThemeMode themeModeFromStored(const QString &stored);
QString storedThemeMode(ThemeMode mode);

// Owns the current Appearance: the local choice while signed out, the profile's once signed in.
// A choice is written locally and, when signed in, to the profile as well.
class AppearanceController : public QObject {
    Q_OBJECT
public:
    AppearanceController(SessionController &session, Preferences &preferences, QObject *parent = nullptr);

    const Appearance &value() const { return m_value; }

    // Changes the given parts at once; throws the server's error (after the local change) when the
    // profile cannot be updated.
    QCoro::Task<> set(std::optional<ThemeMode> mode, std::optional<QString> language = std::nullopt);

    // The brightness to draw with: the chosen one, or the system's while "Sistem" is chosen.
    Brightness brightness() const;
    bool systemDark() const { return m_systemDark; }
    void setSystemDark(bool dark);

Q_SIGNALS:
    void changed(const tarvo::Appearance &appearance);
    void brightnessChanged(tarvo::Brightness brightness);

private:
    void rebuild(const SessionState &state);
    void replace(const Appearance &value);

    SessionController &m_session;
    Preferences &m_preferences;
    Appearance m_value;
    bool m_systemDark = false;
};

// Whether the operating system currently asks for a dark look.
bool detectSystemDark();

enum class FlagKind { tr, uk };
// Draws a flag into `rect` (no rounding); used by the cached flag pixmaps of the bar.
void paintFlag(QPainter &painter, const QRectF &rect, FlagKind kind);

enum class SegmentIcon { flagTr, flagUk, sun, moon, monitor };

// One segment of a group: icon (flag or drawn symbol) and an optional label.
class AppearanceSegment : public QAbstractButton {
    Q_OBJECT
public:
    AppearanceSegment(SegmentIcon icon, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setLabel(const QString &label);
    void setLabelShown(bool shown);
    bool labelShown() const { return m_labelShown; }
    QString label() const { return m_label; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SegmentIcon m_icon;
    QString m_label;
    bool m_selected = false;
    bool m_labelShown = true;
};

// The compact look-and-language switcher of the login and blocked pages.
class AppearanceBar : public QWidget {
    Q_OBJECT
public:
    explicit AppearanceBar(AppearanceController &controller, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void choose(std::optional<ThemeMode> mode, std::optional<QString> language);

    AppearanceController &m_controller;
    QPointer<QWidget> m_window;
    QBoxLayout *m_layout;
    AppearanceSegment *m_tr;
    AppearanceSegment *m_en;
    AppearanceSegment *m_light;
    AppearanceSegment *m_dark;
    AppearanceSegment *m_system;
};

} // namespace tarvo
