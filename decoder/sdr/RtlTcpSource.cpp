// The rtl_tcp client.
#include "decoder/sdr/RtlTcpSource.h"

#include "decoder/sdr/IqFiles.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int TimeoutSeconds = 10; // of the greeting and of silence while streaming
constexpr std::size_t GreetingBytes = 12;

// The number picks a name by its place in the list: 5 gives R820T. One past the end is still
// reported, 7 as "tuner 7", so an unlisted tuner does not stop the connection.
std::string TunerNamed(std::uint32_t type) {
    static const std::array<const char*, 7> Names{"unknown", "E4000", "FC0012", "FC0013",
                                                  "FC2580",  "R820T", "R828D"};
    return type < Names.size() ? Names[type] : "tuner " + std::to_string(type);
}

std::uint32_t BigEndian(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

} // namespace

// Splits at the last colon, since an IPv6 host has colons of its own: "[::1]:1234" gives "::1" and
// 1234. A missing colon, an empty host or an empty port is refused.
std::pair<std::string, int> SplitHostPort(const std::string& address) {
    const std::size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size())
        throw std::invalid_argument("--rtl-tcp needs HOST:PORT, not \"" + address + "\"");
    std::string host = address.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const std::string port = address.substr(colon + 1);
    // The order of these tests matters: stoi throws on text without digits and on numbers too
    // large for an int, so it runs only once the text is known to be one to five digits.
    if (port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5 || std::stoi(port) < 1 ||
        std::stoi(port) > 65535)
        throw std::invalid_argument("--rtl-tcp needs a port from 1 to 65535, not \"" + port + "\"");
    return {host, std::stoi(port)};
}

RtlTcpSource::RtlTcpSource(const std::string& address, const RtlTcpSettings& settings)
    : Address(address), Settings(settings) {
    const auto [host, port] = SplitHostPort(address);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int error = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); error != 0)
        throw std::runtime_error("cannot find the rtl_tcp server " + address + ": " + gai_strerror(error));
    std::string why = "no address";
    for (const addrinfo* a = found; a != nullptr && Socket < 0; a = a->ai_next) {
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0)
            continue;
        // Set before connecting, because on Linux the send timeout bounds connect as well. Both
        // stay on the socket and so apply to the later commands and the stream.
        const timeval timeout{TimeoutSeconds, 0};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
        if (connect(s, a->ai_addr, a->ai_addrlen) == 0)
            Socket = s;
        else {
            // errno is read before close, which may change it. A later address that also fails to
            // connect replaces this reason.
            why = std::strerror(errno);
            close(s);
        }
    }
    freeaddrinfo(found);
    if (Socket < 0)
        throw std::runtime_error("cannot connect to the rtl_tcp server " + address + ": " + why);
    std::array<std::uint8_t, GreetingBytes> greeting{};
    std::size_t got = 0;
    // TCP may deliver the greeting in pieces. All twelve bytes must be taken, even the last four,
    // which nothing here uses: left unread, they would be converted as the first IQ samples.
    while (got < greeting.size()) {
        const ssize_t n = recv(Socket, greeting.data() + got, greeting.size() - got, 0);
        if (n <= 0) {
            // The destructor does not run for an object whose constructor throws, so the socket is
            // closed here.
            close(Socket);
            throw std::runtime_error("the rtl_tcp server " + address + " sent no greeting" +
                                     (n < 0 ? std::string(": ") + std::strerror(errno) : std::string()));
        }
        got += static_cast<std::size_t>(n);
    }
    if (std::memcmp(greeting.data(), "RTL0", 4) != 0) {
        close(Socket);
        throw std::runtime_error(address +
                                 " is not an rtl_tcp server (its greeting does not start with RTL0)");
    }
    TunerName = TunerNamed(BigEndian(greeting.data() + 4));
    Send(RtlTcpCommand::SampleRate, static_cast<std::uint32_t>(std::lround(settings.SampleRate)));
    Send(RtlTcpCommand::Frequency, static_cast<std::uint32_t>(std::llround(settings.FrequencyHz)));
    // A negative correction travels as its 32-bit two's complement: -3 is sent as 0xFFFFFFFD.
    if (settings.Ppm != 0)
        Send(RtlTcpCommand::Correction, static_cast<std::uint32_t>(settings.Ppm));
    Send(RtlTcpCommand::GainMode, settings.GainDb ? 1 : 0);
    // 49.6 dB is sent as 496. Rounding keeps a product that lands just under a whole number from
    // losing a tenth.
    if (settings.GainDb)
        Send(RtlTcpCommand::Gain, static_cast<std::uint32_t>(std::lround(*settings.GainDb * 10.0)));
    else
        Send(RtlTcpCommand::Agc, 1);
}

RtlTcpSource::~RtlTcpSource() {
    close(Socket);
}

// The value goes out highest byte first whatever the machine's own order: a sample rate of 2048000
// is sent as 02 00 1F 40 00.
void RtlTcpSource::Send(std::uint8_t command, std::uint32_t value) {
    const std::array<std::uint8_t, 5> message{
        command, static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    // With MSG_NOSIGNAL a connection the server has closed comes back as an error to throw, not as
    // a SIGPIPE that would end the program.
    if (send(Socket, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size()))
        throw std::runtime_error("cannot send a command to the rtl_tcp server " + Address + ": " +
                                 std::strerror(errno));
}

std::size_t RtlTcpSource::Read(std::span<IqSample> out) {
    // An empty span must not reach recv: asked for zero bytes it returns 0, which below means that
    // the server closed the connection.
    if (!Closed.empty() || out.empty())
        return 0;
    Bytes.resize(out.size() * 2);
    for (;;) {
        const ssize_t n = recv(Socket, Bytes.data() + Carried, Bytes.size() - Carried, 0);
        // Closed stays empty here, which lets the receiver tell a signal from the end of the
        // stream: it gives up this read but does not mark itself ended.
        if (n < 0 && errno == EINTR)
            return 0;
        if (n <= 0) {
            Closed = n == 0 ? "the rtl_tcp server " + Address + " closed the connection"
                            : "the rtl_tcp server " + Address + " stopped sending: " + std::strerror(errno);
            return 0;
        }
        const std::size_t have = Carried + static_cast<std::size_t>(n);
        const std::size_t samples = have / 2;
        // A lone byte is half a sample. It already lies at the front of the buffer, so the next
        // recv continues behind it; returning 0 instead would look like the end.
        if (samples == 0) {
            Carried = have;
            continue;
        }
        ConvertIq(IqFormat::U8, Bytes.data(), out.first(samples));
        Carried = have % 2;
        if (Carried != 0)
            Bytes[0] = Bytes[have - 1];
        return samples;
    }
}
