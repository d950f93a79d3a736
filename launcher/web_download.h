#pragma once
// One HTTPS address fetched into memory: https only (redirects too), the
// peer's certificate always checked, the body bounded by a cap, progress
// reported between reads and able to cancel. Each call is self-contained and
// may run on any thread; it blocks until the transfer ends.

#include <cstdint>
#include <functional>
#include <string>

namespace quorin::core {

// (bytes received, bytes declared or 0) -> false cancels the transfer.
using DownloadProgress = std::function<bool(std::uint64_t received, std::uint64_t total)>;

// Connection limits. Programs use the defaults; tests shorten the stall limit
// and trust their own certificate authority through `ca_file`.
struct DownloadLimits {
    long connect_seconds = 5;  // name resolution and connection
    long stall_seconds = 15;   // no byte received for this long ends the transfer
    std::string ca_file;       // extra trusted authorities (PEM); empty: the system's
};

// True when the server answered 200 and the whole body, at most `cap`
// bytes, arrived. `output` is emptied first and stays empty on failure;
// `error` gets one Portuguese sentence on failure only.
bool DownloadBytes(const std::string& address, std::string& output, std::uint64_t cap,
                   const DownloadProgress& progress, std::string& error);
bool DownloadBytes(const std::string& address, std::string& output, std::uint64_t cap,
                   const DownloadProgress& progress, std::string& error,
                   const DownloadLimits& limits);

// "QUORIN-Launcher/0.20.0".
std::string DownloadUserAgent();

}  // namespace quorin::core
