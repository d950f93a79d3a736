#pragma once
// Carries a running machine's lasting state (its estado globals with all they
// reach, and its random generator) into the machine of a rebuilt program on
// hot reload. Either every estado global moves or none does.

#include <string>
#include <vector>

#include "core/script/vm.h"

namespace quorin::core::script {

struct Migration {
    bool ok = false;
    std::vector<std::string> carried;  // in the new program's order
    std::vector<std::string> added;    // estado globals only the new program has
    std::vector<std::string> refused;  // retyped, then removed, or the one that failed
    std::string message;               // the first problem; empty when ok
};

// Reads `from` and changes only `to` (its heap, estado globals and generator).
// A record field whose type changed keeps its default in the new machine.
Migration MigrateState(const Vm& from, Vm& to);

}  // namespace quorin::core::script
