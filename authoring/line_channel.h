#pragma once
// What every line channel of the editor bridge shares: one message is one line
// of UTF-8 JSON ended by one LF. Readers strip one CR before the LF, drop empty
// lines and refuse an unfinished line that has grown past 16 MiB. The framing
// never looks inside a line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorin::core {

// The longest unfinished line a reader keeps waiting for its LF.
inline constexpr std::size_t MaxPendingLineBytes = 16777216;

// Moves every complete line of `pending` into `lines` (appended, never
// cleared) and keeps the unfinished rest. False when that rest is longer than
// MaxPendingLineBytes; the caller decides what to do with it.
bool TakeLines(std::string& pending, std::vector<std::string>& lines);

// `line` as it goes on the wire: the line and its LF.
std::string FramedLine(const std::string& line);

// The system-error part of the channel messages: "erro do Linux " and the
// code in decimal. No description is looked up, so the text is stable.
std::string SystemMessage(std::uint32_t code);

}  // namespace quorin::core
