// One capture tick: poll the decoder, append the data lines, grow the sounding.
#include "capture/CaptureCycle.h"

#include "datafile/DataFile.h"

// Drives a capture from decoder to file and sounding: the constructor writes the header, then
// starts the writer on that file and resets the sounding at the launch elevation. A tick polls the
// receiver and passes the data frames to both.
TCaptureCycle::TCaptureCycle(std::unique_ptr<TUlvaneReceiver> receiver, const TUlvaneResult& config,
                             double launchElevation, const std::string& dataFile)
    : Receiver(std::move(receiver)), Elevation(launchElevation), Path(dataFile) {
    FlightConfig.Assign(config);
    WriteDataFileHeader(Path, FlightConfig, Elevation);
    Writer.Start(Path);
    Live.Reset(Elevation);
}

TCaptureTick TCaptureCycle::Tick() {
    TUlvaneResultList frames;
    std::string text;
    Receiver->Poll(FlightConfig, frames, text);
    TUlvaneResultList dataFrames;
    for (std::unique_ptr<TUlvaneResult>& frame : frames)
        if (frame->FrameKind == fkData)
            dataFrames.push_back(std::move(frame));
    TCaptureTick tick;
    tick.DataFrames = dataFrames.size();
    if (!dataFrames.empty()) {
        tick.Append = Writer.Append(dataFrames);
        Live.Append(dataFrames);
        Frames += dataFrames.size();
    } else if (Writer.WaitingCount() > 0) {
        // An empty list adds nothing new but gives lines that wait another try, even while no
        // frames arrive.
        tick.Append = Writer.Append({});
    }
    return tick;
}
