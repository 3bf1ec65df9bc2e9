// The capture engine's steps: configure, start, pause, resume, clear, and the one-second tick.
#include "capture/CaptureEngine.h"

#include "datafile/DataFile.h"
#include "web/FlightPublisher.h"

#include <filesystem>

// Runs one flight at a time from the decoder to the data file, the display rows, the sounding and
// the published page. ConfigureFlight comes before StartCapture, which writes the stored
// configuration and elevation into the header and leaves the rows as they are. Each Tick polls the
// receiver and feeds the warnings in any mode, but hands data frames to Capture only while
// capturing.
TCaptureEngine::TCaptureEngine(std::unique_ptr<TUlvaneReceiver> receiver) : Receiver(std::move(receiver)) {}

TCaptureEngine::TCaptureEngine(std::unique_ptr<TUlvaneReceiver> receiver, TWriteFunction write)
    : Receiver(std::move(receiver)), Writer(std::move(write)) {}

// Defaulted here because the header only forward-declares TFlightPublisher, and the unique_ptr
// needs the complete type to delete it.
TCaptureEngine::~TCaptureEngine() = default;

void TCaptureEngine::ConfigureFlight(const TUlvaneResult& config, double launchElevation) {
    Config.Assign(config);
    Elevation = launchElevation;
    ResetRows();
}

void TCaptureEngine::ResetRows() {
    // Reads Elevation, so ConfigureFlight must store the new value before it calls this.
    AltitudeNow = Elevation;
    LastPressureNow = NoValue;
    Live.Reset(Elevation);
    Frames = 0;
}

std::string TCaptureEngine::StartCapture(const std::string& dataFile, double now) {
    // Comes first because it may throw: the file name, the writer and the mode then stay as they
    // were.
    WriteDataFileHeader(dataFile, Config, Elevation);
    DataFile = dataFile;
    // Frames still waiting for an earlier flight's file stay bound to it.
    std::string notice = Writer.Start(DataFile);
    Warnings.StartFlight(Config);
    Resume(now);
    StartPublishing();
    return notice;
}

void TCaptureEngine::Pause() {
    if (CaptureMode != TCaptureMode::Capturing)
        return;
    CaptureMode = TCaptureMode::Paused;
    Warnings.CaptureStopped();
}

void TCaptureEngine::Resume(double now) {
    CaptureMode = TCaptureMode::Capturing;
    Warnings.CaptureStarted(now);
}

void TCaptureEngine::Clear() {
    CaptureMode = TCaptureMode::NoFlight;
    Warnings.Clear();
    ResetRows();
    if (Publisher)
        Publisher->Clear();
}

TCaptureTick TCaptureEngine::Tick(double now) {
    TCaptureTick tick;
    if (!Receiver)
        return tick;
    TUlvaneResultList frames;
    Receiver->Poll(Config, frames, tick.Text);
    for (std::unique_ptr<TUlvaneResult>& frame : frames) {
        // Any readable frame counts as a sign of life, even while paused or when its data is not
        // kept.
        if (frame->FrameKind != fkInvalid)
            Warnings.FrameArrived(now);
        if (frame->FrameKind == fkConfiguration) {
            Warnings.BroadcastSeen(frame->RawData);
            StoreBroadcast(*frame);
        } else if (frame->FrameKind == fkData && CaptureMode == TCaptureMode::Capturing) {
            tick.DataFrames.push_back(std::move(frame));
        }
    }
    if (!tick.DataFrames.empty())
        Capture(tick);
    else if (Writer.WaitingCount() > 0)
        tick.Append = Writer.Append({});
    return tick;
}

// The lines go to the file first: a row is shown only for a frame that is written or waiting.
void TCaptureEngine::Capture(TCaptureTick& tick) {
    tick.Append = Writer.Append(tick.DataFrames);
    BuildDisplayRows(tick.DataFrames, AltitudeNow, LastPressureNow, tick.Rows);
    // Must precede the publishing below, which sends the whole sounding including these frames.
    Live.Append(tick.DataFrames);
    Frames += tick.DataFrames.size();
    if (Publisher)
        Publisher->Publish(Live.Sounding());
}

TAppendReport TCaptureEngine::RetryWaitingLines() {
    if (Writer.WaitingCount() == 0)
        return {};
    return Writer.Append({});
}

void TCaptureEngine::StoreBroadcast(const TUlvaneResult& record) {
    // After broadcasts A, B and C, PrevBroadcast holds B and LastBroadcast holds C. The record is
    // copied because Tick's frame list ends with the tick.
    PrevBroadcast = std::move(LastBroadcast);
    LastBroadcast = std::make_unique<TUlvaneResult>();
    LastBroadcast->Assign(record);
}

void TCaptureEngine::ForgetConfigFrames() {
    PrevBroadcast.reset();
    LastBroadcast.reset();
}

void TCaptureEngine::ShareOn(TFlightFeed* feed) {
    Publisher.reset();
    if (feed == nullptr)
        return;
    Publisher = std::make_unique<TFlightPublisher>(*feed, TFlightSlot::Live);
    // A new publisher knows no units, so the stored ones are given again.
    Publisher->SetUnits(ShareUnits);
    if (CaptureMode == TCaptureMode::NoFlight || DataFile.empty()) {
        Publisher->Clear();
        return;
    }
    StartPublishing();
}

void TCaptureEngine::SetShareUnits(const TPageSettings& units) {
    ShareUnits = units;
    if (Publisher)
        Publisher->SetUnits(ShareUnits);
}

void TCaptureEngine::StartPublishing() {
    if (!Publisher)
        return;
    Publisher->Start(
        {std::filesystem::path(DataFile).filename().string(), Config.GetConfigString(), Elevation, DataFile});
    // Sharing may begin in mid-flight; the points captured so far then appear without waiting for
    // the next frame.
    if (!Live.Sounding().Points().empty())
        Publisher->Publish(Live.Sounding());
}
