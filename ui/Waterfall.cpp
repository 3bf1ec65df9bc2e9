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
constexpr int AudioTickHz = 500;
constexpr int SpanTicks = 8; // about this many ticks across a span

// 1, 2 or 5 times a power of ten, near the span's width over the ticks wanted.
double TickStep(double width) {
    const double rough = width / SpanTicks;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double step : {1.0, 2.0, 5.0})
        if (step * power >= rough)
            return step * power;
    return 10.0 * power;
}

QString KilohertzText(double hz) {
    if (std::abs(hz) < 0.5)
        return QStringLiteral("0");
    return QStringLiteral("%1%2k").arg(hz > 0.0 ? QStringLiteral("+") : QString()).arg(hz / 1e3, 0, 'g', 4);
}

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

TWaterfall::TWaterfall(QWidget* parent, Kind kind) : QWidget(parent), Shows(kind) {
    if (Shows == Kind::Audio) {
        setToolTip(QStringLiteral("Click on a signal to follow it"));
        setCursor(Qt::CrossCursor);
        setAccessibleName(QStringLiteral("Waterfall"));
    } else {
        setToolTip(
            QStringLiteral("The radio's span around the tuning, in kHz; the sonde's carrier is marked"));
        setAccessibleName(QStringLiteral("Span waterfall"));
    }
}

QSize TWaterfall::sizeHint() const {
    return {512, 300};
}

void TWaterfall::AddRow(const DecoderStatus& status) {
    Push(status.SpectrumDb, 0.0, status.SpectrumHighHz);
    MarkHz = status.ToneHz;
    Mark = status.Signal;
    update();
}

void TWaterfall::AddSpan(const RadioStatus& radio) {
    Push(radio.SpectrumDb, radio.LowHz, radio.HighHz);
    MarkHz = radio.OffsetHz;
    Mark = radio.Locked;
    TuningHz = radio.TuningHz;
    update();
}

void TWaterfall::Push(const std::vector<float>& db, double lowHz, double highHz) {
    const auto bins = static_cast<int>(db.size());
    if (bins == 0 || highHz <= lowHz)
        return;
    if (Image.width() != bins) {
        Image = QImage(bins, Rows, QImage::Format_RGB32);
        Image.fill(Colour(0.0));
    }
    // Down by one line: the oldest row falls off the bottom.
    std::memmove(Image.scanLine(1), Image.scanLine(0),
                 static_cast<std::size_t>(Image.bytesPerLine()) * (Rows - 1));
    // The median bin is noise: a keyed tone and a few other signals fill only a few bins.
    std::vector<float> sorted = db;
    std::nth_element(sorted.begin(), sorted.begin() + bins / 2, sorted.end());
    const double floor = static_cast<double>(sorted[static_cast<std::size_t>(bins / 2)]) - BelowFloorDb;
    auto* line = reinterpret_cast<QRgb*>(Image.scanLine(0));
    for (int i = 0; i < bins; ++i)
        line[i] = Colour((static_cast<double>(db[static_cast<std::size_t>(i)]) - floor) / SpanDb);
    LowHz = lowHz;
    HighHz = highHz;
}

QString TWaterfall::MarkCaption() const {
    if (!Mark || Shows != Kind::Span)
        return {};
    if (TuningHz > 0.0)
        return QStringLiteral("%1 MHz").arg((TuningHz + MarkHz) / 1e6, 0, 'f', 4);
    return KilohertzText(MarkHz);
}

double TWaterfall::FrequencyAt(int x) const {
    if (HighHz <= LowHz || width() <= 0)
        return -1.0;
    return LowHz + std::clamp(static_cast<double>(x) / width(), 0.0, 1.0) * (HighHz - LowHz);
}

int TWaterfall::XOf(double hz) const {
    return HighHz > LowHz ? static_cast<int>(std::lround((hz - LowHz) / (HighHz - LowHz) * width())) : 0;
}

void TWaterfall::PaintScale(QPainter& painter) {
    painter.setPen(Qt::white);
    if (HighHz <= LowHz)
        return;
    const double step = Shows == Kind::Audio ? AudioTickHz : TickStep(HighHz - LowHz);
    for (double hz = std::ceil(LowHz / step) * step; hz <= HighHz; hz += step) {
        const int x = XOf(hz);
        painter.drawLine(x, ScaleHeight - 4, x, ScaleHeight);
        const QString label = Shows == Kind::Audio ? QString::number(std::lround(hz)) : KilohertzText(hz);
        // Centred on its tick, but kept inside the picture: the edge's "3000" was cut to "30".
        const int half = painter.fontMetrics().horizontalAdvance(label) / 2 + 1;
        const int centre = std::clamp(x, half, std::max(half, width() - half));
        painter.drawText(QRect(centre - half, 0, 2 * half, ScaleHeight - 4), Qt::AlignCenter, label);
    }
}

void TWaterfall::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRect picture(0, ScaleHeight, width(), height() - ScaleHeight);
    if (!Image.isNull())
        painter.drawImage(picture, Image);
    PaintScale(painter);
    if (!Mark || HighHz <= LowHz)
        return;
    painter.setPen(QPen(QColor(255, 60, 60), 2, Qt::DashLine));
    const int x = XOf(MarkHz);
    painter.drawLine(x, ScaleHeight, x, height());
    const QString caption = MarkCaption();
    if (caption.isEmpty())
        return;
    // Beside the mark, on the side with room for it, on a dark patch so that it reads over any colour.
    const QRect text = painter.fontMetrics().boundingRect(caption).adjusted(-3, -1, 3, 1);
    const int left = x + 6 + text.width() <= width() ? x + 6 : x - 6 - text.width();
    const QRect box(left, ScaleHeight + 4, text.width(), text.height());
    painter.fillRect(box, QColor(0, 0, 0, 180));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, caption);
}

void TWaterfall::mousePressEvent(QMouseEvent* event) {
    const double hz = FrequencyAt(static_cast<int>(event->position().x()));
    if (Shows == Kind::Audio && event->button() == Qt::LeftButton && hz > 0.0)
        emit ToneChosen(hz);
}

void TWaterfall::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}
