// The capture engine: the decoder link, the flight being captured, its data file, rows, sounding and
// warnings. The main window and headless capture both drive this one engine, so that they take the
// same steps and write the same file.
#pragma once

#include "codec/UlvaneEdu.h"
#include "datafile/DataFileWriter.h"
#include "flight/Altitude.h"
#include "monitor/CaptureWarnings.h"
#include "reception/UlvaneReceiver.h"
#include "sounding/FlightSounding.h"
#include "web/FlightFeed.h"

#include <cstddef>
#include <memory>
#include <string>

class TFlightPublisher;

// Where the engine stands. Frames are captured only while Capturing; in the other modes a tick
// still reads the decoder (the received text, configuration broadcasts, the warnings) and retries
// lines that wait to be written.
enum class TCaptureMode { NoFlight, Capturing, Paused };

// What one tick did.
struct TCaptureTick {
    // The characters taken from the decoder, as the receiver hands them on.
    std::string Text;
    // The data frames captured in this tick, in arrival order, with their grid rows (altitudes
    // integrated); both empty unless capturing.
    TUlvaneResultList DataFrames;
    TDisplayRows Rows;
    // Set when a write failure began or ended: the text to tell the operator.
    TAppendReport Append;
};

class TCaptureEngine {
public:
    // receiver may be null: no decoder link, so nothing is ever captured (saved files can still be
    // viewed by the window).
    explicit TCaptureEngine(std::unique_ptr<TUlvaneReceiver> receiver);
    // For tests: every write to a data file goes through write.
    TCaptureEngine(std::unique_ptr<TUlvaneReceiver> receiver, TWriteFunction write);
    ~TCaptureEngine();
    TCaptureEngine(const TCaptureEngine&) = delete;
    TCaptureEngine& operator=(const TCaptureEngine&) = delete;

    bool HasReceiver() const { return Receiver != nullptr; }
    // The link to a decoder that began to listen after the engine was made without one.
    void AttachReceiver(std::unique_ptr<TUlvaneReceiver> receiver) {
        if (!Receiver)
            Receiver = std::move(receiver);
    }
    TCaptureMode Mode() const { return CaptureMode; }

    // A new flight under config from the launch elevation (m): rows, altitude and sounding start
    // afresh; nothing is captured before StartCapture. For a sonde already flying the altitudes start
    // from the standard atmosphere's height of the first pressure, which the data file's header then
    // records as its elevation.
    void ConfigureFlight(const TUlvaneResult& config, double launchElevation, bool alreadyFlying = false);
    // Writes dataFile's header and captures into it from now on (now in seconds of any clock that
    // the later calls share). Returns what the user should hear about lines still waiting for an
    // earlier flight's file (empty when none). Raises EDataFileError when the header cannot be written.
    std::string StartCapture(const std::string& dataFile, double now);
    void Pause();
    void Resume(double now);
    // Back to no flight; the data file is kept and lines still waiting stay bound to it.
    void Clear();

    // Takes what the decoder has received and handles every frame in it.
    TCaptureTick Tick(double now);
    // Retries the lines that wait to be written, e.g. before quitting.
    TAppendReport RetryWaitingLines();

    // The warning line at now (a broadcast that differs from the flight's, a silent capture); empty
    // when all is well.
    std::string WarningText(double now) const;

    // The two newest configuration broadcasts, newest last; null when fewer were heard.
    const TUlvaneResult* PrevConfigFrame() const { return PrevBroadcast.get(); }
    const TUlvaneResult* LastConfigFrame() const { return LastBroadcast.get(); }
    void ForgetConfigFrames();

    // From now on the flight is also published to the feed's live slot, as the shared page shows it;
    // null stops that.
    void ShareOn(TFlightFeed* feed);
    // The units of the page's summary, from the next rows on.
    void SetShareUnits(const TPageSettings& units);

    const TUlvaneResult& FlightConfig() const { return Config; }
    double LaunchElevation() const { return Elevation; }
    // The altitude state after the newest row: altitude (m) and last pressure (mbar, NaN before any).
    double Altitude() const { return AltitudeNow; }
    double LastPressure() const { return LastPressureNow; }
    const std::string& DataFileName() const { return DataFile; }
    const TDataFileWriter& DataWriter() const { return Writer; }
    const TSounding& Sounding() const { return Live.Sounding(); }
    std::size_t FramesCaptured() const { return Frames; }

private:
    void ResetRows();
    void StoreBroadcast(const TUlvaneResult& record);
    void Capture(TCaptureTick& tick);
    void StartInFlight(const TUlvaneResultList& frames);
    void StartPublishing();

    std::unique_ptr<TUlvaneReceiver> Receiver;
    TCaptureMode CaptureMode = TCaptureMode::NoFlight;
    TUlvaneResult Config;
    double Elevation = 0.0;
    bool AlreadyFlying = false;
    // What the first pressure says about where the flight started; empty when it suits the elevation.
    std::string StartWarning;
    double AltitudeNow = 0.0;
    double LastPressureNow = NoValue;
    std::string DataFile;
    TDataFileWriter Writer;
    TLiveSounding Live;
    TCaptureWarnings Warnings;
    std::unique_ptr<TUlvaneResult> PrevBroadcast;
    std::unique_ptr<TUlvaneResult> LastBroadcast;
    std::unique_ptr<TFlightPublisher> Publisher;
    TPageSettings ShareUnits;
    std::size_t Frames = 0;
};
