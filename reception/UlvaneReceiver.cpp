// Loading the decoder's exchange library, draining its symbols and cutting them into decoded frames.
#include "reception/UlvaneReceiver.h"

#include "codec/CommonUtilities.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>

namespace {

constexpr char FrameDelimiter = '/';
constexpr const char* LibraryName = "libdxsoftex.so";
constexpr const char* ConnectError = "Error connecting to CWGet";

// The folder of the running program, with a trailing slash; empty when it cannot be read.
std::string ProgramFolder() {
    std::array<char, PATH_MAX> buffer{};
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return {};
    const std::string path(buffer.data(), static_cast<std::size_t>(length));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void* OpenLibrary(const std::string& path) {
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* OpenDefaultLibrary() {
    const std::vector<std::string> candidates = ExchangeLibraryCandidates(ProgramFolder());
    for (std::size_t i = 0; i + 1 < candidates.size(); ++i)
        if (access(candidates[i].c_str(), F_OK) == 0)
            return OpenLibrary(candidates[i]);
    return OpenLibrary(candidates.back());
}

// dlsym hands back an object pointer; POSIX guarantees it can be read as the function pointer it is.
template <typename Function>
Function LookUp(void* handle, const char* name) {
    Function function = nullptr;
    void* symbol = dlsym(handle, name);
    static_assert(sizeof(function) == sizeof(symbol));
    std::copy_n(reinterpret_cast<const char*>(&symbol), sizeof(symbol), reinterpret_cast<char*>(&function));
    return function;
}

} // namespace

std::vector<std::string> ExchangeLibraryCandidates(const std::string& programFolder) {
    std::vector<std::string> candidates;
    if (!programFolder.empty()) {
        candidates.push_back(programFolder + LibraryName);
        candidates.push_back(programFolder + CALDRINE_EXCHANGE_LIBDIR_FROM_BINDIR "/" + LibraryName);
    }
    candidates.emplace_back(LibraryName);
    return candidates;
}

TUlvaneReceiver::TUlvaneReceiver() : Clock(Now) {
    Open(OpenDefaultLibrary());
}

TUlvaneReceiver::TUlvaneReceiver(const std::string& libraryPath) : Clock(Now) {
    Open(OpenLibrary(libraryPath));
}

TUlvaneReceiver::~TUlvaneReceiver() {
    if (LibraryHandle != nullptr)
        dlclose(LibraryHandle);
}

void TUlvaneReceiver::Open(void* handle) {
    Connected = false;
    PendingText.clear();
    LibraryHandle = handle;
    if (LibraryHandle != nullptr) {
        ExchangeInitProc = LookUp<decltype(ExchangeInitProc)>(LibraryHandle, "_DxsoftExchangeInit");
        GetSymProc = LookUp<decltype(GetSymProc)>(LibraryHandle, "_DxsoftGetSymFromRxBuffer");
        if (ExchangeInitProc != nullptr && GetSymProc != nullptr && ExchangeInitProc(1) != 0) {
            Connected = true;
            FlushRxBuffer();
        }
    }
    if (!Connected) {
        // The destructor does not run for a half-built object, so the library is released here.
        if (LibraryHandle != nullptr)
            dlclose(LibraryHandle);
        LibraryHandle = nullptr;
        throw ECwGetError(ConnectError);
    }
}

void TUlvaneReceiver::FlushRxBuffer() {
    PendingText.clear();
    while (GetSymProc() != -1) {
    }
}

void TUlvaneReceiver::Poll(const TUlvaneResult& templateRecord, TUlvaneResultList& records,
                           std::string& receivedText) {
    const double pollTime = Clock();
    if (PendingText.empty())
        FrameTime = pollTime;
    records.clear();
    receivedText.clear();

    for (std::int32_t symbol = GetSymProc(); symbol != -1; symbol = GetSymProc()) {
        const auto code = static_cast<unsigned char>(symbol & 0xFF);
        if (code > 32)
            receivedText += static_cast<char>(code);
    }
    PendingText += receivedText;

    const auto opening = PendingText.find(FrameDelimiter);
    if (opening == std::string::npos) {
        // Lead-in text before any delimiter never becomes part of a frame.
        PendingText.clear();
        return;
    }
    // Indexes rather than repeated erasing keep a poll linear in what it received.
    std::size_t start = opening + 1;
    for (auto closing = PendingText.find(FrameDelimiter, start); closing != std::string::npos;
         closing = PendingText.find(FrameDelimiter, start)) {
        if (closing > start)
            records.push_back(DecodeFrame(templateRecord, PendingText.substr(start, closing - start)));
        start = closing + 1;
        FrameTime = pollTime;
    }
    // Keep the last delimiter seen: it opens the frame now being received.
    PendingText.erase(0, start - 1);
}

std::unique_ptr<TUlvaneResult> TUlvaneReceiver::DecodeFrame(const TUlvaneResult& templateRecord,
                                                            const std::string& frame) const {
    auto record = std::make_unique<TUlvaneResult>();
    record->Assign(templateRecord);
    record->Time = FrameTime;
    try {
        record->SetTelemetry(frame);
    } catch (const EUlvaneInvalidDataError&) {
        // A rejected raw frame is still a data record, with every value an error.
    }
    return record;
}
