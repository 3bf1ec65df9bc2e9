// A configuration string and a frame: both are taken or refused cleanly, the canonical configuration
// parses back to the same record, and a reloaded data line saves and reloads unchanged.
#include "codec/CommonUtilities.h"
#include "codec/UlvaneEdu.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

std::vector<std::string> Fields(const std::string& line) {
    return SplitString("\t", line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScopedFormatSettings posix(FormatSettingsForLocale("C"));
    const std::string input = AsText(data, size);
    const auto newline = input.find('\n');
    const std::string config = input.substr(0, newline);
    const std::string frame = newline == std::string::npos ? std::string() : input.substr(newline + 1);

    TUlvaneResult record;
    try {
        record.SetConfigString(config);
    } catch (const EUlvaneConfigStringError&) {
        return 0;
    }
    const std::string canonical = record.GetConfigString();
    TUlvaneResult reparsed;
    reparsed.SetConfigString(canonical); // raises, and so fails, when the canonical form is refused
    FUZZ_CHECK(reparsed.GetConfigString() == canonical);
    FUZZ_CHECK(reparsed.ChannelTypes == record.ChannelTypes && reparsed.Model == record.Model &&
               reparsed.Transmission == record.Transmission);

    record.Time = 46000.5;
    try {
        record.SetTelemetry(frame);
    } catch (const EUlvaneInvalidDataError&) {
    } catch (const EConvertError&) {
    }
    if (record.IsConfigurationFrame())
        return 0;
    // The saved texts are rounded before the value limits see them again (a pressure of 0.1 is saved
    // as "0" and reloads as an error), so the first reload may differ; after it the line is stable.
    const auto reload = [&](const std::string& line) {
        TUlvaneResult reloaded;
        reloaded.Assign(record);
        reloaded.LoadValueStrings(Fields(line));
        return reloaded.GetDataLine();
    };
    const std::string once = reload(record.GetDataLine());
    FUZZ_CHECK(reload(once) == once);
    return 0;
}
