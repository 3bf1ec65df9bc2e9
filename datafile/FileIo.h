// Whole-file reads and durable writes on POSIX files, reporting the system's reason on failure.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>

// Writes size bytes to a file descriptor like POSIX write(): the count written, or -1 with errno set.
using TWriteFunction = std::function<ssize_t(int fd, const char* data, std::size_t size)>;

// Reads the file's bytes unchanged. False with the system's reason when it cannot.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& reason);

// Creates or empties the file and writes the bytes, synced to the disk.
bool WriteNewFile(const std::string& path, const std::string& bytes, std::string& reason);

// Appends the bytes to an existing file in one write, syncs and closes it. On failure the file is
// cut back to its length before the call; if even that fails, truncateTo keeps that length so that
// the next call cuts the file back first (it is -1 when nothing is owed).
bool AppendDurably(const std::string& path, const std::string& bytes, const TWriteFunction& write,
                   off_t& truncateTo, std::string& reason);
