// Whole-file reads and durable writes on POSIX files.
#include "datafile/FileIo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor when it goes out of scope.
class TFileHandle {
public:
    explicit TFileHandle(int fd) : Fd(fd) {}
    ~TFileHandle() {
        if (Fd >= 0)
            ::close(Fd);
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int Get() const { return Fd; }
    bool IsOpen() const { return Fd >= 0; }
    // Closes now and reports whether the system accepted it.
    bool Close() {
        const int fd = Fd;
        Fd = -1;
        return ::close(fd) == 0;
    }

private:
    int Fd;
};

std::string SystemReason(int error) {
    return std::strerror(error);
}

ssize_t PosixWrite(int fd, const char* data, std::size_t size) {
    return ::write(fd, data, size);
}

// Writes every byte, going on after partial writes; false with errno set on failure.
bool WriteAll(int fd, const std::string& bytes, const TWriteFunction& write) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool FileSize(int fd, off_t& size) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return false;
    size = status.st_size;
    return true;
}

} // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& reason) {
    TFileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    off_t size = 0;
    if (!file.IsOpen() || !FileSize(file.Get(), size)) {
        reason = SystemReason(errno);
        return false;
    }
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(size));
    char buffer[1 << 16];
    while (true) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            reason = SystemReason(errno);
            return false;
        }
        if (got == 0)
            return true;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

bool WriteNewFile(const std::string& path, const std::string& bytes, std::string& reason) {
    TFileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.IsOpen() || !WriteAll(file.Get(), bytes, PosixWrite) || ::fsync(file.Get()) != 0 ||
        !file.Close()) {
        reason = SystemReason(errno);
        return false;
    }
    return true;
}

bool AppendDurably(const std::string& path, const std::string& bytes, const TWriteFunction& write,
                   off_t& truncateTo, std::string& reason) {
    // No O_CREAT: a file that vanished must not come back without its header.
    TFileHandle file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    off_t before = 0;
    if (!file.IsOpen() || !FileSize(file.Get(), before)) {
        reason = SystemReason(errno);
        return false;
    }
    // A half-written attempt that could not be cut back last time is cut back first.
    if (truncateTo >= 0 && before > truncateTo) {
        if (::ftruncate(file.Get(), truncateTo) != 0) {
            reason = SystemReason(errno);
            return false;
        }
        before = truncateTo;
    }
    truncateTo = -1;
    if (WriteAll(file.Get(), bytes, write) && ::fsync(file.Get()) == 0) {
        // The bytes are on the disk; a failing close cannot take them back.
        file.Close();
        return true;
    }
    const int error = errno;
    reason = SystemReason(error);
    if (::ftruncate(file.Get(), before) != 0 || ::fsync(file.Get()) != 0)
        truncateTo = before;
    return false;
}
