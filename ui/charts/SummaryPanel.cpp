// Putting a flight summary into words and numbers in the chosen units.
#include "ui/charts/SummaryPanel.h"

#include <QDateTime>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <cmath>

namespace {

QString Number(double value, int decimals) {
    return QLocale().toString(value, 'f', decimals);
}

// Record times count seconds from 30 December 1899, local time.
QString ClockTime(double seconds) {
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return epoch.addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)))
        .toString(QStringLiteral("HH:mm:ss"));
}

QString Span(double seconds) {
    const long long total = std::llround(seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600)
        .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

class TFormatter {
public:
    explicit TFormatter(const TDisplayUnits& units) : Units(units) {}

    QString Altitude(double metres) const {
        return Number(Units.AltitudeValue(metres), 0) + QLatin1Char(' ') + Units.AltitudeSymbol();
    }
    QString Temperature(double celsius) const {
        return Number(Units.TemperatureValue(celsius), 1) + QLatin1Char(' ') + Units.TemperatureSymbol();
    }
    QString Pressure(double millibar) const {
        return Number(Units.PressureValue(millibar), Units.PressureDecimals() + 1) + QLatin1Char(' ') +
               Units.PressureSymbol();
    }
    QString Rate(double metresPerSecond) const {
        return Number(Units.RateValue(metresPerSecond), 1) + QLatin1Char(' ') + Units.RateSymbol();
    }
    QString LapseRate(double kelvinPerKilometre) const {
        return Number(Units.LapseRateValue(kelvinPerKilometre), 1) + QLatin1Char(' ') +
               Units.LapseRateSymbol();
    }

private:
    const TDisplayUnits& Units;
};

bool Known(double value) {
    return std::isfinite(value);
}

} // namespace

std::vector<std::pair<QString, QString>> SummaryLines(const TFlightSummary& summary,
                                                      const TDisplayUnits& units) {
    const TFormatter format(units);
    const QString none = QStringLiteral("-");
    std::vector<std::pair<QString, QString>> lines;
    lines.emplace_back(QStringLiteral("Warning"),
                       summary.Warning.empty() ? none : QString::fromStdString(summary.Warning));
    lines.emplace_back(QStringLiteral("Frames received"), QString::number(summary.FramesReceived));
    lines.emplace_back(QStringLiteral("Rows with doubtful values (left out)"),
                       QString::number(summary.DoubtfulRows));
    lines.emplace_back(QStringLiteral("Launch"),
                       Known(summary.LaunchTime) ? ClockTime(summary.LaunchTime) + QStringLiteral(" at ") +
                                                       format.Altitude(summary.LaunchAltitude)
                                                 : QStringLiteral("not yet"));
    lines.emplace_back(QStringLiteral("Duration"), Known(summary.Duration) ? Span(summary.Duration) : none);
    lines.emplace_back(QStringLiteral("Highest altitude"),
                       Known(summary.MaxAltitude) ? format.Altitude(summary.MaxAltitude) : none);
    lines.emplace_back(QStringLiteral("Burst"), Known(summary.BurstAltitude)
                                                    ? format.Altitude(summary.BurstAltitude) +
                                                          QStringLiteral(" at ") +
                                                          ClockTime(summary.BurstTime)
                                                    : QStringLiteral("not yet"));
    lines.emplace_back(QStringLiteral("Mean ascent rate"),
                       Known(summary.MeanAscentRate) ? format.Rate(summary.MeanAscentRate) : none);
    lines.emplace_back(
        QStringLiteral("Lowest temperature"),
        Known(summary.MinTemperature)
            ? format.Temperature(summary.MinTemperature) +
                  (Known(summary.MinTemperatureAltitude)
                       ? QStringLiteral(" at ") + format.Altitude(summary.MinTemperatureAltitude)
                       : QString())
            : none);
    lines.emplace_back(QStringLiteral("Tropopause"),
                       Known(summary.TropopauseAltitude)
                           ? format.Altitude(summary.TropopauseAltitude) + QStringLiteral(", ") +
                                 format.Pressure(summary.TropopausePressure) + QStringLiteral(", ") +
                                 format.Temperature(summary.TropopauseTemperature)
                           : QStringLiteral("not found yet"));
    lines.emplace_back(QStringLiteral("Mean lapse rate"),
                       Known(summary.MeanLapseRate) ? format.LapseRate(summary.MeanLapseRate) : none);
    lines.emplace_back(QStringLiteral("Cloud base (LCL)"),
                       Known(summary.LclPressure)
                           ? (Known(summary.LclAltitude)
                                  ? format.Altitude(summary.LclAltitude) + QStringLiteral(", ")
                                  : QString()) +
                                 format.Pressure(summary.LclPressure)
                           : none);
    return lines;
}

TSummaryPanel::TSummaryPanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QFormLayout(this);
    layout->setRowWrapPolicy(QFormLayout::WrapAllRows);
    auto* title = new QLabel(QStringLiteral("<b>Flight summary</b>"), this);
    layout->addRow(title);
    for (const auto& [caption, value] : SummaryLines(TFlightSummary(), TDisplayUnits()))
        AddRow(caption);
    setMinimumWidth(200);
}

QLabel* TSummaryPanel::AddRow(const QString& caption) {
    auto* value = new QLabel(this);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setWordWrap(true);
    value->setTextFormat(Qt::PlainText);
    auto* label = new QLabel(QStringLiteral("<i>%1</i>").arg(caption), this);
    static_cast<QFormLayout*>(layout())->addRow(label, value);
    Rows.emplace_back(caption, value);
    return value;
}

void TSummaryPanel::Show(const TFlightSummary& summary, const TDisplayUnits& units) {
    const auto lines = SummaryLines(summary, units);
    for (std::size_t i = 0; i < lines.size() && i < Rows.size(); ++i)
        Rows[i].second->setText(lines[i].second);
    // A warning must be seen before the figures are believed.
    Rows.front().second->setStyleSheet(
        summary.Warning.empty() ? QString() : QStringLiteral("color: #b00020; font-weight: bold"));
}

QString TSummaryPanel::Value(const QString& caption) const {
    for (const auto& [name, label] : Rows)
        if (name == caption)
            return label->text();
    return {};
}
