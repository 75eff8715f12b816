/*
 * Draws the feature line icons and spinner frames through paintedIcon, giving every point as a
 * fraction of the icon size so each shape scales with it.
 */
#include "features/students/feature_icons.h"

#include "core/widgets.h"

#include <QPainter>

namespace tarvo {

QIcon featureIcon(FeatureIcon icon, const QColor &color, int size)
{
    return paintedIcon(size, [&](QPainter &p) {
        const qreal s = size;
        // Stroke width grows with size but never drops below 1.5: at 18 px it is about 1.64, at 12
        // px it is held at 1.5.
        QPen pen(color, std::max(1.5, s / 11.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Maps the unit square onto the icon, so at 18 px pt(0.5, 0.2) is (9, 3.6).
        auto pt = [s](qreal x, qreal y) { return QPointF(x * s, y * s); };
        switch (icon) {
        case FeatureIcon::plus:
            p.drawLine(pt(0.5, 0.2), pt(0.5, 0.8));
            p.drawLine(pt(0.2, 0.5), pt(0.8, 0.5));
            break;
        case FeatureIcon::upload:
        // Both share the shaft and the open tray at the bottom; only the arrowhead moves, to the
        // top end for upload and the bottom end for download.
        case FeatureIcon::download: {
            const bool up = icon == FeatureIcon::upload;
            p.drawLine(pt(0.5, 0.15), pt(0.5, 0.62));
            if (up)
                p.drawPolyline(QPolygonF({pt(0.3, 0.35), pt(0.5, 0.15), pt(0.7, 0.35)}));
            else
                p.drawPolyline(QPolygonF({pt(0.3, 0.42), pt(0.5, 0.62), pt(0.7, 0.42)}));
            p.drawPolyline(QPolygonF({pt(0.18, 0.62), pt(0.18, 0.82), pt(0.82, 0.82), pt(0.82, 0.62)}));
            break;
        }
        case FeatureIcon::pencil:
            p.drawPolygon(QPolygonF({pt(0.2, 0.8), pt(0.24, 0.62), pt(0.64, 0.22), pt(0.78, 0.36), pt(0.38, 0.76)}));
            p.drawLine(pt(0.56, 0.3), pt(0.7, 0.44));
            break;
        case FeatureIcon::trend:
            p.drawPolyline(QPolygonF({pt(0.15, 0.72), pt(0.4, 0.48), pt(0.55, 0.6), pt(0.85, 0.3)}));
            p.drawPolyline(QPolygonF({pt(0.65, 0.3), pt(0.85, 0.3), pt(0.85, 0.5)}));
            break;
        case FeatureIcon::bin:
            p.drawLine(pt(0.2, 0.28), pt(0.8, 0.28));
            p.drawPolyline(QPolygonF({pt(0.4, 0.28), pt(0.42, 0.17), pt(0.58, 0.17), pt(0.6, 0.28)}));
            p.drawPolyline(QPolygonF({pt(0.27, 0.28), pt(0.31, 0.84), pt(0.69, 0.84), pt(0.73, 0.28)}));
            p.drawLine(pt(0.44, 0.42), pt(0.44, 0.7));
            p.drawLine(pt(0.56, 0.42), pt(0.56, 0.7));
            break;
        }
    });
}

QIcon spinnerIcon(const QColor &color, int angle, int size)
{
    return paintedIcon(size, [&](QPainter &p) {
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arcs in sixteenths of a degree, counter-clockwise: a 270° span leaves a 90°
        // gap, and raising angle moves the start clockwise. The 2 px inset keeps the 2 px pen
        // inside the icon.
        p.drawArc(QRectF(2, 2, size - 4, size - 4), -angle * 16, 270 * 16);
    });
}

} // namespace tarvo
