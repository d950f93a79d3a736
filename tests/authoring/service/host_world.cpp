/*
 * Makes a small project on disk and a matching scene in memory. WriteHostProject writes one OBJ
 * box and compiles it again for each package wanted; HostScene shapes the terrain and lays objects
 * out on a square grid. The two are tied only by the "peca_<n>" ids, so call both with the same
 * package count, or objects will name packages that were not compiled.
 */
#include "host_world.h"

#include <cmath>
#include <fstream>

#include "asset_pipeline/compile_asset.h"

namespace quorin::authoring::test {

bool WriteHostProject(const std::filesystem::path& root, int packages, std::string& error) {
    namespace fs = std::filesystem;
    // Folder errors are not looked at here; a missing fontes folder shows up as the failed write
    // below.
    std::error_code ec;
    const fs::path sources = root / "fontes";
    fs::create_directories(sources, ec);
    fs::create_directories(root / "maps", ec);
    const fs::path obj = sources / "bloco.obj";
    {
        std::ofstream out(obj, std::ios::binary);
        out << "v -0.5 0 -0.5\nv 0.5 0 -0.5\nv 0.5 0 0.5\nv -0.5 0 0.5\n"
               "v -0.5 1 -0.5\nv 0.5 1 -0.5\nv 0.5 1 0.5\nv -0.5 1 0.5\n"
               "f 1 2 3\nf 1 3 4\nf 5 7 6\nf 5 8 7\nf 1 5 6\nf 1 6 2\n"
               "f 2 6 7\nf 2 7 3\nf 3 7 8\nf 3 8 4\nf 4 8 5\nf 4 5 1\n";
        if (!out) {
            error = "nao deu para escrever a fonte " + obj.string();
            return false;
        }
    }
    for (int i = 0; i < packages; ++i) {
        core::CompileRequest request;
        request.sources = {obj};
        request.name = "peca_" + std::to_string(i);
        request.id = request.name;
        // Even packages go to blocos and odd ones to pedras, so the library has packages in two
        // folders once there are two.
        request.libraryFolder = root / "assets" / "biblioteca" / (i % 2 == 0 ? "blocos" : "pedras");
        request.keepSources = false;
        core::CompileResult result;
        if (!core::CompileAsset(request, result, error)) return false;
    }
    return true;
}

core::Scene HostScene(const HostWorldOptions& options) {
    core::Scene scene;
    scene.name = "Mundo de teste";
    float half = 30.0f;
    if (options.samples > 0) {
        core::Terrain& t = scene.terrain;
        t.legacyField = false;
        t.width = t.depth = options.size;
        t.samples = options.samples;
        t.Fill([](float x, float z) { return 2.0f * std::sin(x * 0.05f) * std::cos(z * 0.04f); });
        const std::size_t n =
            static_cast<std::size_t>(t.samples) * static_cast<std::size_t>(t.samples);
        core::GridVector<std::array<float, 4>> weights(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The first two layers always add up to 1: sample 0 gives 0 and 1, sample 96 gives 1
            // and 0, and sample 97 starts again.
            const float a = static_cast<float>(i % 97) / 96.0f;
            weights[i] = {a, 1.0f - a, 0.0f, 0.0f};
        }
        t.weights.assign(std::move(weights));
        half = options.size * 0.4f;
    }
    const int packages = std::max(options.packages, 1);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(options.objects))));
    for (int i = 0; i < options.objects; ++i) {
        core::SceneObject o;
        o.id = scene.nextId++;
        o.asset = "peca_" + std::to_string(i % packages);
        o.name = "objeto " + std::to_string(o.id);
        // Ten objects give side 4 and, with half 30, step 20: object 5 falls in column 1, row 1,
        // at -10, -10. A single object has no step and sits at the corner -half.
        const float step = side > 1 ? 2.0f * half / static_cast<float>(side - 1) : 0.0f;
        o.x = -half + step * static_cast<float>(i % std::max(side, 1));
        o.z = -half + step * static_cast<float>(i / std::max(side, 1));
        if (options.samples == 0) {
            // The default field is round, so the grid is drawn in: a corner at 30, 30 lies 42.4
            // from the origin, and at 18, 18 only 25.5.
            o.x *= 0.6f;
            o.z *= 0.6f;
        }
        scene.objects.push_back(o);
    }
    return scene;
}

}  // namespace quorin::authoring::test
