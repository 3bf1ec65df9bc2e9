// View > Receiver: the live waterfall with the followed tone marked, and the decoder's messages.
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

    TWaterfall* Waterfall = nullptr;
    QLabel* HintLabel = nullptr;
    QPushButton* SearchButton = nullptr;
    QPlainTextEdit* Log = nullptr;

signals:
    // A tone to follow; 0 asks the decoder to search again.
    void ToneChosen(double hz);
};
