/*
 * Converts IPv4 addresses between dotted text and a 32-bit number whose highest byte is the first
 * part. Parsing consumes the text from the front and must use all of it, so a space or trailing
 * character makes it fail.
 */
#include "platform/net_address.h"

#include <cstdio>

namespace kov::platform {

namespace {

// A run of 1..maxDigits decimal digits at the front of text, consumed; nullopt without one.
std::optional<uint32_t> Digits(std::string_view& text, size_t maxDigits) {
    size_t n = 0;
    uint32_t value = 0;
    // Takes one digit beyond the limit so that a longer run is rejected, not split: "1234" with a
    // limit of 3 stops at n = 4.
    while (n < text.size() && n <= maxDigits && text[n] >= '0' && text[n] <= '9') {
        value = value * 10 + static_cast<uint32_t>(text[n] - '0');
        ++n;
    }
    if (n == 0 || n > maxDigits) return std::nullopt;
    text.remove_prefix(n);
    return value;
}

}  // namespace

std::optional<NetAddress> ParseNetAddress(std::string_view text, uint16_t defaultPort) {
    NetAddress address;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
        std::optional<uint32_t> value = Digits(text, 3);
        if (!value || *value > 255) return std::nullopt;
        address.ip = (address.ip << 8) | *value;
    }
    address.port = defaultPort;
    if (!text.empty()) {
        if (text.front() != ':') return std::nullopt;
        text.remove_prefix(1);
        std::optional<uint32_t> port = Digits(text, 5);
        // An explicit port must be 1..65535, though defaultPort may be 0.
        if (!port || *port == 0 || *port > 65535 || !text.empty()) return std::nullopt;
        address.port = static_cast<uint16_t>(*port);
    }
    return address;
}

std::string FormatNetIp(uint32_t ip) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
    return text;
}

std::string FormatNetAddress(const NetAddress& address) {
    return FormatNetIp(address.ip) + ":" + std::to_string(address.port);
}

}  // namespace kov::platform
