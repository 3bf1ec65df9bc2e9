// The Ulvane sonde record's configuration string: parsed into model, transmission and channel types, and
// written back.
#include "codec/UlvaneEdu.h"

namespace {

// Turns a configuration string such as "4AP:TPN" into a record's model, transmission and channel
// types, and writes them back as text. SetConfigString reads the four-character head, resets the
// channels for the new model, then deals the remaining letters out to the channels that model has.
// PrimaryField lets the two ways of choosing a primary, by underscore or by first occurrence,
// share the record's three primary fields. Every refusal leaves through ConfigError or StrToModel
// and StrToChannelType as an EUlvaneConfigStringError.
[[noreturn]] void ConfigError(const std::string& message) {
    throw EUlvaneConfigStringError(message);
}

// ASCII only, so the program's locale never changes what a configuration string means.
std::string UpperCase(const std::string& text) {
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// The primary field of a T, P or U channel; nullptr for every other type.
std::int32_t* PrimaryField(TUlvaneResult& record, TChannelType type) {
    switch (type) {
    case ctTemperature:
        return &record.TemperaturePrimary;
    case ctPressure:
        return &record.PressurePrimary;
    case ctHumidity:
        return &record.HumidityPrimary;
    default:
        return nullptr;
    }
}

// The "_" marks the channel as the primary of its kind; only T, P and U can be.
void MarkPrimary(TUlvaneResult& record, TChannelType type, int channel, bool marked[3]) {
    static constexpr const char* Refused[] = {"Primary unused channel not allowed",
                                              "Primary voltage channel not allowed",
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              "Primary frequency channel not allowed",
                                              "Primary parallel byte channel not allowed",
                                              nullptr,
                                              "Primary custom channel not allowed"};
    static constexpr const char* Multiple[] = {"Multiple temperature primaries not allowed",
                                               "Multiple pressure primaries not allowed",
                                               "Multiple humidity primaries not allowed"};
    // Indexed by type ordinal. It has to come before the kind is worked out, because V, for
    // example, would give a negative index into marked.
    if (Refused[type] != nullptr)
        ConfigError(Refused[type]);
    const int kind = type - ctTemperature;
    if (marked[kind])
        ConfigError(Multiple[kind]);
    marked[kind] = true;
    *PrimaryField(record, type) = channel;
}

// Fills a primary that is still 0, so the lowest channel of a kind wins unless an underscore names
// another one.
void TakeFirstOfKind(TUlvaneResult& record, TChannelType type, int channel) {
    std::int32_t* primary = PrimaryField(record, type);
    if (primary != nullptr && *primary == 0)
        *primary = channel;
}

} // namespace

void TUlvaneResult::SetConfigString(const std::string& text) {
    if (text.size() < 5)
        ConfigError("Configuration string is too short");
    const std::string upper = UpperCase(text);
    Model = StrToModel(upper.substr(0, 2));
    if (upper[2] == 'R') {
        if (Model == um6B)
            ConfigError("Model 6B does not support raw data");
        Transmission = dtRaw;
    } else if (upper[2] == 'P') {
        Transmission = dtProcessed;
    } else {
        ConfigError(std::string(1, upper[2]) + " is not a valid Ulvane data transmission type");
    }
    if (upper[3] != ':')
        ConfigError("Character 4 must be a :");
    // Model must already be set, because the reset takes the available channels from it. It also
    // removes primaries of the earlier configuration, which TakeFirstOfKind would otherwise keep.
    ResetChannels();

    int channel = FirstChannel;
    std::size_t position = 4; // 0-based index of the fifth character
    bool pendingUnderscore = false;
    bool marked[3] = {false, false, false};
    while (channel <= LastChannel && position < upper.size()) {
        // A missing channel uses up no character: in "4AP:TPN" the N at index 6 waits while
        // channels 3 to 7 are passed over, and goes to channel 8.
        if (!IsChannelAvailable(channel)) {
            ++channel;
            continue;
        }
        const std::string letter(1, upper[position]);
        if (letter == "_") {
            if (pendingUnderscore)
                ConfigError("Repeating underscores are not valid");
            pendingUnderscore = true;
            // Only position moves, so the underscore applies to the next letter on the same
            // channel.
            ++position;
            continue;
        }
        const TChannelType type = StrToChannelType(letter);
        if (!GetAllowedChannelTypes(channel).Contains(type))
            ConfigError("Channel type " + letter + " is not valid for model " + ModelToStr(Model) +
                        ", channel " + std::to_string(channel));
        ChannelTypes[channel] = type;
        if (pendingUnderscore)
            MarkPrimary(*this, type, channel, marked);
        else
            TakeFirstOfKind(*this, type, channel);
        pendingUnderscore = false;
        ++channel;
        ++position;
    }
    // "4AP:TP" ends with channel at 3, which is not above 8, so channel 8 never got its letter and
    // the text is refused.
    if (channel <= GetHighestChannel())
        ConfigError("Configuration string is too short for model " + ModelToStr(Model));
    if (position < upper.size())
        ConfigError("Configuration string is too long for model " + ModelToStr(Model));
}

std::string TUlvaneResult::GetConfigString() const {
    std::string text = ModelToStr(Model) + TransmissionToStr(Transmission) + ":";
    for (int channel = FirstChannel; channel <= LastChannel; ++channel) {
        if (!IsChannelAvailable(channel))
            continue;
        // An unset primary is 0 and matches no channel, so it adds no underscore.
        if (channel == PressurePrimary || channel == TemperaturePrimary || channel == HumidityPrimary)
            text += '_';
        text += ChannelTypeToStr(ChannelTypes[channel]);
    }
    return text;
}

std::string TUlvaneResult::GetModelName() const {
    return ModelToName(Model);
}
