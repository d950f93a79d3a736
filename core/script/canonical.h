#pragma once
// The canonical records of a machine's lasting state: format, module, program
// digest, random generator and every estado global, for comparing runs,
// replays and servers by bytes and digests.

#include <string>

#include "core/foundation/canonical_writer.h"
#include "core/script/vm.h"

namespace quorin::core::script {

// `section` may be null when the caller has already opened the section.
void WriteScriptState(const Vm& vm, quorin::core::CanonicalWriter& writer, const char* section);

// One value under `key`; containers are written down to 64 levels.
void WriteScriptValue(quorin::core::CanonicalWriter& writer, const Program& program,
                      const Heap& heap, const std::string& key, const Value& value);

}  // namespace quorin::core::script
