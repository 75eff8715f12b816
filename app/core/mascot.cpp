/*
 * Draws the animated mascot and the brand logo from compiled-in image resources. The mascot's
 * picture is composed once into a cached rounded tile. Three 0-to-1 clocks (entry, idle loop and
 * hop) only trigger repaints; paintEvent derives scale, tilt, vertical offset and opacity from
 * them and applies all of these as one transform about the picture's centre. A press inside the
 * moving rounded shape restarts the hop.
 */
#include "core/mascot.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

static void registerTarvoAssets()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this helper sits outside namespace
    // tarvo.
    Q_INIT_RESOURCE(assets);
}

namespace tarvo {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Room around the picture for the overshoot, the sway and the hop.
constexpr double kSideMargin = 0.08;
constexpr double kTopMargin = 0.17;
constexpr double kBottomMargin = 0.06;

// A clock's value runs from 0 to 1 over ms milliseconds; a loop count of -1 repeats until stopped,
// as the idle clock does.
QVariantAnimation *makeClock(QObject *parent, int ms, int loops)
{
    auto *a = new QVariantAnimation(parent);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(ms);
    a->setLoopCount(loops);
    return a;
}

// The finished square (background, picture covering it, rounded corners) is drawn once per size and
// pixel ratio; every animation frame only transforms it.
QPixmap mascotTile(int size, qreal dpr)
{
    // The key holds both size and pixel ratio, so a screen with another ratio gets its own tile.
    // If the cache evicts an entry, the tile is simply redrawn.
    const QString key = QStringLiteral("tarvo-mascot-%1-%2").arg(size).arg(dpr);
    QPixmap tile;
    if (QPixmapCache::find(key, &tile))
        return tile;
    // KeepAspectRatioByExpanding makes the shorter side fill the square, so the longer side
    // overflows and is clipped below.
    const QPixmap picture = QPixmap(QStringLiteral(":/images/mascot.png"))
                                .scaled(QSize(size, size) * dpr, Qt::KeepAspectRatioByExpanding,
                                        Qt::SmoothTransformation);
    tile = QPixmap(QSize(size, size) * dpr);
    tile.setDevicePixelRatio(dpr);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), 0.22 * size, 0.22 * size);
    p.setClipPath(clip);
    p.fillRect(QRectF(0, 0, size, size), QColor::fromRgba(0xFFFCF8F4));
    // Cover the square: centre the scaled picture and let the overflow be clipped.
    const QSizeF ps = QSizeF(picture.size()) / dpr;
    p.drawPixmap(QRectF((size - ps.width()) / 2, (size - ps.height()) / 2, ps.width(), ps.height()), picture,
                 QRectF(picture.rect()));
    p.end();
    QPixmapCache::insert(key, tile);
    return tile;
}

double clockValue(const QVariantAnimation *a)
{
    return a->currentValue().toDouble();
}
} // namespace

void initAssets()
{
    // The static's initialiser runs once, so the resources are registered only on the first
    // widget's construction.
    static const bool done = [] {
        registerTarvoAssets();
        return true;
    }();
    Q_UNUSED(done);
}

TarvoMascot::TarvoMascot(int size, QWidget *parent)
    : QWidget(parent), m_size(size), m_enter(makeClock(this, 900, 1)), m_idle(makeClock(this, 3600, -1)),
      m_hop(makeClock(this, 520, 1))
{
    initAssets();
    setObjectName(QStringLiteral("mascot"));
    setAccessibleName(QStringLiteral("Tarvo maskotu"));
    setAttribute(Qt::WA_TranslucentBackground, false);
    setFixedSize(sizeHint());
    m_picture = mascotTile(size, devicePixelRatioF());
    m_hop->setCurrentTime(0);
    for (auto *clock : {m_enter, m_idle, m_hop})
        connect(clock, &QVariantAnimation::valueChanged, this, [this] { update(); });
    m_enter->start();
    m_idle->start();
}

TarvoMascot::~TarvoMascot()
{
    for (auto *clock : {m_enter, m_idle, m_hop})
        clock->stop();
}

double TarvoMascot::enterValue() const { return clockValue(m_enter); }
double TarvoMascot::idleValue() const { return clockValue(m_idle); }
double TarvoMascot::hopValue() const
{
    return m_hop->state() == QAbstractAnimation::Running ? clockValue(m_hop) : 0.0;
}
bool TarvoMascot::hopping() const { return m_hop->state() == QAbstractAnimation::Running; }

double TarvoMascot::elasticOut(double t)
{
    if (t <= 0.0)
        return 0.0;
    if (t >= 1.0)
        return 1.0;
    // This is a damped sine that overshoots 1 before settling. At t = 0.25 it is about 1.125,
    // which makes scale() 0.6 + 0.4 × 1.125 = 1.05, briefly above full size.
    return std::pow(2.0, -10.0 * t) * std::sin((t - 0.1) * 2.0 * kPi / 0.4) + 1.0;
}

double TarvoMascot::scale() const { return 0.6 + 0.4 * elasticOut(enterValue()); }
double TarvoMascot::rotation() const { return 0.035 * std::sin(2.0 * kPi * idleValue() + kPi / 3.0); }
double TarvoMascot::offsetY() const
{
    // The mascot bobs ±3% of its size per idle loop, minus a hop arc that reaches 12% of the size
    // at mid-hop, where sin(π·0.5) = 1. Negative y is up.
    return 0.03 * m_size * std::sin(2.0 * kPi * idleValue()) - 0.12 * m_size * std::sin(kPi * hopValue());
}
double TarvoMascot::opacity() const { return std::clamp(enterValue(), 0.0, 1.0); }

QSize TarvoMascot::sizeHint() const
{
    // The margins leave room for the motion: a 100 px mascot gets a 116 × 123 widget.
    return QSize(qRound(m_size * (1 + 2 * kSideMargin)), qRound(m_size * (1 + kTopMargin + kBottomMargin)));
}

QRectF TarvoMascot::pictureRect() const
{
    return QRectF(m_size * kSideMargin, m_size * kTopMargin, m_size, m_size);
}

QTransform TarvoMascot::pictureTransform() const
{
    const QPointF c = pictureRect().center();
    QTransform t;
    // The calls apply to points in reverse order: the centre moves to the origin, then scaling,
    // then rotation, then the move back with the vertical offset.
    t.translate(c.x(), c.y() + offsetY());
    t.rotateRadians(rotation());
    t.scale(scale(), scale());
    t.translate(-c.x(), -c.y());
    return t;
}

void TarvoMascot::paintEvent(QPaintEvent *)
{
    const double alpha = opacity();
    if (alpha <= 0.0)
        return;
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.setOpacity(alpha);
    p.setTransform(pictureTransform());
    p.drawPixmap(pictureRect().topLeft(), m_picture);
}

void TarvoMascot::mousePressEvent(QMouseEvent *event)
{
    bool invertible = false;
    // Clicks are tested in picture coordinates by inverting the current transform, so the hit area
    // follows the moving picture.
    const QTransform inverse = pictureTransform().inverted(&invertible);
    if (!invertible)
        return;
    QPainterPath shape;
    shape.addRoundedRect(pictureRect(), 0.22 * m_size, 0.22 * m_size);
    // The rounded rect matches the tile's corner radius, so a click in a transparent corner is
    // passed on.
    if (!shape.contains(inverse.map(event->position()))) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A tap during a hop starts it again from the ground.
    m_hop->stop();
    m_hop->start();
    event->accept();
}

BrandLogo::BrandLogo(int size, QWidget *parent) : QWidget(parent)
{
    initAssets();
    setObjectName(QStringLiteral("brandLogo"));
    setFixedSize(size, size);
    const qreal dpr = devicePixelRatioF();
    m_logo = QPixmap(QStringLiteral(":/images/logo-educator.png"))
                 .scaled(QSize(size, size) * dpr, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_logo.setDevicePixelRatio(dpr);
}

void BrandLogo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), width() * 0.24, height() * 0.24);
    p.setClipPath(clip);
    p.drawPixmap(0, 0, m_logo);
}

} // namespace tarvo
