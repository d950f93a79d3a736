// The build entry points as the hosts call them: the gathering of units with
// the compiler as the last step.

#include "core/script/script.h"

#include "core/script/compiler.h"

namespace quorin::core::script {

bool Build(std::vector<SourceFile> files, Diagnostics& diagnostics, Program& program,
           const Api* api) {
    return BuildFiles(std::move(files), diagnostics, program, api, Compile);
}

bool BuildWithImports(SourceFile main, const ImportReader& reader, Diagnostics& diagnostics,
                      Program& program, const Api* api) {
    return BuildFollowingImports(std::move(main), reader, diagnostics, program, api, Compile);
}

}  // namespace quorin::core::script
