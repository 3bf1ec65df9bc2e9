// How a sounding reads to a person, the same in the window, on the shared page and in the summary
// command: numbers, times, and the flight summary as a list of labelled items in the chosen units.
#pragma once

#include "sounding/DisplayUnits.h"
#include "sounding/Sounding.h"

#include <string>
#include <vector>

// Fixed-point text with the given decimal separator and no thousands separators, "-0.0" written as
// "0.0"; empty for a missing value.
std::string FixedText(double value, int decimals, char decimalPoint = '.');

// Times are seconds since 30 Dec 1899, local time, as the samples hold them; each text is empty for a
// missing or impossible time.
// "12:02:05", as the data file and the grids write it: the day's fraction to the millisecond, then its
// whole seconds.
std::string ClockText(double seconds);
// "16 Dec 2026".
std::string DateText(double seconds);
// "16 Dec 2026 12:02 local time".
std::string LocalTimeText(double seconds);
// "2026-12-16 12:02:05", a date-time spreadsheets recognise.
std::string IsoLocalTime(double seconds);
// "1:05:09" for a span of seconds.
std::string DurationText(double seconds);

struct TSummaryItem {
    std::string Label;
    std::string Value; // a placeholder ("-", "not yet", "none") while the quantity is unknown
};

// The flight summary, always the same labels in the same order.
std::vector<TSummaryItem> SummaryItems(const TFlightSummary& summary, const TDisplayUnits& units,
                                       char decimalPoint = '.');
