// A private folder under the temporary directory for one test, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

// Owns one uniquely named folder and deletes it on destruction; copying is barred because two
// owners would delete the same folder. ReadBytes and WriteBytes use binary mode, so line endings
// survive unchanged.
class TTempFolder {
public:
    TTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "caldrine-datafile-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X in place, so pattern is the real path only
        // after this call.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        Folder = pattern;
    }
    ~TTempFolder() {
        std::error_code ignored;
        // Without owner rights on the folder, which a test may have removed, remove_all could not
        // empty it. The error code keeps failures from throwing out of the destructor.
        std::filesystem::permissions(Folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(Folder, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    std::string File(const std::string& name) const { return (Folder / name).string(); }
    const std::filesystem::path& Path() const { return Folder; }

private:
    std::filesystem::path Folder;
};

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}
