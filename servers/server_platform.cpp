// The OS-free half of the server's platform layer: the stop-word line rule,
// the environment table, the clock and the forwarders.

#include "servers/server_platform.h"

#include <chrono>
#include <cstring>

#include "core/platform/system_entropy.h"

namespace quorin::server {

bool StopInput::Feed(const char* bytes, std::size_t count) {
    bool stop = false;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (c != '\n') {
            // Bytes past the limit are dropped up to the next line feed.
            if (line.size() < MaxLine) line.push_back(c);
            continue;
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line == "parar") stop = true;
        line.clear();
    }
    return stop;
}

double MonotonicSeconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) /
           1e9;
}

bool SystemEntropy(unsigned char* buffer, std::size_t count) {
    return core::platform::SystemEntropy(buffer, count);
}

std::map<std::string, std::string> EnvironmentTable(const char* const* entries, bool all) {
    static const char prefix[] = "QUORIN_SERVER_";
    std::map<std::string, std::string> table;
    if (entries == nullptr) return table;
    for (const char* const* entry = entries; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.empty()) continue;
        // A leading "=" belongs to the name.
        const std::size_t equals = text.find('=', 1);
        if (equals == std::string::npos) continue;
        std::string name = text.substr(0, equals);
        for (char& c : name) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        if (!all && name.compare(0, sizeof prefix - 1, prefix) != 0) continue;
        table[name] = text.substr(equals + 1);
    }
    return table;
}

}  // namespace quorin::server
