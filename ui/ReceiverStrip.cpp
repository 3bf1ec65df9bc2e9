// The strip's widgets and how a status fills them.
#include "ui/ReceiverStrip.h"

#include "ui/Lamps.h"
#include "ui/QtText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

namespace {

// Turns a decoder status into the level meter, three number labels, a carrier label and a lamp.
// TReceiverStrip::Show is the single entry: it rewrites the labels and passes level and clipping
// to TLevelMeter, which stores them and paints later. Two values survive between calls, the
// remaining clip hold and whether the form was known, so Show must be called once for each new
// status.
constexpr double MeterFloorDb = -60.0;
constexpr int ClipHoldTicks = 20; // two seconds of status lines
constexpr int LampSize = 14;

QString Number(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

} // namespace

TLevelMeter::TLevelMeter(QWidget* parent) : QWidget(parent) {
    setToolTip(QStringLiteral("Input level (peak, dBFS); red at the end: the input clips, turn it down"));
    setAccessibleName(QStringLiteral("Input level"));
}

// Only stores the values and asks for a repaint; paintEvent reads them when Qt next paints, so
// several calls in a row may cost one repaint.
void TLevelMeter::Show(double levelDbfs, bool clipping) {
    LevelDbfs = levelDbfs;
    Clips = clipping;
    update();
}

QSize TLevelMeter::sizeHint() const {
    return {120, 14};
}

void TLevelMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An outline drawn with a one-pixel pen extends one pixel past the rectangle's width and
    // height, so the frame is made that much smaller to stay inside the widget.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    // At the hinted width of 120 the clip mark takes 10 pixels and the bar 107, from x = 1 to 107,
    // with the mark starting at 108. A narrow meter still keeps a mark of 4 pixels.
    const int clipWidth = std::max(4, width() / 12);
    const QRect bar = frame.adjusted(1, 1, -clipWidth - 1, 0);
    painter.fillRect(frame, palette().base());
    // -60 dBFS gives 0, -30 gives 0.5 and 0 gives 1. The clamp leaves the bar empty at the idle
    // level of -120 and full above 0.
    const double share = std::clamp((LevelDbfs - MeterFloorDb) / -MeterFloorDb, 0.0, 1.0);
    // Green while there is headroom, yellow in the last 6 dB.
    const QColor fill = LevelDbfs > -6.0 ? QColor(220, 190, 0) : QColor(0, 170, 0);
    painter.fillRect(QRect(bar.left(), bar.top(), static_cast<int>(bar.width() * share), bar.height()), fill);
    const QRect clip(frame.right() - clipWidth, frame.top() + 1, clipWidth, frame.height() - 1);
    painter.fillRect(clip, Clips ? QColor(220, 0, 0) : palette().mid().color());
    painter.setPen(palette().dark().color());
    painter.drawRect(frame);
}

TReceiverStrip::TReceiverStrip(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Level"), this));
    Meter = new TLevelMeter(this);
    layout->addWidget(Meter);
    ToneLabel = new QLabel(this);
    SnrLabel = new QLabel(this);
    WpmLabel = new QLabel(this);
    for (QLabel* label : {ToneLabel, SnrLabel, WpmLabel}) {
        // Room for a long reading is reserved from the start, so the labels beside it do not shift
        // as digits come and go.
        label->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("SNR -99.9 dB")));
        layout->addWidget(label);
    }
    CarrierLabel = new QLabel(this);
    CarrierLabel->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Searching the span")));
    CarrierLabel->setToolTip(QStringLiteral("The sonde's radio frequency as the SDR follows it"));
    layout->addWidget(CarrierLabel);
    FormLamp = new QLabel(this);
    FormLabel = new QLabel(QStringLiteral("Frame form"), this);
    FormLamp->setToolTip(QStringLiteral("Lit while the decoder knows the frames' form and reads them whole"));
    layout->addWidget(FormLamp);
    layout->addWidget(FormLabel);
    layout->addStretch(1);
    // Fills the labels and the lamp with the idle state before any status arrives.
    Show(std::nullopt);
}

void TReceiverStrip::Show(const std::optional<DecoderStatus>& status) {
    CarrierLabel->setVisible(status && status->Radio);
    if (status && status->Radio) {
        const RadioStatus& radio = *status->Radio;
        // A locked radio with a known carrier shows it in MHz: 403500000 Hz becomes "403.5000
        // MHz". If the carrier is not above zero, the offset is shown instead: -12300 Hz becomes
        // "-12.3 kHz".
        CarrierLabel->setText(!radio.Locked ? QStringLiteral("Searching the span")
                              : radio.CarrierHz > 0.0
                                  ? QStringLiteral("%1 MHz").arg(radio.CarrierHz / 1e6, 0, 'f', 4)
                                  : QStringLiteral("%1 kHz").arg(radio.OffsetHz / 1e3, 0, 'f', 1));
    }
    if (!status) {
        Meter->Show(-120.0, false);
        ToneLabel->setText(QStringLiteral("Tone -"));
        SnrLabel->setText(QStringLiteral("SNR -"));
        WpmLabel->setText(QStringLiteral("- WPM"));
        // Clears the hold too, so that an old clip does not colour the first status that follows.
        ClippingTicks = 0;
        FormKnown = false;
        FormLamp->setPixmap(DrawLamp(TLamp::Unlit, LampSize));
        return;
    }
    // A status with clipped samples sets the hold to 20, and each clean one takes off 1: the mark
    // stays red through 19 clean statuses and goes out on the twentieth.
    ClippingTicks = status->Clipped > 0 ? ClipHoldTicks : std::max(0, ClippingTicks - 1);
    Meter->Show(status->LevelDbfs, ClippingTicks > 0);
    if (status->Signal) {
        ToneLabel->setText(QStringLiteral("Tone %1 Hz").arg(Number(status->ToneHz, 0)));
        SnrLabel->setText(QStringLiteral("SNR %1 dB").arg(Number(status->SnrDb, 1)));
        WpmLabel->setText(QStringLiteral("%1 WPM").arg(Number(status->Wpm, 0)));
    } else {
        ToneLabel->setText(QStringLiteral("No signal"));
        SnrLabel->setText(QStringLiteral("SNR -"));
        WpmLabel->setText(QStringLiteral("- WPM"));
    }
    const bool known = !status->Form.empty();
    // The lamp is redrawn only when its state changes. FormKnown must therefore match the picture
    // shown, which is why the branch without a status resets both.
    if (known != FormKnown || FormLamp->pixmap().isNull())
        FormLamp->setPixmap(DrawLamp(known ? TLamp::Lit : TLamp::Unlit, LampSize));
    FormKnown = known;
    FormLamp->setAccessibleName(known ? QStringLiteral("Frame form known")
                                      : QStringLiteral("Frame form unknown"));
    // Set on every status, because the form's name can change while the lamp stays lit.
    FormLabel->setToolTip(
        known ? QStringLiteral("Frames read whole by %1").arg(ToQString(status->Form))
              : QStringLiteral("Frame form not known yet: frames are read character by character"));
}
