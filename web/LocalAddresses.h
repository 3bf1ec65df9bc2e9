// The addresses under which this machine's shared page can be reached.
#pragma once

#include <string>
#include <vector>

// The IPv4 addresses of the interfaces that are up, loopback last.
std::vector<std::string> LocalAddresses();

// "http://host:port/token/".
std::string ShareAddress(const std::string& host, int port, const std::string& token);
