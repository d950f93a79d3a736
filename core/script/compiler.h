#pragma once
// The compiler entry point the build calls once every file has parsed. Its
// phases (declarations, globals, functions, hooks, statements, expressions,
// calls and host bindings) live in the compiler's own source files.

#include <vector>

#include "core/script/ast.h"
#include "core/script/bytecode.h"
#include "core/script/diagnostics.h"
#include "core/script/world_api.h"

namespace quorin::core::script {

// Compiles `units` (main unit first) into the fresh `program` against `api`
// (may be null: no world). True when the program is complete and digested.
bool Compile(std::vector<Unit> units, Diagnostics& diagnostics, Program& program, const Api* api);

}  // namespace quorin::core::script
