/*
 * Builds a partitioned world from one map scene by resampling its ground rather than slicing its
 * grid. ConvertLegacy checks the map, prepares the manifest and features, then walks the rectangle
 * of cells: FlatCell supplies a bare cell, FillSamples lays its ground, PlaceContent adds its
 * objects and HeightError measures what the resampling lost. Finished cells are kept as text in
 * one list, which CommitFiles writes after the last check. The manifest and features grow during
 * these steps, so their own texts are made last, and the caller's store is replaced only once the
 * commit has succeeded.
 */
#include "core/partition/convert.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "core/foundation/path_text.h"
#include "core/partition/journal.h"
#include "core/partition/shell_files.h"
#include "core/partition/window_split.h"
#include "core/partition/world_files.h"
#include "core/partition/world_manifest.h"
#include "core/scene/scene_validation.h"

namespace quorin::core::partition {
namespace {

constexpr float ConvertCellSize = static_cast<float>(CellMetres);
// A cell is centred on its key times 256, so its local lattice runs from -128 to 128: 257 samples
// per side, both borders included.
constexpr int Half = CellMetres / 2;
constexpr std::size_t CellGrid = static_cast<std::size_t>(CellSamples) * CellSamples;

// "%f" of the value without touching the locale.
std::string Fixed6(float value) {
    char buffer[64];
    // The longest finite float in this form takes 47 characters (sign, 39 digits, point, 6
    // decimals), so 64 suffice and the error code needs no test. to_chars writes no terminator,
    // hence the string cut at the end pointer.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

// The map's rectangle in world metres.
struct MapBounds {
    float minX = 0.0f, minZ = 0.0f, maxX = 0.0f, maxZ = 0.0f;

    float ClampX(float x) const { return std::clamp(x, minX, maxX); }
    float ClampZ(float z) const { return std::clamp(z, minZ, maxZ); }
};

MapBounds BoundsOf(const TerrainHeightfield& field) {
    MapBounds b;
    // The origin is the terrain's centre: originX 100 with width 512 spans -156 to 356.
    b.minX = field.originX - 0.5f * field.width;
    b.maxX = field.originX + 0.5f * field.width;
    b.minZ = field.originZ - 0.5f * field.depth;
    b.maxZ = field.originZ + 0.5f * field.depth;
    return b;
}

// One channel of a samples^2 grid on the terrain's lattice, the same bilinear
// weights Terrain::Sample uses for its four channels.
float SampleChannel(const Terrain& terrain, const SharedGrid<float>& grid, float x, float z) {
    const int c = terrain.samples;
    // A grid of another size would be indexed out of bounds below, so it reads as 0; with fewer
    // than two samples there is no spacing to compute.
    if (grid.empty() || c < 2 ||
        grid.size() != static_cast<std::size_t>(c) * static_cast<std::size_t>(c)) {
        return 0.0f;
    }
    const float dx = terrain.width / static_cast<float>(c - 1);
    const float dz = terrain.depth / static_cast<float>(c - 1);
    const float last = static_cast<float>(c - 1);
    // u and v are positions counted in samples. With 257 samples over 512 m the step is 2 m, so a
    // point 5 m from the low edge has u 2.5, which gives i 2 and fu 0.5.
    const float u = std::clamp((x - terrain.originX + 0.5f * terrain.width) / dx, 0.0f, last);
    const float v = std::clamp((z - terrain.originZ + 0.5f * terrain.depth) / dz, 0.0f, last);
    // u == u is false only for NaN, which clamp lets through and which must not be cast to int; it
    // reads sample 0 instead. The cap at c - 2 keeps i + 1 inside the grid: at the far edge u is c
    // - 1, fu becomes 1 and the last column is still the one read.
    const int i = std::min(u == u ? static_cast<int>(u) : 0, c - 2);
    const int j = std::min(v == v ? static_cast<int>(v) : 0, c - 2);
    const float fu = u == u ? u - static_cast<float>(i) : 0.0f;
    const float fv = v == v ? v - static_cast<float>(j) : 0.0f;
    auto g = [&](int col, int row) {
        return grid[static_cast<std::size_t>(row) * static_cast<std::size_t>(c) +
                    static_cast<std::size_t>(col)];
    };
    return (1.0f - fv) * ((1.0f - fu) * g(i, j) + fu * g(i + 1, j)) +
           fv * ((1.0f - fu) * g(i, j + 1) + fu * g(i + 1, j + 1));
}

// The cell's samples taken from the map at the cell's 1 m lattice; points past
// the map's edge repeat its edge values.
void FillSamples(const Scene& map, const MapBounds& bounds, const WorldManifest& manifest,
                 CellData& cell) {
    const Terrain& from = map.terrain;
    Terrain& to = cell.scene.terrain;
    const bool heights = !from.heights.empty();
    const bool weights = !from.weights.empty();

    // Opened for editing once, then written through the pointer in the loop. Without map heights
    // it stays null and the cell keeps the ground FlatCell gave it.
    GridVector<float>* h = heights ? &to.heights.Edit() : nullptr;
    if (weights) to.weights = SharedGrid<std::array<float, 4>>(CellGrid, {0.0f, 0.0f, 0.0f, 0.0f});
    GridVector<std::array<float, 4>>* w = weights ? &to.weights.Edit() : nullptr;
    std::vector<std::pair<const SharedGrid<float>*, GridVector<float>*>> coverage;
    // Species are paired by position, so the cell's list must be in the map's order. One without
    // densities gets no grid.
    for (std::size_t s = 0; s < from.species.size() && s < to.species.size(); ++s) {
        if (from.species[s].coverage.empty()) continue;
        to.species[s].coverage = SharedGrid<float>(CellGrid, 0.0f);
        coverage.emplace_back(&from.species[s].coverage, &to.species[s].coverage.Edit());
    }

    const float baseX = ConvertCellSize * static_cast<float>(cell.key.x);
    const float baseZ = ConvertCellSize * static_cast<float>(cell.key.z);
    for (int r = -Half; r <= Half; ++r) {
        // Neighbours sample their shared border at the same world point: x 128 is q 128 in column
        // 0 and q -128 in column 1. Both therefore store equal values there and the ground closes
        // without a later pass.
        const float z = bounds.ClampZ(baseZ + static_cast<float>(r));
        for (int q = -Half; q <= Half; ++q) {
            const float x = bounds.ClampX(baseX + static_cast<float>(q));
            const std::size_t k = static_cast<std::size_t>(r + Half) * CellSamples +
                                  static_cast<std::size_t>(q + Half);
            if (h) {
                (*h)[k] = std::clamp(from.Height(x, z), manifest.minHeight, manifest.maxHeight);
            }
            if (w) (*w)[k] = from.Sample(from.weights, x, z, {0.0f, 0.0f, 0.0f, 0.0f});
            for (auto& [grid, out] : coverage) (*out)[k] = SampleChannel(from, *grid, x, z);
        }
    }
    to.AdvanceRevision();
}

// Largest difference between a map height sample inside this cell and the
// cell's ground at the same point.
float HeightError(const Scene& map, const MapBounds& bounds, const std::vector<std::int32_t>& cols,
                  const std::vector<std::int32_t>& rows, const CellData& cell) {
    const TerrainHeightfield& field = map.terrain;
    const int c = field.samples;
    const float stepX = field.width / static_cast<float>(c - 1);
    const float stepZ = field.depth / static_cast<float>(c - 1);
    const float baseX = ConvertCellSize * static_cast<float>(cell.key.x);
    const float baseZ = ConvertCellSize * static_cast<float>(cell.key.z);
    float worst = 0.0f;
    for (int i = 0; i < c; ++i) {
        // The caller works out cols and rows once for the whole map, so a sample row of another
        // cell is dropped here without reading it.
        if (rows[static_cast<std::size_t>(i)] != cell.key.z) continue;
        const float z = bounds.minZ + static_cast<float>(i) * stepZ;
        for (int j = 0; j < c; ++j) {
            if (cols[static_cast<std::size_t>(j)] != cell.key.x) continue;
            const float x = bounds.minX + static_cast<float>(j) * stepX;
            const float sample =
                field.heights[static_cast<std::size_t>(i) * static_cast<std::size_t>(c) +
                              static_cast<std::size_t>(j)];
            // Cell ground is in local metres, hence the subtracted base. In column 0 a map sample
            // at x 10.5 falls between two cell samples, so a sharp peak there is flattened and
            // shows up as a difference.
            const float diff = std::fabs(cell.scene.terrain.Height(x - baseX, z - baseZ) - sample);
            if (diff > worst) worst = diff;
        }
    }
    return worst;
}

// Copies into the cell what it owns: objects (roots moved to cell-local
// metres), their buildings and the joints that stay inside the cell.
void PlaceContent(const Scene& map, const std::unordered_map<int, CellKey>& owners,
                  CellData& cell) {
    const float baseX = ConvertCellSize * static_cast<float>(cell.key.x);
    const float baseZ = ConvertCellSize * static_cast<float>(cell.key.z);
    std::set<int> ids;
    for (const SceneObject& object : map.objects) {
        const auto owner = owners.find(object.id);
        if (owner == owners.end() || !(owner->second == cell.key)) continue;
        SceneObject copy = object;
        // Only a root holds a world position; children follow their parent, and shifting them too
        // would move them twice. A root at x 300 in column 1 is stored at 44.
        if (copy.parent == 0) {
            copy.x -= baseX;
            copy.z -= baseZ;
        }
        cell.scene.objects.push_back(std::move(copy));
        ids.insert(object.id);
    }
    for (const SceneBuilding& building : map.buildings) {
        if (ids.count(building.root)) cell.scene.buildings.push_back(building);
    }
    for (const SceneJoint& joint : map.joints) {
        // A joint with b 0 needs only a in this cell. One whose ends have different owners is left
        // for ConvertLegacy, which keeps it in the world features. The ids come from the object
        // loop, so that loop must run first.
        if (ids.count(joint.a) && (joint.b == 0 || ids.count(joint.b))) {
            cell.scene.joints.push_back(joint);
        }
    }
}

}  // namespace

// Works in memory until create_directories, so an earlier refusal leaves the disk as it was. The
// report is reset first and filled along the way: after a failure it may hold notes and a partial
// object count, while `cells` is still 0.
Error ConvertLegacy(const Scene& map, const std::filesystem::path& target, const std::string& name,
                    WorldStore& store, ConvertReport& report) {
    report = ConvertReport{};
    const std::string targetText = Utf8Of(target);

    std::error_code ec;
    // The error_code forms do not throw on file system errors. If the folder exists but cannot be
    // read, is_empty returns false and the conversion stops here.
    if (std::filesystem::exists(target, ec) && !std::filesystem::is_empty(target, ec)) {
        return Error{5, targetText,
                     "a pasta de destino " + targetText + " ja existe e nao esta vazia"};
    }
    if (!Valid(map)) {
        return Error{5, "mapa", "o mapa de origem nao passa na validacao do formato"};
    }
    if (const std::string clash = SharedName(map.terrain); !clash.empty()) {
        return Error{5, "mapa", "o mapa nao pode virar um mundo em celulas: " + clash};
    }

    const TerrainHeightfield& field = map.terrain;
    const MapBounds bounds = BoundsOf(field);
    // The corners are pulled in by 1 mm so that an edge lying exactly on a cell border adds no
    // extra cell: a 256 m map centred on 0 ends at 128, and 127.999 still belongs to column 0.
    const CellKey first = CellAt(bounds.minX + 0.001f, bounds.minZ + 0.001f);
    const CellKey last = CellAt(bounds.maxX - 0.001f, bounds.maxZ - 0.001f);

    const std::string worldName = name.empty() ? map.name : name;
    WorldManifest manifest;
    manifest.id = Sha256Hex(worldName + " " + targetText).substr(0, 16);
    manifest.name = worldName;
    manifest.extent = {first.x, first.z, last.x, last.z};
    manifest.minHeight = field.minHeight;
    manifest.maxHeight = field.maxHeight;
    // The height nearest to 0 that the range allows: -20 to 80 gives 0, 10 to 50 gives 10, -50 to
    // -5 gives -5.
    manifest.baseHeight = std::min(field.maxHeight, std::max(field.minHeight, 0.0f));
    // Objects keep their ids in the cells, so the counter goes on from the map's value; a restart
    // could hand out an id already in use.
    manifest.nextId = map.nextId;
    manifest.generators = {{"roads", 1}, {"regions", 1}, {"scatter", 1}, {"buildings", 1}};
    if (const std::string problem = manifest.Problem(); !problem.empty()) {
        return Error{5, targetText, "o mundo convertido ficaria invalido: " + problem};
    }

    WorldFeatures features;
    features.shell = ShellOf(map);
    features.shell.name = worldName;
    features.water = map.terrain.bodies;
    features.waterfalls = map.waterfalls;
    features.roads = map.roads;
    features.regions = map.regions;
    features.scatters = map.scatters;
    features.scattered = map.scattered;

    for (const WaterBody& body : map.terrain.bodies) {
        if (body.kind != WaterBody::River && body.outline.empty()) {
            report.notes.push_back("o corpo d'agua " + std::to_string(body.id) +
                                   " cobria o mapa inteiro e passa a cobrir o mundo inteiro");
        }
    }

    std::unordered_map<int, CellKey> owners;
    for (const auto& [id, key] : ObjectOwners(map)) owners.emplace(id, key);  // first one wins

    // Which cell column and row each map sample falls in, for the height check.
    const bool hasHeights = !field.heights.empty();
    const int c = field.samples;
    std::vector<std::int32_t> cols, rows;
    if (hasHeights) {
        const float stepX = field.width / static_cast<float>(c - 1);
        const float stepZ = field.depth / static_cast<float>(c - 1);
        for (int j = 0; j < c; ++j) {
            cols.push_back(CellAt(bounds.minX + static_cast<float>(j) * stepX, 0.0f).x);
            rows.push_back(CellAt(0.0f, bounds.minZ + static_cast<float>(j) * stepZ).z);
        }
    }

    // Each cell becomes its file text at once; only the texts are kept until the save.
    std::vector<JournalFile> files;
    float worstError = 0.0f;
    std::int32_t built = 0;
    for (std::int32_t z = first.z; z <= last.z; ++z) {
        for (std::int32_t x = first.x; x <= last.x; ++x) {
            const CellKey key{x, z};
            CellData cell = FlatCell(key, features.shell, manifest.baseHeight, manifest.minHeight,
                                     manifest.maxHeight, map.nextId);
            cell.scene.night = map.night;
            cell.scene.environment = map.environment;
            cell.scene.physics = map.physics;
            FillSamples(map, bounds, manifest, cell);
            PlaceContent(map, owners, cell);
            if (!Valid(cell.scene)) {
                const std::string cellName = CellName(key);
                std::string message = "a celula " + cellName + " convertida ficaria invalida";
                if (const std::string problem = FeatureProblem(cell.scene); !problem.empty()) {
                    message += ": " + problem;
                }
                return Error{5, cellName, std::move(message)};
            }
            report.objects += static_cast<std::int32_t>(cell.scene.objects.size());
            if (hasHeights) {
                worstError = std::max(worstError, HeightError(map, bounds, cols, rows, cell));
            }
            // Hash and size are taken from the very string that will be written, and before it is
            // moved into `files`.
            std::string text = CellText(cell);
            manifest.cells.push_back(CellEntry{key, 1, Sha256Hex(text), text.size()});
            files.push_back({"cells/" + CellName(key) + ".scene", std::move(text)});
            ++built;
        }
    }

    // PlaceContent kept the joints whose ends share a cell; this picks up the rest, such as a in
    // (0, 0) with b in (1, 0), so a joint between two owned objects is stored exactly once.
    for (const SceneJoint& joint : map.joints) {
        if (joint.b == 0) continue;
        const auto a = owners.find(joint.a);
        const auto b = owners.find(joint.b);
        if (a != owners.end() && b != owners.end() && !(a->second == b->second)) {
            features.joints.push_back(joint);
        }
    }
    if (const std::string problem = FeaturesProblem(features, manifest); !problem.empty()) {
        return Error{5, "features", "as features do mapa nao passam no mundo: " + problem};
    }

    report.sourceStep =
        std::max(field.width / static_cast<float>(c - 1), field.depth / static_cast<float>(c - 1));
    report.maxHeightError = worstError;
    // The test is against exact zero, so even a difference that the note prints as 0.000000 makes
    // the conversion lossy.
    report.lossless = worstError == 0.0f;
    if (!report.lossless) {
        report.notes.push_back("o passo do mapa e " + Fixed6(report.sourceStep) +
                               " m; na grade de 1 m a maior diferenca de altura e " +
                               Fixed6(worstError) + " m");
    }

    manifest.revision = 1;
    files.push_back({"world.scene", ShellText(features.shell)});
    files.push_back({"world.features", FeaturesText(features)});
    files.push_back({"world.qrnworld", ManifestText(manifest)});

    // The return value is also false when the folder already exists, so failure is read from ec.
    std::filesystem::create_directories(target, ec);
    if (ec) {
        return Error{2, targetText, "a pasta do mundo nao pode ser criada: " + ec.message()};
    }
    if (Error e = CommitFiles(target, files); !e.Ok()) return e;

    // Assembled aside and moved in whole, so `store` is not touched by a failed commit. The
    // manifest and features may be moved from because their texts are already made.
    WorldStore fresh;
    fresh.paths.root = target;
    fresh.manifest = std::move(manifest);
    fresh.features = std::move(features);
    store = std::move(fresh);
    report.cells = built;
    return {};
}

}  // namespace quorin::core::partition
