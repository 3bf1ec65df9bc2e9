// Chunked line reading and durable writes on POSIX files.
#include "datafile/FileIo.h"

#include <algorithm>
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

bool SizeOf(int fd, off_t& size) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return false;
    size = status.st_size;
    return true;
}

} // namespace

TLineReader::TLineReader(const std::string& path, std::size_t chunkSize, std::size_t maxLineLength)
    : Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), ChunkSize(std::max<std::size_t>(chunkSize, 1)),
      MaxLineLength(maxLineLength) {
    if (Fd < 0 || !SizeOf(Fd, FileSize)) {
        Reason = SystemReason(errno);
        AtEnd = true;
        return;
    }
    // A small file needs no large buffer (a file that grows meanwhile is still read whole).
    constexpr std::size_t SmallestBuffer = 64 << 10;
    ChunkSize = std::min(ChunkSize, std::max(static_cast<std::size_t>(FileSize) + 1, SmallestBuffer));
}

TLineReader::~TLineReader() {
    if (Fd >= 0)
        ::close(Fd);
}

bool TLineReader::Next(std::string_view& line) {
    constexpr auto npos = std::string::npos;
    while (true) {
        const std::size_t lf = Find('\n', LfAt);
        const std::size_t cr = Find('\r', CrAt);
        const std::size_t end = std::min(lf, cr);
        // A CR at the end of the chunk may be the first half of a CR LF.
        const bool needMore = end == npos || (end == cr && end + 1 == Buffer.size());
        if (needMore && !AtEnd) {
            if (Buffer.size() - Start > MaxLineLength) {
                Reason = "a line is longer than " + std::to_string(MaxLineLength) + " characters";
                AtEnd = true;
                return false;
            }
            if (!Refill())
                return false;
            continue;
        }
        if (end == npos) {
            line = std::string_view(Buffer).substr(Start);
            Start = Buffer.size();
            return !line.empty();
        }
        line = std::string_view(Buffer).substr(Start, end - Start);
        Start = end + ((end == cr && lf == end + 1) ? 2 : 1);
        return true;
    }
}

// Each break is searched for once: a position stays known until the reading passes it, so files
// with only LF or only CR are still read in one pass.
std::size_t TLineReader::Find(char c, std::size_t& at) const {
    if (at == Stale || (at != std::string::npos && at < Start))
        at = Buffer.find(c, Start);
    return at;
}

bool TLineReader::Refill() {
    Buffer.erase(0, Start);
    Start = 0;
    CrAt = LfAt = Stale;
    const std::size_t kept = Buffer.size();
    Buffer.resize(kept + ChunkSize);
    ssize_t got = 0;
    do {
        got = ::read(Fd, Buffer.data() + kept, ChunkSize);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        Reason = SystemReason(errno);
        Buffer.resize(kept);
        AtEnd = true;
        return false;
    }
    Buffer.resize(kept + static_cast<std::size_t>(got));
    AtEnd = got == 0;
    return true;
}

bool WriteNewFile(const std::string& path, const std::string& bytes, std::string& reason) {
    TFileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.IsOpen() || !WriteAll(file.Get(), bytes, ::write) || ::fsync(file.Get()) != 0 ||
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
    if (!file.IsOpen() || !SizeOf(file.Get(), before)) {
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
