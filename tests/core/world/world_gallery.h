#pragma once
// What the galleries of drawn maps share: a project folder of their own, a
// map loaded into a World with its runtime and baked, the renderer drawing it
// into a render target, frames read back and saved as PNGs, and the program's
// frame (a hidden application window, the device scope and a scheduler). The
// world gallery and the generators' gallery both draw with it.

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
#include <initializer_list>
#include <memory>
#include <random>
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

namespace quorin::test::gallery {

namespace qc = quorin::core;
namespace rhi = quorin::core::rhi;
namespace fs = std::filesystem;

constexpr int kWidth = 400;
constexpr int kHeight = 240;

// A project folder of its own for the maps' files, removed at the end. Its
// name is drawn from the system's random source and never one that exists:
// the galleries run side by side, and a name every process derives alike
// (the unseeded std::rand) had one gallery empty the folder of another.
struct ProjectFolder {
    ProjectFolder() {
        const char* base = std::getenv("QUORIN_TEST_TMP");
        const fs::path folder =
            base != nullptr && base[0] != '\0' ? fs::path(base) : fs::temp_directory_path();
        std::random_device entropy;
        do {
            root = folder / ("quorin_world_gallery_" + std::to_string(entropy()) + "_" +
                             std::to_string(entropy()));
        } while (fs::exists(root));
        paths.root = root;
        fs::create_directories(paths.Terrain());
    }
    ~ProjectFolder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    ProjectFolder(const ProjectFolder&) = delete;
    ProjectFolder& operator=(const ProjectFolder&) = delete;

    fs::path root;
    qc::ProjectPaths paths;
};

// A square map of `size` metres with `samples` per side, its heights from `height`.
inline qc::Scene MapOf(float size, int samples, const std::function<float(float, float)>& height) {
    qc::Scene scene;
    qc::Terrain& t = scene.terrain;
    t.legacyField = false;
    t.width = size;
    t.depth = size;
    t.samples = samples;
    t.Fill(height);
    // Grass, rock and sand in colours a person recognises.
    if (t.layers.size() >= 4) {
        t.layers[0].r = 86, t.layers[0].g = 124, t.layers[0].b = 52;
        t.layers[1].r = 120, t.layers[1].g = 110, t.layers[1].b = 96;
        t.layers[2].r = 196, t.layers[2].g = 178, t.layers[2].b = 128;
    }
    scene.environment.hour = 11.0f;
    scene.nextId = 10;
    return scene;
}

// One map loaded into a world with its runtime, baked and published.
struct MapBed {
    MapBed(const qc::ProjectPaths& paths, const qc::Scene& scene, qc::jobs::Scheduler& scheduler)
        : world(paths), runtime(world, scheduler) {
        world.document.Replace(scene);
        runtime.plantDistance = 120.0f;
    }
    ~MapBed() { runtime.Release(); }
    MapBed(const MapBed&) = delete;
    MapBed& operator=(const MapBed&) = delete;

    // Fills missing heights, bakes, publishes and loads the sky, as a map
    // being opened does.
    bool Bake(float focusX, float focusZ) {
        runtime.FocusPlants(focusX, focusZ);
        world.SyncTerrain();
        for (int i = 0; i < 2000 && runtime.TerrainJobPending(); ++i) runtime.Pump(8);
        runtime.Pump(8);
        return runtime.render.published;
    }

    qc::World world;
    qc::WorldRuntime runtime;
};

// A frame read back with rows from the top.
struct Frame {
    std::vector<unsigned char> rgba;
    int w = 0, h = 0;

    std::array<int, 3> At(int x, int y) const {
        const unsigned char* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // Share of the pixels of the box [x0, x1) x [y0, y1) that pass `test`.
    double Share(int x0, int y0, int x1, int y1,
                 const std::function<bool(std::array<int, 3>)>& test) const {
        int passed = 0, total = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++total)
                if (test(At(x, y))) ++passed;
        return total > 0 ? static_cast<double>(passed) / total : 0.0;
    }
};

// Water from above is a grey blue: blue over red, green not far above blue
// (grass is green well above blue, sand red above blue).
inline bool Watery(std::array<int, 3> c) { return c[2] >= c[0] + 3 && c[1] < c[2] + 30; }
// Green ground and plants: green over blue and red.
inline bool Green(std::array<int, 3> c) { return c[1] > c[2] + 8 && c[1] >= c[0]; }

class Gallery {
public:
    explicit Gallery(std::string folder) : folder_(std::move(folder)) {
        renderer_.Init();
        renderer_.asyncCook = false;
        renderer_.options.plantDistance = 120.0f;
        target_ = rhi::CreateRenderTarget(kWidth, kHeight);
    }
    ~Gallery() {
        beds_.clear();
        rhi::DestroyFramebuffer(target_.id);
        rhi::DestroyTexture(target_.texture.id);
        renderer_.ReleaseWater();
        renderer_.Release();
    }
    Gallery(const Gallery&) = delete;
    Gallery& operator=(const Gallery&) = delete;

    bool Ready() const { return renderer_.ready; }
    // Maps stay loaded until the end: the renderer tells worlds apart by
    // their address, so none may take the place of one drawn before.
    MapBed* Keep(std::unique_ptr<MapBed> bed) {
        beds_.push_back(std::move(bed));
        return beds_.back().get();
    }
    qc::Renderer& Renderer() { return renderer_; }

    // Draws the map until every sector is on the GPU (and at least twice, so
    // that the shadow cascades, which take turns, are all drawn), then saves
    // the frame under `name`.
    Frame Shot(MapBed& bed, const Camera3D& camera, const char* name) {
        const auto start = std::chrono::steady_clock::now();
        int draws = 0;
        for (int i = 0; i < 12; ++i) {
            const qc::RenderWorldView view = bed.runtime.RenderView();
            renderer_.Draw(view, camera, time_, &target_, {});
            time_ += 0.1f;
            ++draws;
            if (i >= 1 && renderer_.waitingSectors == 0 && !renderer_.waterSurfacePending) break;
        }
        Frame frame;
        frame.w = kWidth;
        frame.h = kHeight;
        Image pixels = rhi::ReadTexture(target_.texture);
        if (pixels.data == nullptr) return frame;
        frame.rgba.resize(static_cast<std::size_t>(kWidth) * kHeight * 4);
        const auto* src = static_cast<const unsigned char*>(pixels.data);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&frame.rgba[static_cast<std::size_t>(y) * kWidth * 4],
                        src + static_cast<std::size_t>(kHeight - 1 - y) * kWidth * 4,
                        static_cast<std::size_t>(kWidth) * 4);
        qc::FreeImage(pixels);
        Image file{frame.rgba.data(), kWidth, kHeight, 1, qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
        const std::string path = folder_ + "/" + name;
        const bool saved = qc::SaveImageFile(file, path.c_str());
        std::printf(
            "%s: %s after %d frames, %.1f s\n", path.c_str(), saved ? "written" : "NOT WRITTEN",
            draws, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!saved) ok = false;
        return frame;
    }

    // Records a failed check and says what failed.
    void Check(bool passed, const char* what, double value) {
        std::printf("  %s %s (%.3f)\n", passed ? "ok:" : "FAILED:", what, value);
        if (!passed) ok = false;
    }

    bool ok = true;

private:
    std::string folder_;
    qc::Renderer renderer_;
    std::vector<std::unique_ptr<MapBed>> beds_;
    RenderTexture target_{};
    float time_ = 1.0f;
};

using Map = void (*)(Gallery& gallery, const qc::ProjectPaths& paths,
                     qc::jobs::Scheduler& scheduler);

// Runs every map into the folder named by the first argument (default ".")
// under a hidden application window; 0 when every picture passed its checks,
// and 0 without drawing anything when there is no display.
inline int Run(int argc, char** argv, const char* name, std::initializer_list<Map> maps) {
    const std::string folder = argc > 1 ? argv[1] : ".";
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        std::printf("no display: %s skipped\n", name);
        return 0;
    }
    // The loaders make textures only while the application window is open.
    qc::platform::RequestWindowFlags(qc::platform::window_flag::Hidden);
    if (!qc::platform::OpenAppWindow(64, 64, "mapas")) return 1;
    bool ok = false;
    {
        qc::DeviceScope scope(qc::Device::Graphics);
        ProjectFolder project;
        qc::jobs::Scheduler scheduler(qc::jobs::SchedulerLimits{1, 2, 256, 1024});
        {
            Gallery g(folder);
            if (g.Ready()) {
                for (Map map : maps) {
                    const auto start = std::chrono::steady_clock::now();
                    map(g, project.paths, scheduler);
                    std::printf("  %.1f s\n", std::chrono::duration<double>(
                                                  std::chrono::steady_clock::now() - start)
                                                  .count());
                }
                ok = g.ok;
            } else {
                std::printf("renderer: NOT READY\n");
            }
        }
        scope.Close();
    }
    qc::platform::CloseAppWindow();
    return ok ? 0 : 1;
}

}  // namespace quorin::test::gallery
