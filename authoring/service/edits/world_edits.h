#pragma once
// Draft edits: one function per dotted operation that changes a private copy
// of the scene (the draft) and reports what it did; the service compares,
// checks and applies the draft. The conventions every edit follows: argument
// failures with a field path, and the base revision that most of them demand.

#include <cstdint>
#include <map>
#include <string>

#include "authoring/service/core/outcome.h"
#include "core/foundation/json.h"
#include "core/scene/scene.h"

namespace quorin::core {
class World;
}

namespace quorin::authoring {

class AuthoringHistory;

namespace generators {
struct AssetInfo;
}

using AssetTable = std::map<std::string, generators::AssetInfo>;

struct EditContext {
    core::World& world;
    AuthoringHistory& history;
    const core::Scene& current;  // the document's scene when the request started
    core::Scene& draft;          // the only scene an edit writes
    bool has_base = false;
    std::uint64_t base_revision = 0;
    std::map<std::string, std::int32_t>& refs;  // "ref" names of objects made in this request
    const AssetTable* assets = nullptr;
};

using Edit = Outcome (*)(EditContext& context, const core::Json& arguments);

// One row of an operation table.
struct EditEntry {
    const char* operation;
    Edit edit;
};
// The edit of the first row whose name equals `operation` (same length, same
// bytes), else null.
Edit LookupEdit(const EditEntry* table, std::size_t count, const std::string& operation);

// Exact names only; null for reads, "batch.apply" and unknown names.
Edit FindEdit(const std::string& operation);
Edit FindFeatureEdit(const std::string& operation);
Edit FindBuildingEdit(const std::string& operation);

// Succeeds when the request carried "base_revision"; otherwise the refusal
// naming `action` ("excluir objetos").
Outcome NeedBase(const EditContext& context, const char* action);
// "invalid_argument" with details {"field": field}.
Outcome Invalid(const std::string& field, const std::string& message, const std::string& hint);

// Why core validity refuses the scene, lower case, without a final full stop.
std::string Explain(const core::Scene& scene);

}  // namespace quorin::authoring
