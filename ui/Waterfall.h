// A waterfall of the decoder's spectrum rows: the newest row at the top, frequency across, the tone the
// decoder follows marked; a click on a signal asks to follow it.
#pragma once

#include "exchange/StatusChannel.h"

#include <QImage>
#include <QWidget>

class TWaterfall : public QWidget {
    Q_OBJECT

public:
    explicit TWaterfall(QWidget* parent = nullptr);
    // Adds the status's spectrum row and moves the tone mark.
    void AddRow(const DecoderStatus& status);
    // The frequency under a point of the widget; negative before the first row.
    double FrequencyAt(int x) const;
    int XOf(double hz) const;
    const QImage& Picture() const { return Image; }
    double MarkedToneHz() const { return ToneHz; }
    QSize sizeHint() const override;

signals:
    void ToneChosen(double hz);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage Image; // one pixel column per bin, one row per status line; drawn scaled to the widget
    double HighHz = 0.0;
    double ToneHz = 0.0;
    bool Signal = false;
};
