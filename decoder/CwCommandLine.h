// The command line of caldrine-cw: one table of options for every command, one parser and one usage
// text made from the table.
#pragma once

#include "decoder/CwOptions.h"
#include "decoder/audio/AudioCommands.h"
#include "decoder/sdr/SdrCommands.h"

#include <string>
#include <vector>

// A command line read: the command and the options of its side.
struct CwCommandLine {
    std::string Command; // simulate, text, replay, audio, wav or fldigi
    bool Audio = false;  // audio, wav, fldigi and simulate --wav: the options are in Sound
    bool Sdr = false;    // sdr, iq and simulate --iq: the options are in Radio
    CwOptions Sonde;
    AudioOptions Sound;
    SdrOptions Radio;
};

// Reads the arguments after the program name. Raises UsageError.
CwCommandLine ParseCommandLine(const std::vector<std::string>& arguments);
// The same for a command of the sonde's side (simulate, text, replay) or of the audio side; a command of
// the other side is refused.
CwOptions ParseCwOptions(const std::vector<std::string>& arguments);
AudioOptions ParseAudioOptions(const std::vector<std::string>& arguments);

// The usage text, with every option of the table.
const std::string& CwUsage();
