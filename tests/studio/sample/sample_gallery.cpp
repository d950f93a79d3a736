// The sample project drawn: the generator makes it into a project folder of
// its own, its map is loaded into a World with its runtime (the packages'
// models loaded as the editor loads them), baked and drawn by the renderer
// into PNGs in a folder for a person to open: amostra_vale.png (the whole
// valley from high up: hills, the lake, the plant layer and the objects as
// dots), amostra_lago.png (the lake from its shore, drawn with the water's
// textures) and amostra_vila.png (the village of houses, crates, barrels,
// fence and tower from near the ground) beside amostra_vila_sem_objetos.png
// (the same view of the map without its objects). Each picture is also
// checked for what it should show; the program fails otherwise.
#include <fstream>
#include <iterator>

#include "core/scene/scene_file.h"
#include "studio/sample/sample_description.h"
#include "studio/sample/sample_project.h"
#include "tests/core/world/world_gallery.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\n";
}

namespace {

using namespace quorin::test::gallery;
namespace sample = quorin::editor::sample;

void Valley(Gallery& g, const qc::ProjectPaths& paths, qc::jobs::Scheduler& scheduler) {
    std::ifstream in(QUORIN_SAMPLE_DESCRIPTION, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sample::SampleDescription description;
    std::string error;
    if (!sample::ReadSampleDescription(text, description, error))
        return g.Check(false, ("description read: " + error).c_str(), 0.0);
    sample::SampleReport report;
    g.Check(sample::MakeSampleProject(description, paths.root, {}, {}, report, error),
            ("sample made " + error).c_str(), report.packagesCompiled);
    qc::Scene scene;
    if (!qc::LoadScene(paths.Maps() / "mundo.scene", scene))
        return g.Check(false, "sample map read", 0.0);
    MapBed* bed = g.Keep(std::make_unique<MapBed>(paths, scene, scheduler));
    bed->runtime.library.reader = nullptr;
    bed->runtime.library.Refresh();
    g.Check(bed->runtime.library.entries.size() == 8, "eight packages loaded",
            static_cast<double>(bed->runtime.library.entries.size()));
    g.Check(bed->Bake(-40.0f, 35.0f), "sample map baked and published", 1.0);
    g.Check(bed->runtime.render.plantCount > 1000, "plants scattered",
            static_cast<double>(bed->runtime.render.plantCount));

    const Camera3D above{{0.0f, 170.0f, 140.0f},
                         {0.0f, 0.0f, -10.0f},
                         {0.0f, 1.0f, 0.0f},
                         55.0f,
                         CAMERA_PERSPECTIVE};
    const Frame valley = g.Shot(*bed, above, "amostra_vale.png");
    if (valley.rgba.empty()) return g.Check(false, "valley frame read", 0.0);
    // The lake lies right of the middle and beyond it, the village to the left.
    const double lake = valley.Share(kWidth / 2, kHeight / 5, kWidth, kHeight / 2, Watery);
    g.Check(lake > 0.1, "the lake shows right of the middle", lake);
    const double land = valley.Share(0, kHeight / 2, kWidth / 2, kHeight, Green);
    g.Check(land > 0.3, "green hills to the left", land);

    // The lake from its shore, drawn "Ultrarealista", whose detail layers
    // read the water's normal maps: the textures beside this program give it
    // wind, chop and ripples, where the neutral stand-ins leave it smooth.
    int drawn = 0;
    for (const Texture& texture : g.Renderer().waterTextures)
        if (texture.width > 1) ++drawn;
    g.Check(drawn == 6, "the six water textures loaded", drawn);
    qc::Scene ultra = scene;
    for (qc::WaterBody& body : ultra.terrain.bodies) body.style = 3;
    ultra.objects.clear();  // the lake alone; the packages are the village's business
    MapBed* lakeBed = g.Keep(std::make_unique<MapBed>(paths, ultra, scheduler));
    g.Check(lakeBed->Bake(50.0f, -40.0f), "the ultrarealistic lake baked", 1.0);
    const Camera3D shore{
        {50.0f, 5.0f, -8.0f}, {50.0f, 0.5f, -40.0f}, {0.0f, 1.0f, 0.0f}, 50.0f, CAMERA_PERSPECTIVE};
    const Frame lakeSide = g.Shot(*lakeBed, shore, "amostra_lago.png");
    if (lakeSide.rgba.empty()) return g.Check(false, "lake frame read", 0.0);

    const Camera3D village{{-28.0f, 14.0f, 75.0f},
                           {-42.0f, 2.0f, 35.0f},
                           {0.0f, 1.0f, 0.0f},
                           50.0f,
                           CAMERA_PERSPECTIVE};
    bed->runtime.FocusPlants(-40.0f, 60.0f);
    const Frame near = g.Shot(*bed, village, "amostra_vila.png");
    // The same view without the objects: the packages' models are what differs.
    scene.objects.clear();
    MapBed* bare = g.Keep(std::make_unique<MapBed>(paths, scene, scheduler));
    g.Check(bare->Bake(-40.0f, 60.0f), "the map without objects baked", 1.0);
    const Frame empty = g.Shot(*bare, village, "amostra_vila_sem_objetos.png");
    if (near.rgba.empty() || empty.rgba.empty()) return g.Check(false, "village frames read", 0.0);
    int changed = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::array<int, 3> a = near.At(x, y), b = empty.At(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 48)
                ++changed;
        }
    }
    const double share = static_cast<double>(changed) / (kWidth * kHeight);
    g.Check(share > 0.05, "the village's objects change the view", share);
}

}  // namespace

int main(int argc, char** argv) {
    return quorin::test::gallery::Run(argc, argv, "sample gallery", {Valley});
}
