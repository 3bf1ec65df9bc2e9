// Filling the standard-levels table.
#include "ui/charts/LevelsTable.h"

#include <QHeaderView>
#include <QLocale>
#include <cmath>

namespace {

// Fills a read-only table with one row per pressure level, turning each quantity into the unit
// shown and then into text. Show rebuilds headers, column count, row count and cells on each call,
// so nothing of an earlier flight or unit stays behind. An empty reference name drops the
// reference and difference columns from headers and cells alike. Values that are not finite come
// out as a dash, through this function and Signed, and Cell reads the finished text back.
QString Number(double value, int decimals) {
    return std::isfinite(value) ? QLocale().toString(value, 'f', decimals) : QStringLiteral("-");
}

// A difference with its sign, so that warmer or higher than the reference reads at a glance.
QString Signed(double value, int decimals) {
    if (!std::isfinite(value))
        return QStringLiteral("-");
    // The plus sign is decided on the rounded text, not on the value: at one decimal 0.04 prints
    // like zero and gets no sign, while 0.06 becomes +0.1. Negative values bring their own minus
    // from the locale.
    const QString text = Number(value, decimals);
    return value > 0.0 && text != Number(0.0, decimals) ? QLatin1Char('+') + text : text;
}

} // namespace

TLevelsTable::TLevelsTable(QWidget* parent) : QTableWidget(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setToolTip(QStringLiteral("The flight and the reference at the standard pressure levels, interpolated "
                              "in log-pressure; differences are the flight minus the reference."));
}

void TLevelsTable::Show(const std::vector<TLevelComparison>& levels, const TDisplayUnits& units,
                        const QString& referenceName) {
    // This one flag decides both the headers and the cells below; the two lists must stay equally
    // long and in the same order, four columns without a reference and ten with one.
    const bool reference = !referenceName.isEmpty();
    const QString z = QString::fromUtf8(units.AltitudeSymbol());
    const QString t = QString::fromUtf8(units.TemperatureSymbol());
    QStringList headers{QString::fromUtf8(units.PressureSymbol()), QStringLiteral("Height (%1)").arg(z),
                        QStringLiteral("Temp. (%1)").arg(t), QStringLiteral("Dew pt. (%1)").arg(t)};
    if (reference)
        headers << QStringLiteral("Ref. height") << QStringLiteral("Ref. temp.")
                << QStringLiteral("Ref. dew pt.") << QStringLiteral("Δ height") << QStringLiteral("Δ temp.")
                << QStringLiteral("Δ dew pt.");
    // The columns must exist before they are labelled, as Qt skips labels beyond the column count.
    setColumnCount(static_cast<int>(headers.size()));
    setHorizontalHeaderLabels(headers);
    setRowCount(static_cast<int>(levels.size()));
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const TLevelComparison& level = levels[i];
        QStringList cells{Number(units.PressureValue(level.Pressure), units.PressureDecimals()),
                          Number(units.AltitudeValue(level.Flight.Height), 0),
                          Number(units.TemperatureValue(level.Flight.Temperature), 1),
                          Number(units.TemperatureValue(level.Flight.DewPoint), 1)};
        // Differences of temperature go through TemperatureDifference, because a difference may be
        // scaled but not shifted: 10 degrees Celsius apart is 18 degrees Fahrenheit apart, not 50.
        if (reference)
            cells << Number(units.AltitudeValue(level.Reference.Height), 0)
                  << Number(units.TemperatureValue(level.Reference.Temperature), 1)
                  << Number(units.TemperatureValue(level.Reference.DewPoint), 1)
                  << Signed(units.AltitudeValue(level.Difference.Height), 0)
                  << Signed(units.TemperatureDifference(level.Difference.Temperature), 1)
                  << Signed(units.TemperatureDifference(level.Difference.DewPoint), 1);
        for (qsizetype column = 0; column < cells.size(); ++column) {
            // The table takes ownership in setItem and deletes the item that held the cell before,
            // so repeated calls need no clean-up.
            auto* item = new QTableWidgetItem(cells[column]);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            setItem(static_cast<int>(i), static_cast<int>(column), item);
        }
    }
    setToolTip(reference ? QStringLiteral("Compared with %1; differences are the flight minus the reference.")
                               .arg(referenceName)
                         : QStringLiteral("The flight at the standard pressure levels, interpolated in "
                                          "log-pressure. Import a reference or tick the standard "
                                          "atmosphere to compare."));
}

QString TLevelsTable::Cell(int row, int column) const {
    // Qt returns null for a position outside the table or never filled, which reads here as an
    // empty text.
    const QTableWidgetItem* cell = item(row, column);
    return cell != nullptr ? cell->text() : QString();
}
