// The Ulvane sonde record: configuration, channel model, frame decoding and the record's texts.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class EUlvaneInvalidChannelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EUlvaneConfigStringError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EUlvaneInvalidDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class ECwGetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TChannelType : std::uint8_t {
    ctUnused = 0,
    ctVoltage = 1,
    ctTemperature = 2,
    ctPressure = 3,
    ctHumidity = 4,
    ctFrequency = 5,
    ctParallelByte = 6,
    ctNotAvailable = 7,
    ctCustom = 8,
};

enum TUlvaneModel : std::uint8_t { um4A = 0, um4B = 1, um4C = 2, um6B = 3 };

enum TDataTransmission : std::uint8_t { dtRaw = 0, dtProcessed = 1 };

enum TFrameKind : std::uint8_t { fkData = 0, fkInvalid = 1, fkConfiguration = 2 };

// A set of channel types, one membership bit per ordinal.
class TChannelTypeSet {
public:
    constexpr TChannelTypeSet() = default;
    constexpr TChannelTypeSet(std::initializer_list<TChannelType> types) {
        for (TChannelType t : types)
            Bits = static_cast<std::uint16_t>(Bits | (1u << t));
    }
    constexpr bool Contains(TChannelType t) const { return (Bits >> t) & 1u; }
    constexpr bool Empty() const { return Bits == 0; }
    constexpr bool operator==(const TChannelTypeSet&) const = default;

private:
    std::uint16_t Bits = 0;
};

// Ten per-channel slots indexed by channel numbers 1 to 10.
template <typename T>
class TChannelArray {
public:
    T& operator[](int channel) { return Slots[static_cast<std::size_t>(channel - 1)]; }
    const T& operator[](int channel) const { return Slots[static_cast<std::size_t>(channel - 1)]; }
    bool operator==(const TChannelArray&) const = default;

private:
    std::array<T, 10> Slots{};
};

inline constexpr int FirstChannel = 1;
inline constexpr int LastChannel = 10;

// Stored for a value that is missing, unconvertible or implausible; shown and saved as "Error".
inline constexpr double ErrorValue = -9999.0;
// True when the value rounds (halves to even) to -9999.
bool IsErrorValue(double value);

TUlvaneModel StrToModel(const std::string& text);
std::string ModelToStr(TUlvaneModel model);
std::string ModelToName(TUlvaneModel model);
TChannelType StrToChannelType(const std::string& text);
std::string ChannelTypeToStr(TChannelType type);
std::string TransmissionToStr(TDataTransmission transmission);

// Up to width characters of the text from the 1-based position on; the position advances by width.
std::string ReadField(int& position, int width, const std::string& text);
// Raises EConvertError ("Blank field value" for an empty text).
std::int32_t HexFieldToInt(const std::string& text);

double VoltsToTemperature(double volts);
double VoltsToPressure(double volts);
double VoltsToHumidity(double volts);

// One sonde configuration together with the last frame handled under it.
class TUlvaneResult {
public:
    TChannelArray<double> Values;
    TChannelArray<TChannelType> ChannelTypes;
    TUlvaneModel Model = um4A;
    TFrameKind FrameKind = fkData;
    TDataTransmission Transmission = dtRaw;
    double Time = 0.0;
    std::string RawData;
    std::int32_t TemperaturePrimary = 0;
    std::int32_t PressurePrimary = 0;
    std::int32_t HumidityPrimary = 0;

    // Create: model 4A, raw, channels reset, Time today at midnight.
    TUlvaneResult();

    void Assign(const TUlvaneResult& source);
    void ResetChannels();
    void ClearValues();

    void CheckChannel(int channel) const;
    double GetValue(int channel) const;
    TChannelType GetChannelType(int channel) const;
    bool IsChannelAvailable(int channel) const;
    bool IsChannelUsed(int channel) const;
    TChannelTypeSet GetAllowedChannelTypes(int channel) const;
    int GetHighestChannel() const;

    bool HasTemperature() const { return TemperaturePrimary > 0; }
    bool HasPressure() const { return PressurePrimary > 0; }
    bool HasHumidity() const { return HumidityPrimary > 0; }
    double GetTemperature() const;
    double GetPressure() const;
    double GetHumidity() const;
    bool HasErrorValue() const;

    // Configuration string.
    void SetConfigString(const std::string& text);
    std::string GetConfigString() const;
    std::string GetModelName() const;

    // Frame decoding.
    void SetTelemetry(const std::string& text);
    bool IsConfigurationFrame() const;
    bool IsInvalidFrame() const;
    int GetRawDataLength() const;
    bool IsRawDataValid(const std::string& text) const;
    void DecodeRawData();
    void DecodeProcessedData();
    double CountsToVolts(std::int32_t counts, int channel) const;
    void ApplyValueLimits();

    // Texts. Each list-filling operation clears the caller's list first.
    void GetColumnNames(std::vector<std::string>& names) const;
    void GetColumnUnits(std::vector<std::string>& units) const;
    void GetColumnHeaders(std::vector<std::string>& headers) const;
    void GetValueStrings(std::vector<std::string>& texts) const;
    int GetDecimalPlaces(int channel) const;
    std::string GetTimeString() const;
    std::string GetDataLine() const;
    void LoadValueStrings(const std::vector<std::string>& items);
};

// An owning list of records, in order of arrival.
using TUlvaneResultList = std::vector<std::unique_ptr<TUlvaneResult>>;
