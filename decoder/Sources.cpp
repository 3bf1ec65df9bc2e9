// Reading the text and the recorded flight that caldrine-cw sends.
#include "decoder/Sources.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace {

// The first lines of a flight data file describe the flight; data lines follow.
constexpr std::size_t HeaderLines = 4;

// Binary mode leaves line ends as they are, so byte counts agree with the file size;
// ReadRecordedFrames strips carriage returns itself.
std::ifstream OpenInput(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("Cannot read " + path + ": " + std::strerror(errno));
    return file;
}

// One piece of a large text per transmission; the keying joins them seamlessly.
constexpr std::size_t TextPieceSize = 64u << 10;

} // namespace

TextFileSource::TextFileSource(const std::string& path) : Path(path), File(OpenInput(path)) {
    std::error_code error;
    FileSize = std::filesystem::file_size(path, error);
    if (error)
        throw std::runtime_error("Cannot read " + path + ": " + error.message());
}

std::string TextFileSource::Next(double) {
    std::string piece(TextPieceSize, '\0');
    File.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    // The last read comes up short, and the text is cut to what arrived. A file of 100000 bytes
    // gives pieces of 65536 and 34464 bytes, then empty strings.
    piece.resize(static_cast<std::size_t>(File.gcount()));
    return piece;
}

void TextFileSource::Restart() {
    // Reading to the end leaves the fail bit set, and seekg does nothing until it is cleared.
    File.clear();
    File.seekg(0);
}

std::unique_ptr<CharacterSource> OpenText(const std::string& path, std::uintmax_t& size) {
    if (path != "-") {
        auto file = std::make_unique<TextFileSource>(path);
        size = file->Size();
        return file;
    }
    std::string text = ReadText(path);
    // The size has to be taken before the text is moved from. Standard input is read to its end
    // first, since its length is unknown until then.
    size = text.size();
    return std::make_unique<RecordedSource>(std::vector<std::string>{std::move(text)});
}

std::string ReadText(const std::string& path) {
    if (path == "-")
        return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    std::ifstream file = OpenInput(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> ReadRecordedFrames(const std::string& path) {
    std::ifstream file = OpenInput(path);
    std::vector<std::string> frames;
    std::string line;
    for (std::size_t number = 1; std::getline(file, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (number <= HeaderLines)
            continue;
        // The frame is the last column. Lines without a tab, or with nothing after the last one,
        // are skipped.
        const auto tab = line.rfind('\t');
        const std::string frame = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        if (!frame.empty())
            frames.push_back("/" + frame + "/ ");
    }
    // A file with nothing to send is reported as an error instead of passing as an empty flight.
    if (frames.empty())
        throw std::runtime_error(path + " holds no recorded frames (a flight data file has them after line " +
                                 std::to_string(HeaderLines) + ")");
    return frames;
}
