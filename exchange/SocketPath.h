// Where the decoder program listens and the exchange library connects.
#pragma once

#include <string>

// $DXSOFTEX_SOCKET, else $XDG_RUNTIME_DIR/caldrine/decoder.sock, else /tmp/caldrine-<uid>/decoder.sock.
std::string ExchangeSocketPath();
