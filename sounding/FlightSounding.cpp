// Records to sounding samples, for the live flight and for saved data files.
#include "sounding/FlightSounding.h"

#include <cmath>
#include <new>
#include <vector>

#include "codec/CommonUtilities.h"
#include "flight/Altitude.h"
#include "flight/InFlightStart.h"

namespace {

// Turns codec records into sounding samples by two routes. A live flight passes its data frames to
// TLiveSounding, which integrates the altitude itself and carries it from one Append to the next,
// so Reset has to come before a new flight. A saved file goes through LoadSoundingFile, which
// takes the altitudes from LoadDataFile. Both routes build their samples with SampleFromRecord.
constexpr double SecondsPerDay = 86400.0;
// Rows handed to the sounding at once while a file loads.
constexpr std::size_t LoadBatch = 4096;

// The range check comes before the array access, so a channel number outside the range gives
// NoValue instead of reading past Values.
double ChannelValue(const TUlvaneResult& record, int channel) {
    if (channel < FirstChannel || channel > LastChannel)
        return NoValue;
    const double value = record.Values[channel];
    return IsErrorValue(value) ? NoValue : value;
}

// The sounding of a loaded file's rows, its storage taken at once for all of them.
void AppendRows(const TLoadedDataFile& file, TSounding& sounding) {
    const TFlightTable& rows = file.Rows;
    sounding.Reserve(rows.size());
    // Each row's record as the loader read it: channels that the configuration leaves unused hold
    // the cleared value on every line.
    TUlvaneResult record;
    record.Assign(file.Config);
    record.ClearValues();
    std::vector<TSoundingSample> batch;
    batch.reserve(LoadBatch);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows.FillRecord(i, record);
        batch.push_back(SampleFromRecord(record, rows.Altitude(i)));
        if (batch.size() == LoadBatch) {
            sounding.Append(batch);
            batch.clear();
        }
    }
    sounding.Append(batch);
    sounding.Finish();
}

// A reading as the data file records it, to the channel's decimals: the flight's sounding, and with
// it the values found doubtful, are then the same live as when the file is opened again.
double RecordedValue(const TUlvaneResult& record, int channel) {
    const double value = ChannelValue(record, channel);
    if (std::isnan(value))
        return value;
    static const TFormatSettings plain;
    double recorded = value;
    TryStrToFloat(FloatToStrFixed(value, record.GetDecimalPlaces(channel), plain), recorded, plain);
    return recorded;
}

} // namespace

TSoundingSample SampleFromRecord(const TUlvaneResult& record, double altitude) {
    TSoundingSample sample;
    sample.Time = record.Time * SecondsPerDay;
    sample.Temperature = ChannelValue(record, record.TemperaturePrimary);
    sample.Pressure = ChannelValue(record, record.PressurePrimary);
    sample.Humidity = ChannelValue(record, record.HumidityPrimary);
    if (record.HasPressure() && !record.HasErrorValue())
        sample.Altitude = altitude;
    return sample;
}

// Column 0 is the time, so the first used channel is column 1, and unused channels take no number.
// With three used channels and the pressure second, a doubtful pressure gives 2 and, for the
// altitude, 4.
std::vector<int> DoubtfulColumns(const TUlvaneResult& config, std::uint8_t doubtful) {
    std::vector<int> columns;
    int column = 0;
    for (int channel = FirstChannel; channel <= LastChannel; ++channel) {
        if (!config.IsChannelUsed(channel))
            continue;
        ++column;
        if (((doubtful & DoubtfulTemperature) != 0 && channel == config.TemperaturePrimary) ||
            ((doubtful & DoubtfulPressure) != 0 && channel == config.PressurePrimary) ||
            ((doubtful & DoubtfulHumidity) != 0 && channel == config.HumidityPrimary))
            columns.push_back(column);
    }
    if ((doubtful & DoubtfulPressure) != 0)
        columns.push_back(column + 1);
    return columns;
}

void TLiveSounding::Reset(double launchElevation, bool alreadyFlying) {
    Rows.Clear();
    Start = Altitude = launchElevation;
    AlreadyFlying = alreadyFlying;
    LastPressure = NoValue;
    Started = false;
}

void TLiveSounding::Append(const TUlvaneResultList& dataFrames) {
    std::vector<TSoundingSample> samples;
    samples.reserve(dataFrames.size());
    for (const auto& record : dataFrames) {
        if (!Started && record->HasPressure() && !record->HasErrorValue()) {
            Started = true;
            const double pressure = record->GetPressure();
            Start = Altitude = ::StartAltitude(Start, AlreadyFlying, pressure);
            Rows.SetWarning(InFlightWarning(Start, pressure, AlreadyFlying));
        }
        UpdateAltitude(*record, Altitude, LastPressure);
        TSoundingSample sample = SampleFromRecord(*record, Altitude);
        sample.Temperature = RecordedValue(*record, record->TemperaturePrimary);
        sample.Pressure = RecordedValue(*record, record->PressurePrimary);
        sample.Humidity = RecordedValue(*record, record->HumidityPrimary);
        samples.push_back(sample);
    }
    Rows.Append(samples);
}

TLoadedSounding LoadSoundingFile(const std::string& path) {
    TLoadedSounding loaded;
    loaded.File = LoadDataFile(path);
    if (loaded.File.Outcome != TLoadOutcome::Loaded)
        return loaded;
    try {
        AppendRows(loaded.File, loaded.Sounding);
    } catch (const std::bad_alloc&) {
        throw TooLargeError(path);
    }
    for (const TSoundingPoint& point : loaded.Sounding.Points())
        if (std::isfinite(point.Received.Pressure)) {
            loaded.Sounding.SetWarning(
                InFlightWarning(loaded.File.LaunchElevation, point.Received.Pressure, false));
            break;
        }
    return loaded;
}
