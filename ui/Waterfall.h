// A waterfall of the decoder's spectrum rows: the newest row at the top, frequency across, a mark on the
// signal followed. Of the audio: the tone marked, and a click on a signal asks to follow it. Of a radio's
// span: the sonde's carrier marked with its frequency, the scale in kilohertz from the tuning.
#pragma once

#include "exchange/StatusChannel.h"

#include <QImage>
#include <QWidget>
#include <vector>

class TWaterfall : public QWidget {
    Q_OBJECT

public:
    enum class Kind { Audio, Span };

    explicit TWaterfall(QWidget* parent = nullptr, Kind kind = Kind::Audio);
    // Audio: adds the status's spectrum row and moves the tone mark.
    void AddRow(const DecoderStatus& status);
    // Span: adds the span's row and moves the carrier mark.
    void AddSpan(const RadioStatus& radio);
    // The frequency under a point of the widget (audio: Hz; span: from the tuning); negative before the
    // first row of the audio.
    double FrequencyAt(int x) const;
    int XOf(double hz) const;
    const QImage& Picture() const { return Image; }
    double MarkedHz() const { return MarkHz; }
    bool Marked() const { return Mark; }
    // Span: the mark's caption, such as "403.0201 MHz"; empty while nothing is marked.
    QString MarkCaption() const;
    QSize sizeHint() const override;

signals:
    void ToneChosen(double hz);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Push(const std::vector<float>& db, double lowHz, double highHz);
    void PaintScale(QPainter& painter);

    Kind Shows;
    QImage Image; // one pixel column per bin, one row per status line; drawn scaled to the widget
    double LowHz = 0.0;
    double HighHz = 0.0;
    double MarkHz = 0.0;
    bool Mark = false;
    double TuningHz = 0.0; // span: to name the carrier's radio frequency
};
