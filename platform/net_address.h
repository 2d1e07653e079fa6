// IPv4 addresses as the user types them and as the session layer passes them between peers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kov::platform {

struct NetAddress {
    uint32_t ip = 0;  // first part of the dotted text in the most significant byte
    uint16_t port = 0;
    friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

// "a.b.c.d" or "a.b.c.d:port": four parts of 1 to 3 digits, each 0..255, and a port 1..65535. No
// port gives defaultPort. Anything else is nullopt.
std::optional<NetAddress> ParseNetAddress(std::string_view text, uint16_t defaultPort);
// "a.b.c.d:port", and "a.b.c.d" alone.
std::string FormatNetAddress(const NetAddress& address);
std::string FormatNetIp(uint32_t ip);

}  // namespace kov::platform
