#pragma once
// The one canonical layout of a script file, shared by "formatar" and the
// language server's formatting request.
#include <cstddef>
#include <string>

#include "core/script/diagnostics.h"
#include "core/script/source.h"

namespace quorin::core::script {

// The largest text the formatter writes, the same as the largest message the
// language server reads.
inline constexpr std::size_t MaxFormattedBytes = 64u * 1024 * 1024;

// True with the formatted text in `out`; false when the tokenizer reported an
// error or the text would pass MaxFormattedBytes (the diagnostics say which,
// and `out` is left untouched). Works on tokens alone, so files that do not
// compile are still formatted.
bool Format(const SourceFile& source, Diagnostics& diagnostics, std::string& out);

}  // namespace quorin::core::script
