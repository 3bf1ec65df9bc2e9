// What a printed flight report holds, decided without drawing it: the title block a class fills in,
// the summary, the doubtful values, the standard-levels table, the charts and the room for notes,
// page by page.
#pragma once

#include "sounding/DisplayUnits.h"
#include "sounding/Presentation.h"
#include "sounding/StandardLevels.h"

#include <optional>
#include <string>
#include <vector>

// What the class types once: the place and the class are remembered, the date is the flight's
// unless typed, the notes belong to one report.
struct TReportTitle {
    std::string Place;
    std::string Date;
    std::string ClassName;
    std::string Notes;
};

// One block of a page, drawn from the top of the page down in the order given.
enum class TReportBlock {
    Heading,
    TitleBlock,
    Summary,
    Doubtful,
    Notes,
    AltitudeChart,
    TemperatureChart,
    HumidityChart,
    PressureChart,
    SkewT,
    LevelsTable,
};

// The standard-levels table as printed: column titles with units, and a row of cells per level
// ("-" for a missing value, differences with their sign).
struct TReportTable {
    std::vector<std::string> Header;
    std::vector<std::vector<std::string>> Rows;
};

struct TFlightReport {
    std::string Heading;
    // The sonde and the data file the report was made from.
    std::string Source;
    // Place, Date and Class; an empty value is printed as a line to write on.
    std::vector<TSummaryItem> TitleBlock;
    std::vector<TSummaryItem> Summary;
    // The summary opens with a warning that must be read before its figures are believed.
    bool Warned = false;
    // How many values quality control left out, by quantity; empty when there were none.
    std::string Doubtful;
    std::string LevelsCaption;
    TReportTable Levels;
    std::string Notes;
    std::vector<std::vector<TReportBlock>> Pages;
};

// The flight a report is made of, and how it is to read: the units, the decimal point and what its
// standard levels are compared with (an empty reference name: none).
struct TReportSource {
    const TSounding& Sounding;
    std::string DataFile;
    std::string ModelName;
    const std::vector<TLevelComparison>& Levels;
    std::string ReferenceName;
    TDisplayUnits Units;
    char DecimalPoint = '.';
};

TFlightReport BuildFlightReport(const TReportSource& source, const TReportTitle& title);

// The date a report proposes for its title block: the day of the launch, else of the first row
// with a time; empty for a flight without one.
std::string FlightDate(const TSounding& sounding);

// "Left out as doubtful: 3 temperatures, 1 pressure (4 rows)."; empty when no value was doubtful.
std::string DoubtfulCountText(const TSounding& sounding);

// The table's texts: the flight's columns, and the reference's and the differences when
// withReference.
TReportTable LevelsTableText(const std::vector<TLevelComparison>& levels, const TDisplayUnits& units,
                             bool withReference, char decimalPoint = '.');

// `caldrine --report DATAFILE OUT.pdf`: a field given as an option replaces the remembered one.
struct TReportRequest {
    std::string DataFile;
    std::string Output;
    std::optional<std::string> Place;
    std::optional<std::string> Date;
    std::optional<std::string> ClassName;
    std::optional<std::string> Notes;
};

// The title printed above a block of the pages; empty for the blocks that carry their own.
std::string BlockTitle(TReportBlock block);
