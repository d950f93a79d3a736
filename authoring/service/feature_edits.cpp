// Roads, regions and scatter rules: roads.upsert, regions.upsert and
// scatter.upsert change only parameters; roads.bake, regions.apply and
// scatter.run hand the draft to their generators (as jobs); the deletes keep
// whatever a person hung on or adjusted among the generated objects.

#include "authoring/service/feature_edits.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "authoring/generators/regions.h"
#include "authoring/generators/roads.h"
#include "authoring/generators/scatter.h"
#include "authoring/service/edit_values.h"
#include "authoring/service/feature_helpers.h"
#include "authoring/service/world_edits.h"
#include "core/scene/features.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"

namespace quorin::authoring {

using core::Json;

namespace {

// Each of the three caps serves twice: the upsert refuses a new entry once its list is that long,
// and the matching list function reports the number as max. Editing an existing entry is not
// counted, so a map with 64 roads can still have them changed.
constexpr std::size_t MaxRoads = 64;
constexpr std::size_t MaxRegions = 64;
constexpr std::size_t MaxRules = 64;
// Becomes the suffix of the generator text that the bake, apply and run edits return through
// FromReport, as in "roads-1". The generator numbers in the feature views are read from the
// features themselves.
constexpr int GeneratorVersion = 1;
constexpr const char* NoAssetTable = "O catalogo de assets nao chegou ao gerador.";
constexpr const char* LayersHint = "Veja as camadas em world_info ou crie com surface_layers.";

// A number is cut to 32 bits, so -1 becomes 4294967295; a value of another type gives seed 1.
// Callers test Has first, which is what keeps the old seed when the member is absent.
std::uint32_t SeedOf(const Json& value) {
    return value.type == Json::TypeNumber ? static_cast<std::uint32_t>(value.IntOr(0)) : 1u;
}

// The set sorts and drops duplicates, so deleting [9, 4, 9] handles 4 and 9 once each and a
// repeated id is no error. A value that is not an array gives an empty set, with which the
// removals below find nothing to delete and still succeed.
std::set<int> IdSet(const Json& ids) {
    std::set<int> set;
    if (ids.type != Json::TypeArray) return set;
    for (const Json& id : ids.items) set.insert(IdOr0(id));
    return set;
}

// Comes out in ascending order, so the "deleted" list can differ in order and length from the ids
// that were asked for.
Json IdArray(const std::set<int>& ids) {
    Json array = Json::Array();
    for (int id : ids) array.Add(Json::Int(id));
    return array;
}

// Names keep the order of the terrain's layers, so the position ChooseIndex returns can be stored
// directly as a layer index. SpeciesNames does the same for species.
std::vector<std::string> LayerNames(const core::Terrain& terrain) {
    std::vector<std::string> names;
    for (const auto& layer : terrain.layers) names.push_back(layer.name);
    return names;
}

std::vector<std::string> SpeciesNames(const core::Terrain& terrain) {
    std::vector<std::string> names;
    for (const auto& species : terrain.species) names.push_back(species.name);
    return names;
}

// The pointer leads into the vector and dies with the next insertion or erase that moves elements.
// Null means no feature has that id, and callers must test for it.
template <class Feature>
Feature* FeatureById(std::vector<Feature>& list, int id) {
    for (Feature& feature : list) {
        if (feature.id == id) return &feature;
    }
    return nullptr;
}

// ---- roads ----

Outcome UpsertRoad(EditContext& context, const Json& arguments) {
    // The road is edited in place in the draft, and a refusal can come late: an unknown layer is
    // reported after the name and nodes have already been written. The draft is a private copy, so
    // the current scene is untouched by then.
    core::Scene& scene = context.draft;
    const Json& given = arguments.At("road");
    core::SceneRoad* road = nullptr;
    bool created = false;
    // Creating a road overwrites nothing, so the base revision is demanded just for a change to an
    // existing one.
    if (given.Has("id")) {
        Outcome base = NeedBase(context, "alterar uma estrada");
        if (!base.ok) return base;
        const int id = IdOr0(given.At("id"));
        road = FeatureById(scene.roads, id);
        if (road == nullptr) return Missing("estrada", id);
    } else {
        // Tests just that an array was given; the 2 to 256 of the message is not counted here.
        if (given.At("nodes").type != Json::TypeArray) {
            return Invalid("road.nodes", "Uma estrada nova precisa dos nos (2 a 256).", "");
        }
        if (scene.roads.size() >= MaxRoads) {
            return Outcome::Failure("limit_exceeded",
                                    "O mapa ja tem " + std::to_string(MaxRoads) + " estradas.");
        }
        core::SceneRoad fresh;
        fresh.id = scene.nextId++;
        // The size is taken before the insertion, so the third road is called "Estrada 3". The
        // name is a label and not a key: delete the first of three roads and the next new one is
        // "Estrada 3" again. The id tells them apart.
        fresh.name = "Estrada " + std::to_string(scene.roads.size() + 1);
        scene.roads.push_back(std::move(fresh));
        // Taken after push_back, since growth of the vector may move its elements.
        road = &scene.roads.back();
        created = true;
    }
    if (given.Has("name")) road->name = given.At("name").TextOr("");
    // The list is replaced as a whole. RoadJson writes nodes, junctions and bridges under the
    // member names read here, so a caller can take the view, change an entry and send the list
    // back.
    if (given.Has("nodes")) {
        road->nodes.clear();
        for (const Json& n : given.At("nodes").items) {
            core::RoadNode node;
            node.x = RealOr(n.At("x"), 0.0f);
            node.z = RealOr(n.At("z"), 0.0f);
            node.width = RealOr(n.At("width"), 6.0f);
            // Tells a height of 0 from no height at all. Both store 0, but just the first sets
            // fixed; RoadJson reports the other as null, which comes back in as not fixed.
            node.fixed = n.At("height").type == Json::TypeNumber;
            node.height = RealOr(n.At("height"), 0.0f);
            road->nodes.push_back(node);
        }
    }
    // Text other than "crowned" gives 0, which RoadJson names "flat". The next line treats fit
    // alike, with "ramp" against "follow".
    if (given.Has("profile")) road->profile = given.At("profile").TextOr("") == "crowned" ? 1 : 0;
    if (given.Has("fit")) road->fit = given.At("fit").TextOr("") == "ramp" ? 1 : 0;
    if (given.Has("shoulder")) road->shoulder = RealOr(given.At("shoulder"), 0.0f);
    if (given.Has("embankment")) road->embankment = RealOr(given.At("embankment"), 0.0f);
    if (given.Has("max_grade")) road->max_grade = RealOr(given.At("max_grade"), 0.0f);
    if (given.Has("clear_plants")) road->clear_plants = given.At("clear_plants").BoolOr(true);
    if (given.Has("seed")) road->seed = SeedOf(given.At("seed"));
    if (given.Has("layer")) {
        const Json& layer = given.At("layer");
        const std::string text = layer.TextOr("");
        // Null, another type or an empty text takes the layer off the road.
        if (layer.type != Json::TypeText || text.empty()) {
            road->layer = -1;
        } else {
            road->layer = ChooseIndex(text, LayerNames(scene.terrain));
            // An unknown name must be refused and not left in the road: a negative index already
            // means "no layer", so the mistake would look like a deliberate removal.
            if (road->layer < 0) {
                return Invalid("road.layer", "O mapa nao tem a camada '" + text + "'.", LayersHint);
            }
        }
    }
    if (given.Has("junctions")) {
        // Given junctions replace the old ones, so those to be kept must be sent again; an empty
        // array removes them. The bridges below work the same way.
        road->junctions.clear();
        for (const Json& j : given.At("junctions").items) {
            road->junctions.push_back(
                {IdOr0(j.At("node")), IdOr0(j.At("road")), IdOr0(j.At("other_node"))});
        }
    }
    if (given.Has("bridges")) {
        road->bridges.clear();
        for (const Json& b : given.At("bridges").items) {
            road->bridges.push_back({IdOr0(b.At("from")), IdOr0(b.At("to")),
                                     b.At("asset").TextOr(""), RealOr(b.At("deck"), 0.0f)});
        }
    }
    Json result = Json::Object();
    // Built from the road after the edit, so the caller sees what was stored, including names
    // turned into indices and back, and the length worked out from the nodes.
    result.Set("road", RoadJson(scene, *road));
    result.Set("created", Json::Bool(created));
    result.Set("hint",
               Json::Text("O traçado mudou so os parametros: roads_bake aplica ao relevo."));
    return Outcome::Success(std::move(result));
}

// The pieces a bake made go with their road unless remove_pieces is false. RemoveRoads does the
// work and decides whether the deletion may happen.
Outcome DeleteRoads(EditContext& context, const Json& arguments) {
    Outcome base = NeedBase(context, "excluir estradas");
    if (!base.ok) return base;
    return RemoveRoads(context.draft, IdSet(arguments.At("ids")),
                       arguments.At("remove_pieces").BoolOr(true));
}

// The road is taken by id from the draft, so it must have been saved there by an upsert first;
// parameters cannot be passed along with the bake.
Outcome BakeRoad(EditContext& context, const Json& arguments) {
    Outcome base = NeedBase(context, "assar uma estrada (ela muda o relevo)");
    if (!base.ok) return base;
    // The table is dereferenced in the call below. Its absence is not the caller's mistake, hence
    // "internal" and not an argument error.
    if (context.assets == nullptr) return Outcome::Failure("internal", NoAssetTable);
    const generators::Report report =
        generators::BakeRoad(context.draft, IdOr0(arguments.At("id")), *context.assets);
    return FromReport(report, "roads", GeneratorVersion);
}

// ---- regions ----

Outcome UpsertRegion(EditContext& context, const Json& arguments) {
    // Takes the same course as UpsertRoad: find the region by id or append a fresh one, then
    // overwrite the members given. The terrain is read for its layer and species names but not
    // changed.
    core::Scene& scene = context.draft;
    const Json& given = arguments.At("region");
    core::SceneRegion* region = nullptr;
    bool created = false;
    if (given.Has("id")) {
        Outcome base = NeedBase(context, "alterar uma regiao");
        if (!base.ok) return base;
        const int id = IdOr0(given.At("id"));
        region = FeatureById(scene.regions, id);
        if (region == nullptr) return Missing("regiao", id);
    } else {
        // A new region has no shape to fall back on, while an existing one may leave the polygon
        // out and keep its own. The number of points is not counted here.
        if (given.At("polygon").type != Json::TypeArray) {
            return Invalid("region.polygon", "Uma regiao nova precisa do poligono (3 a 64 pontos).",
                           "");
        }
        if (scene.regions.size() >= MaxRegions) {
            return Outcome::Failure("limit_exceeded",
                                    "O mapa ja tem " + std::to_string(MaxRegions) + " regioes.");
        }
        core::SceneRegion fresh;
        fresh.id = scene.nextId++;
        fresh.name = "Regiao " + std::to_string(scene.regions.size() + 1);
        scene.regions.push_back(std::move(fresh));
        region = &scene.regions.back();
        created = true;
    }
    if (given.Has("name")) region->name = given.At("name").TextOr("");
    // ReadPoints returns an empty list for a value that is not an array, so {"polygon": null}
    // empties the polygon and does not keep it.
    if (given.Has("polygon")) region->polygon = ReadPoints(given.At("polygon"));
    if (given.Has("priority")) region->priority = IdOr0(given.At("priority"));
    if (given.Has("transition")) region->transition = RealOr(given.At("transition"), 0.0f);
    if (given.Has("materials")) {
        region->materials.clear();
        // Collected once, ahead of the loop, because nothing in it changes the layers. The regions
        // then hold indices, which are tied to the order of the layers at this moment.
        const std::vector<std::string> names = LayerNames(scene.terrain);
        for (const Json& m : given.At("materials").items) {
            const std::string layer = m.At("layer").TextOr("");
            const int index = ChooseIndex(layer, names);
            // One unknown layer refuses the whole edit; skipping it would shift the mix of the
            // remaining weights without a word to the caller.
            if (index < 0) {
                return Invalid("region.materials", "O mapa nao tem a camada '" + layer + "'.", "");
            }
            region->materials.push_back({index, RealOr(m.At("weight"), 1.0f)});
        }
    }
    if (given.Has("plants")) {
        region->plants.clear();
        const std::vector<std::string> names = SpeciesNames(scene.terrain);
        for (const Json& p : given.At("plants").items) {
            const std::string species = p.At("species").TextOr("");
            const int index = ChooseIndex(species, names);
            if (index < 0) {
                return Invalid("region.plants", "O mapa nao tem a especie '" + species + "'.",
                               "Crie com vegetation_species.");
            }
            // A plant without a cover gets 1, as a material without a weight does above.
            region->plants.push_back({index, RealOr(p.At("cover"), 1.0f)});
        }
    }
    // Works member by member, unlike the materials and plants: {"relief": {"offset": 2}} keeps
    // amplitude, scale and seed.
    if (const Json& relief = given.At("relief"); relief.type == Json::TypeObject) {
        if (relief.Has("amplitude")) region->amplitude = RealOr(relief.At("amplitude"), 0.0f);
        if (relief.Has("scale")) region->scale = RealOr(relief.At("scale"), 0.0f);
        if (relief.Has("offset")) region->offset = RealOr(relief.At("offset"), 0.0f);
        if (relief.Has("seed")) region->seed = SeedOf(relief.At("seed"));
    }
    Json result = Json::Object();
    result.Set("region", RegionJson(scene, *region));
    result.Set("created", Json::Bool(created));
    result.Set("hint",
               Json::Text("So os parametros mudaram: regions_apply aplica ao relevo, material e "
                          "plantas."));
    return Outcome::Success(std::move(result));
}

Outcome DeleteRegions(EditContext& context, const Json& arguments) {
    Outcome base = NeedBase(context, "excluir regioes");
    if (!base.ok) return base;
    return RemoveRegions(context.draft, IdSet(arguments.At("ids")));
}

// Unlike UpsertRegion this alters the ground itself, so the base revision is needed on each call.
// The report of the generator decides between success and failure.
Outcome ApplyRegions(EditContext& context, const Json& arguments) {
    Outcome base = NeedBase(context, "aplicar regioes (elas mudam relevo, material e plantas)");
    if (!base.ok) return base;
    // A plain vector and not IdSet, so the order and the repetitions of the request reach the
    // generator as given.
    std::vector<int> ids;
    for (const Json& id : arguments.At("ids").items) ids.push_back(IdOr0(id));
    generators::RegionChannels channels;
    // A channel is on unless it is switched off, so {"plants": false, "relief": false} applies
    // material alone and a call without any of the three applies them all.
    channels.material = arguments.At("material").BoolOr(true);
    channels.plants = arguments.At("plants").BoolOr(true);
    channels.relief = arguments.At("relief").BoolOr(true);
    const generators::Report report = generators::ApplyRegions(context.draft, ids, channels);
    return FromReport(report, "regions", GeneratorVersion);
}

// ---- scatter rules ----

Outcome UpsertScatter(EditContext& context, const Json& arguments) {
    core::Scene& scene = context.draft;
    const Json& given = arguments.At("rule");
    core::SceneScatter* rule = nullptr;
    bool created = false;
    if (given.Has("id")) {
        Outcome base = NeedBase(context, "alterar uma regra de distribuicao");
        if (!base.ok) return base;
        const int id = IdOr0(given.At("id"));
        rule = FeatureById(scene.scatters, id);
        if (rule == nullptr) return Missing("regra de distribuicao", id);
    } else {
        if (given.At("assets").type != Json::TypeArray) {
            return Invalid("rule.assets", "Uma regra nova precisa dos assets (1 a 16).", "");
        }
        // A new rule must say where it works. An existing one may leave both members out, since it
        // already has its area.
        if (!given.Has("region") && given.At("polygon").type != Json::TypeArray) {
            return Invalid("rule.polygon", "Uma regra nova precisa de uma area: region ou polygon.",
                           "");
        }
        if (scene.scatters.size() >= MaxRules) {
            return Outcome::Failure("limit_exceeded", "O mapa ja tem " + std::to_string(MaxRules) +
                                                          " regras de distribuicao.");
        }
        core::SceneScatter fresh;
        fresh.id = scene.nextId++;
        fresh.name = "Distribuicao " + std::to_string(scene.scatters.size() + 1);
        scene.scatters.push_back(std::move(fresh));
        rule = &scene.scatters.back();
        created = true;
    }
    if (given.Has("name")) rule->name = given.At("name").TextOr("");
    if (given.Has("region")) {
        // A rule has one kind of area at a time: naming a region drops the polygon. Region 0
        // stands for "none" and leaves the polygon as it is.
        rule->region = IdOr0(given.At("region"));
        if (rule->region != 0) rule->polygon.clear();
    }
    if (given.Has("polygon")) {
        // Comes after the region on purpose of order: when both are given the polygon wins.
        // {"region": 7} together with a polygon ends with region 0 and that polygon.
        rule->polygon = ReadPoints(given.At("polygon"));
        rule->region = 0;
    }
    if (given.Has("assets")) {
        rule->assets.clear();
        for (const Json& a : given.At("assets").items) {
            rule->assets.push_back({a.At("asset").TextOr(""), RealOr(a.At("weight"), 1.0f)});
        }
        // The library is asked only about the assets this call names.
        for (const core::ScatterAsset& a : rule->assets) {
            // Asked after the list has been filled, against the world and not the draft. A rule
            // whose assets are not mentioned in the call is therefore not held up by one that has
            // since left the library.
            if (context.world.FindAsset(a.asset) == nullptr) {
                return Invalid("rule.assets", "O asset '" + a.asset + "' nao esta na biblioteca.",
                               "Veja assets_list.");
            }
        }
    }
    const struct {
        const char* key;
        float* field;
    } reals[] = {{"density", &rule->density},
                 {"min_distance", &rule->min_distance},
                 {"max_slope", &rule->max_slope},
                 {"min_height", &rule->min_height},
                 {"max_height", &rule->max_height},
                 {"water_distance", &rule->water_distance},
                 {"road_distance", &rule->road_distance},
                 {"align_normal", &rule->align_normal}};
    // The current value is the fallback, so no Has is needed: an absent member and one of the
    // wrong type both keep the field. The road and region numbers differ, as there a wrong type
    // stores 0.
    for (const auto& r : reals) *r.field = RealOr(given.At(r.key), *r.field);
    if (given.Has("seed")) rule->seed = SeedOf(given.At("seed"));
    if (given.Has("solid")) rule->solid = given.At("solid").BoolOr(true);
    // Either end can be given alone and the other is kept. The ends are neither swapped nor
    // compared, and yaw is stored in the unit it came in.
    if (const Json& yaw = given.At("yaw"); yaw.type == Json::TypeObject) {
        rule->yaw_min = RealOr(yaw.At("min"), rule->yaw_min);
        rule->yaw_max = RealOr(yaw.At("max"), rule->yaw_max);
    }
    if (const Json& scale = given.At("scale"); scale.type == Json::TypeObject) {
        rule->scale_min = RealOr(scale.At("min"), rule->scale_min);
        rule->scale_max = RealOr(scale.At("max"), rule->scale_max);
    }
    if (given.Has("exclusions")) {
        rule->exclusions.clear();
        for (const Json& zone : given.At("exclusions").items) {
            // Each zone is a polygon of its own. A zone that is not an array still takes its place
            // in the list, as an empty polygon.
            rule->exclusions.push_back(ReadPoints(zone));
        }
    }
    Json result = Json::Object();
    result.Set("rule", ScatterJson(scene, *rule));
    result.Set("created", Json::Bool(created));
    result.Set("hint",
               Json::Text("So os parametros mudaram: scatter_run gera ou atualiza as instancias."));
    return Outcome::Success(std::move(result));
}

Outcome DeleteScatter(EditContext& context, const Json& arguments) {
    Outcome base = NeedBase(context, "excluir regras de distribuicao");
    if (!base.ok) return base;
    // Goes by the rule ids alone; which instances may go with them is settled in
    // RemoveScatterRules.
    return RemoveScatterRules(context.draft, IdSet(arguments.At("ids")),
                              arguments.At("remove_instances").BoolOr(true));
}

// Works from the saved rule, so a change of density or assets has to go through UpsertScatter
// before it shows in the objects. Like BakeRoad it needs the asset table and hands the generator
// the draft to write in.
Outcome RunScatter(EditContext& context, const Json& arguments) {
    Outcome base = NeedBase(context, "rodar uma regra de distribuicao (ela cria e move objetos)");
    if (!base.ok) return base;
    if (context.assets == nullptr) return Outcome::Failure("internal", NoAssetTable);
    const generators::Report report =
        generators::RunScatter(context.draft, IdOr0(arguments.At("id")), *context.assets);
    return FromReport(report, "scatter", GeneratorVersion);
}

// The name is a pointer to a literal, not an owned string, which lets the table below be built at
// compile time.
struct FeatureEntry {
    const char* operation;
    Edit edit;
};

// A new operation needs a row here, or FindFeatureEdit answers null for it. The names are
// distinct, so the order of the rows has no effect.
constexpr FeatureEntry FeatureEdits[] = {
    {"roads.upsert", UpsertRoad},      {"roads.delete", DeleteRoads},
    {"roads.bake", BakeRoad},          {"regions.upsert", UpsertRegion},
    {"regions.delete", DeleteRegions}, {"regions.apply", ApplyRegions},
    {"scatter.upsert", UpsertScatter}, {"scatter.delete", DeleteScatter},
    {"scatter.run", RunScatter},
};

}  // namespace

Edit FindFeatureEdit(const std::string& operation) {
    for (const FeatureEntry& entry : FeatureEdits) {
        // The lengths are compared first, so memcmp stays inside both texts and a mere prefix such
        // as "roads" does not match "roads.upsert".
        if (operation.size() == std::strlen(entry.operation) &&
            std::memcmp(operation.data(), entry.operation, operation.size()) == 0) {
            return entry.edit;
        }
    }
    return nullptr;
}

// ---- helpers ----

std::vector<core::FeaturePoint> ReadPoints(const Json& value) {
    // Points keep their order and none is dropped: one without x or z gets 0 for it. Whether the
    // outline has enough points is left to others.
    std::vector<core::FeaturePoint> points;
    if (value.type != Json::TypeArray) return points;
    for (const Json& p : value.items)
        points.push_back({RealOr(p.At("x"), 0.0f), RealOr(p.At("z"), 0.0f)});
    return points;
}

// The counterpart of ReadPoints: it writes the same x and z members, so a polygon taken from a
// view can be sent back unchanged.
Json Points(const std::vector<core::FeaturePoint>& points) {
    Json array = Json::Array();
    for (const core::FeaturePoint& p : points) {
        Json point = Json::Object();
        point.Set("x", Json::Number(p.x));
        point.Set("z", Json::Number(p.z));
        array.Add(std::move(point));
    }
    return array;
}

// The sentence begins with the feminine "Nenhuma", so kind must be a feminine Portuguese noun, as
// "estrada", "regiao" and "regra de distribuicao" are. The id goes into the details as well, for
// callers that do not parse the text.
Outcome Missing(const char* kind, int id) {
    Json details = Json::Object();
    details.Set("id", Json::Int(id));
    return Outcome::Failure("not_found",
                            std::string("Nenhuma ") + kind + " com id " + std::to_string(id) + ".",
                            "Veja a lista correspondente.", std::move(details));
}

// Erases the given objects, but refuses when an object outside the set hangs on one inside it.
// With ids {5, 6} a child 6 of 5 is fine, since both go; a child 7 of 5 is a conflict. Looking at
// direct parents is enough: a deeper descendant either has its own parent in the set or hangs
// below an object that already caused the refusal. The check ends before the first erase, so on
// failure the scene and removed are untouched.
Outcome RemoveGenerated(core::Scene& scene, const std::set<int>& ids, int& removed) {
    for (const core::SceneObject& object : scene.objects) {
        if (ids.count(object.parent) != 0 && ids.count(object.id) == 0) {
            Json details = Json::Object();
            details.Set("object_id", Json::Int(object.id));
            details.Set("parent", Json::Int(object.parent));
            return Outcome::Failure("conflict",
                                    "O objeto " + std::to_string(object.id) +
                                        " esta preso ao objeto gerado " +
                                        std::to_string(object.parent) + "; solte-o antes.",
                                    "", std::move(details));
        }
    }
    // The count comes from the sizes and not from ids, because an id may name an object that is no
    // longer in the scene.
    const std::size_t before = scene.objects.size();
    std::erase_if(scene.objects,
                  [&](const core::SceneObject& object) { return ids.count(object.id) != 0; });
    removed = static_cast<int>(before - scene.objects.size());
    // Must follow the erase, since a joint counts as dangling once the object it names is gone.
    core::RemoveDanglingJoints(scene);
    return Outcome::Success();
}

Json LayerName(const core::Terrain& terrain, int index) {
    // The negative test comes first because the cast would turn -1 into a huge number. An index
    // that names no layer, such as the -1 of a road without one, gives a null value and not an
    // empty name.
    if (index < 0 || static_cast<std::size_t>(index) >= terrain.layers.size()) return Json();
    return Json::Text(terrain.layers[static_cast<std::size_t>(index)].name);
}

Outcome FromReport(const generators::Report& report, const char* name, int version) {
    if (!report.ok) {
        // A report may fail without a code; the caller then gets "invalid_argument" together with
        // the report's message.
        return Outcome::Failure(report.code.empty() ? "invalid_argument" : report.code,
                                report.message);
    }
    Json result = Json::Object();
    // Joins name and version, so "scatter" and 1 give "scatter-1". The counts below are passed on
    // as the generator reported them.
    result.Set("generator", Json::Text(std::string(name) + "-" + std::to_string(version)));
    result.Set("samples", Json::Int(report.samples));
    result.Set("created", Json::Int(report.created));
    result.Set("updated", Json::Int(report.updated));
    result.Set("removed", Json::Int(report.removed));
    result.Set("kept", Json::Int(report.kept));
    if (!report.details.empty()) result.Set("details", Json::Text(report.details));
    return Outcome::Success(std::move(result));
}

// ---- removal, views and lists ----

Outcome RemoveRoads(core::Scene& scene, const std::set<int>& ids, bool remove_pieces) {
    // Gathers the objects to erase while checking that each road exists, so an unknown id ends the
    // call before anything is copied. With remove_pieces false the set stays empty,
    // RemoveGenerated erases nothing and the pieces stay in the scene.
    std::set<int> pieces;
    for (int id : ids) {
        core::SceneRoad* road = FeatureById(scene.roads, id);
        if (road == nullptr) return Missing("estrada", id);
        if (remove_pieces) pieces.insert(road->pieces.begin(), road->pieces.end());
    }
    // The roads are erased ahead of the check that can still refuse, so the work is done on a
    // copy. A conflict over one piece then leaves the caller's scene with its roads and pieces
    // complete.
    core::Scene copy = scene;
    std::erase_if(copy.roads, [&](const core::SceneRoad& road) { return ids.count(road.id) != 0; });
    int removed = 0;
    Outcome guarded = RemoveGenerated(copy, pieces, removed);
    if (!guarded.ok) return guarded;
    // Runs when both the roads and their pieces are gone from the copy, so it sees the final
    // state; the copy replaces the scene just after.
    core::RemoveDanglingFeatures(copy);
    scene = std::move(copy);
    Json result = Json::Object();
    result.Set("deleted", IdArray(ids));
    result.Set("pieces_removed", Json::Int(removed));
    return Outcome::Success(std::move(result));
}

// The view is shared by UpsertRoad and ListRoads. The scene is needed besides the road because the
// road holds a layer index and the view shows the layer's name.
Json RoadJson(const core::Scene& scene, const core::SceneRoad& road) {
    Json view = Json::Object();
    view.Set("id", Json::Int(road.id));
    view.Set("name", Json::Text(road.name));
    Json nodes = Json::Array();
    float length = 0.0f;
    for (std::size_t i = 0; i < road.nodes.size(); ++i) {
        const core::RoadNode& n = road.nodes[i];
        Json node = Json::Object();
        node.Set("x", Json::Number(n.x));
        node.Set("z", Json::Number(n.z));
        node.Set("width", Json::Number(n.width));
        node.Set("height", n.fixed ? Json::Number(n.height) : Json());
        nodes.Add(std::move(node));
        // The first node has no predecessor. The length adds straight distances in the x-z plane
        // and leaves heights out: nodes at (0, 0), (3, 4) and (3, 10) give 5 + 6 = 11. A road with
        // one node or none has length 0.
        if (i > 0) {
            const float dx = n.x - road.nodes[i - 1].x;
            const float dz = n.z - road.nodes[i - 1].z;
            const float squared = dx * dx + dz * dz;
            length += std::sqrt(squared);
        }
    }
    view.Set("nodes", std::move(nodes));
    view.Set("length", Json::Number(length));
    view.Set("profile", Json::Text(road.profile != 0 ? "crowned" : "flat"));
    view.Set("fit", Json::Text(road.fit != 0 ? "ramp" : "follow"));
    view.Set("shoulder", Json::Number(road.shoulder));
    view.Set("embankment", Json::Number(road.embankment));
    view.Set("max_grade", Json::Number(road.max_grade));
    view.Set("layer", LayerName(scene.terrain, road.layer));
    view.Set("clear_plants", Json::Bool(road.clear_plants));
    Json junctions = Json::Array();
    for (const core::RoadJunction& j : road.junctions) {
        Json junction = Json::Object();
        junction.Set("node", Json::Int(j.node));
        junction.Set("road", Json::Int(j.road));
        junction.Set("other_node", Json::Int(j.other_node));
        junctions.Add(std::move(junction));
    }
    view.Set("junctions", std::move(junctions));
    Json bridges = Json::Array();
    for (const core::RoadBridge& b : road.bridges) {
        Json bridge = Json::Object();
        bridge.Set("from", Json::Int(b.from));
        bridge.Set("to", Json::Int(b.to));
        bridge.Set("asset", Json::Text(b.asset));
        bridge.Set("deck", Json::Number(b.deck));
        bridges.Add(std::move(bridge));
    }
    view.Set("bridges", std::move(bridges));
    Json pieces = Json::Array();
    for (int id : road.pieces) pieces.Add(Json::Int(id));
    view.Set("pieces", std::move(pieces));
    view.Set("seed", Json::Int(road.seed));
    view.Set("generator", Json::Int(road.generator));
    return view;
}

Outcome ListRoads(const core::Scene& scene) {
    Json roads = Json::Array();
    for (const core::SceneRoad& road : scene.roads) roads.Add(RoadJson(scene, road));
    Json result = Json::Object();
    result.Set("roads", std::move(roads));
    // The cap travels with the list, so a caller can tell how many more roads fit before an upsert
    // is refused.
    result.Set("max", Json::Int(static_cast<std::int64_t>(MaxRoads)));
    return Outcome::Success(std::move(result));
}

// Checks the whole set before erasing, so it can work on the scene directly where RemoveRoads
// needs a copy: a failure on the last id still leaves the earlier regions in place.
Outcome RemoveRegions(core::Scene& scene, const std::set<int>& ids) {
    for (int id : ids) {
        if (FeatureById(scene.regions, id) == nullptr) return Missing("regiao", id);
        for (const core::SceneScatter& rule : scene.scatters) {
            // A rule that takes its area from the region would be left without one, so the first
            // such rule stops the deletion. The details name both ids, since it is the rule the
            // caller has to change.
            if (rule.region != id) continue;
            Json details = Json::Object();
            details.Set("region", Json::Int(id));
            details.Set("scatter_rule", Json::Int(rule.id));
            return Outcome::Failure(
                "invalid_argument",
                "A regra de distribuicao " + std::to_string(rule.id) + " usa a regiao " +
                    std::to_string(id) + ".",
                "Troque a area da regra (scatter_upsert com polygon) ou exclua a regra antes.",
                std::move(details));
        }
    }
    std::erase_if(scene.regions,
                  [&](const core::SceneRegion& region) { return ids.count(region.id) != 0; });
    Json result = Json::Object();
    result.Set("deleted", IdArray(ids));
    result.Set("hint", Json::Text("O que a regiao ja aplicou continua no relevo; history_revert da "
                                  "aplicacao desfaz."));
    return Outcome::Success(std::move(result));
}

// Materials and plants are stored as indices and shown as names, in the form UpsertRegion reads,
// so their lists can be edited and sent back.
Json RegionJson(const core::Scene& scene, const core::SceneRegion& region) {
    Json view = Json::Object();
    view.Set("id", Json::Int(region.id));
    view.Set("name", Json::Text(region.name));
    view.Set("polygon", Points(region.polygon));
    view.Set("priority", Json::Int(region.priority));
    view.Set("transition", Json::Number(region.transition));
    Json materials = Json::Array();
    for (const core::RegionMaterial& m : region.materials) {
        Json material = Json::Object();
        material.Set("layer", LayerName(scene.terrain, m.layer));
        material.Set("weight", Json::Number(m.weight));
        materials.Add(std::move(material));
    }
    view.Set("materials", std::move(materials));
    Json plants = Json::Array();
    for (const core::RegionPlant& p : region.plants) {
        Json plant = Json::Object();
        // The same bounds test LayerName makes for layers: an index that fits no species shows as
        // null and does not read past the list.
        const bool known =
            p.species >= 0 && static_cast<std::size_t>(p.species) < scene.terrain.species.size();
        plant.Set("species",
                  known
                      ? Json::Text(scene.terrain.species[static_cast<std::size_t>(p.species)].name)
                      : Json());
        plant.Set("cover", Json::Number(p.cover));
        plants.Add(std::move(plant));
    }
    view.Set("plants", std::move(plants));
    Json relief = Json::Object();
    relief.Set("amplitude", Json::Number(region.amplitude));
    relief.Set("scale", Json::Number(region.scale));
    relief.Set("seed", Json::Int(region.seed));
    relief.Set("offset", Json::Number(region.offset));
    view.Set("relief", std::move(relief));
    view.Set("generator", Json::Int(region.generator));
    return view;
}

Outcome ListRegions(const core::Scene& scene) {
    Json regions = Json::Array();
    for (const core::SceneRegion& region : scene.regions) regions.Add(RegionJson(scene, region));
    Json result = Json::Object();
    result.Set("regions", std::move(regions));
    result.Set("max", Json::Int(static_cast<std::int64_t>(MaxRegions)));
    return Outcome::Success(std::move(result));
}

// Deletes rules and, if asked, the objects they made, except those a person has taken over. An
// object that is spared stays in the scene after its rule has gone.
Outcome RemoveScatterRules(core::Scene& scene, const std::set<int>& ids, bool remove_instances) {
    std::set<int> objects;
    for (int id : ids) {
        if (FeatureById(scene.scatters, id) == nullptr) return Missing("regra de distribuicao", id);
        if (!remove_instances) continue;
        for (const core::SceneScattered& instance : scene.scattered) {
            // State 0 is the one ScatterJson counts as free. Instances in another state, counted
            // there as adjusted or removed, are passed over.
            if (instance.rule != id || instance.state != 0) continue;
            for (const core::SceneObject& object : scene.objects) {
                if (object.id != instance.object) continue;
                // The stored state is not enough to go by, so the object itself is compared with
                // its instance record before it is marked for erasing. Leaving this out could
                // delete something a person had moved.
                if (!generators::AdjustedByPerson(instance, object)) objects.insert(object.id);
                // Ends the search at the first object with that id. Each free instance walks the
                // object list up to there, so the cost grows with instances times objects.
                break;
            }
        }
    }
    // As in RemoveRoads, a copy takes the changes, because RemoveGenerated may still refuse over
    // an object hung on one of the instances. The rules then survive together with their objects.
    core::Scene copy = scene;
    std::erase_if(copy.scatters,
                  [&](const core::SceneScatter& rule) { return ids.count(rule.id) != 0; });
    int removed = 0;
    Outcome guarded = RemoveGenerated(copy, objects, removed);
    if (!guarded.ok) return guarded;
    // Comes last on the copy, when rules and objects have both been erased, so records that
    // pointed at either can be recognised.
    core::RemoveDanglingFeatures(copy);
    scene = std::move(copy);
    Json result = Json::Object();
    result.Set("deleted", IdArray(ids));
    result.Set("instances_removed", Json::Int(removed));
    return Outcome::Success(std::move(result));
}

Json ScatterJson(const core::Scene& scene, const core::SceneScatter& rule) {
    Json view = Json::Object();
    view.Set("id", Json::Int(rule.id));
    view.Set("name", Json::Text(rule.name));
    // Stored 0 means the rule has its own polygon, so the view shows null and not an id that names
    // nothing.
    view.Set("region", rule.region != 0 ? Json::Int(rule.region) : Json());
    view.Set("polygon", Points(rule.polygon));
    Json assets = Json::Array();
    for (const core::ScatterAsset& a : rule.assets) {
        Json asset = Json::Object();
        asset.Set("asset", Json::Text(a.asset));
        asset.Set("weight", Json::Number(a.weight));
        assets.Add(std::move(asset));
    }
    view.Set("assets", std::move(assets));
    view.Set("density", Json::Number(rule.density));
    view.Set("seed", Json::Int(rule.seed));
    view.Set("generator", Json::Int(rule.generator));
    view.Set("min_distance", Json::Number(rule.min_distance));
    view.Set("max_slope", Json::Number(rule.max_slope));
    view.Set("min_height", Json::Number(rule.min_height));
    view.Set("max_height", Json::Number(rule.max_height));
    view.Set("water_distance", Json::Number(rule.water_distance));
    view.Set("road_distance", Json::Number(rule.road_distance));
    Json exclusions = Json::Array();
    for (const auto& zone : rule.exclusions) exclusions.Add(Points(zone));
    view.Set("exclusions", std::move(exclusions));
    view.Set("align_normal", Json::Number(rule.align_normal));
    // Gives yaw and scale the min and max form that UpsertScatter reads, with the values as
    // stored.
    auto range = [](float low, float high) {
        Json r = Json::Object();
        r.Set("min", Json::Number(low));
        r.Set("max", Json::Number(high));
        return r;
    };
    view.Set("yaw", range(rule.yaw_min, rule.yaw_max));
    view.Set("scale", range(rule.scale_min, rule.scale_max));
    view.Set("solid", Json::Bool(rule.solid));
    // The position in the array is the state: 0 free, 1 adjusted, 2 removed. The counts are worked
    // out from the scattered records on each call, so they cannot drift from the scene, at the
    // price of one walk through the records per rule.
    std::int64_t counts[3] = {0, 0, 0};
    for (const core::SceneScattered& instance : scene.scattered) {
        // The bound keeps a state the array has no place for from being used as an index; such a
        // record is left out of the three counts.
        if (instance.rule == rule.id && instance.state < 3) ++counts[instance.state];
    }
    Json instances = Json::Object();
    instances.Set("free", Json::Int(counts[0]));
    instances.Set("adjusted", Json::Int(counts[1]));
    instances.Set("removed", Json::Int(counts[2]));
    view.Set("instances", std::move(instances));
    return view;
}

Outcome ListScatter(const core::Scene& scene) {
    Json rules = Json::Array();
    for (const core::SceneScatter& rule : scene.scatters) rules.Add(ScatterJson(scene, rule));
    Json result = Json::Object();
    result.Set("rules", std::move(rules));
    result.Set("max", Json::Int(static_cast<std::int64_t>(MaxRules)));
    return Outcome::Success(std::move(result));
}

}  // namespace quorin::authoring
