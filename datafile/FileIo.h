// Chunked line reading and durable writes on POSIX files, reporting the system's reason on failure.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

// Writes size bytes to a file descriptor like POSIX write(): the count written, or -1 with errno set.
using TWriteFunction = std::function<ssize_t(int fd, const char* data, std::size_t size)>;

// Reads a file's lines in chunks, so that a large file costs one chunk of memory rather than its
// size. Lines end at CR LF, CR or LF; a break at the very end adds no empty line. A line longer
// than maxLineLength is a failure, so that a file without breaks cannot take all memory.
class TLineReader {
public:
    explicit TLineReader(const std::string& path, std::size_t chunkSize = 1 << 20,
                         std::size_t maxLineLength = 1 << 20);
    ~TLineReader();
    TLineReader(const TLineReader&) = delete;
    TLineReader& operator=(const TLineReader&) = delete;

    // The next line, valid until the next call. False at the end of the file and on failure.
    bool Next(std::string_view& line);
    // The system's reason when the file could not be opened or read; empty otherwise.
    const std::string& Failure() const { return Reason; }

private:
    static constexpr std::size_t Stale = std::string::npos - 1;
    bool Refill();
    std::size_t Find(char c, std::size_t& at) const;

    int Fd = -1;
    std::size_t ChunkSize;
    std::size_t MaxLineLength;
    std::string Buffer;
    std::size_t Start = 0;
    bool AtEnd = false;
    off_t FileSize = 0;
    std::size_t CrAt = Stale;
    std::size_t LfAt = Stale;
    std::string Reason;
};

// Creates or empties the file and writes the bytes, synced to the disk.
bool WriteNewFile(const std::string& path, const std::string& bytes, std::string& reason);

// Appends the bytes to an existing file in one write, syncs and closes it. On failure the file is
// cut back to its length before the call; if even that fails, truncateTo keeps that length so that
// the next call cuts the file back first (it is -1 when nothing is owed).
bool AppendDurably(const std::string& path, const std::string& bytes, const TWriteFunction& write,
                   off_t& truncateTo, std::string& reason);
