// The SDR devices the decoder program can open: it asks SoapySDR for them (`caldrine-cw sdr --list`), so
// that this program never loads SoapySDR or its modules itself.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

struct RadioDevice {
    std::string Arguments; // what the decoder's --device takes: "driver=rtlsdr,serial=00000001"
    std::string Label;     // for people: "Generic RTL2832U OEM :: 00000001"
};

// The decoder's listing: a device a line, its arguments, a tab, its label. Lines without arguments are
// skipped; a line without a tab is a device labelled by its arguments.
std::vector<RadioDevice> ParseRadioDeviceList(std::string_view listing);

// Runs the decoder program's listing and reads it; empty, with `problem` saying why, when the program
// cannot be run, fails or takes longer than `limit` (a module searching the network may).
std::vector<RadioDevice> ListRadioDevices(const std::string& decoderProgram, std::string& problem,
                                          std::chrono::milliseconds limit = std::chrono::seconds(10));
