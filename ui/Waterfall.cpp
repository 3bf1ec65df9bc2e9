// Painting the waterfall: each row scrolls the picture down by one line; powers map to a dark-blue to
// yellow scale between a noise floor and a strong signal.
#include "ui/Waterfall.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int Rows = 300; // 30 s of history at ten lines a second
// The colours span from just below the row's noise floor to this far above it, whatever the input's gain.
constexpr double BelowFloorDb = 3.0;
constexpr double SpanDb = 40.0;
constexpr int ScaleHeight = 16;

QRgb Colour(double share) {
    share = std::clamp(share, 0.0, 1.0);
    // Dark blue through cyan and green to yellow: bright is strong, which a class reads without a legend.
    const auto channel = [&](double a, double b, double c) {
        const double v = share < 0.5 ? a + (b - a) * share * 2.0 : b + (c - b) * (share - 0.5) * 2.0;
        return static_cast<int>(std::lround(v));
    };
    return qRgb(channel(0, 0, 255), channel(0, 200, 240), channel(60, 160, 0));
}

} // namespace

TWaterfall::TWaterfall(QWidget* parent) : QWidget(parent) {
    setToolTip(QStringLiteral("Click on a signal to follow it"));
    setCursor(Qt::CrossCursor);
    setAccessibleName(QStringLiteral("Waterfall"));
}

QSize TWaterfall::sizeHint() const {
    return {512, 300};
}

void TWaterfall::AddRow(const DecoderStatus& status) {
    const auto bins = static_cast<int>(status.SpectrumDb.size());
    if (bins > 0) {
        if (Image.width() != bins) {
            Image = QImage(bins, Rows, QImage::Format_RGB32);
            Image.fill(Colour(0.0));
        }
        // Down by one line: the oldest row falls off the bottom.
        std::memmove(Image.scanLine(1), Image.scanLine(0),
                     static_cast<std::size_t>(Image.bytesPerLine()) * (Rows - 1));
        // The median bin is noise: a keyed tone and a few other signals fill only a few bins.
        std::vector<float> sorted = status.SpectrumDb;
        std::nth_element(sorted.begin(), sorted.begin() + bins / 2, sorted.end());
        const double floor = static_cast<double>(sorted[static_cast<std::size_t>(bins / 2)]) - BelowFloorDb;
        auto* line = reinterpret_cast<QRgb*>(Image.scanLine(0));
        for (int i = 0; i < bins; ++i)
            line[i] = Colour((static_cast<double>(status.SpectrumDb[static_cast<std::size_t>(i)]) - floor) /
                             SpanDb);
        HighHz = status.SpectrumHighHz;
    }
    ToneHz = status.ToneHz;
    Signal = status.Signal;
    update();
}

double TWaterfall::FrequencyAt(int x) const {
    if (HighHz <= 0.0 || width() <= 0)
        return -1.0;
    return std::clamp(static_cast<double>(x) / width(), 0.0, 1.0) * HighHz;
}

int TWaterfall::XOf(double hz) const {
    return HighHz > 0.0 ? static_cast<int>(std::lround(hz / HighHz * width())) : 0;
}

void TWaterfall::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRect picture(0, ScaleHeight, width(), height() - ScaleHeight);
    if (!Image.isNull())
        painter.drawImage(picture, Image);
    // The frequency scale every 500 Hz.
    painter.setPen(Qt::white);
    for (int hz = 0; HighHz > 0.0 && hz <= static_cast<int>(HighHz); hz += 500) {
        const int x = XOf(hz);
        painter.drawLine(x, ScaleHeight - 4, x, ScaleHeight);
        painter.drawText(QRect(x - 30, 0, 60, ScaleHeight - 4), Qt::AlignCenter, QString::number(hz));
    }
    if (Signal && HighHz > 0.0) {
        painter.setPen(QPen(QColor(255, 60, 60), 2, Qt::DashLine));
        const int x = XOf(ToneHz);
        painter.drawLine(x, ScaleHeight, x, height());
    }
}

void TWaterfall::mousePressEvent(QMouseEvent* event) {
    const double hz = FrequencyAt(static_cast<int>(event->position().x()));
    if (event->button() == Qt::LeftButton && hz > 0.0)
        emit ToneChosen(hz);
}

void TWaterfall::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}
