// Data frames as the sonde builds them from its channel readings, raw or processed.
#pragma once

#include "codec/UlvaneEdu.h"

#include <string>

// The frame text (without delimiters) that carries the readings of every used channel under the
// configuration. Readings are in the units decoding produces: volts, degrees Celsius, millibar,
// percent relative humidity, hertz, plain numbers. Raw frames hold what the ADC would read: the
// voltage each sensor puts out, as counts rounded and kept within the converter's range.
std::string EncodeDataFrame(const TUlvaneResult& config, const TChannelArray<double>& readings);

// The sensor voltages that decoding turns back into temperature, pressure and humidity.
double TemperatureToVolts(double celsius);
double PressureToVolts(double mbar);
double HumidityToVolts(double percent);
