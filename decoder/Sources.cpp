// Reading the text and the recorded flight that caldrine-cw sends.
#include "decoder/Sources.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace {

// The first lines of a flight data file describe the flight; data lines follow.
constexpr std::size_t HeaderLines = 4;

std::ifstream OpenInput(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("Cannot read " + path + ": " + std::strerror(errno));
    return file;
}

} // namespace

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
        const auto tab = line.rfind('\t');
        const std::string frame = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        if (!frame.empty())
            frames.push_back("/" + frame + "/ ");
    }
    if (frames.empty())
        throw std::runtime_error(path + " holds no recorded frames (a flight data file has them after line " +
                                 std::to_string(HeaderLines) + ")");
    return frames;
}
