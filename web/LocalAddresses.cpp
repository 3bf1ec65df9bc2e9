// Interface addresses from getifaddrs.
#include "web/LocalAddresses.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

// The address as text; empty for families other than IPv4 and IPv6 and for link-local IPv6.
std::string AddressText(const sockaddr& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.sa_family == AF_INET) {
        sockaddr_in v4{};
        // The parameter names only the generic header; the family says which full structure lies
        // there, and copying it out avoids reading through a pointer of the wrong type.
        std::memcpy(&v4, &address, sizeof v4);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    } else if (address.sa_family == AF_INET6) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, &address, sizeof v6);
        if (IN6_IS_ADDR_LINKLOCAL(&v6.sin6_addr))
            return {};
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    }
    return text;
}

} // namespace

// Walks the interface list once, sorts the addresses into three groups and joins them at the end,
// so the order does not depend on how the system lists its interfaces.
std::vector<std::string> LocalAddresses() {
    // IPv4 outside, IPv6 outside, loopback.
    std::vector<std::string> groups[3];
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {"127.0.0.1"};
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so this test must come before the
        // dereference below.
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0)
            continue;
        const std::string text = AddressText(*entry->ifa_addr);
        if (text.empty())
            continue;
        auto& target = (entry->ifa_flags & IFF_LOOPBACK) != 0  ? groups[2]
                       : entry->ifa_addr->sa_family == AF_INET ? groups[0]
                                                               : groups[1];
        // An address carried by two interfaces is listed once.
        if (std::find(target.begin(), target.end(), text) == target.end())
            target.push_back(text);
    }
    ::freeifaddrs(list);
    std::vector<std::string> all;
    for (const auto& group : groups)
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

std::vector<std::string> ServedAddresses(const std::string& bindAddress) {
    if (bindAddress != "0.0.0.0" && bindAddress != "::")
        return {bindAddress};
    std::vector<std::string> addresses = LocalAddresses();
    // Only the IPv6 texts contain a colon, so removing those leaves the IPv4 addresses.
    if (bindAddress == "0.0.0.0")
        std::erase_if(addresses,
                      [](const std::string& address) { return address.find(':') != std::string::npos; });
    return addresses;
}

std::string ShareAddress(const std::string& host, int port, const std::string& token) {
    const std::string bracketed = host.find(':') == std::string::npos ? host : "[" + host + "]";
    return "http://" + bracketed + ":" + std::to_string(port) + "/" + token + "/";
}
