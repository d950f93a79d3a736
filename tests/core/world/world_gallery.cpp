// Real maps drawn by the renderer into PNGs in a folder for a person to open:
// map_lake.png (a basin holding a lake), map_river.png (a river winding down
// its valley), map_sea.png (an island in a map-wide sea, seen from high up so
// that the open sea beyond the terrain square shows), map_sea_rings.png (the
// same in wire frame from far above: the skirt and the widening sea rings
// around the square), map_plants.png (a meadow of card plants cut from a sheet
// with model bushes behind), map_plants_bare.png (the same map without plants)
// and map_partitioned.png (the streaming window of a partitioned world folder
// around the camera). Each map is a scene built here, loaded into a World with
// its WorldRuntime, baked and published by the runtime and drawn by the
// Renderer from the runtime's render view. Every picture is also checked:
// water where the water is, the sea beyond the square, plants that change the
// ground; the program fails otherwise.
#include "tests/core/world/world_gallery.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/jobs.h"
#include "core/gpu_assets/device_session.h"
#include "core/partition/cell_window.h"
#include "core/partition/convert.h"
#include "core/partition/streamer.h"
#include "core/partition/world_store.h"
#include "core/platform/project_paths.h"
#include "core/platform/window.h"
#include "core/render/graphics_options.h"
#include "core/render/renderer.h"
#include "core/render/world_render_state.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/image.h"
#include "core/scene/scene.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "tests/core/gpu_assets/gltf_fixture.h"

namespace qc = quorin::core;
namespace rhi = quorin::core::rhi;
namespace fs = std::filesystem;

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\n";
}

namespace {

using namespace quorin::test::gallery;

// A square plant sheet of four bushes in two rows on a clear background:
// each is a fan widening upwards with a ragged top, dark green at the foot
// and light at the tips, with darker stripes for its stems. (A card keeps
// its bush's proportions in pixels whatever the sheet's shape.)
bool WritePlantSheet(const fs::path& file) {
    const int w = 64, h = 64;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4, 0);
    for (int bush = 0; bush < 4; ++bush) {
        const int baseX = 16 + 32 * (bush % 2);
        const int footY = 30 + 32 * (bush / 2);
        for (int y = footY - 28; y <= footY; ++y) {
            // Rows run from the top; the foot is at the bottom row.
            const float up = static_cast<float>(footY - y) / 28.0f;
            for (int x = baseX - 14; x <= baseX + 13; ++x) {
                const int off = x - baseX;
                const float half = 3.0f + 10.0f * up;
                const float top = 0.8f + 0.2f * static_cast<float>((off * 7 + 40) % 5) / 4.0f;
                if (static_cast<float>(off < 0 ? -off : off) > half || up > top) continue;
                unsigned char* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
                const bool stem = (off + 40) % 4 == 0;
                p[0] = static_cast<unsigned char>((stem ? 20 : 40) + 80 * up);
                p[1] = static_cast<unsigned char>((stem ? 80 : 105) + 100 * up);
                p[2] = static_cast<unsigned char>(25 + 20 * up);
                p[3] = 255;
            }
        }
    }
    Image sheet{pixels.data(), w, h, 1, qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    return qc::SaveImageFile(sheet, file.string().c_str());
}

// A plant model: a six-sided cone of dark green leaves on a short brown
// trunk, flat-shaded, as a GLB with vertex colours.
bool WritePlantModel(const fs::path& file) {
    std::vector<float> positions, normals, colours;
    auto triangle = [&](Vector3 a, Vector3 b, Vector3 c, std::array<float, 4> colour) {
        const Vector3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
        Vector3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        for (const Vector3& p : {a, b, c}) {
            positions.insert(positions.end(), {p.x, p.y, p.z});
            normals.insert(normals.end(), {n.x / length, n.y / length, n.z / length});
            colours.insert(colours.end(), colour.begin(), colour.end());
        }
    };
    const std::array<float, 4> leaves{0.16f, 0.42f, 0.12f, 1.0f};
    const std::array<float, 4> bark{0.35f, 0.22f, 0.12f, 1.0f};
    for (int i = 0; i < 6; ++i) {
        const float a0 = 6.2831853f * static_cast<float>(i) / 6.0f;
        const float a1 = 6.2831853f * static_cast<float>(i + 1) / 6.0f;
        const Vector3 r0{0.7f * std::cos(a0), 0.5f, 0.7f * std::sin(a0)};
        const Vector3 r1{0.7f * std::cos(a1), 0.5f, 0.7f * std::sin(a1)};
        triangle({0.0f, 2.2f, 0.0f}, r1, r0, leaves);
        triangle({0.0f, 0.5f, 0.0f}, r0, r1, leaves);
        const Vector3 t0{0.12f * std::cos(a0), 0.0f, 0.12f * std::sin(a0)};
        const Vector3 t1{0.12f * std::cos(a1), 0.0f, 0.12f * std::sin(a1)};
        const Vector3 u0{t0.x, 0.5f, t0.z}, u1{t1.x, 0.5f, t1.z};
        triangle(t0, u1, t1, bark);
        triangle(t0, u0, u1, bark);
    }
    const std::size_t count = positions.size() / 3;
    std::vector<std::uint16_t> indices(count);
    for (std::size_t i = 0; i < count; ++i) indices[i] = static_cast<std::uint16_t>(i);
    quorin::test::GltfFixture f;
    const int pos = f.Data(positions, 5126, count, "VEC3");
    const int nor = f.Data(normals, 5126, count, "VEC3");
    const int col = f.Data(colours, 5126, count, "VEC4");
    const int idx = f.Data(indices, 5123, count, "SCALAR");
    const std::vector<unsigned char> bytes = f.Binary(
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(pos) +
        ",\"NORMAL\":" + std::to_string(nor) + ",\"COLOR_0\":" + std::to_string(col) +
        "},\"indices\":" + std::to_string(idx) +
        "}]}],\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}],\"scene\":0");
    std::FILE* out = std::fopen(file.string().c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

std::vector<qc::WaterPoint> Circle(float cx, float cz, float radius, int points) {
    std::vector<qc::WaterPoint> outline;
    for (int i = 0; i < points; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(points);
        outline.push_back({cx + radius * std::cos(a), cz + radius * std::sin(a)});
    }
    return outline;
}
const Camera3D kOverhead{
    {0.0f, 70.0f, 46.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 50.0f, CAMERA_PERSPECTIVE};

// A round basin whose lake (level 0) fills the middle of a 96 m map.
void Lake(Gallery& g, const qc::ProjectPaths& paths, qc::jobs::Scheduler& scheduler) {
    qc::Scene scene = MapOf(96.0f, 49, [](float x, float z) {
        const float r = std::sqrt(x * x + z * z);
        return std::min(4.0f, -2.0f + 0.0035f * r * r);
    });
    qc::WaterBody lake;
    lake.id = 3;
    lake.name = "Lago";
    lake.level = 0.0f;
    lake.outline = Circle(0.0f, 0.0f, 30.0f, 24);
    scene.terrain.bodies = {lake};
    MapBed* bed = g.Keep(std::make_unique<MapBed>(paths, scene, scheduler));
    g.Check(bed->Bake(0.0f, 0.0f), "lake map baked and published", 1.0);
    g.Check(!bed->runtime.render.waterMesh.sectors.empty(), "lake water meshed",
            static_cast<double>(bed->runtime.render.waterMesh.sectors.size()));
    const Frame f = g.Shot(*bed, kOverhead, "map_lake.png");
    if (f.rgba.empty()) return g.Check(false, "lake frame read", 0.0);
    // The camera looks at the lake's middle; near the map's corners the land is dry.
    const double middle =
        f.Share(kWidth / 2 - 30, kHeight / 2 - 20, kWidth / 2 + 30, kHeight / 2 + 20, Watery);
    g.Check(middle > 0.9, "water in the lake's middle", middle);
    const double shore = f.Share(10, 180, 50, 230, Green);
    g.Check(shore > 0.8, "grass on the dry land near the map's corner", shore);
}

// A river winding down the middle of a valley from z = -48 (level 1.2) to
// z = 48 (level 0.2).
void River(Gallery& g, const qc::ProjectPaths& paths, qc::jobs::Scheduler& scheduler) {
    auto course = [](float z) { return 8.0f * std::sin(z / 16.0f); };
    auto level = [](float z) { return 0.7f - z / 96.0f; };
    qc::Scene scene = MapOf(96.0f, 49, [&](float x, float z) {
        const float off = std::fabs(x - course(z));
        return level(z) - 1.2f + std::min(3.5f, 0.02f * off * off);
    });
    qc::WaterBody river;
    river.id = 4;
    river.name = "Rio";
    river.kind = qc::WaterBody::River;
    river.flow = 1.0f;
    for (float z = -48.0f; z <= 48.0f; z += 12.0f) {
        river.nodes.push_back({course(z), z, 9.0f, level(z)});
    }
    river.level = level(-48.0f);
    scene.terrain.bodies = {river};
    if (!scene.terrain.ValidRiver(scene.terrain.bodies[0])) {
        return g.Check(false, "the river is valid", 0.0);
    }
    MapBed* bed = g.Keep(std::make_unique<MapBed>(paths, scene, scheduler));
    g.Check(bed->Bake(0.0f, 0.0f), "river map baked and published", 1.0);
    g.Check(!bed->runtime.render.waterMesh.sectors.empty(), "river water meshed",
            static_cast<double>(bed->runtime.render.waterMesh.sectors.size()));
    const Camera3D camera{
        {0.0f, 80.0f, 30.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 50.0f, CAMERA_PERSPECTIVE};
    const Frame f = g.Shot(*bed, camera, "map_river.png");
    if (f.rgba.empty()) return g.Check(false, "river frame read", 0.0);
    // The river crosses the frame's middle row near its centre: a run of
    // water pixels as wide as the river; the banks either side are dry.
    int run = 0, longest = 0;
    for (int x = kWidth / 2 - 80; x < kWidth / 2 + 80; ++x) {
        run = Watery(f.At(x, kHeight / 2)) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    g.Check(longest >= 12 && longest <= 60, "the river's width in pixels on the middle row",
            longest);
    const double banks =
        f.Share(kWidth / 2 + 90, kHeight / 2 - 20, kWidth / 2 + 130, kHeight / 2 + 20, Green);
    g.Check(banks > 0.8, "grass on the banks away from the river", banks);
}

// An island in a map-wide sea, seen from high above so that the open sea
// beyond the 96 m square shows; then in wire frame from far above, where the
// skirt and the widening sea rings around the square show.
void Sea(Gallery& g, const qc::ProjectPaths& paths, qc::jobs::Scheduler& scheduler) {
    qc::Scene scene = MapOf(96.0f, 49, [](float x, float z) {
        const float r = std::sqrt(x * x + z * z);
        return 4.0f - 0.14f * r;
    });
    qc::WaterBody sea;
    sea.id = 5;
    sea.name = "Mar";
    sea.kind = qc::WaterBody::Sea;
    sea.level = 0.0f;
    scene.terrain.bodies = {sea};
    MapBed* bed = g.Keep(std::make_unique<MapBed>(paths, scene, scheduler));
    g.Check(bed->Bake(0.0f, 0.0f), "sea map baked and published", 1.0);
    // The whole water reaches far beyond the square: the open-sea rings.
    float reach = 0.0f;
    for (const qc::Vertex& v : bed->runtime.render.wholeWater.vertices)
        reach = std::max(reach, std::max(std::fabs(v.position.x), std::fabs(v.position.z)));
    g.Check(reach > 200.0f, "sea rings reach beyond the square (metres)", reach);
    // The ground goes on under the sea as a skirt around the 96 m square.
    float skirt = 0.0f;
    for (const auto& [key, sector] : bed->runtime.render.groundMesh.sectors) {
        const BoundingBox& b = sector.bounds;
        skirt = std::max({skirt, -b.min.x, b.max.x, -b.min.z, b.max.z});
    }
    g.Check(skirt > 60.0f, "the ground skirt reaches beyond the square (metres)", skirt);
    const Camera3D high{
        {0.0f, 120.0f, 110.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 60.0f, CAMERA_PERSPECTIVE};
    const Frame f = g.Shot(*bed, high, "map_sea.png");
    if (f.rgba.empty()) return g.Check(false, "sea frame read", 0.0);
    // The island in the middle is land; the square's edge is 48 m out, so the
    // frame's lower corners and its top band lie far out over the open sea.
    const double island =
        f.Share(kWidth / 2 - 8, kHeight / 2 - 6, kWidth / 2 + 8, kHeight / 2 + 6, Green);
    g.Check(island > 0.8, "grass on the island", island);
    const double lowerCorners = (f.Share(0, kHeight - 40, 60, kHeight, Watery) +
                                 f.Share(kWidth - 60, kHeight - 40, kWidth, kHeight, Watery)) /
                                2.0;
    g.Check(lowerCorners > 0.9, "open sea beyond the square at the near corners", lowerCorners);
    const double farBand = f.Share(kWidth / 4, 70, kWidth * 3 / 4, 90, Watery);
    g.Check(farBand > 0.9, "open sea beyond the square far out", farBand);

    // The same sea in wire frame from far above: the dense terrain square in
    // the middle, the skirt around it and the open-sea rings widening outwards.
    const Camera3D above{
        {0.0f, 900.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 60.0f, CAMERA_PERSPECTIVE};
    qc::GraphicsOptions& options = g.Renderer().options;
    const float viewDistance = options.viewDistance;
    options.viewDistance = 1500.0f;
    g.Renderer().shadingView = 2;
    const Frame wire = g.Shot(*bed, above, "map_sea_rings.png");
    g.Renderer().shadingView = 0;
    options.viewDistance = viewDistance;
    if (wire.rgba.empty()) return g.Check(false, "sea rings frame read", 0.0);
    const std::array<int, 3> back = wire.At(0, 0);
    auto drawn = [&](std::array<int, 3> c) {
        return std::abs(c[0] - back[0]) + std::abs(c[1] - back[1]) + std::abs(c[2] - back[2]) > 30;
    };
    // The square spans about a tenth of the frame's height around its middle.
    const double square =
        wire.Share(kWidth / 2 - 8, kHeight / 2 - 8, kWidth / 2 + 8, kHeight / 2 + 8, drawn);
    g.Check(square > 0.3, "dense lines over the terrain square", square);
    const double left = wire.Share(0, 0, kWidth / 4, kHeight, drawn);
    const double right = wire.Share(kWidth * 3 / 4, 0, kWidth, kHeight, drawn);
    g.Check(left > 0.002 && right > 0.002, "ring lines far outside the square on both sides",
            std::min(left, right));
    g.Check(left < square / 2.0, "rings sparser than the square's mesh", left);
}

// A meadow with a card species over all of it and model bushes over its far
// half; the same frame without plants shows the bare ground.
void Plants(Gallery& g, const qc::ProjectPaths& paths, qc::jobs::Scheduler& scheduler) {
    if (!WritePlantSheet(paths.Terrain() / "capim.png") ||
        !WritePlantModel(paths.Terrain() / "arbusto.glb")) {
        return g.Check(false, "plant sheet and model written", 0.0);
    }
    qc::Scene scene = MapOf(64.0f, 33, [](float x, float z) {
        return 0.6f * std::sin(x * 0.15f) * std::cos(z * 0.12f);
    });
    qc::TerrainVegetation::PlantSpecies grass;
    grass.name = "capim";
    grass.sheet = "capim.png";
    grass.size = 1.5f;
    grass.coverage = qc::SharedGrid<float>(33u * 33u, 0.4f);
    // Model bushes over the far half of the meadow.
    qc::TerrainVegetation::PlantSpecies bush;
    bush.name = "arbusto";
    bush.model = "arbusto.glb";
    bush.size = 0.6f;
    std::vector<float> farHalf(33u * 33u, 0.0f);
    std::fill(farHalf.begin(), farHalf.begin() + 14 * 33, 0.08f);
    bush.coverage = qc::SharedGrid<float>(std::move(farHalf));
    scene.terrain.species = {grass, bush};
    // Bare sand under the plants, so that every plant shows against it.
    scene.terrain.weights =
        qc::SharedGrid<std::array<float, 4>>(33u * 33u, std::array<float, 4>{0, 0, 1, 0});
    MapBed* bed = g.Keep(std::make_unique<MapBed>(paths, scene, scheduler));
    g.Check(bed->Bake(0.0f, 8.0f), "plant map baked and published", 1.0);
    const qc::WorldRenderState& r = bed->runtime.render;
    g.Check(r.plantCards.size() == 2 && r.plantCards[0].size() == 4,
            "four cards cut from the sheet",
            r.plantCards.empty() ? 0.0 : static_cast<double>(r.plantCards[0].size()));
    g.Check(r.plantTextures.size() == 2 && r.plantTextures[0].id != 0 &&
                r.plantTextures[0].width == 64 && r.plantTextures[0].height == 64,
            "the sheet's texture made with the window open", 1.0);
    g.Check(r.plantCount > 500, "plants scattered", static_cast<double>(r.plantCount));
    g.Check(r.plantModels.size() == 2 && r.plantModels[1].triangles == 24, "the bush model loaded",
            r.plantModels.size() == 2 ? static_cast<double>(r.plantModels[1].triangles) : 0.0);
    g.Check(r.instancedPlants.size() == 2 && r.instancedPlants[1].instanceCount > 20,
            "model bushes instanced",
            r.instancedPlants.size() == 2 ? static_cast<double>(r.instancedPlants[1].instanceCount)
                                          : 0.0);
    const Camera3D low{
        {0.0f, 9.0f, 26.0f}, {0.0f, 0.0f, 4.0f}, {0.0f, 1.0f, 0.0f}, 50.0f, CAMERA_PERSPECTIVE};
    const Frame with = g.Shot(*bed, low, "map_plants.png");
    scene.terrain.species.clear();
    MapBed* bareBed = g.Keep(std::make_unique<MapBed>(paths, scene, scheduler));
    g.Check(bareBed->Bake(0.0f, 8.0f) && bareBed->runtime.render.plantCount == 0,
            "the same map without plants baked", 1.0);
    const Frame bare = g.Shot(*bareBed, low, "map_plants_bare.png");
    if (with.rgba.empty() || bare.rgba.empty()) return g.Check(false, "plant frames read", 0.0);
    // The lower half shows the near meadow: green bushes over sand.
    const int y0 = kHeight / 2, y1 = kHeight;
    const double green = with.Share(0, y0, kWidth, y1, Green);
    const double bareGreen = bare.Share(0, y0, kWidth, y1, Green);
    g.Check(green > 0.08, "green bushes over the near ground", green);
    g.Check(bareGreen < 0.01, "the bare ground is sand", bareGreen);
    auto changed = [&](int top, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const auto a = with.At(x, y), b = bare.At(x, y);
                if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30)
                    ++count;
            }
        return static_cast<double>(count) / (kWidth * (bottom - top));
    };
    const double near = changed(y0, y1);
    g.Check(near > 0.08, "plants change the near ground's pixels", near);
    // The far band, where the model bushes stand close together.
    const double far = changed(kHeight / 4, kHeight / 3);
    g.Check(far > 0.3, "model bushes fill the far band", far);
}

// A partitioned world of nine cells converted from one map with hills and a
// lake, its 2 x 2 streaming window composed around the camera and drawn.
void Partitioned(Gallery& g, const qc::ProjectPaths& paths, qc::jobs::Scheduler& scheduler) {
    qc::Scene map = MapOf(512.0f, 65, [](float x, float z) {
        const float dx = x + 60.0f, dz = z + 40.0f;
        return 6.0f * std::sin(x / 60.0f) * std::cos(z / 45.0f) + 3.0f -
               10.0f * std::exp(-(dx * dx + dz * dz) / 1600.0f);
    });
    qc::WaterBody lake;
    lake.id = 6;
    lake.name = "Lagoa";
    lake.level = 1.0f;
    lake.outline = Circle(-60.0f, -40.0f, 60.0f, 20);
    map.terrain.bodies = {lake};
    map.terrain.minHeight = -20.0f;
    map.terrain.maxHeight = 40.0f;
    qc::partition::WorldStore store;
    qc::partition::ConvertReport report;
    const fs::path folder = paths.root / "mundo";
    const qc::Error converted = qc::partition::ConvertLegacy(map, folder, "Vale", store, report);
    if (converted.code != 0) {
        std::printf("%s\n", converted.message.c_str());
        return g.Check(false, "partitioned world written", 0.0);
    }
    g.Check(report.cells == 9, "nine cells written", report.cells);

    qc::WorldStreamer streamer(scheduler);
    qc::partition::RecoveryReport recovery;
    if (streamer.Open(folder, recovery).code != 0) {
        return g.Check(false, "partitioned world opened", 0.0);
    }
    streamer.settings.windowCells = 2;
    const Vector3 eye{-60.0f, 130.0f, 80.0f};
    const Vector3 look{-60.0f, 0.0f, -40.0f};
    streamer.Focus(look.x, look.z);
    qc::WorldStreamer::Published window;
    if (!streamer.ComposeNow(window)) return g.Check(false, "window composed", 0.0);
    g.Check(window.window.size == 2, "a window of 2 x 2 cells", window.window.size);
    const qc::partition::WindowSpec& spec = window.window;
    const bool holds = spec.x * 256 - 128 <= look.x && look.x < (spec.x + spec.size) * 256 - 128 &&
                       spec.z * 256 - 128 <= look.z && look.z < (spec.z + spec.size) * 256 - 128;
    g.Check(holds, "the window holds the camera's point", 1.0);
    g.Check(window.scene.terrain.samples == 513, "the window's samples per side",
            window.scene.terrain.samples);
    MapBed* bed = g.Keep(std::make_unique<MapBed>(paths, window.scene, scheduler));
    streamer.SetShownWindow(window.window);
    g.Check(bed->Bake(look.x, look.z), "window baked and published", 1.0);
    g.Check(!bed->runtime.render.waterMesh.sectors.empty(), "the window's lake meshed",
            static_cast<double>(bed->runtime.render.waterMesh.sectors.size()));
    const Camera3D camera{eye, look, {0.0f, 1.0f, 0.0f}, 55.0f, CAMERA_PERSPECTIVE};
    const Frame f = g.Shot(*bed, camera, "map_partitioned.png");
    streamer.Close();
    if (f.rgba.empty()) return g.Check(false, "window frame read", 0.0);
    const double middle =
        f.Share(kWidth / 2 - 20, kHeight / 2 - 12, kWidth / 2 + 20, kHeight / 2 + 12, Watery);
    g.Check(middle > 0.9, "the lake in the middle of the window's frame", middle);
    const double land = f.Share(0, kHeight - 30, kWidth, kHeight, Green);
    g.Check(land > 0.3, "green hills in front", land);
}

}  // namespace

int main(int argc, char** argv) {
    return quorin::test::gallery::Run(argc, argv, "world gallery",
                                      {Lake, River, Sea, Plants, Partitioned});
}
