// View > Receiver: the live waterfall with the followed tone marked, and the decoder's messages; with a
// radio, also its span's waterfall with the sonde's carrier marked and where the radio is tuned.
#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TWaterfall;
struct DecoderStatus;

class TReceiverForm : public QWidget {
    Q_OBJECT

public:
    explicit TReceiverForm(QWidget* parent = nullptr);

    void AddStatus(const DecoderStatus& status);
    void AddLogLine(const QString& line);

    QWidget* RadioPanel = nullptr; // shown while the decoder receives from a radio
    QLabel* CarrierLabel = nullptr;
    TWaterfall* SpanWaterfall = nullptr;
    TWaterfall* Waterfall = nullptr;
    QLabel* HintLabel = nullptr;
    QPushButton* SearchButton = nullptr;
    QPlainTextEdit* Log = nullptr;

signals:
    // A tone to follow; 0 asks the decoder to search again.
    void ToneChosen(double hz);
};
