#pragma once
// Network addresses of the dedicated-server configuration and of remote
// administration targets, written as one text: an address or machine name, a
// colon and a port. No network code here: whatever listens or connects takes
// the host and port from the value.

#include <cstdint>
#include <string>

namespace quorin::server {

struct Endpoint {
    // Empty (any address of this machine), a dotted IPv4 address, an IPv6
    // address without brackets, or a machine name.
    std::string Host;
    std::uint16_t Port = 0;

    // "-" when nothing is set; IPv6 hosts go between brackets.
    std::string Text() const;
    // The host means any address: empty, "0.0.0.0" or "::".
    bool Wildcard() const;
    // "localhost", "::1" or an IPv4 address in 127.0.0.0/8.
    bool Loopback() const;

    bool operator==(const Endpoint&) const = default;
};

// Replaces `out` only on success; otherwise `error` holds a Portuguese sentence.
bool ParseEndpoint(const std::string& in, Endpoint& out, std::string& error);

// Four dot-separated parts of one to three digits, each at most 255.
bool IsIpv4(const std::string& text);

}  // namespace quorin::server
