#pragma once
// The one canonical layout of a script file, shared by "formatar" and the
// language server's formatting request.
#include <string>

#include "core/script/diagnostics.h"
#include "core/script/source.h"

namespace quorin::core::script {

// True with the formatted text in `out`; false when the tokenizer reported an
// error (its diagnostics are appended and `out` is left untouched). Works on
// tokens alone, so files that do not compile are still formatted.
bool Format(const SourceFile& source, Diagnostics& diagnostics, std::string& out);

}  // namespace quorin::core::script
