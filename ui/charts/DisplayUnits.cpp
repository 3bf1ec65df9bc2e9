// The setting that remembers the user's choice of units.
#include "ui/charts/DisplayUnits.h"

#include "ui/Settings.h"

#include <QSettings>
#include <memory>

// Reads and writes the chosen units as short texts in the settings store. Loading starts from the
// default units and changes one when its stored text matches exactly, so a missing or unknown text
// leaves that default in place.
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
    // The symbol itself is stored: LoadDisplayUnits picks inches of mercury on the exact text
    // inHg, and other text reads back as the default unit.
    settings->setValue(QStringLiteral("Units/Pressure"), QString::fromUtf8(units.PressureSymbol()));
}
