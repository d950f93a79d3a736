// The generators' fixture maps drawn by the renderer into PNGs for a person
// to open: gerador_estrada.png (a crowned road painted in sand across a
// valley, with a bridge of kit slabs over the dip), gerador_regioes.png (a
// rocky hill region and a sandy flat region stacked by priority),
// gerador_distribuicao.png (kit blocks strewn by a scatter rule around a
// pond) and gerador_construcao.png (a two-storey house with a door, windows,
// stairs and a gable roof). The kit is installed into the map's project
// library first, so every generated object shows a real compiled package.
// Each picture is checked lightly: the road and the regions change the ground
// they cover, the blocks and the house stand out from the grass.

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "authoring/generators/building_kit.h"
#include "authoring/generators/buildings.h"
#include "authoring/generators/regions.h"
#include "authoring/generators/roads.h"
#include "authoring/generators/scatter.h"
#include "authoring/service/core/asset_table.h"
#include "tests/core/world/world_gallery.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\n";
}

namespace {

using namespace quorin::test::gallery;
namespace gen = quorin::authoring::generators;

// Sand: red well over blue, not under green.
bool Sandy(std::array<int, 3> c) { return c[0] > c[2] + 30 && c[0] >= c[1]; }
// Rock: the three channels close together, not bright.
bool Rocky(std::array<int, 3> c) {
    return std::abs(c[0] - c[1]) < 16 && std::abs(c[1] - c[2]) < 30 && c[1] < 170;
}
// The untextured kit pieces, lit or shaded: pale, green hardly above blue
// (grass has green far above blue).
bool Pale(std::array<int, 3> c) { return c[2] > 120 && c[1] - c[2] < 30; }

const Camera3D kAbove{
    {0.0f, 70.0f, 46.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 50.0f, CAMERA_PERSPECTIVE};

// Installs the kit into the project's library once; false when it fails.
bool InstallKit(Gallery& g, const qc::ProjectPaths& paths) {
    static bool installed = false;
    if (installed) return true;
    std::vector<std::string> ids;
    std::string error;
    installed = quorin::authoring::InstallBuildingKit(paths.Assets() / "biblioteca", "quorin_kit",
                                                      paths.root / "quorin-kit-fontes", ids, error);
    g.Check(installed, ("building kit installed " + error).c_str(),
            static_cast<double>(ids.size()));
    return installed;
}

// Loads the map, runs `generate` on the document's scene with the library's
// asset table, and bakes the result.
template <class Generate>
MapBed* Generated(Gallery& g, const qc::ProjectPaths& paths, qc::jobs::Scheduler& scheduler,
                  const qc::Scene& scene, const char* what, Generate&& generate) {
    MapBed* bed = g.Keep(std::make_unique<MapBed>(paths, scene, scheduler));
    // Load the models themselves (the editor's way), not only what a
    // process without a graphics device reads of each package.
    bed->runtime.library.reader = nullptr;
    bed->runtime.library.Refresh();
    const quorin::authoring::AssetTable assets = quorin::authoring::AssetTableOf(bed->world);
    qc::Scene changed = bed->world.document.scene;
    const gen::Report report = generate(changed, assets);
    std::printf("  %s: %s %s\n", what, report.ok ? report.details.c_str() : report.code.c_str(),
                report.message.c_str());
    g.Check(report.ok, what, static_cast<double>(report.samples + report.created));
    bed->world.document.Replace(changed);
    g.Check(bed->Bake(0.0f, 0.0f), "baked", 1.0);
    return bed;
}

void Road(Gallery& g, const qc::ProjectPaths& paths, qc::jobs::Scheduler& scheduler) {
    if (!InstallKit(g, paths)) return;
    qc::Scene scene = MapOf(96.0f, 97, [](float x, float z) {
        return 2.0f * std::sin(x * 0.08f) + 1.5f * std::cos(z * 0.06f) -
               6.0f * std::exp(-(x * x) / 60.0f);
    });
    qc::SceneRoad road;
    road.id = scene.nextId++;
    road.name = "Estrada do vale";
    road.nodes = {
        {-40.0f, -20.0f, 6.0f}, {-8.0f, -2.0f, 6.0f}, {8.0f, 4.0f, 6.0f}, {40.0f, 24.0f, 5.0f}};
    road.profile = 1;
    road.layer = 2;
    road.fit = 1;
    // The span's ends are held up, so the deck between them clears the dip.
    road.nodes[1].fixed = road.nodes[2].fixed = true;
    road.nodes[1].height = 1.0f;
    road.nodes[2].height = 1.5f;
    road.bridges.push_back({1, 2, "quorin_kit_piso", 0.0f});
    scene.roads.push_back(road);
    MapBed* bed = Generated(g, paths, scheduler, scene, "road baked",
                            [&](qc::Scene& s, const quorin::authoring::AssetTable& assets) {
                                return gen::BakeRoad(s, road.id, assets);
                            });
    const Frame frame = g.Shot(*bed, kAbove, "gerador_estrada.png");
    if (frame.rgba.empty()) return g.Check(false, "road frame read", 0.0);
    const double sand = frame.Share(0, 0, kWidth, kHeight, Sandy);
    g.Check(sand > 0.02, "the sand road crosses the grass", sand);
}

void Regions(Gallery& g, const qc::ProjectPaths& paths, qc::jobs::Scheduler& scheduler) {
    qc::Scene scene = MapOf(96.0f, 97, [](float, float) { return 0.0f; });
    qc::SceneRegion hills;
    hills.id = scene.nextId++;
    hills.polygon = {{-40.0f, -30.0f}, {5.0f, -35.0f}, {10.0f, 10.0f}, {-35.0f, 20.0f}};
    hills.priority = 5;
    hills.transition = 8.0f;
    hills.materials = {{1, 1.0f}};
    hills.amplitude = 6.0f;
    hills.scale = 24.0f;
    qc::SceneRegion flat;
    flat.id = scene.nextId++;
    flat.polygon = {{-5.0f, -10.0f}, {40.0f, -15.0f}, {38.0f, 35.0f}, {0.0f, 30.0f}};
    flat.transition = 4.0f;
    flat.materials = {{2, 1.0f}};
    scene.regions = {hills, flat};
    MapBed* bed = Generated(g, paths, scheduler, scene, "regions applied",
                            [](qc::Scene& s, const quorin::authoring::AssetTable&) {
                                return gen::ApplyRegions(s, {}, {});
                            });
    const Frame frame = g.Shot(*bed, kAbove, "gerador_regioes.png");
    if (frame.rgba.empty()) return g.Check(false, "regions frame read", 0.0);
    const double rock = frame.Share(0, 0, kWidth / 2, kHeight / 2, Rocky);
    const double sand = frame.Share(kWidth / 2, kHeight / 2, kWidth, kHeight, Sandy);
    g.Check(rock > 0.2, "rock on the hills to the left", rock);
    g.Check(sand > 0.2, "sand on the flat to the right", sand);
}

void Scatter(Gallery& g, const qc::ProjectPaths& paths, qc::jobs::Scheduler& scheduler) {
    if (!InstallKit(g, paths)) return;
    qc::Scene scene = MapOf(96.0f, 97, [](float x, float z) {
        return 0.8f * std::sin(x * 0.1f) * std::cos(z * 0.12f) + 0.01f * (x * x + z * z) / 20.0f;
    });
    qc::WaterBody pond;
    pond.id = scene.nextId++;
    pond.level = 0.2f;
    pond.outline = {{-8.0f, -6.0f}, {6.0f, -8.0f}, {9.0f, 5.0f}, {-6.0f, 8.0f}};
    scene.terrain.bodies.push_back(pond);
    qc::SceneScatter rule;
    rule.id = scene.nextId++;
    rule.polygon = {{-30.0f, -25.0f}, {30.0f, -25.0f}, {30.0f, 25.0f}, {-30.0f, 25.0f}};
    rule.assets = {{"quorin_kit_degrau", 2.0f}, {"quorin_kit_parede", 1.0f}};
    rule.density = 6.0f;
    rule.min_distance = 2.5f;
    rule.water_distance = 3.0f;
    rule.scale_min = 0.6f;
    rule.scale_max = 1.2f;
    rule.align_normal = 0.5f;
    scene.scatters.push_back(rule);
    MapBed* bed = Generated(g, paths, scheduler, scene, "scatter run",
                            [&](qc::Scene& s, const quorin::authoring::AssetTable& assets) {
                                return gen::RunScatter(s, rule.id, assets);
                            });
    const Frame frame = g.Shot(*bed, kAbove, "gerador_distribuicao.png");
    if (frame.rgba.empty()) return g.Check(false, "scatter frame read", 0.0);
    const double blocks = frame.Share(80, 60, 320, 220, Pale);  // the ground only
    g.Check(blocks > 0.002, "blocks stand on the grass", blocks);
}

void Building(Gallery& g, const qc::ProjectPaths& paths, qc::jobs::Scheduler& scheduler) {
    if (!InstallKit(g, paths)) return;
    qc::Scene scene = MapOf(64.0f, 65, [](float x, float z) { return 0.05f * x + 0.03f * z; });
    qc::SceneObject root;
    root.id = scene.nextId++;
    root.asset = "quorin_kit_marco";
    root.yaw = 0.4f;
    scene.objects.push_back(root);
    qc::SceneBuilding house;
    house.id = scene.nextId++;
    house.root = root.id;
    house.name = "Casa da colina";
    house.width = 10.0f;
    house.depth = 7.0f;
    house.floors = 2;
    house.floor_height = 3.0f;
    house.roof = 1;
    house.roof_height = 2.0f;
    house.stairs.enabled = true;
    house.stairs.x = 3.5f;
    house.stairs.z = 2.2f;
    house.openings = {{0, 2, -2.0f, 1.0f, 2.1f, 0.0f, 0},
                      {0, 2, 2.0f, 1.4f, 1.2f, 0.9f, 1},
                      {1, 0, 0.0f, 2.0f, 1.2f, 0.9f, 1},
                      {0, 1, 0.0f, 1.2f, 1.2f, 0.9f, 1}};
    scene.buildings.push_back(house);
    MapBed* bed = Generated(g, paths, scheduler, scene, "house built",
                            [&](qc::Scene& s, const quorin::authoring::AssetTable& assets) {
                                return gen::BuildBuilding(s, house.id, assets);
                            });
    const Camera3D front{
        {6.0f, 9.0f, 22.0f}, {0.0f, 3.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 50.0f, CAMERA_PERSPECTIVE};
    const Frame frame = g.Shot(*bed, front, "gerador_construcao.png");
    if (frame.rgba.empty()) return g.Check(false, "house frame read", 0.0);
    const double walls =
        frame.Share(kWidth / 3, kHeight / 4, 2 * kWidth / 3, 3 * kHeight / 4, Pale);
    g.Check(walls > 0.5, "the house fills the middle", walls);
}

}  // namespace

int main(int argc, char** argv) {
    return quorin::test::gallery::Run(argc, argv, "generators gallery",
                                      {Road, Regions, Scatter, Building});
}
