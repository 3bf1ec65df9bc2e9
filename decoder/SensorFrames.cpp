// Inverting the sensor transfer functions and ADC scaling, and writing processed values.
#include "decoder/SensorFrames.h"

#include "codec/CommonUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Builds the text of a data frame from physical readings, the reverse of what a decoder does.
// EncodeDataFrame walks the channels in order and hands each used one to RawField or
// ProcessedItem, depending on the transmission type. A raw field goes from reading to sensor
// voltage to converter counts to hex digits, while a processed item is the reading itself in
// decimal.
struct AdcScale {
    double CountsPerVolt;
    long MaxCount;
};

// The converter behind a channel: 12 bits on model 4C (4.096 V full scale on channels 1 to 3, 5 V
// above), 10 bits at 5 V on the other models.
AdcScale ScaleOf(TUlvaneModel model, int channel) {
    if (model == um4C)
        return channel < 4 ? AdcScale{4096.0 / 4.096, 4095} : AdcScale{4096.0 / 5.0, 4095};
    return {1024.0 / 5.0, 1023};
}

// Clamping comes before printing: a negative long would print as a long run of F digits and break
// the fixed field width.
std::string Hex(long value, long maxValue, int width) {
    char text[16];
    std::snprintf(text, sizeof(text), "%0*lX", width, std::clamp(value, 0L, maxValue));
    return text;
}

std::string Decimal(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

double SensorVolts(TChannelType type, double reading) {
    switch (type) {
    case ctTemperature:
        return TemperatureToVolts(reading);
    case ctPressure:
        return PressureToVolts(reading);
    case ctHumidity:
        return HumidityToVolts(reading);
    default:
        return reading;
    }
}

std::string RawField(const TUlvaneResult& config, int channel, double reading) {
    const TChannelType type = config.ChannelTypes[channel];
    switch (type) {
    case ctVoltage:
    case ctTemperature:
    case ctPressure:
    case ctHumidity: {
        const AdcScale scale = ScaleOf(config.Model, channel);
        // With 3.3 V on channel 1 of model 4C this gives 3300 counts, "CE4"; on a 10-bit model it
        // gives 675.84, rounded to 676, "2A4".
        return Hex(std::lround(SensorVolts(type, reading) * scale.CountsPerVolt), scale.MaxCount, 3);
    }
    case ctFrequency:
        return Hex(std::lround(reading), 0xFFFF, 4);
    case ctParallelByte:
        return Hex(std::lround(reading), 0xFF, 2);
    default:
        return {};
    }
}

std::string ProcessedItem(const TUlvaneResult& config, int channel, double reading) {
    switch (config.ChannelTypes[channel]) {
    case ctVoltage:
        // Voltages are sent in whole millivolts, so 3.3 V becomes "3300".
        return Decimal(reading * 1000.0, 0);
    case ctTemperature:
        return Decimal(config.Model == um6B ? CelsiusToKelvin(reading) : reading, 1);
    case ctPressure:
    case ctHumidity:
        return Decimal(reading, 1);
    default:
        return Decimal(reading, 0);
    }
}

} // namespace

// The voltage falls as the temperature rises: about 1.864 V at 0 degrees and 1.632 V at 20
// degrees.
double TemperatureToVolts(double celsius) {
    const double root = celsius + 1481.96;
    return 1.8639 - (root * root - 2196200.0) * 0.00000388;
}

// 1013.25 mbar gives 1.125 * 4 = 4.5 V, and a vacuum still gives 0.5 V.
double PressureToVolts(double mbar) {
    return (mbar / 1013.25 + 0.125) * 4.0;
}

double HumidityToVolts(double percent) {
    return percent * 0.02925 + 0.795;
}

std::string EncodeDataFrame(const TUlvaneResult& config, const TChannelArray<double>& readings) {
    std::vector<std::string> items;
    for (int channel = FirstChannel; channel <= LastChannel; ++channel) {
        if (!config.IsChannelUsed(channel))
            continue;
        items.push_back(config.Transmission == dtRaw ? RawField(config, channel, readings[channel])
                                                     : ProcessedItem(config, channel, readings[channel]));
    }
    // Raw fields are joined without a separator, so a reader can split them only by the fixed
    // width of each channel type.
    return JoinStrings(config.Transmission == dtRaw ? "" : ",", items);
}
