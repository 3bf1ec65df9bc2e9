// Lamps painted in code: a radial gradient for the glass and a dark rim.
#include "ui/Lamps.h"

#include <QPainter>
#include <QRadialGradient>

QPixmap DrawLamp(TLamp lamp, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    const bool lit = lamp == TLamp::Lit;
    const QColor glass = lit ? QColor(0, 200, 0) : QColor(64, 64, 64);
    const QColor shine = lit ? QColor(190, 255, 190) : QColor(150, 150, 150);
    const QColor rim = lit ? QColor(0, 90, 0) : QColor(32, 32, 32);

    const QRectF body(0.5, 0.5, size - 1.0, size - 1.0);
    QRadialGradient gradient(body.center() - QPointF(size / 6.0, size / 6.0), size / 1.6);
    gradient.setColorAt(0.0, shine);
    gradient.setColorAt(0.6, glass);
    gradient.setColorAt(1.0, glass.darker(140));
    painter.setBrush(gradient);
    painter.setPen(QPen(rim, 1.0));
    painter.drawEllipse(body);
    return pixmap;
}

QIcon LedImage(int index) {
    QIcon icon;
    const QPixmap pixmap = DrawLamp(index == 1 ? TLamp::Lit : TLamp::Unlit, 16);
    // The same picture for a disabled tab: the lamp reports the state, not whether the tab can be chosen.
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Disabled);
    return icon;
}
