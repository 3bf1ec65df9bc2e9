// The Receiver window's layout.
#include "ui/FormReceiver.h"

#include "exchange/StatusChannel.h"
#include "ui/Waterfall.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Shows what the decoder reports: waterfalls, a line describing the radio's carrier, and a log.
// Each status passes through AddStatus, which feeds the tone waterfall and, only when the status
// carries radio data, the span waterfall and carrier text as well. In the other direction, a click
// on the tone waterfall or the search button leaves as the ToneChosen signal, so this window does
// not steer the decoder itself.
constexpr int LogLines = 2000;

// Four decimals resolve 100 Hz: 403020100 becomes "403.0201 MHz".
QString Megahertz(double hz) {
    return QStringLiteral("%1 MHz").arg(hz / 1e6, 0, 'f', 4);
}

// "Carrier at 403.0201 MHz (+20.1 kHz from the tuning)" or what is searched, with what the radio is
// set to, and lost samples if any.
QString CarrierDescription(const RadioStatus& radio) {
    // The text carries HTML tags, which QLabel recognises by itself; only numbers and fixed words
    // go in, so nothing needs escaping.
    QString text;
    // Locked without a positive CarrierHz means that only the offset can be told, which the second
    // branch does. A plus sign is added by hand because number formatting writes only the minus:
    // 20100 gives "+20.1", -20100 gives "-20.1".
    if (radio.Locked && radio.CarrierHz > 0.0)
        text = QStringLiteral("The sonde's carrier at <b>%1</b> (%2%3 kHz from the tuning)")
                   .arg(Megahertz(radio.CarrierHz), radio.OffsetHz >= 0.0 ? QStringLiteral("+") : QString())
                   .arg(radio.OffsetHz / 1e3, 0, 'f', 1);
    else if (radio.Locked)
        text = QStringLiteral("The sonde's carrier at <b>%1%2 kHz</b> from the centre")
                   .arg(radio.OffsetHz >= 0.0 ? QStringLiteral("+") : QString())
                   .arg(radio.OffsetHz / 1e3, 0, 'f', 1);
    else
        text = QStringLiteral("Searching %1 kHz each side for the sonde's keyed carrier")
                   .arg(radio.SpanHz / 1e3, 0, 'g', 4);
    QStringList radioSettings;
    if (radio.TuningHz > 0.0)
        radioSettings << QStringLiteral("tuned to %1").arg(Megahertz(radio.TuningHz));
    radioSettings << QStringLiteral("%1 MS/s").arg(radio.RateHz / 1e6, 0, 'g', 4);
    // The test is whether a gain is present, not its value, so a set gain of 0 dB still reads
    // "gain 0.0 dB".
    radioSettings << (radio.GainDb ? QStringLiteral("gain %1 dB").arg(*radio.GainDb, 0, 'f', 1)
                                   : QStringLiteral("automatic gain"));
    if (radio.Ppm != 0.0)
        radioSettings << QStringLiteral("%1 ppm").arg(radio.Ppm, 0, 'f', 1);
    // The rate and the gain are added in every case, so the list is never empty and the semicolon
    // always has something after it.
    text += QStringLiteral("; ") + radioSettings.join(QStringLiteral(", "));
    if (radio.Overflows > 0)
        text += QStringLiteral("; <span style=\"color:#c00000\">samples lost %1 times: the computer is too "
                               "busy</span>")
                    .arg(radio.Overflows);
    return text;
}

} // namespace

TReceiverForm::TReceiverForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Receiver"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    HintLabel = new QLabel(
        QStringLiteral("The sonde's tone is the bright dashed line; click on another signal to follow it."),
        this);
    HintLabel->setWordWrap(true);
    SearchButton = new QPushButton(QStringLiteral("&Search the tone"), this);
    SearchButton->setToolTip(
        QStringLiteral("Let the decoder find the strongest Morse tone between 300 and 2000 Hz"));
    top->addWidget(HintLabel, 1);
    top->addWidget(SearchButton);
    layout->addLayout(top);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    RadioPanel = new QWidget(splitter);
    auto* radio = new QVBoxLayout(RadioPanel);
    radio->setContentsMargins(0, 0, 0, 0);
    CarrierLabel = new QLabel(RadioPanel);
    CarrierLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SpanWaterfall = new TWaterfall(RadioPanel, TWaterfall::Kind::Span);
    radio->addWidget(CarrierLabel);
    radio->addWidget(SpanWaterfall, 1);
    // Hidden until AddStatus sees a status with radio data.
    RadioPanel->hide();
    splitter->addWidget(RadioPanel);
    Waterfall = new TWaterfall(splitter);
    Log = new QPlainTextEdit(splitter);
    Log->setReadOnly(true);
    // Beyond 2000 lines the oldest are dropped, so a long session does not grow the log without
    // limit.
    Log->setMaximumBlockCount(LogLines);
    Log->setAccessibleName(QStringLiteral("Decoder messages"));
    splitter->addWidget(Waterfall);
    splitter->addWidget(Log);
    // The indexes follow the addWidget order: radio panel, tone waterfall, log. The waterfalls get
    // three parts of extra height to the log's one.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 3);
    splitter->setStretchFactor(2, 1);
    layout->addWidget(splitter, 1);
    resize(640, 480);

    connect(Waterfall, &TWaterfall::ToneChosen, this, &TReceiverForm::ToneChosen);
    connect(SearchButton, &QPushButton::clicked, this, [this] { emit ToneChosen(0.0); });
}

void TReceiverForm::AddStatus(const DecoderStatus& status) {
    Waterfall->AddRow(status);
    // Decided anew with each status, so the panel goes away when the decoder stops reporting a
    // radio.
    RadioPanel->setVisible(status.Radio.has_value());
    // Radio is optional and is dereferenced below, so a status without it has to end here.
    if (!status.Radio)
        return;
    SpanWaterfall->AddSpan(*status.Radio);
    CarrierLabel->setText(CarrierDescription(*status.Radio));
}

void TReceiverForm::AddLogLine(const QString& line) {
    // Appended as plain text, so markup in a decoder message is shown literally.
    Log->appendPlainText(line);
}
