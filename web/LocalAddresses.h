// The addresses under which this machine's shared page can be reached.
#pragma once

#include <string>
#include <vector>

// The IPv4 and IPv6 addresses of the interfaces that are up: IPv4 first, loopback last. Link-local
// IPv6 addresses are left out: a browser cannot open them without naming the interface.
std::vector<std::string> LocalAddresses();

// The addresses that a server bound to bindAddress answers on: every IPv4 address for "0.0.0.0",
// every address for "::", else the one given.
std::vector<std::string> ServedAddresses(const std::string& bindAddress);

// "http://host:port/token/", an IPv6 host in brackets.
std::string ShareAddress(const std::string& host, int port, const std::string& token);
