// The page's source label and signal from the receiver's settings and newest status.
#include "capture/ReceiverOnPage.h"

// Translates the receiver's state into the page's source label and signal reading. The applied
// settings count only when the last outcome is Started; otherwise the label is the plain
// receiver's, as for a sound card or radio.
std::string ReceiverSourceLabel(const Receiver& receiver) {
    if (receiver.LastOutcome() != Receiver::Outcome::Started)
        return SourceLabel(TFrameSource::Receiver, 1.0);
    switch (receiver.Applied().Source) {
    case ReceiverSource::Practice:
        return SourceLabel(TFrameSource::Simulator, PracticeSpeedup);
    case ReceiverSource::Recording:
        return SourceLabel(TFrameSource::Recording, 1.0);
    case ReceiverSource::SoundCard:
    case ReceiverSource::Radio:
    case ReceiverSource::External:
        break;
    }
    return SourceLabel(TFrameSource::Receiver, 1.0);
}

TSignalReading ReceiverSignal(const Receiver& receiver) {
    using State = TSignalReading::TState;
    if (receiver.StatusCount() == 0)
        return {State::Unknown, 0.0};
    const std::optional<DecoderStatus>& status = receiver.Status();
    // Statuses have come before, so an empty one now means no signal rather than unknown.
    if (!status || !status->Signal)
        return {State::NoSignal, 0.0};
    return {State::Heard, status->SnrDb};
}
