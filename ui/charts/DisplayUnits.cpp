// Unit conversions for display and the setting that remembers the user's choice.
#include "ui/charts/DisplayUnits.h"

#include "sounding/DisplayUnits.h"

#include "ui/Settings.h"

#include <QSettings>
#include <memory>

double TDisplayUnits::TemperatureValue(double celsius) const {
    return Temperature == TTemperatureUnit::Celsius ? celsius : CelsiusToFahrenheit(celsius);
}

double TDisplayUnits::TemperatureDifference(double kelvin) const {
    return Temperature == TTemperatureUnit::Celsius ? kelvin : kelvin * 1.8;
}

double TDisplayUnits::AltitudeValue(double metres) const {
    return Altitude == TAltitudeUnit::Metres ? metres : MetresToFeet(metres);
}

double TDisplayUnits::RateValue(double metresPerSecond) const {
    return AltitudeValue(metresPerSecond);
}

double TDisplayUnits::PressureValue(double millibar) const {
    return Pressure == TPressureUnit::Millibar ? millibar : HectopascalsToInchesOfMercury(millibar);
}

double TDisplayUnits::LapseRateValue(double kelvinPerKilometre) const {
    // Per 1000 ft in the imperial form, as aviation gives lapse rates.
    const double perKilometre = TemperatureDifference(kelvinPerKilometre);
    return Altitude == TAltitudeUnit::Metres ? perKilometre : perKilometre * MetresPerFoot;
}

double TDisplayUnits::MillibarFrom(double value) const {
    return Pressure == TPressureUnit::Millibar ? value : InchesOfMercuryToHectopascals(value);
}

double TDisplayUnits::CelsiusFrom(double value) const {
    return Temperature == TTemperatureUnit::Celsius ? value : FahrenheitToCelsius(value);
}

QString TDisplayUnits::TemperatureSymbol() const {
    return Temperature == TTemperatureUnit::Celsius ? QStringLiteral("°C") : QStringLiteral("°F");
}

QString TDisplayUnits::AltitudeSymbol() const {
    return Altitude == TAltitudeUnit::Metres ? QStringLiteral("m") : QStringLiteral("ft");
}

QString TDisplayUnits::RateSymbol() const {
    return AltitudeSymbol() + QStringLiteral("/s");
}

QString TDisplayUnits::PressureSymbol() const {
    return Pressure == TPressureUnit::Millibar ? QStringLiteral("mbar") : QStringLiteral("inHg");
}

QString TDisplayUnits::LapseRateSymbol() const {
    const QString degrees =
        Temperature == TTemperatureUnit::Celsius ? QStringLiteral("K") : QStringLiteral("°F");
    return degrees + (Altitude == TAltitudeUnit::Metres ? QStringLiteral("/km") : QStringLiteral("/1000 ft"));
}

int TDisplayUnits::PressureDecimals() const {
    return Pressure == TPressureUnit::Millibar ? 0 : 2;
}

TDisplayUnits LoadDisplayUnits() {
    const std::unique_ptr<QSettings> settings = Settings::Store();
    TDisplayUnits units;
    if (settings->value(QStringLiteral("Units/Temperature")).toString() == QStringLiteral("F"))
        units.Temperature = TTemperatureUnit::Fahrenheit;
    if (settings->value(QStringLiteral("Units/Altitude")).toString() == QStringLiteral("ft"))
        units.Altitude = TAltitudeUnit::Feet;
    if (settings->value(QStringLiteral("Units/Pressure")).toString() == QStringLiteral("inHg"))
        units.Pressure = TPressureUnit::InchesOfMercury;
    return units;
}

void SaveDisplayUnits(const TDisplayUnits& units) {
    const std::unique_ptr<QSettings> settings = Settings::Store();
    settings->setValue(QStringLiteral("Units/Temperature"), units.Temperature == TTemperatureUnit::Celsius
                                                                ? QStringLiteral("C")
                                                                : QStringLiteral("F"));
    settings->setValue(QStringLiteral("Units/Altitude"),
                       units.Altitude == TAltitudeUnit::Metres ? QStringLiteral("m") : QStringLiteral("ft"));
    settings->setValue(QStringLiteral("Units/Pressure"), units.PressureSymbol());
}

bool LoadStandardAtmosphereShown() {
    return Settings::Store()->value(QStringLiteral("Charts/StandardAtmosphere"), false).toBool();
}

void SaveStandardAtmosphereShown(bool shown) {
    Settings::Store()->setValue(QStringLiteral("Charts/StandardAtmosphere"), shown);
}
