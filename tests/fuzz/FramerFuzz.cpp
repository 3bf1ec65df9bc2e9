// The receiver's framer against a model of its rules: characters above the blank are kept, and a
// frame is the non-empty text between two delimiters, whichever polls the characters arrive in.
// A zero byte in the input marks a poll.
#include "codec/CommonUtilities.h"
#include "reception/UlvaneReceiver.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/reception/ExchangeDouble.h"

#include <vector>

namespace {

std::vector<std::string> ModelFrames(const std::string& input) {
    std::string kept;
    for (const char c : input)
        if (static_cast<unsigned char>(c) > 32)
            kept += c;
    std::vector<std::string> frames;
    std::size_t opening = kept.find('/');
    while (opening != std::string::npos) {
        const std::size_t closing = kept.find('/', opening + 1);
        if (closing == std::string::npos)
            break;
        if (closing > opening + 1)
            frames.push_back(kept.substr(opening + 1, closing - opening - 1));
        opening = closing;
    }
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScopedFormatSettings posix(FormatSettingsForLocale("C"));
    ExchangeDoubleReset(1);
    TUlvaneReceiver receiver(EXCHANGE_DOUBLE_PATH);
    receiver.Clock = [] { return 46000.5; };
    TUlvaneResult templateRecord;
    templateRecord.SetConfigString("4AR:_T_PN");

    std::vector<std::string> frames;
    std::string received;
    const auto poll = [&] {
        TUlvaneResultList records;
        std::string text;
        receiver.Poll(templateRecord, records, text);
        received += text;
        for (const auto& record : records)
            frames.push_back(record->RawData);
    };
    std::vector<std::int32_t> batch;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != 0) {
            batch.push_back(data[i]);
            continue;
        }
        ExchangeDoubleQueue(batch.data(), static_cast<std::int32_t>(batch.size()));
        batch.clear();
        poll();
    }
    const std::string input = AsText(data, size);
    FUZZ_CHECK(frames == ModelFrames(input));
    std::string kept;
    for (const char c : input)
        if (static_cast<unsigned char>(c) > 32)
            kept += c;
    FUZZ_CHECK(received == kept);
    return 0;
}
