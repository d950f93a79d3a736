// The world at a glance: the build's fixed contract (world.capabilities),
// what is open (world.info), a computed overview (world.summary) and the id
// that names the open world.

#include <algorithm>
#include <cmath>
#include <map>

#include "authoring/protocol_versions.h"
#include "authoring/service/core/authoring_service.h"
#include "authoring/service/edits/element_views.h"
#include "core/foundation/path_text.h"
#include "core/scene/object_pose.h"
#include "core/world/world.h"

namespace quorin::authoring {

namespace {

using core::Json;

// Forward slashes on every system, as UTF-8.
std::string GenericUtf8(const std::filesystem::path& path) {
    // In C++20 this is a string of char8_t, which does not convert to std::string, so the bytes
    // are copied over unchanged.
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

Json TextArray(std::initializer_list<const char*> texts) {
    Json list = Json::Array();
    for (const char* text : texts) list.Add(Json::Text(text));
    return list;
}

// The table holds every limit as a double, and the loop writes whole values as integers and the
// rest as numbers: 600 goes out as an integer, the smallest scale as a fraction.
Json Limits() {
    struct Limit {
        const char* key;
        double value;
    };
    // The smallest scale is the single-precision 0.1 widened to double, slightly above decimal
    // 0.1. Some entries repeat numbers used elsewhere and must change with them:
    // samples_per_request is MaxSamples in terrain_sampling.cpp, and the water counts are those of
    // ListWater.
    const Limit limits[] = {
        {"objects_per_map", 600},
        {"hierarchy_depth", 8},
        {"scale_min", static_cast<double>(0.1f)},
        {"scale_max", 4},
        {"name_max_bytes", 64},
        {"terrain_extent_min", 8},
        {"terrain_extent_max", 2048},
        {"terrain_resolution_max", 2048},
        {"height_floor", -4000},
        {"height_ceiling", 8000},
        {"material_layers", 4},
        {"plant_species", 32},
        {"water_bodies", 16},
        {"seas", 1},
        {"waterfalls", 16},
        {"joints", 256},
        {"objects_per_window", 4800},
        {"objects_per_cell", 600},
        {"cell_size", 256},
        {"cell_samples", 257},
        {"world_cells_per_axis", 64},
        {"window_cells", 3},
        {"page", 200},
        {"samples_per_request", 16384},
        {"batch", 256},
    };
    Json j = Json::Object();
    for (const Limit& limit : limits) {
        j.Set(limit.key, limit.value == std::floor(limit.value)
                             ? Json::Int(static_cast<std::int64_t>(limit.value))
                             : Json::Number(limit.value));
    }
    return j;
}

}  // namespace

// Reads nothing of the open scene: apart from the older protocols and the tool families, which
// come from their own lists, the answer is made of constants. A change to the scene format or the
// axes must therefore be repeated here by hand.
Outcome AuthoringService::Capabilities(const Json& arguments) {
    (void)arguments;
    Json versions = Json::Object();
    versions.Set("engine", Json::Text("0.20.0"));
    versions.Set("server", Json::Text("0.1.0"));
    versions.Set("bridge", Json::Text("quorin-bridge/1"));
    versions.Set("scene_format", Json::Text("QUORIN_SCENE_33"));
    Json mcp = Json::Array();
    mcp.Add(Json::Text("2026-07-28"));
    for (const std::string& legacy : LegacyProtocols()) mcp.Add(Json::Text(legacy));
    versions.Set("mcp", std::move(mcp));

    Json units = Json::Object();
    units.Set("length", Json::Text("metro"));
    units.Set("angle", Json::Text("grau"));
    units.Set("time", Json::Text("segundo"));
    units.Set("hour", Json::Text("hora do dia, 0 a 24"));
    units.Set("weights", Json::Text("0 a 1"));

    // These agree with one another: with +X east and +Y up, a right-handed system has +Z pointing
    // south, so north is -Z. It is also why the rows of SampleTerrain, in growing z, run from
    // north to south.
    Json axes = Json::Object();
    axes.Set("up", Json::Text("+Y"));
    axes.Set("east", Json::Text("+X"));
    axes.Set("north", Json::Text("-Z"));
    axes.Set("handedness", Json::Text("destro"));
    axes.Set("origin", Json::Text("centro do mapa em (0, 0); o relevo cobre [-largura/2, "
                                  "largura/2] x [-profundidade/2, profundidade/2]"));
    axes.Set("root_y", Json::Text("o y de um objeto raiz e a altura sobre o chao sob o centro "
                                  "dele; o de um filho e no espaco do pai"));

    Json families = Json::Array();
    // Keeps the families in the order in which the tools first mention them, each one once.
    std::vector<std::string> seen;
    for (const ToolSpec& tool : Tools()) {
        // The family is the text before the first dot: world.info and world.summary both give
        // `world`. A name without a dot is taken whole, since find then returns npos.
        const std::string family = tool.operation.substr(0, tool.operation.find('.'));
        if (std::find(seen.begin(), seen.end(), family) != seen.end()) continue;
        seen.push_back(family);
        families.Add(Json::Text(family));
    }

    Json result = Json::Object();
    result.Set("versions", std::move(versions));
    result.Set("units", std::move(units));
    result.Set("axes", std::move(axes));
    result.Set("rotation",
               Json::Text("R = Ry(yaw)*Rx(pitch)*Rz(roll): escala nos eixos do objeto, depois "
                          "roll (Z), pitch (X), yaw (Y), depois a posicao. yaw positivo gira o +Z "
                          "local para +X; pitch positivo inclina o +Z local para baixo."));
    result.Set("limits", Limits());
    result.Set("world_kinds", TextArray({"monolithic", "partitioned"}));
    result.Set("families", std::move(families));
    return Outcome::Success(std::move(result));
}

// Gathers the state of the open world from three places: the scene for the terrain and counts, the
// document for unsaved changes, and the host for the project, the file and the editor's state.
Outcome AuthoringService::Info(const Json& arguments) {
    (void)arguments;
    const core::Scene& scene = world.document.scene;
    const core::Terrain& terrain = scene.terrain;
    Json result = Json::Object();
    result.Set("world_id", Json::Text(WorldId()));
    result.Set("kind", Json::Text(Partitioned() ? "partitioned" : "monolithic"));
    // Present only for a partitioned world, so a reader should look at `kind` first.
    if (Partitioned()) result.Set("partition", PartitionJson());
    result.Set("name", Json::Text(scene.name));
    Json project = Json::Object();
    project.Set("name", Json::Text(host.ProjectName()));
    project.Set("root", Json::Text(core::Utf8Of(host.ProjectRoot())));
    result.Set("project", std::move(project));
    result.Set("file", Json::Text(core::Utf8Of(host.MapPath())));

    Json grid = Json::Object();
    grid.Set("width", Json::Number(terrain.width));
    grid.Set("depth", Json::Number(terrain.depth));
    grid.Set("resolution", Json::Int(terrain.samples));
    // A row of n samples has n - 1 spans between them: 257 samples over a width of 256 are 1
    // apart. The step is meaningful only with two samples or more.
    const float spans = static_cast<float>(terrain.samples - 1);
    grid.Set("step_x", Json::Number(static_cast<double>(terrain.width / spans)));
    grid.Set("step_z", Json::Number(static_cast<double>(terrain.depth / spans)));
    grid.Set("min_height", Json::Number(terrain.minHeight));
    grid.Set("max_height", Json::Number(terrain.maxHeight));
    // False while there is no height grid; SampleTerrain then treats every point as outside the
    // terrain.
    grid.Set("filled", Json::Bool(!terrain.heights.empty()));
    grid.Set("legacy_circle", Json::Bool(terrain.legacyField));
    Json layers = Json::Array();
    for (const auto& layer : terrain.layers) layers.Add(Json::Text(layer.name));
    grid.Set("layers", std::move(layers));
    Json species = Json::Array();
    for (const auto& plant : terrain.species) species.Add(Json::Text(plant.name));
    grid.Set("species", std::move(species));
    result.Set("terrain", std::move(grid));

    Json counts = Json::Object();
    counts.Set("objects", Json::Int(static_cast<std::int64_t>(scene.objects.size())));
    counts.Set("water_bodies", Json::Int(static_cast<std::int64_t>(terrain.bodies.size())));
    counts.Set("waterfalls", Json::Int(static_cast<std::int64_t>(scene.waterfalls.size())));
    counts.Set("joints", Json::Int(static_cast<std::int64_t>(scene.joints.size())));
    result.Set("counts", std::move(counts));
    result.Set("dirty", Json::Bool(world.document.Dirty()));
    result.Set("gesture_open", Json::Bool(host.GestureOpen()));
    result.Set("ai_allowed", Json::Bool(host.AiAllowed()));
    return Outcome::Success(std::move(result));
}

// One pass over the objects gathers four things together: the count per asset, the assets not
// found, the box around everything and the number of objects in each density tile. Terrain, water
// and warnings are added afterwards from the scene and from those results.
Outcome AuthoringService::Summary(const Json& arguments) {
    const core::Scene& scene = world.document.scene;
    const core::Terrain& terrain = scene.terrain;
    const float w = terrain.width, d = terrain.depth;
    const float cx = terrain.originX, cz = terrain.originZ;
    const Json& tileValue = arguments.At("tile");
    float tile = tileValue.type == Json::TypeNumber ? static_cast<float>(tileValue.number) : 128.0f;
    float columnsF = std::ceil(w / tile), rowsF = std::ceil(d / tile);
    // Doubles the tile until the grid has at most 256 cells, which bounds the size of the answer.
    // A 2048 by 2048 terrain asked for with tile 64 would have 32 by 32 cells; one doubling to 128
    // gives 16 by 16, exactly 256, and the loop stops.
    while (columnsF * rowsF > 256.0f) {
        tile = tile * 2.0f;
        columnsF = std::ceil(w / tile);
        rowsF = std::ceil(d / tile);
    }
    // A side of length zero rounds up to no tiles, so at least one is kept; otherwise `cells`
    // would be empty and the objects would have no cell to count in.
    const std::int32_t columns = std::max(1, static_cast<std::int32_t>(columnsF));
    const std::int32_t rows = std::max(1, static_cast<std::int32_t>(rowsF));

    std::vector<std::int64_t> cells(
        static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
    // The map is ordered by asset id, so the list in the answer comes out sorted whatever the
    // order of the objects.
    std::map<std::string, std::int64_t> byAsset;
    std::vector<std::string> missing;
    BoundingBox box{};
    const core::ObjectIndex index(scene);
    bool first = true;
    for (const core::SceneObject& object : scene.objects) {
        ++byAsset[object.asset];
        // Each absent asset is recorded once, at its first use, however many objects share it.
        if (world.FindAsset(object.asset) == nullptr &&
            std::find(missing.begin(), missing.end(), object.asset) == missing.end()) {
            missing.push_back(object.asset);
        }
        const BoundingBox bounds = world.ObjectBounds(object, &index);
        // The box starts as the first object's own bounds. Growing it from the zeroed value would
        // pull the world's origin in: a single object from x = 10 to 12 would be reported from 0.
        if (first) {
            box = bounds;
            first = false;
        } else {
            box.min = {std::min(box.min.x, bounds.min.x), std::min(box.min.y, bounds.min.y),
                       std::min(box.min.z, bounds.min.z)};
            box.max = {std::max(box.max.x, bounds.max.x), std::max(box.max.y, bounds.max.y),
                       std::max(box.max.z, bounds.max.z)};
        }
        const Matrix pose = world.ObjectPose(object, &index);
        // Objects off the terrain count in the nearest border cell; a position
        // that is not finite counts in the first one rather than in none.
        auto cellOf = [](float offset, float size, float step, std::int32_t count) {
            // The offset is from the terrain's centre, so half the size moves it to the border
            // where the tiles begin. With size 512, tile 128 and 4 tiles, an offset of 10 gives
            // 2.08 and falls in tile 2, while 300 gives 4.34 and is held to tile 3.
            const float at = (offset + size * 0.5f) / step;
            // The comparison is negated so that NaN, which fails every comparison, also returns
            // here; casting it to an integer would be undefined. The next line likewise stops
            // values too large for the cast, positive infinity included.
            if (!(at > 0.0f)) return 0;
            if (!(at < static_cast<float>(count))) return count - 1;
            return static_cast<std::int32_t>(at);
        };
        // m3 and m11 are the x and z of the pose's position, taken relative to the terrain's
        // centre.
        const std::int32_t column = cellOf(pose.m3 - cx, w, tile, columns);
        const std::int32_t row = cellOf(pose.m11 - cz, d, tile, rows);
        // Cells are stored row by row: with 4 columns, row 1 and column 2 is cell 6.
        ++cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                static_cast<std::size_t>(column)];
    }

    Json result = Json::Object();
    Json assets = Json::Array();
    for (const auto& [id, count] : byAsset) {
        Json entry = Json::Object();
        entry.Set("asset", Json::Text(id));
        entry.Set("count", Json::Int(count));
        assets.Add(std::move(entry));
    }
    result.Set("objects_by_asset", std::move(assets));
    const auto n = static_cast<std::int64_t>(scene.objects.size());
    result.Set("objects", Json::Int(n));
    // With no objects the box was never set, so the bounds are left out instead of being reported
    // as a point at the origin.
    if (n >= 1) {
        Json content = Json::Object();
        content.Set("min", Vec3Json(box.min.x, box.min.y, box.min.z));
        content.Set("max", Vec3Json(box.max.x, box.max.y, box.max.z));
        result.Set("content_bounds", std::move(content));
    }
    Json missingList = Json::Array();
    for (const std::string& id : missing) missingList.Add(Json::Text(id));
    result.Set("missing_assets", std::move(missingList));

    Json relief = Json::Object();
    // The search starts from the first sample, so it needs one to exist. An empty grid leaves out
    // min, max and mean, while width and depth are still given.
    if (!terrain.heights.empty()) {
        float low = terrain.heights[0], high = terrain.heights[0];
        // Summed in double, because a single-precision total would lose the small heights once it
        // grew large over a fine grid.
        double sum = 0.0;
        for (const float h : terrain.heights) {
            low = std::min(low, h);
            high = std::max(high, h);
            sum += static_cast<double>(h);
        }
        relief.Set("min", Json::Number(low));
        relief.Set("max", Json::Number(high));
        relief.Set("mean", Json::Number(sum / static_cast<double>(terrain.heights.size())));
    }
    relief.Set("width", Json::Number(w));
    relief.Set("depth", Json::Number(d));
    result.Set("terrain", std::move(relief));

    Json density = Json::Object();
    // The tile after any doubling, which may be larger than the one asked for; the counts can be
    // placed only with this value.
    density.Set("tile", Json::Number(tile));
    density.Set("origin_x", Json::Number(cx - w * 0.5f));
    density.Set("origin_z", Json::Number(cz - d * 0.5f));
    // The tile count is rounded up, so the last column and row may reach past the terrain: a width
    // of 300 with tile 128 has 3 columns, covering 384.
    density.Set("columns", Json::Int(columns));
    density.Set("rows", Json::Int(rows));
    Json counts = Json::Array();
    for (const std::int64_t count : cells) counts.Add(Json::Int(count));
    density.Set("counts", std::move(counts));
    result.Set("density", std::move(density));

    Json water = Json::Array();
    for (const core::WaterBody& body : terrain.bodies) {
        Json entry = Json::Object();
        entry.Set("id", Json::Int(body.id));
        entry.Set("name", Json::Text(body.name));
        entry.Set("kind", Json::Text(WaterKindName(body.kind)));
        water.Add(std::move(entry));
    }
    result.Set("water", std::move(water));

    Json warnings = Json::Array();
    const std::int64_t limit = scene.objectLimit;
    // Nine tenths of the limit in whole numbers, with no rounding: for a limit of 600 the warning
    // starts at 540 objects.
    if (10 * n >= 9 * limit) {
        warnings.Add(
            Json::Text("O mapa esta perto do limite de " + std::to_string(limit) + " objetos."));
    }
    if (!missing.empty()) {
        warnings.Add(Json::Text(std::to_string(missing.size()) +
                                " asset(s) usados no mapa nao estao na biblioteca: aparecem como "
                                "caixa."));
    }
    // Set even when empty, unlike in SampleTerrain, where the entry appears only when there is
    // something to warn about.
    result.Set("warnings", std::move(warnings));
    return Outcome::Success(std::move(result));
}

// Names the world by its path inside the project's maps folder, with a prefix for its kind:
// maps/norte/vale.scene gives map:norte/vale.scene, and maps/campos.qrnworld gives
// world:campos.qrnworld.
std::string AuthoringService::WorldId() const {
    namespace fs = std::filesystem;
    const fs::path map = host.MapPath();
    const fs::path maps = host.ProjectRoot() / "maps";
    std::error_code error;
    fs::path relative;
    // Both paths are made canonical before they are compared, so a symbolic link or a `..` in
    // either does not change the id. The weak form also accepts a path whose last parts do not
    // exist yet.
    const fs::path canonicalMap = fs::weakly_canonical(map, error);
    if (!error) {
        // Called only if the first call succeeded, because it reuses `error` and would clear the
        // earlier failure that the fallback below tests for.
        const fs::path canonicalMaps = fs::weakly_canonical(maps, error);
        if (!error) relative = canonicalMap.lexically_relative(canonicalMaps);
    }
    std::string id = GenericUtf8(relative);
    // A map outside the folder has a relative path starting with `..`, and one with no common root
    // has an empty one. In these cases, or when a path could not be resolved, the id is just the
    // file's name.
    if (error || relative.empty() || id.rfind("..", 0) == 0) {
        id = GenericUtf8(map.filename());
    }
    const char* prefix = map.extension() == ".qrnworld" ? "world:" : "map:";
    return prefix + id;
}

}  // namespace quorin::authoring
