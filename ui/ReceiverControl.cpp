// Wiring the receiver to the windows.
#include "ui/ReceiverControl.h"

#include "exchange/SocketPath.h"
#include "ui/EventHandler.h"
#include "ui/FormReceiver.h"
#include "ui/FormReceiverSettings.h"
#include "ui/QtText.h"
#include "ui/ReceiverStrip.h"
#include "ui/WindowPlacement.h"

#include <QTimer>

namespace {

// Keeps one decoder going for the windows. Start or ShowSettings makes it through DecoderStarter,
// Apply hands it the settings and reports whether it listens, and from then on a timer calls Tick
// every 100 ms to move its messages to the log and its status to the strip. Until a decoder
// exists, the tone, the configuration and Tick do nothing, but Apply needs one.
constexpr int TickMs = 100;
// A decoder starts listening within a fraction of a second; a sound card may take a moment longer.
constexpr auto ListenWait = std::chrono::seconds(3);

} // namespace

// Returned by reference, so a caller can put in another starter or an empty one; Start and
// ShowSettings test for that before calling it.
TDecoderStarter& DecoderStarter() {
    static TDecoderStarter starter = [] {
        return std::make_unique<Receiver>(ExchangeSocketPath(), DecoderProgramPath());
    };
    return starter;
}

TReceiverControl::TReceiverControl(QWidget* window) : QObject(window), MainWindow(window) {
    StripWidget = new TReceiverStrip(window);
    Form = new TReceiverForm(window);
    Dialog = new TReceiverSettingsForm(window);
    Timer = new QTimer(this);
    Timer->setInterval(TickMs);
    connect(Timer, &QTimer::timeout, this, Handler(this, &TReceiverControl::Tick));
    connect(Form, &TReceiverForm::ToneChosen, this, [this](double hz) {
        RunHandler([&] {
            if (Decoder)
                Decoder->SetTone(hz);
        });
    });
}

TReceiverControl::~TReceiverControl() = default;

bool TReceiverControl::Start() {
    if (DecoderStarter())
        Decoder = DecoderStarter()();
    if (!Decoder)
        return false;
    // Started whatever Apply returns, so that a decoder which begins to listen later is still
    // polled.
    Timer->start();
    return Apply(StoredReceiverSettings());
}

bool TReceiverControl::Apply(const ReceiverSettings& settings) {
    std::string problem;
    switch (Decoder->Apply(settings, problem)) {
    case Receiver::Outcome::Listening:
        Form->AddLogLine(QStringLiteral("A decoder already listens on %1: it is used.")
                             .arg(ToQString(Decoder->SocketPath())));
        return true;
    case Receiver::Outcome::External:
        Form->AddLogLine(QStringLiteral("Waiting for a decoder that you start (caldrine-cw) on %1.")
                             .arg(ToQString(Decoder->SocketPath())));
        // A wait of zero only asks for the present state: the user may start this decoder much
        // later.
        return Decoder->WaitUntilListening(std::chrono::milliseconds(0));
    case Receiver::Outcome::Failed:
        Form->AddLogLine(ToQString(problem));
        emit Message(ToQString(problem));
        return false;
    case Receiver::Outcome::Started:
        break;
    }
    Form->AddLogLine(
        QStringLiteral("The decoder was started: %1").arg(ToQString(ReceiverSourceText(settings))));
    const bool listening = Decoder->WaitUntilListening(ListenWait);
    Tick(); // its first messages, also why it did not start
    return listening;
}

// True means that settings were accepted and stored, even if no decoder listens; the Listening
// signal reports that part.
bool TReceiverControl::ShowSettings() {
    Dialog->Load(StoredReceiverSettings());
    if (Dialog->exec() != QDialog::Accepted)
        return false;
    const ReceiverSettings settings = Dialog->Chosen();
    StoreReceiverSettings(settings);
    if (!Decoder && DecoderStarter())
        Decoder = DecoderStarter()();
    if (!Decoder)
        return true;
    Timer->start();
    if (Apply(settings))
        emit Listening();
    return true;
}

void TReceiverControl::ShowWindow() {
    if (!Form->isVisible() && Form->parentWidget() != nullptr)
        PlaceBeside(*Form, *Form->parentWidget()->window());
    Form->show();
    Form->raise();
    Form->activateWindow();
}

void TReceiverControl::SetConfiguration(const std::string& configuration) {
    if (Decoder)
        Decoder->SetConfiguration(configuration);
}

void TReceiverControl::Tick() {
    if (!Decoder)
        return;
    for (const SupervisorEvent& event : Decoder->Tick()) {
        // The decoder's once-a-second status line is what the strip shows; the log keeps the messages.
        if (event.What == SupervisorEvent::Kind::Output &&
            (event.Text.starts_with("tone ") || event.Text.starts_with("no signal")))
            continue;
        const QString text = ToQString(event.Text);
        Form->AddLogLine(text);
        // Output is the decoder's own text and stays in the log; events of other kinds also go out
        // as messages.
        if (event.What != SupervisorEvent::Kind::Output)
            emit Message(text);
    }
    // An unchanged count skips the redraw, but a missing status is shown at every tick, so the
    // strip does not keep an old reading once the status is gone.
    if (Decoder->StatusCount() != ShownStatus || !Decoder->Status()) {
        ShownStatus = Decoder->StatusCount();
        StripWidget->Show(Decoder->Status());
        // Statuses that arrive while the window is hidden are not added later.
        if (Decoder->Status() && Form->isVisible())
            Form->AddStatus(*Decoder->Status());
    }
}
