// The socket path both sides of the exchange agree on.
#include "exchange/SocketPath.h"

#include <unistd.h>

#include <cstdlib>

namespace {

// Picks the exchange's socket path from the environment. An unset variable reads as an empty
// string, so unset and empty ones alike fall through to the next choice.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

} // namespace

std::string ExchangeSocketPath() {
    if (std::string path = Variable("DXSOFTEX_SOCKET"); !path.empty())
        return path;
    if (std::string runtime = Variable("XDG_RUNTIME_DIR"); !runtime.empty())
        return runtime + "/caldrine/decoder.sock";
    // The user id in the path keeps the sockets of different users apart.
    return "/tmp/caldrine-" + std::to_string(getuid()) + "/decoder.sock";
}
