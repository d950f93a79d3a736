// The lookup of a draft edit by operation name: the feature edits first
// (feature_edits.cpp), then the building and door edits (building_edits.cpp),
// then the table below. Operations whose edits are not part of this build are
// absent, so the service refuses them as edits it does not have.

#include <cstring>

#include "authoring/service/edits/world_edits.h"

namespace quorin::authoring {

// Declared here so the table below can take their addresses. A definition whose parameter types or
// namespace differ would be another function, and the name used here would fail to link.
Outcome CreateObjectsEdit(EditContext& context, const core::Json& arguments);
Outcome UpdateObjectsEdit(EditContext& context, const core::Json& arguments);

// Subtrees, relief, surface, plants, water, world settings and heightmaps.
Outcome DeleteObjectsEdit(EditContext& context, const core::Json& arguments);
Outcome DuplicateObjectsEdit(EditContext& context, const core::Json& arguments);
Outcome SculptEdit(EditContext& context, const core::Json& arguments);
Outcome ImportHeightmap(EditContext& context, const core::Json& arguments);
Outcome LayersEdit(EditContext& context, const core::Json& arguments);
Outcome PaintMaterialEdit(EditContext& context, const core::Json& arguments);
Outcome SpeciesEdit(EditContext& context, const core::Json& arguments);
Outcome PaintVegetationEdit(EditContext& context, const core::Json& arguments);
Outcome UpsertWaterEdit(EditContext& context, const core::Json& arguments);
Outcome DeleteWaterEdit(EditContext& context, const core::Json& arguments);
Outcome ConfigureEdit(EditContext& context, const core::Json& arguments);
Outcome GenerateEdit(EditContext& context, const core::Json& arguments);

namespace {

// Names are compared whole and with case. A name that the feature or building lookup already
// answers never gets as far as this table.
constexpr EditEntry Edits[] = {
    {"objects.create", CreateObjectsEdit}, {"objects.update", UpdateObjectsEdit},
    {"objects.delete", DeleteObjectsEdit}, {"objects.duplicate", DuplicateObjectsEdit},
    {"terrain.sculpt", SculptEdit},        {"terrain.heightmap_import", ImportHeightmap},
    {"surface.layers", LayersEdit},        {"surface.paint", PaintMaterialEdit},
    {"vegetation.species", SpeciesEdit},   {"vegetation.paint", PaintVegetationEdit},
    {"water.upsert", UpsertWaterEdit},     {"water.delete", DeleteWaterEdit},
    {"world.configure", ConfigureEdit},    {"terrain.generate", GenerateEdit},
};

}  // namespace

// Linear scan in table order, so the first of two equal names would win. An unknown operation
// gives nullptr, which callers must test before calling the edit.
Edit LookupEdit(const EditEntry* table, std::size_t count, const std::string& operation) {
    for (std::size_t i = 0; i < count; ++i) {
        // Lengths are compared first, so memcmp stays within both strings and a prefix cannot
        // match: "water.up" has 8 characters against the 12 of "water.upsert" and is passed over.
        if (operation.size() == std::strlen(table[i].operation) &&
            std::memcmp(operation.data(), table[i].operation, operation.size()) == 0) {
            return table[i].edit;
        }
    }
    return nullptr;
}

// The order sets the precedence between tables. Each lookup answers nullptr for a name it does not
// hold, which lets the search fall through to the next one.
Edit FindEdit(const std::string& operation) {
    if (Edit edit = FindFeatureEdit(operation)) return edit;
    if (Edit edit = FindBuildingEdit(operation)) return edit;
    return LookupEdit(Edits, std::size(Edits), operation);
}

// Checks only that a base revision was given, not that it is current. `action` is a Portuguese
// verb phrase that completes the sentence shown to the client.
Outcome NeedBase(const EditContext& context, const char* action) {
    if (context.has_base) return Outcome::Success();
    core::Json details = core::Json::Object();
    details.Set("field", core::Json::Text("base_revision"));
    return Outcome::Failure(
        "invalid_argument", std::string("base_revision e obrigatoria para ") + action + ".",
        "Leia com world_info (ou a ferramenta de consulta) e passe a revision que recebeu.",
        std::move(details));
}

// The argument path goes into details under "field", the same member NeedBase fills, so a client
// finds the offending argument in one place for both refusals.
Outcome Invalid(const std::string& field, const std::string& message, const std::string& hint) {
    core::Json details = core::Json::Object();
    details.Set("field", core::Json::Text(field));
    return Outcome::Failure("invalid_argument", message, hint, std::move(details));
}

}  // namespace quorin::authoring
