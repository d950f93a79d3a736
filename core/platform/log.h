#pragma once
// The levelled diagnostic log every engine area writes through. Callers start
// their message with an upper-case area word ("WINDOW: ", "AUDIO: "); the log
// adds the level's name and the line end. Callable from any thread: each line
// goes out in one write, so lines of different threads never mix.

#include <cstdarg>

namespace quorin::core::platform {

// Other values (0, 7 and up, negative) print without a name when they pass.
enum class LogLevel : int {
    Trace = 1,
    Debug = 2,
    Info = 3,
    Warning = 4,
    Error = 5,
    Fatal = 6,
};

// Longest message text of one line in bytes, after formatting; a longer one is
// cut at a UTF-8 character boundary.
inline constexpr int kLogMessageLimit = 244;

// printf-style; a message at Fatal that passes the threshold ends the process
// with status 1 after it is printed.
void LogMessage(LogLevel level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void LogMessageV(LogLevel level, const char* format, va_list args)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 0)))
#endif
    ;

// Lowest level printed; Info at start. Set from the main thread.
LogLevel LogThreshold();
void SetLogThreshold(LogLevel level);

}  // namespace quorin::core::platform
