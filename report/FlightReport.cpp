// The report's contents and page plan.
#include "report/FlightReport.h"

#include <cmath>
#include <filesystem>

namespace {

// Only a count of exactly 1 takes the singular: "1 pressure value", but "3 pressure values".
std::string Count(std::size_t count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? " value" : " values");
}

// A value that FixedText gives no text for becomes a dash, so no cell of the table is left blank.
std::string Cell(double value, int decimals, char decimalPoint) {
    const std::string text = FixedText(value, decimals, decimalPoint);
    return text.empty() ? "-" : text;
}

// A difference with its sign, so that warmer or higher than the reference reads at a glance.
std::string SignedCell(double value, int decimals, char decimalPoint) {
    const std::string text = Cell(value, decimals, decimalPoint);
    // The plus is decided on the formatted text as well as the number: 0.04 shown with one decimal
    // reads as zero and gets no sign. A NaN fails the first test and keeps the plain cell.
    return value > 0.0 && text != Cell(0.0, decimals, decimalPoint) ? "+" + text : text;
}

// Only the file's name is printed, without its folders: "/data/flight.csv" becomes "flight.csv".
std::string SourceText(const std::string& modelName, const std::string& dataFile) {
    std::string sonde = modelName.empty() ? std::string("Ulvane") : "Ulvane " + modelName;
    if (dataFile.empty())
        return sonde;
    return sonde + ", data file " + std::filesystem::path(dataFile).filename().string();
}

// The empty case comes first, so a flight without levels gets that sentence even when a reference
// is named. The test on ReferenceName is the one BuildFlightReport uses for the reference columns,
// which keeps caption and table in step.
std::string LevelsCaption(const TReportSource& source) {
    if (source.Levels.empty())
        return "The flight reached no standard pressure level.";
    if (source.ReferenceName.empty())
        return "The flight at the standard pressure levels, interpolated in log-pressure.";
    return "The flight at the standard pressure levels, compared with the reference (" +
           source.ReferenceName + "); the differences are the flight minus the reference.";
}

// Each inner list is one page, with its blocks in order. The first page gets the Doubtful block
// only when there is text to put in it; the other pages are fixed.
std::vector<std::vector<TReportBlock>> PagePlan(bool doubtful) {
    using B = TReportBlock;
    std::vector<B> first{B::Heading, B::TitleBlock, B::Summary};
    if (doubtful)
        first.push_back(B::Doubtful);
    first.push_back(B::Notes);
    return {first,
            {B::AltitudeChart, B::TemperatureChart},
            {B::HumidityChart, B::PressureChart},
            {B::SkewT, B::LevelsTable}};
}

} // namespace

// Falls back to the first point whose time yields a date when the launch time is not finite, and
// returns an empty string when no point does.
std::string FlightDate(const TSounding& sounding) {
    const TFlightSummary summary = sounding.Summary();
    if (std::isfinite(summary.LaunchTime))
        return DateText(summary.LaunchTime);
    for (const TSoundingPoint& point : sounding.Points())
        if (std::string date = DateText(point.Time); !date.empty())
            return date;
    return {};
}

// Values are counted per quantity but rows once each: one row with doubtful temperature and
// pressure and another with doubtful humidity make 3 values in 2 rows. The counts may therefore
// add up to more than the rows.
std::string DoubtfulCountText(const TSounding& sounding) {
    std::size_t temperatures = 0, pressures = 0, humidities = 0, rows = 0;
    for (const TSoundingPoint& point : sounding.Points()) {
        temperatures += (point.Doubtful & DoubtfulTemperature) != 0;
        pressures += (point.Doubtful & DoubtfulPressure) != 0;
        humidities += (point.Doubtful & DoubtfulHumidity) != 0;
        rows += point.Doubtful != 0;
    }
    // The empty text is also a signal: BuildFlightReport then leaves the Doubtful block out of the
    // page plan.
    if (rows == 0)
        return {};
    std::string values;
    for (const auto& [count, what] : {std::pair{temperatures, "temperature"},
                                      std::pair{pressures, "pressure"}, std::pair{humidities, "humidity"}}) {
        if (count == 0)
            continue;
        // The separator goes before every part but the first, and quantities with a zero count
        // were skipped above, giving for example "2 temperature values, 1 humidity value".
        values += (values.empty() ? "" : ", ") + Count(count, what);
    }
    return "Left out as doubtful: " + values + " (" + std::to_string(rows) + " of " +
           std::to_string(sounding.Points().size()) + " rows). A doubtful value is one that left the trend " +
           "of the rows around it, as a wrongly received digit does; the charts show it as a ring.";
}

// Builds the header and then one row per level, in the order given. Both grow under the same
// withReference condition, from 4 columns to 10; a column added to one must be added to the other
// at the same position, since cells are matched to headings by position alone.
TReportTable LevelsTableText(const std::vector<TLevelComparison>& levels, const TDisplayUnits& units,
                             bool withReference, char decimalPoint) {
    const std::string z = units.AltitudeSymbol();
    const std::string t = units.TemperatureSymbol();
    TReportTable table;
    table.Header = {std::string("Pressure (") + units.PressureSymbol() + ")", "Height (" + z + ")",
                    "Temp. (" + t + ")", "Dew pt. (" + t + ")"};
    if (withReference)
        table.Header.insert(table.Header.end(), {"Ref. height", "Ref. temp.", "Ref. dew pt.", "\u0394 height",
                                                 "\u0394 temp.", "\u0394 dew pt."});
    for (const TLevelComparison& level : levels) {
        std::vector<std::string> row{
            Cell(units.PressureValue(level.Pressure), units.PressureDecimals(), decimalPoint),
            Cell(units.AltitudeValue(level.Flight.Height), 0, decimalPoint),
            Cell(units.TemperatureValue(level.Flight.Temperature), 1, decimalPoint),
            Cell(units.TemperatureValue(level.Flight.DewPoint), 1, decimalPoint)};
        // Temperature differences have their own conversion because a scale with a shifted zero
        // must not shift them: a difference of 10 °C is 18 °F, whereas a reading of 10 °C is 50
        // °F. Height differences share the conversion of heights, which holds while that is a
        // plain scaling.
        if (withReference)
            row.insert(
                row.end(),
                {Cell(units.AltitudeValue(level.Reference.Height), 0, decimalPoint),
                 Cell(units.TemperatureValue(level.Reference.Temperature), 1, decimalPoint),
                 Cell(units.TemperatureValue(level.Reference.DewPoint), 1, decimalPoint),
                 SignedCell(units.AltitudeValue(level.Difference.Height), 0, decimalPoint),
                 SignedCell(units.TemperatureDifference(level.Difference.Temperature), 1, decimalPoint),
                 SignedCell(units.TemperatureDifference(level.Difference.DewPoint), 1, decimalPoint)});
        table.Rows.push_back(std::move(row));
    }
    return table;
}

// Gathers everything the report prints into ready text and a page plan, so units and the decimal
// point are settled here. The level comparisons arrive already computed in the source. A date
// given in the title wins over the one found from the flight.
TFlightReport BuildFlightReport(const TReportSource& source, const TReportTitle& title) {
    TFlightReport report;
    report.Heading = "Flight report";
    report.Source = SourceText(source.ModelName, source.DataFile);
    report.TitleBlock = {{"Place", title.Place},
                         {"Date", title.Date.empty() ? FlightDate(source.Sounding) : title.Date},
                         {"Class", title.ClassName}};
    const TFlightSummary summary = source.Sounding.Summary();
    report.Summary = SummaryItems(summary, source.Units, source.DecimalPoint);
    // Keeps only whether the summary carries a warning.
    report.Warned = !summary.Warning.empty();
    report.Doubtful = DoubtfulCountText(source.Sounding);
    report.LevelsCaption = LevelsCaption(source);
    report.Levels =
        LevelsTableText(source.Levels, source.Units, !source.ReferenceName.empty(), source.DecimalPoint);
    report.Notes = title.Notes;
    // Has to follow the assignment of report.Doubtful, whose emptiness decides whether that block
    // is planned.
    report.Pages = PagePlan(!report.Doubtful.empty());
    return report;
}

// Heading and TitleBlock give an empty string, so a caller must expect a block without a title.
// Leaving out a default label lets the compiler warn when a new block is not handled here.
std::string BlockTitle(TReportBlock block) {
    switch (block) {
    case TReportBlock::Summary:
        return "Flight summary";
    case TReportBlock::Doubtful:
        return "Doubtful values";
    case TReportBlock::Notes:
        return "Notes";
    case TReportBlock::AltitudeChart:
        return "Altitude and ascent rate";
    case TReportBlock::TemperatureChart:
        return "Temperature and dew point";
    case TReportBlock::HumidityChart:
        return "Relative humidity";
    case TReportBlock::PressureChart:
        return "Pressure";
    case TReportBlock::SkewT:
        return "Skew-T log-p diagram";
    case TReportBlock::LevelsTable:
        return "Standard pressure levels";
    case TReportBlock::Heading:
    case TReportBlock::TitleBlock:
        break;
    }
    return {};
}
