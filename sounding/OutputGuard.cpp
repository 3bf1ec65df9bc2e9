// The overwrite rule shared by the windows' save dialogs and the export commands.
#include "sounding/OutputGuard.h"

#include <filesystem>
#include <fstream>
#include <string_view>

namespace {

// Every data file opens with this line start, whatever the sonde model.
constexpr std::string_view DataFileStart = "Ulvane data\t";

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error))
        return true;
    // A file not yet created has no identity; its spelled-out path still names the same place.
    const std::filesystem::path left = std::filesystem::weakly_canonical(a, error);
    if (error)
        return false;
    const std::filesystem::path right = std::filesystem::weakly_canonical(b, error);
    return !error && left == right;
}

bool BeginsLikeDataFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string start(DataFileStart.size(), '\0');
    return file.read(start.data(), static_cast<std::streamsize>(start.size())) && start == DataFileStart;
}

} // namespace

std::string OverwriteRefusal(const std::string& target, const std::vector<std::string>& flightFiles) {
    for (const std::string& flightFile : flightFiles)
        if (!flightFile.empty() && SameFile(target, flightFile))
            return "Cannot write to \"" + target +
                   "\": it is the data file of a flight being captured or shown, which would be lost.";
    if (BeginsLikeDataFile(target))
        return "Cannot write to \"" + target + "\": it holds a flight's data (it begins like a data file), " +
               "which would be lost.";
    return {};
}
