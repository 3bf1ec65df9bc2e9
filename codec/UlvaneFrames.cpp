// The Ulvane sonde record's telemetry frames: classified, and decoded into channel values within their
// plausible limits.
#include "codec/UlvaneEdu.h"

#include "codec/UlvaneDigits.h"

#include <string>
#include <vector>

using UlvaneDigits::IsHexDigit;
using UlvaneDigits::TryReadSystemNumber;

namespace {

// Field widths of a raw frame, by channel type ordinal.
constexpr int RawFieldWidths[] = {0, 3, 3, 3, 3, 4, 2, 0, 0};

} // namespace

// RawData has to be stored first because both classifiers read it. Values are cleared before
// classification, so the early returns for invalid and configuration frames do not leave the
// previous frame's readings behind. FrameKind is already fkData when a decoder runs, and
// DecodeRawData can still throw from here.
void TUlvaneResult::SetTelemetry(const std::string& text) {
    RawData = text;
    ClearValues();
    if (IsInvalidFrame()) {
        FrameKind = fkInvalid;
        return;
    }
    if (IsConfigurationFrame()) {
        FrameKind = fkConfiguration;
        return;
    }
    FrameKind = fkData;
    if (Transmission == dtProcessed)
        DecodeProcessedData();
    else
        DecodeRawData();
}

bool TUlvaneResult::IsConfigurationFrame() const {
    return RawData.find(':') != std::string::npos;
}

// A colon takes precedence, so a configuration frame is not reported as invalid whatever else it
// holds. Raw mode looks only for a minus sign and leaves other bad characters to IsRawDataValid;
// processed mode accepts nothing beyond digits, commas, signs and points.
bool TUlvaneResult::IsInvalidFrame() const {
    if (IsConfigurationFrame())
        return false;
    if (Transmission == dtRaw)
        return RawData.find('-') != std::string::npos;
    return RawData.find_first_not_of("0123456789,+-.") != std::string::npos;
}

int TUlvaneResult::GetRawDataLength() const {
    int width = 0;
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        width += RawFieldWidths[ChannelTypes[channel]];
    return width;
}

// Text longer than the configured width passes, and its tail is not examined. The size check must
// come first, as it keeps the indexing below in bounds.
bool TUlvaneResult::IsRawDataValid(const std::string& text) const {
    const std::size_t width = static_cast<std::size_t>(GetRawDataLength());
    if (text.size() < width)
        return false;
    for (std::size_t i = 0; i < width; ++i)
        if (!IsHexDigit(text[i]))
            return false;
    return true;
}

// Fields are packed without separators in channel order. On a model other than um4C, with channel
// 1 as voltage and channel 2 as frequency, "3FF0010" gives 1023 counts, about 4.995 V, and then
// 16.
void TUlvaneResult::DecodeRawData() {
    if (!IsRawDataValid(RawData))
        throw EUlvaneInvalidDataError("Raw data telemetry is invalid.");
    int position = 1;
    for (int channel = FirstChannel; channel <= LastChannel; ++channel) {
        const TChannelType type = ChannelTypes[channel];
        const int width = RawFieldWidths[type];
        if (width == 0)
            continue;
        // Reading the field outside the try moves position on first, so a failed conversion costs
        // only its own channel and later fields stay aligned.
        const std::string field = ReadField(position, width, RawData);
        try {
            const std::int32_t counts = HexFieldToInt(field);
            switch (type) {
            case ctVoltage:
                Values[channel] = CountsToVolts(counts, channel);
                break;
            case ctTemperature:
                Values[channel] = VoltsToTemperature(CountsToVolts(counts, channel));
                break;
            case ctPressure:
                Values[channel] = VoltsToPressure(CountsToVolts(counts, channel));
                break;
            case ctHumidity:
                Values[channel] = VoltsToHumidity(CountsToVolts(counts, channel));
                break;
            default:
                // Only frequency and parallel byte fields get here; their counts are stored
                // unscaled.
                Values[channel] = counts;
                break;
            }
        } catch (const EConvertError&) {
            Values[channel] = ErrorValue;
        }
    }
    ApplyValueLimits();
}

void TUlvaneResult::DecodeProcessedData() {
    const std::vector<std::string> items =
        RawData.empty() ? std::vector<std::string>{} : SplitString(",", RawData);
    std::size_t item = 0;
    for (int channel = FirstChannel; channel <= LastChannel && item < items.size(); ++channel) {
        if (!IsChannelUsed(channel))
            continue;
        double value = 0.0;
        // The item is consumed even when it does not parse, which keeps later items matched to
        // their channels.
        if (TryReadSystemNumber(items[item++], value)) {
            // Processed voltages arrive in thousandths: 2500 becomes 2.5 V.
            if (ChannelTypes[channel] == ctVoltage)
                value /= 1000.0;
            else if (Model == um6B && ChannelTypes[channel] == ctTemperature)
                value = KelvinToCelsius(value);
            Values[channel] = value;
        }
    }
    ApplyValueLimits();
}

double TUlvaneResult::CountsToVolts(std::int32_t counts, int channel) const {
    CheckChannel(channel);
    if (counts == -9999)
        return ErrorValue;
    // On um4C, 1000 counts give 1.0 V on channels 1 to 3 but about 1.22 V from channel 4 up. Other
    // models turn 512 counts into 2.5 V.
    if (Model == um4C)
        return channel < 4 ? counts * 4.096 / 4096.0 : counts * 5.0 / 4096.0;
    return counts * 5.0 / 1024.0;
}

// Limits depend on the channel type, so this runs after the values are set. A humidity of exactly
// 0 or 110 stays, while 110.5 becomes ErrorValue; temperature has no limit here.
void TUlvaneResult::ApplyValueLimits() {
    for (int channel = FirstChannel; channel <= LastChannel; ++channel) {
        const double value = Values[channel];
        bool implausible = false;
        switch (ChannelTypes[channel]) {
        case ctUnused:
        case ctNotAvailable:
            implausible = true;
            break;
        case ctVoltage:
        case ctFrequency:
            implausible = value < 0;
            break;
        case ctPressure:
            implausible = value < 0.01;
            break;
        case ctHumidity:
            implausible = value < 0 || value > 110;
            break;
        default:
            break;
        }
        if (implausible)
            Values[channel] = ErrorValue;
    }
}
