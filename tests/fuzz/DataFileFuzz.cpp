// The data file: the line reader splits alike at every chunk size and as a simple reference does,
// and the loader takes any bytes without failing other than with its own error.
#include "codec/CommonUtilities.h"
#include "datafile/DataFile.h"
#include "datafile/FileIo.h"
#include "tests/fuzz/FuzzInput.h"

#include <vector>

namespace {

// Lines end at CR LF, CR or LF; a break at the very end adds no empty line.
std::vector<std::string> ReferenceLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') {
            line += bytes[i];
            continue;
        }
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::vector<std::string> ReadLines(const std::string& path, std::size_t chunk) {
    TLineReader reader(path, chunk);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.Next(line))
        lines.emplace_back(line);
    FUZZ_CHECK(reader.Failure().empty());
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScopedFormatSettings posix(FormatSettingsForLocale("C"));
    const MemoryFile file(data, size);
    const std::vector<std::string> expected = ReferenceLines(AsText(data, size));
    for (std::size_t chunk = 1; chunk <= std::min<std::size_t>(size + 1, 9); ++chunk)
        FUZZ_CHECK(ReadLines(file.Path(), chunk) == expected);
    FUZZ_CHECK(ReadLines(file.Path(), 1 << 20) == expected);

    try {
        const TLoadedDataFile loaded = LoadDataFile(file.Path());
        if (loaded.Outcome == TLoadOutcome::Loaded)
            FUZZ_CHECK(loaded.Rows.size() == expected.size() - std::min<std::size_t>(expected.size(), 4));
    } catch (const EDataFileError&) {
    }
    return 0;
}
