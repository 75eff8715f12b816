#pragma once

#include <QPixmap>
#include <QPointer>
#include <QTransform>
#include <QWidget>

class QVariantAnimation;

namespace tarvo {

// Qt resources compiled into the static library must be registered before first use.
void initAssets();

// The product's animated mascot: springs in, floats while shown, hops when tapped.
class TarvoMascot : public QWidget {
    Q_OBJECT
public:
    explicit TarvoMascot(int size, QWidget *parent = nullptr);
    ~TarvoMascot() override;

    int mascotSize() const { return m_size; }

    // The clocks, each from 0 to 1 (tests and the picture read them).
    double enterValue() const;
    double idleValue() const;
    double hopValue() const;
    bool hopping() const;

    // The values the picture is drawn with at this moment.
    double scale() const;
    double rotation() const; // radians
    double offsetY() const;  // pixels, downwards positive
    double opacity() const;

    static double elasticOut(double t);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QRectF pictureRect() const;
    QTransform pictureTransform() const;

    int m_size;
    QPixmap m_picture;
    QVariantAnimation *m_enter;
    QVariantAnimation *m_idle;
    QVariantAnimation *m_hop;
};

// The flavour's logo with rounded corners.
class BrandLogo : public QWidget {
    Q_OBJECT
public:
    explicit BrandLogo(int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_logo;
};

} // namespace tarvo
