// Reading ALSA's device hints (snd_device_name_hint), the list that arecord -L shows.
#include "receiver/CaptureDevices.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Turns ALSA's pcm hints into the list of devices that can record. ListCaptureDevices copies the
// strings of each hint while ALSA's array is still held, and CaptureDevicesOf, which calls no
// ALSA, filters, merges and orders them. A string that a hint lacks becomes an empty one, which
// for the direction means that the device is kept.
std::string Hint(const void* hint, const char* id) {
    char* value = snd_device_name_get_hint(hint, id);
    if (value == nullptr)
        return {};
    std::string text(value);
    std::free(value);
    return text;
}

struct FreeHints {
    void operator()(void** hints) const { snd_device_name_free_hint(hints); }
};

} // namespace

std::vector<CaptureDevice> CaptureDevicesOf(const std::vector<DeviceHint>& hints) {
    std::vector<CaptureDevice> devices;
    for (const DeviceHint& hint : hints) {
        // An empty direction passes: ALSA leaves IOID out for a device that both plays and
        // records.
        if (hint.Name.empty() || hint.Direction == "Output")
            continue;
        std::string description = hint.Description;
        std::replace(description.begin(), description.end(), '\n', ' ');
        const bool seen = std::any_of(devices.begin(), devices.end(),
                                      [&](const CaptureDevice& d) { return d.Name == hint.Name; });
        // Of several hints with one name the first wins, and its description with it.
        if (!seen)
            devices.push_back({hint.Name, description});
    }
    // "default" is what a user without a reason to choose wants: it comes first.
    std::stable_partition(devices.begin(), devices.end(),
                          [](const CaptureDevice& d) { return d.Name == "default"; });
    return devices;
}

std::vector<CaptureDevice> ListCaptureDevices() {
    void** raw = nullptr;
    if (snd_device_name_hint(-1, "pcm", &raw) != 0 || raw == nullptr)
        return {};
    // Owns the whole array from here on, so it is freed also when building the list throws.
    const std::unique_ptr<void*, FreeHints> hints(raw);
    std::vector<DeviceHint> read;
    for (void** hint = raw; *hint != nullptr; ++hint)
        read.push_back({Hint(*hint, "NAME"), Hint(*hint, "DESC"), Hint(*hint, "IOID")});
    return CaptureDevicesOf(read);
}
