// The main window's sizes, shared by its construction and its grids.
#pragma once

namespace FormMainLayout {

constexpr int ClientWidth = 599;
constexpr int ClientHeight = 622;
// Characters kept in the telemetry strip.
constexpr int TelemetryLength = 500;
constexpr int SmallestCharacterHeight = 8;

} // namespace FormMainLayout
