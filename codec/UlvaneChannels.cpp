// The Ulvane sonde record's channel model: the models' channel tables, the conversions of models, channel
// types and sensor voltages, and the record's channel queries.
#include "codec/UlvaneEdu.h"

#include "codec/UlvaneDigits.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

using UlvaneDigits::IsHexDigit;

namespace {

// Describes each sonde model by a mask of its channels and answers from it which slots a record
// has and which types they may take. ResetChannels turns the mask of the current Model into
// ctUnused or ctNotAvailable for each channel, so it has to run after Model changes. The record's
// queries then read ChannelTypes and Values behind range checks. The voltage conversions need no
// record and pass an error value on as ErrorValue.
struct TModelInfo {
    const char* Code;
    const char* Name;
    // Bit n set: the model has channel n.
    std::uint16_t Channels;
};

constexpr std::uint16_t ChannelBits(std::initializer_list<int> channels) {
    std::uint16_t bits = 0;
    for (int channel : channels)
        bits = static_cast<std::uint16_t>(bits | (1u << channel));
    return bits;
}

// The row number is the TUlvaneModel value: InfoOf indexes with it and StrToModel casts it back,
// so rows and enum must keep the same order.
constexpr TModelInfo Models[] = {
    {"4A", "Model-A", ChannelBits({1, 2, 8})},
    {"4B", "Model-B", ChannelBits({1, 2, 3, 4, 5, 6, 7, 8})},
    {"4C", "Model-C", ChannelBits({1, 2, 3, 4, 5, 6, 8, 9, 10})},
    {"6B", "Model-6B", ChannelBits({1, 2, 3, 4, 5, 6, 7, 8})},
};

const TModelInfo& InfoOf(TUlvaneModel model) {
    return Models[model];
}

// For the 4A the mask is 2 + 4 + 256 = 262. Shifted by 8 it leaves 1, so channel 8 exists; shifted
// by 3 it leaves 32, whose lowest bit is 0, so channel 3 does not.
bool ModelHasChannel(TUlvaneModel model, int channel) {
    return channel >= FirstChannel && channel <= LastChannel &&
           ((InfoOf(model).Channels >> channel) & 1u) != 0;
}

const TChannelTypeSet AnalogTypes{ctUnused, ctVoltage, ctTemperature, ctPressure, ctHumidity};
const TChannelTypeSet AnalogOrCustomTypes{ctUnused,   ctVoltage,  ctTemperature,
                                          ctPressure, ctHumidity, ctCustom};
const TChannelTypeSet FrequencyTypes{ctUnused, ctFrequency};

TChannelTypeSet AllowedTypes(TUlvaneModel model, int channel) {
    if (!ModelHasChannel(model, channel))
        return {};
    if (model == um6B)
        return channel == 8 ? TChannelTypeSet{ctUnused, ctFrequency, ctCustom} : AnalogOrCustomTypes;
    // Must come before the test for 8 and above, which would give channel 10 the frequency types.
    if (channel == 10)
        return {ctUnused, ctParallelByte};
    return channel >= 8 ? FrequencyTypes : AnalogTypes;
}

constexpr std::string_view ChannelLetters = "NVTPUFB C"; // by ordinal; ctNotAvailable has none
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

} // namespace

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
    // find accepts substrings, so "NV" would match at 0; the length test stops that. The space is
    // found too, but it only fills the place of ctNotAvailable.
    if (text.size() != 1 || text == " " || ordinal == std::string_view::npos)
        throw EUlvaneConfigStringError(text + " is not a valid channel type");
    return static_cast<TChannelType>(ordinal);
}

std::string ChannelTypeToStr(TChannelType type) {
    if (type == ctNotAvailable || type >= ChannelLetters.size())
        return "";
    return std::string(1, ChannelLetters[type]);
}

std::string TransmissionToStr(TDataTransmission transmission) {
    return transmission == dtProcessed ? "P" : "R";
}

std::string ReadField(int& position, int width, const std::string& text) {
    // position counts from 1, and anything lower is read as 1. A start past the end gives an empty
    // field, yet position still moves on by width.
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
        // Testing after each digit keeps the 64-bit sum from overflowing, however long the text
        // is.
        if (value > INT32_MAX)
            throw EConvertError("\"" + text + "\" is out of range");
    }
    return static_cast<std::int32_t>(value);
}

double VoltsToTemperature(double volts) {
    if (IsErrorValue(volts))
        return ErrorValue;
    // The radicand shrinks as the voltage grows and turns negative above about 10.385 V, where no
    // real root exists.
    const double radicand = (1.8639 - volts) / 0.00000388 + 2196200.0;
    if (radicand < 0)
        return ErrorValue;
    return std::sqrt(radicand) - 1481.96;
}

double VoltsToPressure(double volts) {
    if (IsErrorValue(volts))
        return ErrorValue;
    // 2.5 V gives (0.625 - 0.125) * 1013.25 = 506.625.
    return (0.25 * volts - 0.125) * 1013.25;
}

double VoltsToHumidity(double volts) {
    if (IsErrorValue(volts))
        return ErrorValue;
    return (volts - 0.795) / 0.02925;
}

TUlvaneResult::TUlvaneResult() : Time(Date()) {
    ResetChannels();
}

void TUlvaneResult::Assign(const TUlvaneResult& source) {
    *this = source;
}

void TUlvaneResult::ResetChannels() {
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        ChannelTypes[channel] = ModelHasChannel(Model, channel) ? ctUnused : ctNotAvailable;
    // No model has a channel 0, so 0 can stand for "no primary".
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

bool TUlvaneResult::IsChannelUsed(int channel) const {
    // Out-of-range numbers answer false rather than read outside the channel slots.
    if (channel < FirstChannel || channel > LastChannel)
        return false;
    return ChannelTypes[channel] != ctUnused && ChannelTypes[channel] != ctNotAvailable;
}

TChannelTypeSet TUlvaneResult::GetAllowedChannelTypes(int channel) const {
    return AllowedTypes(Model, channel);
}

// Must agree with the highest bit of each mask in Models; the 4A has only three channels, but its
// last is 8.
int TUlvaneResult::GetHighestChannel() const {
    return Model == um4C ? 10 : 8;
}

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
    // Unused slots are filled with ErrorValue, so they have to be left out of this search.
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        if (IsChannelUsed(channel) && IsErrorValue(Values[channel]))
            return true;
    return false;
}
