#pragma once
// The front door of the script language: parse the files of one program,
// follow its "importar" lines through a reader the host supplies, and hand
// the units to the compiler. The language core never touches the disk.

#include <functional>
#include <string>
#include <vector>

#include "core/script/ast.h"
#include "core/script/bytecode.h"
#include "core/script/diagnostics.h"
#include "core/script/world_api.h"

namespace quorin::core::script {

// Fills `file` for an import name as written (no folder or extension added);
// false when there is no such file.
using ImportReader = std::function<bool(const std::string& name, SourceFile& file)>;

// The compile step the build ends with (normally Compile).
using CompileStep =
    std::function<bool(std::vector<Unit> units, Diagnostics&, Program&, const Api*)>;

// Compiles `files` together, in order; their imports are not followed.
bool Build(std::vector<SourceFile> files, Diagnostics& diagnostics, Program& program,
           const Api* api);

// Parses `main` and every file it imports (each once, cycles refused), then
// compiles the units in depth-first pre-order.
bool BuildWithImports(SourceFile main, const ImportReader& reader, Diagnostics& diagnostics,
                      Program& program, const Api* api);

// Build and BuildWithImports with the compile step given; the step runs only
// when every file parsed and every import was found.
bool BuildFiles(std::vector<SourceFile> files, Diagnostics& diagnostics, Program& program,
                const Api* api, const CompileStep& compile);
bool BuildFollowingImports(SourceFile main, const ImportReader& reader, Diagnostics& diagnostics,
                           Program& program, const Api* api, const CompileStep& compile);

// The key by which the build knows the main file: its folded name without
// folders and without a final ".qsl".
std::string MainFileKey(const std::string& name);

}  // namespace quorin::core::script
