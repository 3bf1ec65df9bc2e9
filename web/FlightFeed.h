// What the shared page shows, handed over by the capture tick and read by the server's streams.
#pragma once

#include "sounding/DisplayUnits.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The page follows two flights: the one being captured and the saved one on the Saved Data page.
enum class TFlightSlot { Live = 0, Saved = 1 };

const char* SlotName(TFlightSlot slot);

// How the program presents the flight, which the page follows: where the frames come from and the
// units of the program's settings.
struct TPageSettings {
    // Empty for a receiver; otherwise shown on the page, e.g. "simulated" or "replayed 20 x faster".
    std::string Source;
    TDisplayUnits Units;

    bool operator==(const TPageSettings&) const = default;
};

enum class TFrameSource { Receiver, Simulator, Replay, Recording };

// What the page says of the frames' source: empty for a receiver, "simulated", "replayed" or "a
// recording", with "N x faster" when sped up (speedup above 1).
std::string SourceLabel(TFrameSource source, double speedup);

// {"source":"...","units":{"temp":"C"|"F","alt":"m"|"ft","press":"mbar"|"inHg"},"replay":"..."}: the
// settings and what a replay of the saved flight is called (empty when none).
std::string PageSettingsJson(const TPageSettings& settings, const std::string& replay = {});

// How well the program's receiver hears the sonde. Unknown while the program has no decoder status
// (a decoder of the user's own may send none): the page then shows nothing of it.
struct TSignalReading {
    enum class TState { Unknown, NoSignal, Heard };
    TState State = TState::Unknown;
    double SnrDb = 0.0; // when Heard

    bool operator==(const TSignalReading&) const = default;
};

// {"state":"unknown"|"none"|"heard","snr":DB}, the SNR in whole dB and only when heard.
std::string SignalJson(const TSignalReading& reading);

// A keep-alive event carrying the server's clock (ms since 1970), so that a page can tell how long
// ago the last frame came whatever its own clock says.
std::string ClockEvent();

// The program side calls the publishing functions from one thread (the capture tick); each holds the
// lock only to store pointers, so the tick never waits for a viewer. Streams copy what they lack
// under the lock and write it to their socket after releasing it.
class TFlightFeed {
public:
    // Where a stream stands: what it has already sent for each slot.
    struct TCursor {
        std::array<std::uint64_t, 2> Generation{};
        std::array<std::size_t, 2> Sent{};   // rows
        std::array<std::uint64_t, 2> Seen{}; // the slot's publish stamp when last brought up to date
        std::array<std::uint64_t, 2> SummaryVersion{};
        int Shown = -1;
        std::uint64_t SettingsVersion = 0;
        std::uint64_t SignalVersion = 0;
    };

    // A new flight in the slot: headerJson is the flight's JSON object, dataFile the file offered
    // for download (may be empty). Pages drop what they showed for the slot.
    void StartFlight(TFlightSlot slot, std::string headerJson, std::string dataFile);
    // Empties the slot: no flight there.
    void ClearFlight(TFlightSlot slot);
    // Replaces the slot's rows from firstRow on by rows (each a JSON array) and sets the flight
    // summary (a JSON object; empty keeps the previous one). Rows before firstRow stay as they are:
    // a new frame revises the ascent rates of the few rows just before it.
    void PublishRows(TFlightSlot slot, std::size_t firstRow, std::vector<std::string> rows,
                     std::string summaryJson);
    // The slot the program shows; pages follow it unless their viewer chose.
    void Show(TFlightSlot slot);
    // Pages show the source and use the units from now on; unchanged settings send nothing.
    void SetSettings(const TPageSettings& settings);
    // Pages say that the saved flight is being replayed, e.g. "replay, 60 x"; empty when it is not.
    // Sent with the settings, only when it changes.
    void SetReplay(const std::string& label);
    // Pages show the receiver's signal; a reading that rounds as the shown one sends nothing, so a
    // caller may set it as often as it reads the decoder.
    void SetSignal(const TSignalReading& reading);

    // The server-sent events that bring the cursor up to date, at most MaxRowsPerCall rows at a
    // time. Waits up to wait for news; returns an empty text when there is none or
    // when stopping is set (WakeAll ends the wait early).
    std::string NextEvents(TCursor& cursor, std::chrono::milliseconds wait,
                           const std::atomic<bool>& stopping);
    // Wakes every waiting stream, so that it sees its stopping flag.
    void WakeAll();

    // The data file of the slot's flight; empty when none.
    std::string DataFile(TFlightSlot slot) const;
    // Rows in the slot's flight.
    std::size_t RowCount(TFlightSlot slot) const;

    static constexpr std::size_t MaxRowsPerCall = 4000;

private:
    struct TSlot {
        std::uint64_t Generation = 0; // 0: no flight
        std::string HeaderJson;
        std::string DataFile;
        // Each row with the stamp of the publish that last wrote it; stamps grow along the rows.
        std::vector<std::shared_ptr<const std::string>> Rows;
        std::vector<std::uint64_t> Stamps;
        std::uint64_t Stamp = 0;
        std::int64_t PublishedMs = 0;
        std::shared_ptr<const std::string> Summary;
        std::uint64_t SummaryVersion = 0;
    };
    struct TPending;

    bool UpToDate(const TCursor& cursor) const;
    void Collect(TCursor& cursor, TPending& pending) const;

    mutable std::mutex Lock;
    std::condition_variable Changed;
    std::array<TSlot, 2> Slots;
    std::uint64_t NextGeneration = 1;
    int Shown = static_cast<int>(TFlightSlot::Live);
    TPageSettings Settings;
    std::string Replay;
    std::uint64_t SettingsVersion = 1;
    // Version 0 is the unknown signal a new page starts with.
    TSignalReading Signal;
    std::uint64_t SignalVersion = 0;
};
