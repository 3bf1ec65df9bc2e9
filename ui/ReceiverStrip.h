// The main window's receiver strip: the input level with a clipping mark, the tone, the SNR, the speed,
// and a lamp lit while the decoder knows the frames' form.
#pragma once

#include "exchange/StatusChannel.h"

#include <QWidget>
#include <optional>

class QLabel;

// The input's peak level from -60 to 0 dBFS; red at the right end while the input clips.
class TLevelMeter : public QWidget {
    Q_OBJECT

public:
    explicit TLevelMeter(QWidget* parent = nullptr);
    void Show(double levelDbfs, bool clipping);
    double Level() const { return LevelDbfs; }
    bool Clipping() const { return Clips; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double LevelDbfs = -120.0;
    bool Clips = false;
};

class TReceiverStrip : public QWidget {
    Q_OBJECT

public:
    explicit TReceiverStrip(QWidget* parent = nullptr);
    // The newest status, or none (no decoder, or one too old to send any).
    void Show(const std::optional<DecoderStatus>& status);

    TLevelMeter* Meter = nullptr;
    QLabel* ToneLabel = nullptr;
    QLabel* SnrLabel = nullptr;
    QLabel* WpmLabel = nullptr;
    QLabel* CarrierLabel = nullptr; // the sonde's radio frequency, shown while receiving from a radio
    QLabel* FormLamp = nullptr;
    QLabel* FormLabel = nullptr;

private:
    int ClippingTicks = 0; // a clip stays marked for a while, so that a short one is seen
    bool FormKnown = false;
};
