// The machine's audio capture devices as ALSA names them (through ALSA also PulseAudio and PipeWire).
#pragma once

#include <string>
#include <vector>

struct CaptureDevice {
    std::string Name;        // what the decoder's --device takes: "default", "pulse", "hw:CARD=PCH,DEV=0"
    std::string Description; // for people: "HDA Intel PCH, ALC892 Analog / Front microphones"
};

// ALSA's device hints that can record; "default" first. Empty when ALSA gives none.
std::vector<CaptureDevice> ListCaptureDevices();
// The same from hints already read: each as NAME, DESC and IOID ("Input", "Output" or empty for both).
struct DeviceHint {
    std::string Name, Description, Direction;
};
std::vector<CaptureDevice> CaptureDevicesOf(const std::vector<DeviceHint>& hints);
