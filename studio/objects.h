#pragma once
// The object panels' shared text: how the inspector shows a number.

#include <string>

namespace quorin::editor {

// "%.*f" with the given decimals, every "." shown as ","; the sign stays, so
// -0.04 with one decimal reads "-0,0". No grouping of thousands.
std::string Fmt(float value, int decimals);

}  // namespace quorin::editor
