// The Ulvane sonde record: channel model, configuration string, frame decoding and record texts.
#include "codec/UlvaneEdu.h"

#include "codec/CommonUtilities.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

namespace {

// ---------------------------------------------------------------------------------------------
// Channel tables

struct TModelInfo {
    // The two characters that open a configuration string. StrToModel compares them exactly, so
    // they are held in capitals, the form UpperCase gives the text before the lookup.
    const char* Code;
    const char* Name;
    // Bit n set: the model has channel n.
    std::uint16_t Channels;
};

// Channel n becomes bit n, so {1, 2, 8} gives 2 + 4 + 256 = 262. Channel numbers have to stay
// within 0 to 15, since the cast to 16 bits drops higher bits silently.
constexpr std::uint16_t ChannelBits(std::initializer_list<int> channels) {
    std::uint16_t bits = 0;
    for (int channel : channels)
        bits = static_cast<std::uint16_t>(bits | (1u << channel));
    return bits;
}

// InfoOf reads a row by its enum value and StrToModel casts a row number back to the enum. A row
// added or moved here needs the same change in TUlvaneModel, and GetHighestChannel has to agree
// with the masks.
constexpr TModelInfo Models[] = {
    {"4A", "Model-A", ChannelBits({1, 2, 8})},
    {"4B", "Model-B", ChannelBits({1, 2, 3, 4, 5, 6, 7, 8})},
    {"4C", "Model-C", ChannelBits({1, 2, 3, 4, 5, 6, 8, 9, 10})},
    {"6B", "Model-6B", ChannelBits({1, 2, 3, 4, 5, 6, 7, 8})},
};

const TModelInfo& InfoOf(TUlvaneModel model) {
    return Models[model];
}

// The range test comes first and keeps the shift count valid. For the 4C the mask is 1918: shifted
// by 7 it is 14, whose lowest bit is 0, so channel 7 is absent; shifted by 10 it is 1, so channel
// 10 is present.
bool ModelHasChannel(TUlvaneModel model, int channel) {
    return channel >= FirstChannel && channel <= LastChannel &&
           ((InfoOf(model).Channels >> channel) & 1u) != 0;
}

const TChannelTypeSet AnalogTypes{ctUnused, ctVoltage, ctTemperature, ctPressure, ctHumidity};
const TChannelTypeSet AnalogOrCustomTypes{ctUnused,   ctVoltage,  ctTemperature,
                                          ctPressure, ctHumidity, ctCustom};
const TChannelTypeSet FrequencyTypes{ctUnused, ctFrequency};

// The order of the tests decides. The 6B is settled before the general rules because its channels
// also take ctCustom, and channel 10 before the test for 8 and above. An absent channel gets an
// empty set, so no type is accepted for it.
TChannelTypeSet AllowedTypes(TUlvaneModel model, int channel) {
    if (!ModelHasChannel(model, channel))
        return {};
    if (model == um6B)
        return channel == 8 ? TChannelTypeSet{ctUnused, ctFrequency, ctCustom} : AnalogOrCustomTypes;
    if (channel == 10)
        return {ctUnused, ctParallelByte};
    return channel >= 8 ? FrequencyTypes : AnalogTypes;
}

constexpr std::string_view ChannelLetters = "NVTPUFB C"; // by ordinal; ctNotAvailable has none

// Field widths of a raw frame, by channel type ordinal.
constexpr int RawFieldWidths[] = {0, 3, 3, 3, 3, 4, 2, 0, 0};

// ---------------------------------------------------------------------------------------------
// Configuration string

[[noreturn]] void ConfigError(const std::string& message) {
    // Never returns, so code after a call can rely on the condition just tested: SetConfigString
    // reads upper[3] knowing that the text has at least five characters.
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
    if (Refused[type] != nullptr)
        ConfigError(Refused[type]);
    // T, P and U have consecutive ordinals, which gives 0, 1 and 2 as indexes for marked and
    // Multiple. N, V, F, B and C were refused above, so a type read from a letter stays within
    // both arrays.
    const int kind = type - ctTemperature;
    if (marked[kind])
        ConfigError(Multiple[kind]);
    marked[kind] = true;
    *PrimaryField(record, type) = channel;
}

// Runs for a letter without an underscore. With T on channels 1 and 2, channel 1 stays the
// primary; a later underscore can still replace it, because MarkPrimary writes without looking at
// the old value.
void TakeFirstOfKind(TUlvaneResult& record, TChannelType type, int channel) {
    std::int32_t* primary = PrimaryField(record, type);
    if (primary != nullptr && *primary == 0)
        *primary = channel;
}

// ---------------------------------------------------------------------------------------------
// Frames

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Expects a character that IsHexDigit accepts. Setting bit 0x20 turns a capital into its small
// letter, so 'B' and 'b' both give 98 - 97 + 10 = 11.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// Bad items are routine in received frames and saved rows; reading them without exceptions keeps
// decoding cheap.
bool TryReadSystemNumber(const std::string& text, double& value) {
    return TryStrToFloat(text, value, GetSystemFormatSettings());
}

constexpr double MinimumDateTime = -657434.0; // 1 January 100
constexpr double EndDateTime = 2958466.0;     // the day after 31 December 9999

} // namespace

// ---------------------------------------------------------------------------------------------
// Free functions

bool IsErrorValue(double value) {
    // Rounding halves to even puts exactly this open interval onto -9999.
    return value > -9999.5 && value < -9998.5;
}

TUlvaneModel StrToModel(const std::string& text) {
    for (std::size_t i = 0; i < std::size(Models); ++i)
        if (text == Models[i].Code)
            return static_cast<TUlvaneModel>(i);
    throw EUlvaneConfigStringError(text + " is not a valid model");
}

std::string ModelToStr(TUlvaneModel model) {
    return InfoOf(model).Code;
}
std::string ModelToName(TUlvaneModel model) {
    return InfoOf(model).Name;
}

TChannelType StrToChannelType(const std::string& text) {
    const auto ordinal = ChannelLetters.find(text);
    // The length has to be tested as well, because find looks for a substring: "VT" would be found
    // at 1 and an empty text at 0. Small letters are refused here; SetConfigString passes
    // capitals.
    if (text.size() != 1 || text == " " || ordinal == std::string_view::npos)
        throw EUlvaneConfigStringError(text + " is not a valid channel type");
    return static_cast<TChannelType>(ordinal);
}

std::string ChannelTypeToStr(TChannelType type) {
    // Without the first test ctNotAvailable would come out as the space that holds its place in
    // ChannelLetters.
    if (type == ctNotAvailable || type >= ChannelLetters.size())
        return "";
    return std::string(1, ChannelLetters[type]);
}

std::string TransmissionToStr(TDataTransmission transmission) {
    return transmission == dtProcessed ? "P" : "R";
}

// position counts from 1 and moves on by the full width even when the text ends early, so later
// fields keep their places. With position 4 and width 3, "2002000064" gives "200" and leaves
// position at 7.
std::string ReadField(int& position, int width, const std::string& text) {
    const std::size_t start = static_cast<std::size_t>(std::max(position, 1) - 1);
    std::string field;
    if (width > 0 && start < text.size())
        field = text.substr(start, static_cast<std::size_t>(width));
    position += width;
    return field;
}

std::int32_t HexFieldToInt(const std::string& text) {
    if (text.empty())
        throw EConvertError("Blank field value");
    std::int64_t value = 0;
    for (char c : text) {
        if (!IsHexDigit(c))
            throw EConvertError("\"" + text + "\" is not a valid hexadecimal value");
        value = value * 16 + HexDigitValue(c);
        // The sum is 64 bits wide and tested after each digit, so it cannot overflow first:
        // "7FFFFFFF" is accepted and "80000000" throws.
        if (value > INT32_MAX)
            throw EConvertError("\"" + text + "\" is out of range");
    }
    return static_cast<std::int32_t>(value);
}

double VoltsToTemperature(double volts) {
    if (IsErrorValue(volts))
        return ErrorValue;
    // The result falls as the voltage rises. At 1.8639 V the radicand is 2196200, its root about
    // 1481.958 and the temperature close to 0. Above about 10.385 V the radicand is negative,
    // which gives ErrorValue instead of a NaN.
    const double radicand = (1.8639 - volts) / 0.00000388 + 2196200.0;
    if (radicand < 0)
        return ErrorValue;
    return std::sqrt(radicand) - 1481.96;
}

double VoltsToPressure(double volts) {
    if (IsErrorValue(volts))
        return ErrorValue;
    // 0.5 V gives 0 and 4.5 V gives 1013.25. Lower voltages come out negative here, and
    // ApplyValueLimits later turns them into ErrorValue.
    return (0.25 * volts - 0.125) * 1013.25;
}

double VoltsToHumidity(double volts) {
    if (IsErrorValue(volts))
        return ErrorValue;
    // 0.795 V gives 0 and 3.72 V gives 100. Nothing is clamped, so results outside 0 to 110 are
    // left to ApplyValueLimits.
    return (volts - 0.795) / 0.02925;
}

// ---------------------------------------------------------------------------------------------
// Record and channel model

TUlvaneResult::TUlvaneResult() : Time(Date()) {
    ResetChannels();
}

void TUlvaneResult::Assign(const TUlvaneResult& source) {
    *this = source;
}

// Reads Model, so a change of model has to come before the call. Setting the primaries to 0
// matters as much as the types: TakeFirstOfKind fills only a primary that is 0, and an old number
// could point to a channel of another type.
void TUlvaneResult::ResetChannels() {
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        ChannelTypes[channel] = ModelHasChannel(Model, channel) ? ctUnused : ctNotAvailable;
    TemperaturePrimary = PressurePrimary = HumidityPrimary = 0;
    ClearValues();
}

void TUlvaneResult::ClearValues() {
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        Values[channel] = ErrorValue;
}

void TUlvaneResult::CheckChannel(int channel) const {
    if (channel < FirstChannel || channel > LastChannel)
        throw EUlvaneInvalidChannelError("Ulvane Channel " + std::to_string(channel) + " is invalid.");
}

double TUlvaneResult::GetValue(int channel) const {
    CheckChannel(channel);
    return Values[channel];
}

TChannelType TUlvaneResult::GetChannelType(int channel) const {
    CheckChannel(channel);
    return ChannelTypes[channel];
}

bool TUlvaneResult::IsChannelAvailable(int channel) const {
    return ModelHasChannel(Model, channel);
}

// IsChannelAvailable asks the model, while this asks the configuration: a channel set to N is
// available but not used. DecodeProcessedData, GetValueStrings and LoadValueStrings all pick
// channels by this test, which keeps items and columns in one order.
bool TUlvaneResult::IsChannelUsed(int channel) const {
    // Out-of-range numbers answer false rather than read outside the channel slots.
    if (channel < FirstChannel || channel > LastChannel)
        return false;
    return ChannelTypes[channel] != ctUnused && ChannelTypes[channel] != ctNotAvailable;
}

TChannelTypeSet TUlvaneResult::GetAllowedChannelTypes(int channel) const {
    return AllowedTypes(Model, channel);
}

// SetConfigString compares its channel counter with this to find a text that ended too soon, so it
// has to name the last channel in the model's mask.
int TUlvaneResult::GetHighestChannel() const {
    return Model == um4C ? 10 : 8;
}

// Reads whichever channel the configuration made primary, so the value follows an underscore and
// not the lowest T channel.
double TUlvaneResult::GetTemperature() const {
    if (!HasTemperature())
        throw EUlvaneInvalidChannelError("Primary temperature channel does not exist");
    return GetValue(TemperaturePrimary);
}

double TUlvaneResult::GetPressure() const {
    if (!HasPressure())
        throw EUlvaneInvalidChannelError("Primary pressure channel does not exist");
    return GetValue(PressurePrimary);
}

double TUlvaneResult::GetHumidity() const {
    if (!HasHumidity())
        throw EUlvaneInvalidChannelError("Primary humidity channel does not exist");
    return GetValue(HumidityPrimary);
}

bool TUlvaneResult::HasErrorValue() const {
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        if (IsChannelUsed(channel) && IsErrorValue(Values[channel]))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Configuration string

void TUlvaneResult::SetConfigString(const std::string& text) {
    if (text.size() < 5)
        ConfigError("Configuration string is too short");
    const std::string upper = UpperCase(text);
    // Model is set first because the raw data test, ResetChannels and the allowed types below all
    // depend on it.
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
    ResetChannels();

    int channel = FirstChannel;
    std::size_t position = 4; // 0-based index of the fifth character
    bool pendingUnderscore = false;
    bool marked[3] = {false, false, false};
    while (channel <= LastChannel && position < upper.size()) {
        // The counter moves on without taking a character. On a 4C the seventh letter therefore
        // belongs to channel 8, since that model has no channel 7.
        if (!IsChannelAvailable(channel)) {
            ++channel;
            continue;
        }
        const std::string letter(1, upper[position]);
        if (letter == "_") {
            if (pendingUnderscore)
                ConfigError("Repeating underscores are not valid");
            pendingUnderscore = true;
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
        // The mark is used up by one letter, so a following T, P or U without an underscore goes
        // through TakeFirstOfKind again.
        pendingUnderscore = false;
        ++channel;
        ++position;
    }
    // A 4B with seven letters stops at channel 8 and is too short; with eight letters the counter
    // reaches 9 and passes. Characters still left after the last channel, a trailing underscore
    // included, are caught by the next test.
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
        // A primary chosen by first occurrence is written with an underscore as well, so "4AP:TPN"
        // comes back as "4AP:_T_PN". Reading that text again gives the same primaries.
        if (channel == PressurePrimary || channel == TemperaturePrimary || channel == HumidityPrimary)
            text += '_';
        text += ChannelTypeToStr(ChannelTypes[channel]);
    }
    return text;
}

std::string TUlvaneResult::GetModelName() const {
    return ModelToName(Model);
}

// ---------------------------------------------------------------------------------------------
// Frame decoding

void TUlvaneResult::SetTelemetry(const std::string& text) {
    RawData = text;
    // Clearing comes before the frame is judged, so an invalid or configuration frame never leaves
    // the readings of the frame before it in the record.
    ClearValues();
    if (IsInvalidFrame()) {
        FrameKind = fkInvalid;
        return;
    }
    if (IsConfigurationFrame()) {
        FrameKind = fkConfiguration;
        return;
    }
    // Set before decoding. When DecodeRawData throws on a malformed raw frame, the kind is already
    // fkData and the values stay cleared.
    FrameKind = fkData;
    if (Transmission == dtProcessed)
        DecodeProcessedData();
    else
        DecodeRawData();
}

bool TUlvaneResult::IsConfigurationFrame() const {
    return RawData.find(':') != std::string::npos;
}

bool TUlvaneResult::IsInvalidFrame() const {
    // A ':' outranks the other tests. Without this, the letters of a configuration text would make
    // a processed frame invalid before SetTelemetry could recognise it.
    if (IsConfigurationFrame())
        return false;
    if (Transmission == dtRaw)
        return RawData.find('-') != std::string::npos;
    // One foreign character rejects the whole processed frame, so an exponent as in "12E3" or a
    // trailing space is enough. For raw frames only '-' is judged here, and the hexadecimal check
    // follows in IsRawDataValid.
    return RawData.find_first_not_of("0123456789,+-.") != std::string::npos;
}

// Adds the widths of the configured types: "4AR:VTF" needs 3 + 3 + 4 = 10 characters. Unused,
// absent and custom channels take none.
int TUlvaneResult::GetRawDataLength() const {
    int width = 0;
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        width += RawFieldWidths[ChannelTypes[channel]];
    return width;
}

bool TUlvaneResult::IsRawDataValid(const std::string& text) const {
    const std::size_t width = static_cast<std::size_t>(GetRawDataLength());
    // Only the configured width is checked, so a longer frame is accepted and its tail ignored.
    if (text.size() < width)
        return false;
    for (std::size_t i = 0; i < width; ++i)
        if (!IsHexDigit(text[i]))
            return false;
    return true;
}

void TUlvaneResult::DecodeRawData() {
    if (!IsRawDataValid(RawData))
        throw EUlvaneInvalidDataError("Raw data telemetry is invalid.");
    // With "4AR:VTF" and the frame "2002000064", channel 1 reads "200", which is 512 counts or 2.5
    // V. Channel 2 reads the same counts and converts 2.5 V to a temperature, and channel 8 reads
    // "0064" and stores 100 unconverted.
    int position = 1;
    for (int channel = FirstChannel; channel <= LastChannel; ++channel) {
        const TChannelType type = ChannelTypes[channel];
        const int width = RawFieldWidths[type];
        if (width == 0)
            continue;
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
    // Items belong to the used channels in ascending order. When there are too few, the remaining
    // channels keep ErrorValue; surplus items are ignored.
    for (int channel = FirstChannel; channel <= LastChannel && item < items.size(); ++channel) {
        if (!IsChannelUsed(channel))
            continue;
        double value = 0.0;
        // The item counter moves on even when the text cannot be read, so a bad item costs its own
        // channel only and the later ones stay aligned.
        if (TryReadSystemNumber(items[item++], value)) {
            // Voltages arrive in thousandths, so 2500 becomes 2.5. An incoming -9999 becomes
            // -9.999, which ApplyValueLimits turns back into ErrorValue because it is below 0.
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
    // The 4C divides its range into 4096 counts, with 4.096 V on channels 1 to 3 and 5 V above:
    // 2000 counts are 2.0 V on channel 2 but about 2.44 V on channel 5. The other models use 1024
    // counts for 5 V.
    if (Model == um4C)
        return channel < 4 ? counts * 4.096 / 4096.0 : counts * 5.0 / 4096.0;
    return counts * 5.0 / 1024.0;
}

// Runs last in both decoders and in LoadValueStrings, because the limits apply to converted
// values. The limits themselves pass, so a humidity of 0 or 110 is kept. Temperature, parallel
// byte and custom channels have no limit, and unused ones are forced to ErrorValue.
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

// ---------------------------------------------------------------------------------------------
// Texts

void TUlvaneResult::GetColumnNames(std::vector<std::string>& names) const {
    // Indexed by type ordinal. The nullptr entries are the types that IsChannelUsed refuses, so
    // the names line up with the texts of GetValueStrings. The unit table needs its nullptr
    // entries in the same places.
    static constexpr const char* Suffixes[] = {nullptr, " V", " T", " P", " U", " F", " PB", nullptr, " C"};
    names.clear();
    names.emplace_back("Raw Time");
    names.emplace_back("Time");
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        if (const char* suffix = Suffixes[ChannelTypes[channel]])
            names.push_back("Ch" + std::to_string(channel) + suffix);
}

void TUlvaneResult::GetColumnUnits(std::vector<std::string>& units) const {
    // An empty string still adds an entry, while nullptr adds none: parallel byte and custom
    // channels keep their place without a unit. The two blank entries below belong to the two time
    // columns.
    static constexpr const char* Units[] = {nullptr, "(volt)", "(degC)", "(mbar)", "(%RH)",
                                            "(Hz)",  "",       nullptr,  ""};
    units.clear();
    units.emplace_back();
    units.emplace_back();
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        if (const char* unit = Units[ChannelTypes[channel]])
            units.emplace_back(unit);
}

void TUlvaneResult::GetColumnHeaders(std::vector<std::string>& headers) const {
    std::vector<std::string> names, units;
    GetColumnNames(names);
    GetColumnUnits(units);
    headers.clear();
    for (std::size_t i = 0; i < std::min(names.size(), units.size()); ++i) {
        const std::string header = names[i] + " " + units[i];
        // Trimming removes the space left over when a unit is empty, so "Raw Time " becomes "Raw
        // Time". The cast matters where char is signed: bytes above 127 would be negative and
        // count as blank.
        const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; };
        std::size_t first = 0, last = header.size();
        while (first < last && isBlank(header[first]))
            ++first;
        while (last > first && isBlank(header[last - 1]))
            --last;
        headers.push_back(header.substr(first, last - first));
    }
}

void TUlvaneResult::GetValueStrings(std::vector<std::string>& texts) const {
    const TFormatSettings& settings = GetSystemFormatSettings();
    texts.clear();
    // The time goes out twice, first as the number that LoadValueStrings reads back and then as a
    // readable text that it skips.
    texts.push_back(FloatToStrGeneral(Time, settings));
    texts.push_back(TimeToStrLong(Time, settings));
    for (int channel = FirstChannel; channel <= LastChannel; ++channel) {
        if (!IsChannelUsed(channel))
            continue;
        if (IsErrorValue(Values[channel]))
            texts.emplace_back("Error");
        else
            texts.push_back(FloatToStrFixed(Values[channel], GetDecimalPlaces(channel), settings));
    }
}

int TUlvaneResult::GetDecimalPlaces(int channel) const {
    if (!IsChannelAvailable(channel))
        throw EUlvaneInvalidChannelError("GetDecimalPlaces: Channel " + std::to_string(channel) +
                                         " is not available");
    const TChannelType type = ChannelTypes[channel];
    const bool sensor = type == ctTemperature || type == ctPressure || type == ctHumidity;
    // Tested first, because processed data gets the same places on every model. For raw data a
    // voltage has 3 places, and temperature, pressure and humidity have 2 on the 4C and 1 on the
    // 4A and 4B.
    if (Transmission == dtProcessed)
        return type == ctVoltage ? 3 : 0;
    if (Model == um6B)
        return 0;
    if (type == ctVoltage)
        return 3;
    if (sensor)
        return Model == um4C ? 2 : 1;
    return 0;
}

std::string TUlvaneResult::GetTimeString() const {
    return TimeToStrLong(Time, GetSystemFormatSettings());
}

std::string TUlvaneResult::GetDataLine() const {
    std::vector<std::string> texts;
    GetValueStrings(texts);
    std::string line;
    // Every text is followed by a tab, so the raw frame always starts a column of its own, even
    // when it is empty.
    for (const std::string& text : texts)
        (line += text) += '\t';
    return line += RawData;
}

void TUlvaneResult::LoadValueStrings(const std::vector<std::string>& items) {
    ClearValues();
    double time = 0.0;
    // The test for an empty list guards items[0]. The lower bound is included and the upper one is
    // not, so any time of day on 31 December 9999 still passes.
    bool good = !items.empty() && TryReadSystemNumber(items[0], time) && time >= MinimumDateTime &&
                time < EndDateTime;
    // A good time is kept even if a channel item fails later; only the values are cleared then. A
    // bad time leaves the old one in place.
    if (good)
        Time = time;
    // Channel items start after the two time columns that GetValueStrings writes.
    std::size_t item = 2;
    for (int channel = FirstChannel; good && channel <= LastChannel; ++channel) {
        if (!IsChannelUsed(channel))
            continue;
        if (item >= items.size()) {
            good = false;
            break;
        }
        const std::string& text = items[item++];
        double value = ErrorValue;
        // A failed read leaves value at ErrorValue, and "Error" stores the same without ending the
        // loop. The numbers are taken as they stand, because the saved texts already hold
        // converted values.
        good = text == "Error" || TryReadSystemNumber(text, value);
        Values[channel] = value;
    }
    // One missing or unreadable item discards the whole row, so a record never mixes loaded values
    // with gaps.
    if (!good)
        ClearValues();
    ApplyValueLimits();
}
