// surface.layers and vegetation.species: the terrain's material layers (at
// most four, one weight channel each) and plant species (at most 32), created
// and changed in place; neither edit removes or reorders anything. A species'
// sheet and model are plain file names in the project's assets/terrain, which
// must be there.

#include <algorithm>
#include <filesystem>
#include <vector>

#include "authoring/service/edits/edit_values.h"
#include "authoring/service/edits/world_edits.h"
#include "authoring/service/ingest/ingest_paths.h"
#include "core/foundation/path_text.h"
#include "core/foundation/plain_text.h"
#include "core/world/world.h"

namespace quorin::authoring {

namespace {

namespace fs = std::filesystem;
using core::Json;

constexpr std::size_t MaxLayers = 4;
constexpr std::size_t MaxSpecies = 32;
// Caps the names SpeciesFile puts in its hint; the files beyond it are only counted. With 30
// usable files the hint shows 24 names and then " e mais 6".
constexpr std::size_t ListedFiles = 24;
// A new species' size variation (single-precision bits 0x3ef7bdf0), as
// species made by AI clients have always had it.
constexpr float NewSizeVariation = 0.48387098f;

// Writes only the keys the element carries, so LayersEdit can use it both on an existing layer,
// where absent keys keep their values, and on a default one. A key that is present but unusable
// takes the fallback named on its line: the name stays as it was, while the scale becomes 1.5.
void LayerFields(core::TerrainSurface::MaterialLayer& layer, const Json& element) {
    if (element.Has("name")) layer.name = element.At("name").TextOr(layer.name);
    if (element.Has("role")) {
        const std::string role = element.At("role").TextOr("");
        // The role is stored as a number: "base" is 1, "slope" 2, "shore" 3. Other text gives 0,
        // so a mistyped role clears the old one instead of keeping it.
        layer.role = role == "base" ? 1 : role == "slope" ? 2 : role == "shore" ? 3 : 0;
    }
    if (const Json& color = element.At("color"); color.type == Json::TypeArray) {
        std::uint8_t* channels[3] = {&layer.r, &layer.g, &layer.b};
        for (std::size_t c = 0; c < 3; ++c) {
            *channels[c] = static_cast<std::uint8_t>(color[c].IntOr(0) & 0xFF);
        }
    }
    if (element.Has("scale")) layer.scale = RealOr(element.At("scale"), 1.5f);
    if (const Json& maps = element.At("maps"); maps.type == Json::TypeObject) {
        // The order of these names fixes what each index of layer.maps means: 0 color, 1 normal, 2
        // roughness, 3 occlusion. Reordering them would make new edits write to other slots than
        // the stored ones. A slot left out of the object keeps its file, and an empty text clears
        // it.
        const char* slots[4] = {"color", "normal", "roughness", "occlusion"};
        for (std::size_t s = 0; s < 4; ++s) {
            if (maps.Has(slots[s])) layer.maps[s] = maps.At(slots[s]).TextOr("");
        }
    }
}

// The reply lists the layers in stored order, so an entry's position is the index a later update
// must name. The role comes back as the stored number, not as the word LayerFields accepts.
Json LayerList(const core::Terrain& terrain) {
    Json list = Json::Array();
    for (const auto& layer : terrain.layers) {
        Json entry = Json::Object();
        entry.Set("name", Json::Text(layer.name));
        entry.Set("role", Json::Int(layer.role));
        entry.Set("scale", Json::Number(layer.scale));
        list.Add(std::move(entry));
    }
    Json result = Json::Object();
    result.Set("layers", std::move(list));
    return result;
}

// Changes only the keys present, like LayerFields, for both update and create. It stores sheet and
// model without looking at the disk, so SpeciesFiles has to accept the same element first.
void SpeciesFields(core::TerrainVegetation::PlantSpecies& species, const Json& element) {
    if (element.Has("name")) species.name = element.At("name").TextOr(species.name);
    if (element.Has("sheet")) species.sheet = element.At("sheet").TextOr("");
    if (element.Has("choice")) species.choice = static_cast<int>(element.At("choice").IntOr(0));
    if (element.Has("size")) species.size = RealOr(element.At("size"), 1.0f);
    if (element.Has("margin")) species.margin = element.At("margin").BoolOr(false);
    if (element.Has("spin")) species.spin = RealOr(element.At("spin"), 360.0f);
    if (element.Has("size_variation")) {
        // The fallback here is 0, not NewSizeVariation. The new-species default survives only when
        // the key is absent and this assignment does not run.
        species.sizeVariation = RealOr(element.At("size_variation"), 0.0f);
    }
    if (element.Has("brightness_variation")) {
        species.brightnessVariation = RealOr(element.At("brightness_variation"), 0.0f);
    }
    if (element.Has("hue_variation")) {
        species.hueVariation = RealOr(element.At("hue_variation"), 0.0f);
    }
    if (element.Has("model")) species.model = element.At("model").TextOr("");
    if (element.Has("density")) species.density = RealOr(element.At("density"), 1.0f);
}

bool ModelExtension(const std::string& extension) {
    return extension == ".glb" || extension == ".gltf";
}

bool SheetExtension(const std::string& extension) {
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg" ||
           extension == ".tga" || extension == ".bmp";
}

// A bare file name of assets/terrain that is a regular file (a model also
// needs .glb or .gltf); else the refusal listing the files that would do.
Outcome SpeciesFile(const EditContext& context, const std::string& field, const std::string& name,
                    bool model) {
    // An empty name passes without a lookup, which is how a client removes a sheet or model from a
    // species.
    if (name.empty()) return Outcome::Success();
    const fs::path folder = context.world.paths.Terrain();
    fs::path given;
    // A text that cannot name a file (not UTF-8, or cut short by a NUL byte
    // on the way to the system) names no file there.
    if (PathFromClientText(name, given)) {
        const fs::path candidate = folder / given;
        const std::string extension = core::LowerAscii(core::Utf8Of(candidate.extension()));
        std::error_code ec;
        // Comparing the last path component with the whole given path is what keeps the name bare.
        // For "sub/a.png" the component is "a.png", which differs, and an absolute path replaces
        // the folder in the join and differs too. A name such as ".." survives the comparison but
        // is a directory, so the regular-file test turns it down. The extension was lowered
        // beforehand, so "Tree.GLB" passes as a model.
        if (candidate.filename() == given && (!model || ModelExtension(extension)) &&
            fs::is_regular_file(candidate, ec)) {
            return Outcome::Success();
        }
    }
    std::vector<std::string> names;
    std::error_code ec;
    // Both the constructor and increment report through ec instead of throwing. A missing or
    // unreadable folder therefore ends the loop with whatever was gathered, possibly nothing, and
    // the refusal is still built.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code status;
        if (!fs::is_regular_file(it->path(), status)) continue;
        const std::string extension = core::LowerAscii(core::Utf8Of(it->path().extension()));
        if (model ? ModelExtension(extension) : SheetExtension(extension)) {
            names.push_back(core::Utf8Of(it->path().filename()));
        }
    }
    // A directory is walked in no specified order; sorting gives the same message for the same
    // files and makes the cut at ListedFiles predictable.
    std::sort(names.begin(), names.end());
    std::string hint;
    if (names.empty()) {
        hint =
            "assets/terrain do projeto nao tem nenhum; importe a planta no editor ou copie o "
            "arquivo para la.";
    } else {
        hint = "Em assets/terrain: ";
        for (std::size_t i = 0; i < names.size() && i < ListedFiles; ++i) {
            if (i > 0) hint += ", ";
            hint += names[i];
        }
        if (names.size() > ListedFiles) {
            hint += " e mais " + std::to_string(names.size() - ListedFiles);
        }
        hint +=
            ". Um id de asset da biblioteca nao serve: a especie le o arquivo de assets/terrain.";
    }
    return Invalid(field,
                   std::string(model ? "O modelo " : "A folha ") + "\"" + name +
                       "\" nao e um arquivo " + (model ? ".glb ou .gltf " : "") +
                       "em assets/terrain do projeto: a especie nao desenharia nada.",
                   hint);
}

// Looks only at the keys in the element, so an update that changes just the density is not refused
// because of a file stored earlier. The sheet is checked before the model and the first refusal is
// returned. Its field name is built from the prefix, for example "create[2]" gives
// "create[2].sheet".
Outcome SpeciesFiles(const EditContext& context, const std::string& prefix, const Json& element) {
    if (element.Has("sheet")) {
        Outcome sheet =
            SpeciesFile(context, prefix + ".sheet", element.At("sheet").TextOr(""), false);
        if (!sheet.ok) return sheet;
    }
    if (element.Has("model")) {
        return SpeciesFile(context, prefix + ".model", element.At("model").TextOr(""), true);
    }
    return Outcome::Success();
}

}  // namespace

Outcome LayersEdit(EditContext& context, const Json& arguments) {
    const Json& update = arguments.At("update");
    // Existing layers may be altered only once NeedBase agrees; an edit that only creates skips
    // that check. Members are counted beside items, so an update sent as an object also has to
    // pass it, although the loop below walks items alone.
    if (update.items.size() + update.members.size() > 0) {
        if (Outcome base = NeedBase(context, "alterar camadas"); !base.ok) return base;
    }
    core::Terrain& terrain = context.draft.terrain;
    for (const Json& element : update.items) {
        const auto index = static_cast<std::int32_t>(element.At("index").IntOr(0));
        // The sign is tested first because a negative index cast to size_t would turn into a huge
        // number. Updates run before creates, so an index can only name a layer that existed
        // before this call.
        if (index < 0 || static_cast<std::size_t>(index) >= terrain.layers.size()) {
            return Invalid("update.index",
                           "A camada " + std::to_string(index) + " nao existe (o mapa tem " +
                               std::to_string(terrain.layers.size()) + ").",
                           "");
        }
        LayerFields(terrain.layers[static_cast<std::size_t>(index)], element);
    }
    for (const Json& element : arguments.At("create").items) {
        // Tested before each new layer, not once for the list: with three layers and two to
        // create, the first brings the count to four and the second is refused.
        if (terrain.layers.size() >= MaxLayers) {
            return Outcome::Failure("limit_exceeded",
                                    "O relevo ja tem as " + std::to_string(MaxLayers) +
                                        " camadas que os pesos por vertice comportam.");
        }
        core::TerrainSurface::MaterialLayer layer;
        LayerFields(layer, element);
        terrain.layers.push_back(std::move(layer));
    }
    return Outcome::Success(LayerList(terrain));
}

Outcome SpeciesEdit(EditContext& context, const Json& arguments) {
    const Json& update = arguments.At("update");
    if (!update.items.empty()) {
        if (Outcome base = NeedBase(context, "alterar especies"); !base.ok) return base;
    }
    core::Terrain& terrain = context.draft.terrain;
    for (std::size_t j = 0; j < update.items.size(); ++j) {
        const Json& element = update.items[j];
        const auto index = static_cast<std::int32_t>(element.At("index").IntOr(0));
        if (index < 0 || static_cast<std::size_t>(index) >= terrain.species.size()) {
            return Invalid("update.index", "A especie " + std::to_string(index) + " nao existe.",
                           "");
        }
        // The files are checked before SpeciesFields writes, so a refused element leaves its own
        // species untouched. Position j goes into the field name to tell the client which element
        // of the list was refused.
        Outcome files = SpeciesFiles(context, "update[" + std::to_string(j) + "]", element);
        if (!files.ok) return files;
        SpeciesFields(terrain.species[static_cast<std::size_t>(index)], element);
    }
    const Json& create = arguments.At("create");
    for (std::size_t k = 0; k < create.items.size(); ++k) {
        // The limit comes before the file check, so a full list is reported as such and the folder
        // is not searched for a species that could not be added.
        if (terrain.species.size() >= MaxSpecies) {
            return Outcome::Failure(
                "limit_exceeded",
                "O relevo ja tem as " + std::to_string(MaxSpecies) + " especies permitidas.");
        }
        const Json& element = create.items[k];
        Outcome files = SpeciesFiles(context, "create[" + std::to_string(k) + "]", element);
        if (!files.ok) return files;
        core::TerrainVegetation::PlantSpecies species;
        // Must stay ahead of SpeciesFields, so that a size_variation sent by the client replaces
        // this default and not the reverse.
        species.sizeVariation = NewSizeVariation;
        SpeciesFields(species, element);
        terrain.species.push_back(std::move(species));
    }
    Json list = Json::Array();
    // Lists every species of the draft, not just those touched, in the order that update indexes
    // refer to.
    for (const auto& species : terrain.species) {
        Json entry = Json::Object();
        entry.Set("name", Json::Text(species.name));
        entry.Set("sheet", Json::Text(species.sheet));
        entry.Set("model", Json::Text(species.model));
        list.Add(std::move(entry));
    }
    Json result = Json::Object();
    result.Set("species", std::move(list));
    return Outcome::Success(std::move(result));
}

}  // namespace quorin::authoring
