// The map editor's plant species: new species from plant sheets or models
// picked or dropped, a new sheet or model for the selected species, removal,
// renaming, and the names and summaries they report.

#include <algorithm>
#include <cstdio>

#include "asset_pipeline/material_sources.h"
#include "asset_pipeline/plant_model_import.h"
#include "asset_pipeline/plant_sheet_import.h"
#include "core/foundation/path_text.h"
#include "core/scene/scene_validation.h"
#include "studio/map_editor.h"
#include "studio/terrain/plant_species.h"

namespace quorin::editor {

namespace {

// Edits the list of plant species in the scene. Picked files go through ImportPlantSheet, which
// tries them as models first when a .glb or .zip is among them, and otherwise or failing that as a
// flat sheet. Each edit works on a copy of the scene and goes through CommitSpecies, so a refused
// change leaves the document as it was. Regions refer to species by position, so removal must also
// renumber them. The selection moves only after a commit succeeds.
constexpr int kMaxSpecies = 32;
constexpr const char* kPaintHint = "Pinte no terreno; o botão a| renomeia; Ctrl S salva.";

bool EndsWith(const std::string& text, const std::string& tail) {
    // The size test comes first, because the subtraction is unsigned and would wrap for a text
    // shorter than the tail.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Advances the terrain revision on the copy and moves it into the document. The caller must not
// read `next`, or references into it, afterwards.
bool CommitSpecies(core::SceneDocument& document, core::Scene& next) {
    next.terrain.AdvanceRevision();
    return document.Apply(std::move(next));
}

// Gives the starting values shared by sheet and model species. The caller then fills in either the
// sheet or the model.
core::TerrainVegetation::PlantSpecies NewSpecies(const std::string& name) {
    core::TerrainVegetation::PlantSpecies s;
    s.name = name;
    s.choice = 0;
    s.size = 1.0f;
    s.margin = false;
    s.spin = 360.0f;
    s.sizeVariation = 0.48387098f;
    s.brightnessVariation = 0.15f;
    s.hueVariation = 0.0f;
    s.density = 1.0f;
    return s;
}

// True for the second and later bytes of a UTF-8 character, which have the form 10xxxxxx. "é" is
// C3 A9: A9 masks to 80 and counts as a continuation, C3 masks to C0 and does not.
bool Continuation(unsigned char c) { return (c & 0xC0u) == 0x80u; }

}  // namespace

// Strips the endings from outside in, then tidies the rest. "fern_LOD0_2k.blend.zip" loses ".zip",
// ".blend", "_2k" and "_LOD0" in turn and becomes "Fern". The order of the three loops matters: a
// detail suffix is only seen once the resolution after it is gone.
std::string SpeciesNameFromFile(const std::filesystem::path& path) {
    std::string name = core::Utf8Of(path.filename());
    const std::size_t dot = name.rfind('.');
    // A dot in first place is part of the name, not the start of an extension.
    if (dot != std::string::npos && dot != 0) name.erase(dot);
    for (const char* tail : {".blend", ".gltf", ".fbx", ".obj"}) {
        if (EndsWith(name, tail)) name.erase(name.size() - std::string(tail).size());
    }
    for (const char* tail : {"_1k", "_2k", "_4k", "_8k", "_16k"}) {
        if (EndsWith(name, tail)) name.erase(name.size() - std::string(tail).size());
    }
    for (const char* tail : {"_LOD0", "-LOD0", " LOD0", "_lod0", "-lod0", " lod0"}) {
        if (EndsWith(name, tail)) {
            name.erase(name.size() - std::string(tail).size());
            break;
        }
    }
    std::string out;
    for (char c : name) {
        if (c == '_' || c == '-') {
            // A run of separators becomes one space and leading ones vanish, so "__oak--tree"
            // reads "oak tree".
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (out.empty()) return "Planta";
    // Only ASCII letters are raised; a name starting with an accented letter keeps its case.
    if (out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    // Counts characters rather than bytes by skipping continuation bytes.
    auto points = [&out] {
        std::size_t n = 0;
        for (char c : out) n += Continuation(static_cast<unsigned char>(c)) ? 0 : 1;
        return n;
    };
    // Each pass drops one whole character, its continuation bytes first and then its lead byte, so
    // the cut never leaves half a character behind.
    while (points() > 24) {
        while (!out.empty() && Continuation(static_cast<unsigned char>(out.back()))) out.pop_back();
        if (!out.empty()) out.pop_back();
    }
    return out;
}

// The text ends in a space in both branches, so callers can append a note or hint directly. A
// height of zero, a negative one or NaN leaves the height out.
std::string PlantModelCost(const core::PlantModelImport& model) {
    std::string text =
        std::to_string(model.triangles) + (model.triangles == 1 ? " triângulo" : " triângulos");
    if (model.height > 0.0f) {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(model.height));
        text += std::string(", ") + buffer + " m de altura. ";
    } else {
        text += ". ";
    }
    return text;
}

// Erasing comes before renumbering. With species 2 removed, a region holding 0, 2, 3 ends with 0,
// 2; renumbering first would turn the 3 into a 2 and erase it as well.
void RemoveSpeciesReferences(core::Scene& scene, int removed) {
    for (core::SceneRegion& region : scene.regions) {
        std::erase_if(region.plants,
                      [removed](const core::RegionPlant& p) { return p.species == removed; });
        for (core::RegionPlant& p : region.plants) {
            if (p.species > removed) --p.species;
        }
    }
}

void MapEditor::ImportPlantSheet(EditorContext& ctx,
                                 const std::vector<std::filesystem::path>& files, bool create) {
    if (files.empty()) return;
    const int n = static_cast<int>(ctx.document.scene.terrain.species.size());
    // With no species there is nothing to replace, so the import creates one even when the caller
    // asked for a replacement.
    if (n == 0) {
        create = true;
    } else if (create && n >= kMaxSpecies) {
        status = "Este mapa já tem 32 plantas, o máximo.";
        return;
    }
    bool anyModel = false, allModels = true;
    for (const std::filesystem::path& f : files) {
        const std::string e = core::SourceExtension(core::Utf8Of(f.filename()));
        // A .zip may hold models or sheet images, so it only prompts the model attempt. A .glb can
        // only be a model, which is why `allModels` counts that extension alone.
        if (e == ".glb" || e == ".zip") anyModel = true;
        if (e != ".glb") allModels = false;
    }
    std::string error;
    if (anyModel && create) {
        core::PlantModelSet set;
        // The free slots go along as the limit: with 30 species it is 2.
        if (!ctx.files.ImportPlantModels(files, kMaxSpecies - n, set, error)) {
            status = error;
            return;
        }
        if (!set.models.empty()) {
            ImportPlantSpeciesModels(ctx, set);
            return;
        }
        // No model was found. If every file was a .glb there is no sheet to look for and the note
        // is the answer; otherwise the same files are tried as a sheet below.
        if (allModels) {
            status = set.note;
            return;
        }
    } else if (anyModel) {
        core::PlantModelImport model;
        if (!ctx.files.ImportPlantModel(files, model, error)) {
            status = error;
            return;
        }
        if (!model.model.empty()) {
            ImportPlantSpeciesModel(ctx, model);
            return;
        }
        if (allModels) {
            status = model.note;
            return;
        }
    }
    core::PlantImport sheet;
    if (!ctx.files.ImportPlantAtlas(files, sheet, error)) {
        status = error;
        return;
    }
    if (sheet.sheet.empty()) {
        status = sheet.note;
        return;
    }
    core::Scene next = ctx.document.scene;
    auto& species = next.terrain.species;
    if (create) {
        core::TerrainVegetation::PlantSpecies s = NewSpecies(SpeciesNameFromFile(files.front()));
        s.sheet = sheet.sheet;
        species.push_back(std::move(s));
    } else {
        // `create` is false only when n is at least 1, so the clamp range is valid and a stale
        // selection still hits an existing species.
        auto& s = species[static_cast<std::size_t>(std::clamp(terrain.selectedSpecies, 0, n - 1))];
        s.sheet = sheet.sheet;
        // A species keeps one source: the new sheet displaces the model, as
        // ImportPlantSpeciesModel clears the sheet.
        s.model.clear();
        s.choice = 0;
    }
    if (!CommitSpecies(ctx.document, next)) {
        status = "Não foi possível guardar a planta no mapa.";
        return;
    }
    // The new species was appended, so it is the last one in the committed scene.
    if (create)
        terrain.selectedSpecies = static_cast<int>(ctx.document.scene.terrain.species.size()) - 1;
    status = std::string(create ? "Planta criada com " : "Folha trocada: ") +
             std::to_string(sheet.cards) + (sheet.cards == 1 ? " recorte. " : " recortes. ") +
             (sheet.note.empty() ? std::string(kPaintHint) : sheet.note);
}

// Adds one species per model in a single commit, so they are all accepted or all refused together.
void MapEditor::ImportPlantSpeciesModels(EditorContext& ctx, const core::PlantModelSet& set) {
    if (set.models.empty()) return;
    core::Scene next = ctx.document.scene;
    auto& species = next.terrain.species;
    const int n = static_cast<int>(species.size());
    for (const core::PlantModelImport& model : set.models) {
        core::TerrainVegetation::PlantSpecies s =
            NewSpecies(SpeciesNameFromFile(core::PathFromUtf8(model.source)));
        s.model = model.model;
        species.push_back(std::move(s));
    }
    if (!CommitSpecies(ctx.document, next)) {
        status = "Não foi possível guardar as plantas no mapa.";
        return;
    }
    // n is the count before the import and so the index of the first new species: with 5 before
    // and 3 added, index 5 is selected.
    terrain.selectedSpecies = n;
    status = set.models.size() == 1 ? "Planta criada com " + PlantModelCost(set.models.front())
                                    : std::to_string(set.models.size()) +
                                          " plantas criadas, uma por malha do pacote. ";
    status += set.note.empty() ? std::string(kPaintHint) : set.note;
}

void MapEditor::ImportPlantSpeciesModel(EditorContext& ctx, const core::PlantModelImport& model) {
    core::Scene next = ctx.document.scene;
    auto& species = next.terrain.species;
    // Also keeps the clamp below valid, since `last` would be -1 for an empty list.
    if (species.empty()) return;
    const int last = static_cast<int>(species.size()) - 1;
    auto& s = species[static_cast<std::size_t>(std::clamp(terrain.selectedSpecies, 0, last))];
    s.model = model.model;
    s.sheet.clear();
    s.choice = 0;
    if (!CommitSpecies(ctx.document, next)) {
        status = "Não foi possível guardar a planta no mapa.";
        return;
    }
    status = "Modelo trocado: " + PlantModelCost(model) +
             (model.note.empty() ? std::string(kPaintHint) : model.note);
}

void MapEditor::PickPlantSheet(EditorContext& ctx) {
    // The stroke is finished before the import copies the scene, and the name edit is closed:
    // CommitSpeciesName takes `textField` as its species index, and -1 makes it do nothing.
    FinishStroke(ctx);
    textField = -1;
    std::string error;
    const std::vector<std::filesystem::path> chosen = ctx.files.PickPlantFiles(error);
    if (!error.empty()) {
        status = error;
        return;
    }
    // An empty choice without an error leaves both the document and the status alone.
    if (!chosen.empty()) ImportPlantSheet(ctx, chosen, false);
}

void MapEditor::CreatePlantSpecies(EditorContext& ctx) {
    FinishStroke(ctx);
    textField = -1;
    std::string error;
    const std::vector<std::filesystem::path> chosen = ctx.files.PickPlantFiles(error);
    if (!error.empty()) {
        status = error;
        return;
    }
    if (!chosen.empty()) ImportPlantSheet(ctx, chosen, true);
}

void MapEditor::RemovePlantSpecies(EditorContext& ctx) {
    FinishStroke(ctx);
    textField = -1;
    core::Scene next = ctx.document.scene;
    auto& species = next.terrain.species;
    const int index = terrain.selectedSpecies;
    if (index < 0 || index >= static_cast<int>(species.size())) return;
    // Copied before the erase, which shifts later species into this slot.
    const std::string name = species[static_cast<std::size_t>(index)].name;
    species.erase(species.begin() + index);
    // The regions that named species by position follow the renumbering.
    RemoveSpeciesReferences(next, index);
    // Checked before the commit, because CommitSpecies moves `next` away.
    const bool valid = core::Valid(next);
    if (!CommitSpecies(ctx.document, next)) {
        if (!valid) status = "A mudança deixaria o mapa inválido; nada mudou.";
        return;
    }
    // Selects the species before the removed one: removing 3 selects 2, and removing 0 leaves 0
    // selected.
    terrain.selectedSpecies = std::max(0, index - 1);
    status = "Planta removida: " + name + ". Ctrl Z desfaz.";
}

void MapEditor::CommitSpeciesName(EditorContext& ctx) {
    const int index = textField;
    // Cleared before the checks, so the edit ends on every path, including the early returns.
    textField = -1;
    core::Scene next = ctx.document.scene;
    auto& species = next.terrain.species;
    if (index < 0 || index >= static_cast<int>(species.size())) return;
    std::string name = textBuffer;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    auto& s = species[static_cast<std::size_t>(index)];
    // A name that is blank after trimming, or unchanged, makes no undo step.
    if (name.empty() || name == s.name) return;
    s.name = name;
    if (CommitSpecies(ctx.document, next))
        status = "Planta renomeada para " + name + ". Ctrl Z desfaz.";
}

}  // namespace quorin::editor
