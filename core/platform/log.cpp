// The log line is composed on the caller's stack and written with one fwrite,
// which holds the stream lock for the whole line.

#include "core/platform/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quorin::core::platform {
namespace {

std::atomic<int> threshold{static_cast<int>(LogLevel::Info)};

const char* PrefixOf(int level) {
    switch (level) {
        case 1:
            return "TRACE: ";
        case 2:
            return "DEBUG: ";
        case 3:
            return "INFO: ";
        case 4:
            return "WARNING: ";
        case 5:
            return "ERROR: ";
        case 6:
            return "FATAL: ";
        default:
            return "";
    }
}

// Where to cut `text` (at least `limit` + 1 bytes long) so that no UTF-8
// sequence is split: back off over at most three continuation bytes.
size_t CutAt(const char* text, size_t limit) {
    size_t cut = limit;
    for (int i = 0; i < 3 && cut > 0; ++i) {
        if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80) break;
        --cut;
    }
    return (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80 ? limit : cut;
}

}  // namespace

void LogMessageV(LogLevel level, const char* format, va_list args) {
    const int value = static_cast<int>(level);
    if (value < threshold.load(std::memory_order_relaxed)) return;

    // Prefix (at most 9 bytes), the message with one byte beyond the limit so
    // the cut can see whether it falls inside a character, and the line feed.
    char line[256];
    const char* prefix = PrefixOf(value);
    size_t length = std::strlen(prefix);
    std::memcpy(line, prefix, length);

    // The caller's format is only ever used whole; what it expands to is
    // plain text from here on.
    char* message = line + length;
    constexpr size_t kRoom = kLogMessageLimit + 2;  // limit, one peek byte, zero
    const int written = format != nullptr ? std::vsnprintf(message, kRoom, format, args) : 0;
    size_t size = written > 0 ? static_cast<size_t>(written) : 0;
    if (size > kLogMessageLimit) size = CutAt(message, kLogMessageLimit);
    length += size;
    line[length++] = '\n';

    std::fwrite(line, 1, length, stdout);
    std::fflush(stdout);

    if (level == LogLevel::Fatal) std::exit(1);
}

void LogMessage(LogLevel level, const char* format, ...) {
    if (static_cast<int>(level) < threshold.load(std::memory_order_relaxed)) return;
    va_list args;
    va_start(args, format);
    LogMessageV(level, format, args);
    va_end(args);
}

LogLevel LogThreshold() { return static_cast<LogLevel>(threshold.load(std::memory_order_relaxed)); }

void SetLogThreshold(LogLevel level) {
    threshold.store(static_cast<int>(level), std::memory_order_relaxed);
}

}  // namespace quorin::core::platform
