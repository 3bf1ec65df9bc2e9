// The main window's receiver: the supervised decoder (receiver/Receiver), polled ten times a second, its
// status shown in the strip and the Receiver window, its messages in the log and the status bar, and the
// settings dialog that changes it.
#pragma once

#include "receiver/Receiver.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QTimer;
class QWidget;
class TReceiverForm;
class TReceiverSettingsForm;
class TReceiverStrip;

// How the program makes its receiver. The default supervises caldrine-cw beside the program on the
// exchange socket; tests install their own, or none to start no decoder at all.
using TDecoderStarter = std::function<std::unique_ptr<Receiver>()>;
TDecoderStarter& DecoderStarter();

class TReceiverControl : public QObject {
    Q_OBJECT

public:
    // `window`: the main window, parent of the strip, the dialog and the Receiver window.
    explicit TReceiverControl(QWidget* window);
    ~TReceiverControl() override;

    // Starts the decoder for the remembered settings (unless one already listens, or the user starts it);
    // true when a decoder listens afterwards.
    bool Start();
    // Opens the settings; on OK remembers them and starts the decoder anew. True when changed.
    bool ShowSettings();
    void ShowWindow();
    // The flight's configuration, for this decoder and every later one.
    void SetConfiguration(const std::string& configuration);
    // One poll: also called by tests in place of the timer.
    void Tick();

    TReceiverStrip* Strip() const { return StripWidget; }
    TReceiverForm* Window() const { return Form; }
    TReceiverSettingsForm* SettingsDialog() const { return Dialog; }
    Receiver* Link() const { return Decoder.get(); }

signals:
    // A line for the status bar: the decoder died, was started again, or gave up.
    void Message(const QString& text);
    // A decoder listens now where none did: the caller may open its link.
    void Listening();

private:
    bool Apply(const ReceiverSettings& settings);

    QWidget* MainWindow;
    std::unique_ptr<Receiver> Decoder;
    QTimer* Timer = nullptr;
    TReceiverStrip* StripWidget = nullptr;
    TReceiverForm* Form = nullptr;
    TReceiverSettingsForm* Dialog = nullptr;
    std::uint64_t ShownStatus = 0;
};
