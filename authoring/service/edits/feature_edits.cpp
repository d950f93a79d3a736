// Roads, regions and scatter rules: roads.upsert, regions.upsert and
// scatter.upsert change only parameters; roads.bake, regions.apply and
// scatter.run hand the draft to their generators (as jobs); the deletes keep
// whatever a person hung on or adjusted among the generated objects.

#include "authoring/service/edits/feature_edits.h"

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "authoring/generators/regions.h"
#include "authoring/generators/roads.h"
#include "authoring/generators/scatter.h"
#include "authoring/service/edits/edit_values.h"
#include "authoring/service/edits/feature_helpers.h"
#include "authoring/service/edits/world_edits.h"
#include "core/scene/features.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"

namespace quorin::authoring {

using core::Json;

namespace {

// Each list's limit, which the lists report as "max".
constexpr std::int64_t MaxFeatures = 64;
// Printed by FromReport after the generator's name, as in "roads-1".
constexpr int GeneratorVersion = 1;
constexpr const char* NoAssetTable = "O catalogo de assets nao chegou ao gerador.";
constexpr const char* LayersHint = "Veja as camadas em world_info ou crie com surface_layers.";

// Anything but a number gives seed 1. A number keeps its low 32 bits, so -1 becomes 4294967295.
std::uint32_t SeedOf(const Json& value) {
    return value.type == Json::TypeNumber ? static_cast<std::uint32_t>(value.IntOr(0)) : 1u;
}

// Duplicates collapse and the ids come out ascending: [7, 3, 7] becomes {3, 7}. Entries that are
// not numbers become 0 and are then looked up like any other id. A value that is not an array
// gives an empty set, with which a delete removes nothing.
std::set<int> IdSet(const Json& ids) {
    std::set<int> set;
    if (ids.type != Json::TypeArray) return set;
    for (const Json& id : ids.items) set.insert(IdOr0(id));
    return set;
}

// Ids are listed in ascending order, not in the order the client sent them.
Json IdArray(const std::set<int>& ids) {
    Json array = Json::Array();
    for (int id : ids) array.Add(Json::Int(id));
    return array;
}

// Positions must match terrain.layers: ChooseIndex answers a position in this list, and that
// number is what roads and regions store as their layer.
std::vector<std::string> LayerNames(const core::Terrain& terrain) {
    std::vector<std::string> names;
    for (const auto& layer : terrain.layers) names.push_back(layer.name);
    return names;
}

// Same rule as LayerNames: the position here is the species index that a region's plants store.
std::vector<std::string> SpeciesNames(const core::Terrain& terrain) {
    std::vector<std::string> names;
    for (const auto& species : terrain.species) names.push_back(species.name);
    return names;
}

// Returns a pointer into the vector itself, so it holds only until the list grows, shrinks or is
// replaced. nullptr means no feature has that id.
template <class Feature>
Feature* FeatureById(std::vector<Feature>& list, int id) {
    for (Feature& feature : list) {
        if (feature.id == id) return &feature;
    }
    return nullptr;
}

// The feature an upsert names: the one of "id", which demands a base revision,
// or else a new one with the scene's next id and a counted default name,
// appended once `required` accepts the arguments and the list has room.
template <class Feature, class Required>
Outcome Target(EditContext& context, std::vector<Feature>& list, const Json& given,
               const char* action, const char* kind, Required&& required, const char* prefix,
               const char* plural, Feature*& feature, bool& created) {
    core::Scene& scene = context.draft;
    // The presence of "id" alone chooses between changing and creating. An id that matches nothing
    // is refused as not found and does not create a feature under that number.
    if (given.Has("id")) {
        Outcome base = NeedBase(context, action);
        if (!base.ok) return base;
        const int id = IdOr0(given.At("id"));
        feature = FeatureById(list, id);
        return feature != nullptr ? Outcome::Success() : Missing(kind, id);
    }
    // Runs before anything in the scene is touched, so a refused creation uses up no id and adds
    // nothing to the list.
    Outcome accepted = required();
    if (!accepted.ok) return accepted;
    constexpr std::size_t limit = MaxFeatures;
    // Only creation is limited; a feature of a full list can still be changed.
    if (list.size() >= limit) {
        return Outcome::Failure("limit_exceeded",
                                "O mapa ja tem " + std::to_string(limit) + " " + plural + ".");
    }
    Feature fresh;
    // The counter belongs to the scene and serves roads, regions and scatter rules alike, so ids
    // within one list may have gaps.
    fresh.id = scene.nextId++;
    // Numbered by the list's size, not by the id: the fourth road is "Estrada 4". After a deletion
    // the same name can come up again, so the id is what identifies a feature.
    fresh.name = prefix + std::to_string(list.size() + 1);
    list.push_back(std::move(fresh));
    // Taken after push_back, which may move the whole vector. The pointer stays good while the
    // caller fills in the fields, as long as nothing more is appended to this list.
    feature = &list.back();
    created = true;
    return Outcome::Success();
}

// An upsert's answer: the view under `key`, whether it was created, and the
// reminder that only parameters changed.
Outcome Upserted(const char* key, Json view, bool created, const char* hint) {
    Json result = Json::Object();
    result.Set(key, std::move(view));
    result.Set("created", Json::Bool(created));
    result.Set("hint", Json::Text(hint));
    return Outcome::Success(std::move(result));
}

using Generator = generators::Report (*)(core::Scene&, int, const AssetTable&);

// roads.bake and scatter.run: the generator over the draft for "id" with the
// context's asset table.
Outcome RunGenerator(EditContext& context, const Json& arguments, const char* action,
                     Generator generator, const char* name) {
    Outcome base = NeedBase(context, action);
    if (!base.ok) return base;
    // The generator takes the table by reference, so it must exist before the call. Its absence is
    // reported as an internal error because no argument of the client could cure it.
    if (context.assets == nullptr) return Outcome::Failure("internal", NoAssetTable);
    // The generator works directly on the draft; the report only carries its counts or the reason
    // it refused.
    return FromReport(generator(context.draft, IdOr0(arguments.At("id")), *context.assets), name,
                      GeneratorVersion);
}

// ---- roads ----

Outcome UpsertRoad(EditContext& context, const Json& arguments) {
    // Fields go straight onto the draft's road as they are read, and absent keys keep their
    // values. A refusal further down, such as an unknown layer, therefore returns with the earlier
    // fields already changed and, for a new road, with the road already in the list.
    core::Scene& scene = context.draft;
    const Json& given = arguments.At("road");
    core::SceneRoad* road = nullptr;
    bool created = false;
    // Called by Target only when a road is being created. It asks for an array and no more; the
    // number of nodes named in the message is not counted here.
    auto nodes = [&] {
        return given.At("nodes").type == Json::TypeArray
                   ? Outcome::Success()
                   : Invalid("road.nodes", "Uma estrada nova precisa dos nos (2 a 256).", "");
    };
    Outcome target = Target(context, scene.roads, given, "alterar uma estrada", "estrada", nodes,
                            "Estrada ", "estradas", road, created);
    if (!target.ok) return target;
    if (given.Has("name")) road->name = given.At("name").TextOr("");
    // A given list replaces the old one as a whole. Junctions and bridges refer to nodes by index,
    // and they are not renumbered when the nodes change.
    if (given.Has("nodes")) {
        road->nodes.clear();
        for (const Json& n : given.At("nodes").items) {
            core::RoadNode node;
            node.x = RealOr(n.At("x"), 0.0f);
            node.z = RealOr(n.At("z"), 0.0f);
            node.width = RealOr(n.At("width"), 6.0f);
            // A numeric height pins the node; any other value, or none, leaves it free with height
            // 0. So {"x": 10, "z": 5} gives width 6, fixed false and height 0, and RoadJson shows
            // whether the height counts.
            node.fixed = n.At("height").type == Json::TypeNumber;
            node.height = RealOr(n.At("height"), 0.0f);
            road->nodes.push_back(node);
        }
    }
    // Two-way choices: any text other than "crowned" means flat, and any fit other than "ramp"
    // means follow, the words RoadJson prints back.
    if (given.Has("profile")) road->profile = given.At("profile").TextOr("") == "crowned" ? 1 : 0;
    if (given.Has("fit")) road->fit = given.At("fit").TextOr("") == "ramp" ? 1 : 0;
    // A key that is present but not a number sets 0 in these fields; it does not keep the old
    // value.
    if (given.Has("shoulder")) road->shoulder = RealOr(given.At("shoulder"), 0.0f);
    if (given.Has("embankment")) road->embankment = RealOr(given.At("embankment"), 0.0f);
    if (given.Has("max_grade")) road->max_grade = RealOr(given.At("max_grade"), 0.0f);
    if (given.Has("clear_plants")) road->clear_plants = given.At("clear_plants").BoolOr(true);
    if (given.Has("seed")) road->seed = SeedOf(given.At("seed"));
    if (given.Has("layer")) {
        const Json& layer = given.At("layer");
        const std::string text = layer.TextOr("");
        // An empty text or a value that is not text clears the layer. The stored -1 is outside the
        // list, so LayerName prints no name for it.
        if (layer.type != Json::TypeText || text.empty()) {
            road->layer = -1;
        } else {
            // With layers "grama" and "rocha", both "rocha" and "1" give index 1. The index is
            // stored, not the name.
            road->layer = ChooseIndex(text, LayerNames(scene.terrain));
            if (road->layer < 0) {
                return Invalid("road.layer", "O mapa nao tem a camada '" + text + "'.", LayersHint);
            }
        }
    }
    if (given.Has("junctions")) {
        // Replaced as a whole and stored as given: whether the other road and its node exist is
        // not looked up here.
        road->junctions.clear();
        for (const Json& j : given.At("junctions").items) {
            road->junctions.push_back(
                {IdOr0(j.At("node")), IdOr0(j.At("road")), IdOr0(j.At("other_node"))});
        }
    }
    if (given.Has("bridges")) {
        // "from" and "to" are read as whole numbers, and a missing deck becomes 0. The asset id is
        // not looked up in the library here, unlike the assets of a scatter rule.
        road->bridges.clear();
        for (const Json& b : given.At("bridges").items) {
            road->bridges.push_back({IdOr0(b.At("from")), IdOr0(b.At("to")),
                                     b.At("asset").TextOr(""), RealOr(b.At("deck"), 0.0f)});
        }
    }
    // The view is taken after the last field, so the client gets back the values as stored, with
    // defaults filled in.
    return Upserted("road", RoadJson(scene, *road), created,
                    "O traçado mudou so os parametros: roads_bake aplica ao relevo.");
}

Outcome DeleteRoads(EditContext& context, const Json& arguments) {
    // Checked before the ids are read. Deleting always acts on existing features, so there is no
    // case without a base, as there is for an upsert that creates.
    Outcome base = NeedBase(context, "excluir estradas");
    if (!base.ok) return base;
    // Generated pieces go with the road unless the client says otherwise.
    return RemoveRoads(context.draft, IdSet(arguments.At("ids")),
                       arguments.At("remove_pieces").BoolOr(true));
}

Outcome BakeRoad(EditContext& context, const Json& arguments) {
    // The phrase is the end of the message NeedBase gives when the base revision is missing.
    return RunGenerator(context, arguments, "assar uma estrada (ela muda o relevo)",
                        generators::BakeRoad, "roads");
}

// ---- regions ----

Outcome UpsertRegion(EditContext& context, const Json& arguments) {
    // Follows the same course as UpsertRoad: Target finds or appends the region, then the keys
    // present are written one by one onto the draft.
    core::Scene& scene = context.draft;
    const Json& given = arguments.At("region");
    core::SceneRegion* region = nullptr;
    bool created = false;
    // Tested only for a new region, and only for being an array; an existing region may be changed
    // without sending its polygon again.
    auto polygon = [&] {
        return given.At("polygon").type == Json::TypeArray
                   ? Outcome::Success()
                   : Invalid("region.polygon",
                             "Uma regiao nova precisa do poligono (3 a 64 pontos).", "");
    };
    Outcome target = Target(context, scene.regions, given, "alterar uma regiao", "regiao", polygon,
                            "Regiao ", "regioes", region, created);
    if (!target.ok) return target;
    if (given.Has("name")) region->name = given.At("name").TextOr("");
    if (given.Has("polygon")) region->polygon = ReadPoints(given.At("polygon"));
    if (given.Has("priority")) region->priority = IdOr0(given.At("priority"));
    if (given.Has("transition")) region->transition = RealOr(given.At("transition"), 0.0f);
    // The whole list is replaced. Each layer is resolved to its index in the map as it is now, and
    // a weight left out counts as 1. An unknown layer stops the loop with the entries before it
    // already stored.
    if (given.Has("materials")) {
        region->materials.clear();
        const std::vector<std::string> names = LayerNames(scene.terrain);
        for (const Json& m : given.At("materials").items) {
            const std::string layer = m.At("layer").TextOr("");
            const int index = ChooseIndex(layer, names);
            if (index < 0) {
                return Invalid("region.materials", "O mapa nao tem a camada '" + layer + "'.", "");
            }
            region->materials.push_back({index, RealOr(m.At("weight"), 1.0f)});
        }
    }
    // Works as the materials do, with species in place of layers and a cover of 1 when none is
    // given.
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
            region->plants.push_back({index, RealOr(p.At("cover"), 1.0f)});
        }
    }
    // Merged key by key, unlike the lists above: {"offset": 2} changes the offset and keeps
    // amplitude, scale and seed. A "relief" that is not an object is ignored.
    if (const Json& relief = given.At("relief"); relief.type == Json::TypeObject) {
        if (relief.Has("amplitude")) region->amplitude = RealOr(relief.At("amplitude"), 0.0f);
        if (relief.Has("scale")) region->scale = RealOr(relief.At("scale"), 0.0f);
        if (relief.Has("offset")) region->offset = RealOr(relief.At("offset"), 0.0f);
        if (relief.Has("seed")) region->seed = SeedOf(relief.At("seed"));
    }
    return Upserted("region", RegionJson(scene, *region), created,
                    "So os parametros mudaram: regions_apply aplica ao relevo, material e "
                    "plantas.");
}

Outcome DeleteRegions(EditContext& context, const Json& arguments) {
    Outcome base = NeedBase(context, "excluir regioes");
    if (!base.ok) return base;
    return RemoveRegions(context.draft, IdSet(arguments.At("ids")));
}

Outcome ApplyRegions(EditContext& context, const Json& arguments) {
    Outcome base = NeedBase(context, "aplicar regioes (elas mudam relevo, material e plantas)");
    if (!base.ok) return base;
    // Kept as a list, so the order and any repeats in the request reach the generator, where IdSet
    // would have sorted and merged them.
    std::vector<int> ids;
    for (const Json& id : arguments.At("ids").items) ids.push_back(IdOr0(id));
    generators::RegionChannels channels;
    // Each channel is on unless the arguments turn it off, so a call with none of these keys
    // applies all three. Here "relief" is a switch, while in an upsert it is an object of
    // parameters.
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
    // A new rule needs assets and an area; the assets are asked for first, so a request lacking
    // both hears about them alone.
    auto area = [&] {
        if (given.At("assets").type != Json::TypeArray) {
            return Invalid("rule.assets", "Uma regra nova precisa dos assets (1 a 16).", "");
        }
        // Any value under "region" names an area here; the validity judges it.
        if (!given.Has("region") && given.At("polygon").type != Json::TypeArray) {
            return Invalid("rule.polygon", "Uma regra nova precisa de uma area: region ou polygon.",
                           "");
        }
        return Outcome::Success();
    };
    Outcome target = Target(context, scene.scatters, given, "alterar uma regra de distribuicao",
                            "regra de distribuicao", area, "Distribuicao ",
                            "regras de distribuicao", rule, created);
    if (!target.ok) return target;
    if (given.Has("name")) rule->name = given.At("name").TextOr("");
    // A rule has one area, either a region or its own polygon. Naming a region drops the polygon,
    // but region 0 leaves it in place.
    if (given.Has("region")) {
        rule->region = IdOr0(given.At("region"));
        if (rule->region != 0) rule->polygon.clear();
    }
    // Read after "region", so when both are given the polygon wins and the region goes back to 0.
    // Swapping the two blocks would reverse that.
    if (given.Has("polygon")) {
        rule->polygon = ReadPoints(given.At("polygon"));
        rule->region = 0;
    }
    if (given.Has("assets")) {
        rule->assets.clear();
        for (const Json& a : given.At("assets").items) {
            // An asset without a weight counts as 1. The list is filled before the library check
            // below, so a refused asset is already in the draft's rule when the edit returns.
            rule->assets.push_back({a.At("asset").TextOr(""), RealOr(a.At("weight"), 1.0f)});
        }
        // The library is asked only about the assets this call names.
        for (const core::ScatterAsset& a : rule->assets) {
            if (context.world.FindAsset(a.asset) == nullptr) {
                return Invalid("rule.assets", "O asset '" + a.asset + "' nao esta na biblioteca.",
                               "Veja assets_list.");
            }
        }
    }
    // Pairs each key with the member it sets. The pointers reach into the draft's own rule and
    // stay valid because the list of rules does not change during this call.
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
    // The current value is the fallback, so a key that is absent or not a number leaves the field
    // as it was. The real fields of roads fall back to 0 instead.
    for (const auto& r : reals) *r.field = RealOr(given.At(r.key), *r.field);
    if (given.Has("seed")) rule->seed = SeedOf(given.At("seed"));
    if (given.Has("solid")) rule->solid = given.At("solid").BoolOr(true);
    // Either end can be sent alone: {"max": 90} keeps the current minimum. The values are stored
    // as given, without unit conversion or a check that the minimum is below the maximum; the
    // scale below follows the same rule.
    if (const Json& yaw = given.At("yaw"); yaw.type == Json::TypeObject) {
        rule->yaw_min = RealOr(yaw.At("min"), rule->yaw_min);
        rule->yaw_max = RealOr(yaw.At("max"), rule->yaw_max);
    }
    if (const Json& scale = given.At("scale"); scale.type == Json::TypeObject) {
        rule->scale_min = RealOr(scale.At("min"), rule->scale_min);
        rule->scale_max = RealOr(scale.At("max"), rule->scale_max);
    }
    if (given.Has("exclusions")) {
        // Each zone is a polygon of its own, and the new set replaces the old. An empty array
        // clears them all.
        rule->exclusions.clear();
        for (const Json& zone : given.At("exclusions").items) {
            rule->exclusions.push_back(ReadPoints(zone));
        }
    }
    return Upserted("rule", ScatterJson(scene, *rule), created,
                    "So os parametros mudaram: scatter_run gera ou atualiza as instancias.");
}

// Instances are removed by default, but those a person adjusted stay in the map;
// RemoveScatterRules decides which.
Outcome DeleteScatter(EditContext& context, const Json& arguments) {
    Outcome base = NeedBase(context, "excluir regras de distribuicao");
    if (!base.ok) return base;
    return RemoveScatterRules(context.draft, IdSet(arguments.At("ids")),
                              arguments.At("remove_instances").BoolOr(true));
}

Outcome RunScatter(EditContext& context, const Json& arguments) {
    return RunGenerator(context, arguments,
                        "rodar uma regra de distribuicao (ela cria e move objetos)",
                        generators::RunScatter, "scatter");
}

// FindEdit consults this table before the others, so a name added here hides the same name in
// them. Each entry needs the exact signature of Edit.
constexpr EditEntry FeatureEdits[] = {
    {"roads.upsert", UpsertRoad},      {"roads.delete", DeleteRoads},
    {"roads.bake", BakeRoad},          {"regions.upsert", UpsertRegion},
    {"regions.delete", DeleteRegions}, {"regions.apply", ApplyRegions},
    {"scatter.upsert", UpsertScatter}, {"scatter.delete", DeleteScatter},
    {"scatter.run", RunScatter},
};

}  // namespace

// nullptr tells FindEdit to go on to the building edits.
Edit FindFeatureEdit(const std::string& operation) {
    return LookupEdit(FeatureEdits, std::size(FeatureEdits), operation);
}

// ---- helpers ----

std::vector<core::FeaturePoint> ReadPoints(const Json& value) {
    std::vector<core::FeaturePoint> points;
    // A value that is not an array reads as no points, and a missing coordinate as 0, so callers
    // get a list in all cases and its size has to be judged elsewhere.
    if (value.type != Json::TypeArray) return points;
    for (const Json& p : value.items)
        points.push_back({RealOr(p.At("x"), 0.0f), RealOr(p.At("z"), 0.0f)});
    return points;
}

// The counterpart of ReadPoints: what it prints can be sent back as a polygon or an exclusion
// zone, in the same order.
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

// `kind` completes a Portuguese sentence that begins with "Nenhuma", so it has to be a feminine
// noun, as "estrada", "regiao" and "regra de distribuicao" are.
Outcome Missing(const char* kind, int id) {
    Json details = Json::Object();
    details.Set("id", Json::Int(id));
    return Outcome::Failure("not_found",
                            std::string("Nenhuma ") + kind + " com id " + std::to_string(id) + ".",
                            "Veja a lista correspondente.", std::move(details));
}

// Searches all the objects for a conflict before erasing one, so a refusal leaves the scene as it
// was. `removed` is written only on success.
Outcome RemoveGenerated(core::Scene& scene, const std::set<int>& ids, int& removed) {
    for (const core::SceneObject& object : scene.objects) {
        // Only an object that would stay behind blocks the removal. With ids {10, 11}, object 11
        // hanging on 10 goes with it, but object 12 hanging on 10 would lose its parent and causes
        // the refusal.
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
    const std::size_t before = scene.objects.size();
    std::erase_if(scene.objects,
                  [&](const core::SceneObject& object) { return ids.count(object.id) != 0; });
    // Counts what was really erased, so an id whose object is already gone does not add to the
    // number.
    removed = static_cast<int>(before - scene.objects.size());
    // Must follow the erase: only then are the joints that held a removed object left dangling.
    core::RemoveDanglingJoints(scene);
    return Outcome::Success();
}

Json LayerName(const core::Terrain& terrain, int index) {
    // The sign is tested before the cast, since -1 as an unsigned number would be huge. An index
    // outside the list gives a default Json value in place of a name.
    if (index < 0 || static_cast<std::size_t>(index) >= terrain.layers.size()) return Json();
    return Json::Text(terrain.layers[static_cast<std::size_t>(index)].name);
}

Outcome FromReport(const generators::Report& report, const char* name, int version) {
    // A generator may refuse without a code; the client then sees "invalid_argument". The counts
    // and details are passed on only when it succeeds.
    if (!report.ok) {
        return Outcome::Failure(report.code.empty() ? "invalid_argument" : report.code,
                                report.message);
    }
    Json result = Json::Object();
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

namespace {

// Removes the features of `ids` and the generated `objects` on a copy, prunes
// the references left pointing nowhere, and only then takes the copy:
// {"deleted", `counted`: the objects removed}.
template <class Feature>
Outcome DropFeatures(core::Scene& scene, std::vector<Feature> core::Scene::*list,
                     const std::set<int>& ids, const std::set<int>& objects, const char* counted) {
    // The copy lets a conflict found by RemoveGenerated return with the caller's scene unchanged,
    // although the features were already erased from the copy. The price is one copy of the whole
    // scene per call.
    core::Scene copy = scene;
    std::erase_if(copy.*list, [&](const Feature& feature) { return ids.count(feature.id) != 0; });
    int removed = 0;
    Outcome guarded = RemoveGenerated(copy, objects, removed);
    if (!guarded.ok) return guarded;
    // Runs once both the features and the objects are gone, so it sees the references to either
    // that no longer lead anywhere.
    core::RemoveDanglingFeatures(copy);
    scene = std::move(copy);
    Json result = Json::Object();
    // Repeats the ids requested, not those found. That is accurate because the callers first
    // refuse any id without a feature.
    result.Set("deleted", IdArray(ids));
    result.Set(counted, Json::Int(removed));
    return Outcome::Success(std::move(result));
}

// {key: the view of every feature in list order, "max": 64}.
template <class Feature>
Outcome ListOf(const core::Scene& scene, const std::vector<Feature>& list, const char* key,
               Json (*view)(const core::Scene&, const Feature&)) {
    // The view functions share one signature, so the three lists differ only in the key and the
    // function passed.
    Json views = Json::Array();
    for (const Feature& feature : list) views.Add(view(scene, feature));
    Json result = Json::Object();
    result.Set(key, std::move(views));
    result.Set("max", Json::Int(MaxFeatures));
    return Outcome::Success(std::move(result));
}

}  // namespace

Outcome RemoveRoads(core::Scene& scene, const std::set<int>& ids, bool remove_pieces) {
    // Collects the pieces of all the roads before removing any, and a set counts a piece listed
    // twice only once. An unknown id returns early, when nothing has changed yet.
    std::set<int> pieces;
    for (int id : ids) {
        core::SceneRoad* road = FeatureById(scene.roads, id);
        if (road == nullptr) return Missing("estrada", id);
        // When pieces are to be kept the set stays empty: the roads go and their objects remain in
        // the map as they are.
        if (remove_pieces) pieces.insert(road->pieces.begin(), road->pieces.end());
    }
    return DropFeatures(scene, &core::Scene::roads, ids, pieces, "pieces_removed");
}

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
        // A free node prints no number here, even though its record holds one, so a client can
        // send the nodes back without pinning them.
        node.Set("height", n.fixed ? Json::Number(n.height) : Json());
        nodes.Add(std::move(node));
        // The length adds straight distances between neighbouring nodes on the ground plane,
        // leaving height out: nodes at (0, 0), (3, 4) and (3, 10) give 5 + 6 = 11. A road with
        // fewer than two nodes has length 0.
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
    // The name is looked up in the map's current layers, while the road itself holds only an
    // index.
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
    // Ids of the objects generated for this road, the same ones RemoveRoads takes out when asked
    // to remove the pieces.
    Json pieces = Json::Array();
    for (int id : road.pieces) pieces.Add(Json::Int(id));
    view.Set("pieces", std::move(pieces));
    view.Set("seed", Json::Int(road.seed));
    view.Set("generator", Json::Int(road.generator));
    return view;
}

Outcome ListRoads(const core::Scene& scene) {
    return ListOf(scene, scene.roads, "roads", RoadJson);
}

// Needs no copy of the scene: every id is checked first, and the erase after the loop cannot be
// refused. A failure on the second id therefore leaves the first region in place.
Outcome RemoveRegions(core::Scene& scene, const std::set<int>& ids) {
    for (int id : ids) {
        if (FeatureById(scene.regions, id) == nullptr) return Missing("regiao", id);
        for (const core::SceneScatter& rule : scene.scatters) {
            // A region in use is refused, not cut loose, because the rule would be left without
            // its area. The answer names the first such rule, so a client with several meets them
            // one call at a time.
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
    // The answer has no count of objects, since deleting a region removes none.
    result.Set("deleted", IdArray(ids));
    result.Set("hint", Json::Text("O que a regiao ja aplicou continua no relevo; history_revert da "
                                  "aplicacao desfaz."));
    return Outcome::Success(std::move(result));
}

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
        // Same bounds test as LayerName, with the sign checked before the cast. A plant whose
        // species index is out of range keeps its entry and its cover but shows no name.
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
    // Grouped under the same keys that UpsertRegion reads, so this object can be sent back as it
    // is.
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
    return ListOf(scene, scene.regions, "regions", RegionJson);
}

Outcome RemoveScatterRules(core::Scene& scene, const std::set<int>& ids, bool remove_instances) {
    // Gathers the objects that may go; the rules themselves are erased later, by DropFeatures.
    // Nothing in the scene changes during the loops.
    std::set<int> objects;
    for (int id : ids) {
        if (FeatureById(scene.scatters, id) == nullptr) return Missing("regra de distribuicao", id);
        // Placed after the lookup, so an unknown rule is refused even when its instances are to
        // stay.
        if (!remove_instances) continue;
        for (const core::SceneScattered& instance : scene.scattered) {
            // Only state 0, shown as "free" by ScatterJson, can be removed. Instances recorded as
            // adjusted or removed are passed over.
            if (instance.rule != id || instance.state != 0) continue;
            for (const core::SceneObject& object : scene.objects) {
                if (object.id != instance.object) continue;
                // The recorded state may lag behind the object, so the object itself is compared
                // with its instance too. One that a person has changed stays in the map though its
                // state is still 0.
                if (!generators::AdjustedByPerson(instance, object)) objects.insert(object.id);
                // One object answers to an instance, so the search ends there. An instance whose
                // object no longer exists finds none and adds nothing.
                break;
            }
        }
    }
    return DropFeatures(scene, &core::Scene::scatters, ids, objects, "instances_removed");
}

Json ScatterJson(const core::Scene& scene, const core::SceneScatter& rule) {
    Json view = Json::Object();
    view.Set("id", Json::Int(rule.id));
    view.Set("name", Json::Text(rule.name));
    // 0 means that the rule has no region and works from its polygon.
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
    // Gives yaw and scale the same "min" and "max" shape that UpsertScatter reads.
    auto range = [](float low, float high) {
        Json r = Json::Object();
        r.Set("min", Json::Number(low));
        r.Set("max", Json::Number(high));
        return r;
    };
    view.Set("yaw", range(rule.yaw_min, rule.yaw_max));
    view.Set("scale", range(rule.scale_min, rule.scale_max));
    view.Set("solid", Json::Bool(rule.solid));
    // The state serves as the index: 0 free, 1 adjusted, 2 removed. Instances in states 0, 0, 1
    // and 2 give counts of 2, 1 and 1; a state of 3 or more is left out, which also keeps the
    // index inside the array.
    std::int64_t counts[3] = {0, 0, 0};
    for (const core::SceneScattered& instance : scene.scattered) {
        if (instance.rule == rule.id && instance.state < 3) ++counts[instance.state];
    }
    Json instances = Json::Object();
    instances.Set("free", Json::Int(counts[0]));
    instances.Set("adjusted", Json::Int(counts[1]));
    instances.Set("removed", Json::Int(counts[2]));
    view.Set("instances", std::move(instances));
    return view;
}

// Each rule's view scans all the scattered instances, so the cost of this list grows with rules
// times instances.
Outcome ListScatter(const core::Scene& scene) {
    return ListOf(scene, scene.scatters, "rules", ScatterJson);
}

}  // namespace quorin::authoring
