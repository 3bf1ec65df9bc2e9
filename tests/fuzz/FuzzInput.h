// Helpers shared by the fuzz targets: the input as text, and as a file the code under test can open.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

inline std::string AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The bytes as a file in memory, reachable by path, closed at the end of the scope.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : Fd(memfd_create("fuzz-input", MFD_CLOEXEC)) {
        if (Fd < 0 || write(Fd, data, size) != static_cast<ssize_t>(size))
            std::abort();
    }
    ~MemoryFile() { close(Fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    std::string Path() const { return "/proc/self/fd/" + std::to_string(Fd); }

private:
    int Fd;
};

// A failed property: libFuzzer saves the input that caused it.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            __builtin_trap();                                                                                \
        }                                                                                                    \
    } while (false)
