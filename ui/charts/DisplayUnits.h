// The units the user chose for the charts and the summaries, remembered between runs.
#pragma once

#include "sounding/DisplayUnits.h"

// The units the user chose last time; Celsius, metres and millibar at first.
TDisplayUnits LoadDisplayUnits();
void SaveDisplayUnits(const TDisplayUnits& units);
