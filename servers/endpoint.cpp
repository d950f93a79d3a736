/*
 * Turns endpoint text into a host and a port and back, and classifies hosts by their spelling
 * alone, with no name lookup. ParseEndpoint splits the text, checks the host's form and leaves the
 * port to ReadPort. Hosts are stored without brackets, which Text puts back and on which Wildcard
 * and Loopback rely.
 */
#include "servers/endpoint.h"

#include <charconv>

#include "core/foundation/plain_text.h"

namespace quorin::server {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string Enclosed(const std::string& value, const char* text) {
    return "\"" + value + "\" " + text;
}

// Takes digits only, so signs and blanks are refused, while leading zeros pass: "00080" is 80.
// Twenty digits can still overflow 64 bits; from_chars reports that and the text is refused like
// 65536. `port` changes only on success.
bool ReadPort(const std::string& text, std::uint16_t& port, std::string& error) {
    bool digits = !text.empty() && text.size() <= 20;
    for (char c : text) digits = digits && IsDigit(c);
    std::uint64_t value = 0;
    if (digits) {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        digits = ec == std::errc() && end == text.data() + text.size() && value <= 65535;
    }
    if (!digits) {
        error = Enclosed(text, "nao e uma porta (0 a 65535)");
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

bool MachineName(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    bool letter = false;
    for (char c : host) {
        if (IsLetter(c)) {
            letter = true;
        } else if (!IsDigit(c) && c != '-' && c != '.') {
            return false;
        }
    }
    return letter;
}

}  // namespace

bool IsIpv4(const std::string& text) {
    std::size_t parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::size_t end = dot == std::string::npos ? text.size() : dot;
        const std::size_t length = end - start;
        // Refuses empty parts, as in "1..2.3" or after a final dot, and keeps the value at 999 or
        // less so the sum below cannot overflow.
        if (length < 1 || length > 3) return false;
        int value = 0;
        for (std::size_t i = start; i < end; ++i) {
            if (!IsDigit(text[i])) return false;
            value = value * 10 + (text[i] - '0');
        }
        if (value > 255) return false;
        ++parts;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

// `out` is written only after host and port have both passed, so a failed parse leaves the
// caller's endpoint as it was.
bool ParseEndpoint(const std::string& in, Endpoint& out, std::string& error) {
    std::string host;
    std::string portText;
    if (!in.empty() && in[0] == '[') {
        const std::size_t close = in.find(']');
        // The length is tested before the character after the bracket is read; "[::1]" stops there
        // for want of a port.
        if (close == std::string::npos || close + 1 >= in.size() || in[close + 1] != ':') {
            error = "um IPv6 vai entre colchetes, com a porta depois: [::1]:27015";
            return false;
        }
        host = in.substr(1, close - 1);
        portText = in.substr(close + 2);
        bool colon = false;
        bool allowed = true;
        for (char c : host) {
            colon = colon || c == ':';
            allowed = allowed && (IsHexDigit(c) || c == ':' || c == '.');
        }
        if (!colon || !allowed) {
            error = Enclosed(host, "nao e um endereco IPv6");
            return false;
        }
    } else {
        // The last colon is the one before the port. An unbracketed "::1:27015" thus leaves "::1"
        // as host, and the colon in it leads to the message about brackets instead of one about a
        // bad port.
        const std::size_t colon = in.rfind(':');
        if (colon == std::string::npos) {
            error =
                "falta a porta: escreva endereco:porta (127.0.0.1:27015, [::1]:27015 ou :27015)";
            return false;
        }
        host = in.substr(0, colon);
        portText = in.substr(colon + 1);
        if (host.find(':') != std::string::npos) {
            error = "um IPv6 vai entre colchetes: [::1]:27015";
            return false;
        }
        // An empty host is allowed: ":27015" parses and counts as Wildcard. Callers that need a
        // real host must test for it, as AdminClient does.
        if (!host.empty() && !IsIpv4(host) && !MachineName(host)) {
            error = Enclosed(host, "nao e um endereco nem um nome de maquina");
            return false;
        }
    }
    std::uint16_t port = 0;
    if (!ReadPort(portText, port, error)) return false;
    out.Host = std::move(host);
    out.Port = port;
    return true;
}

std::string Endpoint::Text() const {
    // Only an endpoint with neither host nor port reads "-", which ParseEndpoint does not accept
    // back. An empty host with port 27015 gives ":27015", which it does.
    if (Host.empty() && Port == 0) return "-";
    const std::string port = core::DecimalText(Port);
    if (Host.find(':') != std::string::npos) return "[" + Host + "]:" + port;
    return Host + ":" + port;
}

bool Endpoint::Wildcard() const { return Host.empty() || Host == "0.0.0.0" || Host == "::"; }

bool Endpoint::Loopback() const {
    if (Host == "localhost" || Host == "::1") return true;
    return IsIpv4(Host) && Host.compare(0, 4, "127.") == 0;
}

}  // namespace quorin::server
