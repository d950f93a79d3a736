// The authoring host's capture: the open world drawn from the request's
// camera into an off-screen target until the background work has caught up
// (or the wait or 120 draws run out), measured, encoded and kept in the MCP
// home folder, newest 32 files of this process.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "authoring/mcp_home.h"
#include "authoring/process_utilities.h"
#include "core/foundation/durable_write.h"
#include "core/foundation/path_text.h"
#include "core/gpu_assets/device_session.h"
#include "core/render/graphics_options.h"
#include "core/render/render_pass.h"
#include "core/render/renderer.h"
#include "core/render/world_render_state.h"
#include "core/rhi/api.h"
#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "core/rhi/image_edit.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"
#include "studio/shell/host.h"

namespace quorin::editor {

namespace {

// Ends the draw loop in Capture even when wait_ms has time left. With a sleep of at least 4 ms
// between draws, the cap is reached after 119 x 4 = 476 ms at the earliest.
constexpr int kMaxDraws = 120;
constexpr std::size_t kKeptCaptures = 32;

// Tells whether the derived state on show was built from the source wanted now. DerivedSource also
// carries a revision, which is not compared, so two sources that differ only in it count as the
// same.
bool SameSource(const core::DerivedSource& a, const core::DerivedSource& b) {
    return a.world == b.world && a.resetGeneration == b.resetGeneration &&
           a.groundKey == b.groundKey && a.plantsKey == b.plantsKey;
}

core::Json Triple(Vector3 v) {
    core::Json a = core::Json::Array();
    a.Add(core::Json::Number(v.x));
    a.Add(core::Json::Number(v.y));
    a.Add(core::Json::Number(v.z));
    return a;
}

// Finds the preset by exact equality of seven fields, lowest level first. One changed field, such
// as a different shadowDistance, is enough to get the custom name; options outside those seven do
// not affect the result.
const char* PresetName(const core::GraphicsOptions& o) {
    static const char* const kNames[3] = {"baixo", "medio", "alto"};
    for (int level = 0; level < 3; ++level) {
        const core::GraphicsOptions p = core::GraphicsOptions::Preset(level);
        if (o.antialiasing == p.antialiasing && o.viewDistance == p.viewDistance &&
            o.plantDistance == p.plantDistance && o.shadowSize == p.shadowSize &&
            o.reflectionDivisor == p.reflectionDivisor && o.shadowCascades == p.shadowCascades &&
            o.shadowDistance == p.shadowDistance) {
            return kNames[level];
        }
    }
    return "personalizado";
}

// Only this process's files, oldest (lowest counter) first, beyond the newest 32.
void KeepNewestCaptures(const std::filesystem::path& folder, const std::string& prefix) {
    // Opening the folder and stepping through it share this error code. A failure ends the
    // listing, and the names gathered so far are still pruned.
    std::error_code error;
    std::vector<std::filesystem::path> mine;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = core::Utf8Of(it->path().filename());
        // The prefix ends in a dash after the process id, so process 12 does not take the files of
        // process 123.
        if (name.rfind(prefix, 0) == 0) mine.push_back(it->path());
    }
    // Text order is age order because the counter follows the prefix padded to six digits: 000009
    // sorts before 000010. This holds while the counter fits six digits.
    std::sort(mine.begin(), mine.end());
    if (mine.size() <= kKeptCaptures) return;
    // With 35 files this removes indexes 0 to 2. The early return above keeps the unsigned
    // subtraction from wrapping.
    for (std::size_t i = 0; i < mine.size() - kKeptCaptures; ++i) {
        std::error_code ignored;
        std::filesystem::remove(mine[i], ignored);
    }
}

}  // namespace

// Draws until nothing is pending, gives back the renderer settings it borrowed, then takes both
// the statistics and the PNG from one read-back. result.ok turns true only at the end, and each
// early return leaves a message instead.
authoring::AuthoringHost::CaptureResult EditorAuthoringHost::Capture(
    const CaptureRequest& request) {
    CaptureResult result;
    if (renderer == nullptr || world_.runtime == nullptr) {
        result.message = "O renderizador do editor nao esta pronto.";
        return result;
    }
    core::Renderer& r = *renderer;
    core::WorldRuntime& runtime = *world_.runtime;
    // Started before the terrain sync and the target's creation, so both count against wait_ms.
    const auto start = std::chrono::steady_clock::now();
    // With wait_ms at 0 no sync is asked for, and the loop below stops after one draw because the
    // time spent is already at the limit.
    if (request.wait_ms > 0) world_.SyncTerrain();
    RenderTexture target = core::rhi::CreateRenderTarget(request.width, request.height);
    if (target.id == 0) {
        result.message = "A placa nao montou um alvo de " + std::to_string(request.width) + " x " +
                         std::to_string(request.height) + ".";
        return result;
    }
    Camera3D camera;
    camera.position = request.position;
    camera.target = request.target;
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = request.fov;
    camera.projection = CAMERA_PERSPECTIVE;

    // These settings and cookBudgetMs belong to the shared renderer. No return may be added
    // between here and the restoring lines after the loop, or the editor's own view would keep the
    // capture's values.
    const int shadingBefore = r.shadingView;
    const int channelBefore = r.shoreChannel;
    r.shadingView = std::clamp(request.shading, 0, 6);
    r.shoreChannel = std::clamp(request.shore_channel, 0, 8);
    const float time = request.has_time ? static_cast<float>(request.time)
                                        : (sceneClock != nullptr ? *sceneClock : 0.0f);
    const Camera3D editorCamera = editor_.Camera();
    // Plants follow the point the capture looks at. After the loop the focus goes back to the
    // editor camera's position.
    runtime.FocusPlants(request.target.x, request.target.z);
    const float budgetBefore = r.cookBudgetMs;
    r.cookBudgetMs = 0.0f;

    bool stale = false, rebuild = false, water = false;
    std::uint64_t pages = 0;
    // The draw comes before the tests, so at least one frame reaches the target and the flags
    // describe the state after the latest frame.
    for (;;) {
        r.Draw(runtime.RenderView(), camera, time, &target, {});
        ++result.draws;
        const core::WorldRenderState& state = runtime.render;
        stale = !state.published || !SameSource(runtime.RenderSource(), state.shown);
        rebuild = runtime.TerrainJobPending();
        // The floor at 0 matters because the sum is unsigned: a count of -1 would turn into an
        // enormous number of pages and the loop could not settle.
        pages = static_cast<std::uint64_t>(std::max(r.waitingSectors, 0)) +
                r.stream.Metrics().pendingReads;
        water = r.waterSurfacePending || state.shore.pending != nullptr || state.shore.waiting;
        if (!stale && !rebuild && pages == 0 && !water) break;
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        if (spent >= request.wait_ms || result.draws >= kMaxDraws) break;
        runtime.Pump(64);
        // A sync is requested only when no terrain job is pending, which leaves a running job to
        // finish first.
        if (stale && !rebuild) world_.SyncTerrain();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    r.shadingView = shadingBefore;
    r.shoreChannel = channelBefore;
    runtime.FocusPlants(editorCamera.position.x, editorCamera.position.z);
    r.cookBudgetMs = budgetBefore;
    // Repeats the loop's settled test, so a stop caused by the time or the draw limit reports an
    // incomplete capture.
    result.complete = !stale && !rebuild && pages == 0 && !water;
    result.rendered_revision = runtime.render.shown.revision;

    result.pending = core::Json::Object();
    result.pending.Set("derived_state_stale", core::Json::Bool(stale));
    result.pending.Set("terrain_rebuild", core::Json::Bool(rebuild));
    result.pending.Set("geometry_pages", core::Json::Int(static_cast<std::int64_t>(pages)));
    result.pending.Set("water_surface", core::Json::Bool(water));
    result.pending.Set("cells", core::Json::Array());

    Image image = core::rhi::ReadTexture(target.texture);
    if (image.data != nullptr) core::FlipImageVertically(&image);
    {
        // The statistics read a converted copy, so four bytes per pixel hold here while the
        // encoder still gets the image in its own format.
        Image copy = core::CopyImage(image);
        core::ConvertImage(&copy, core::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        const std::size_t count =
            copy.data != nullptr ? static_cast<std::size_t>(copy.width) * copy.height : 0;
        const auto* p = static_cast<const unsigned char*>(copy.data);
        double sy = 0.0, scb = 0.0, scr = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            const double red = p[i * 4] / 255.0, green = p[i * 4 + 1] / 255.0,
                         blue = p[i * 4 + 2] / 255.0;
            // The weights add up to 1, so grey gives zero chroma. Pure red gives y 0.299, cb 0.564
            // x -0.299 = -0.169 and cr 0.713 x 0.701 = 0.5.
            const double y = 0.299 * red + 0.587 * green + 0.114 * blue;
            sy += y;
            scb += 0.564 * (blue - y);
            scr += 0.713 * (red - y);
        }
        // Dividing by 1 when there are no pixels yields zeros instead of 0/0.
        const double n = count > 0 ? static_cast<double>(count) : 1.0;
        result.stats = core::Json::Object();
        result.stats.Set("luminance", core::Json::Number(sy / n));
        result.stats.Set("cb", core::Json::Number(scb / n));
        result.stats.Set("cr", core::Json::Number(scr / n));
        core::FreeImage(copy);
    }
    core::Json gpu = core::Json::Object();
    for (int pass = 0; pass < core::kRenderPassCount; ++pass) {
        // A negative time leaves the pass out of the report; a time of 0 is kept.
        if (r.passMetrics[pass].gpuMs >= 0.0) {
            gpu.Set(core::RenderPassNames[pass], core::Json::Number(r.passMetrics[pass].gpuMs));
        }
    }
    result.stats.Set("gpu_ms", gpu);
    if (r.skyLit) {
        const core::SkyLighting& sky = r.skyLighting;
        core::Json lighting = core::Json::Object();
        lighting.Set("up", Triple(sky.Irradiance(0.0f, 1.0f, 0.0f)));
        lighting.Set("horizon", Triple(sky.Irradiance(1.0f, 0.0f, 0.0f)));
        lighting.Set("down", Triple(sky.Irradiance(0.0f, -1.0f, 0.0f)));
        lighting.Set("ground", Triple(sky.groundRadiance));
        lighting.Set("sun_energy_removed", core::Json::Number(sky.sunEnergyRemoved));
        result.stats.Set("sky", lighting);
    }

    int size = 0;
    unsigned char* png = image.data != nullptr ? core::EncodeImage(image, ".png", &size) : nullptr;
    core::FreeImage(image);
    // With its depth renderbuffer, whose id is no texture's to delete.
    core::ReleaseRenderTexture(target, 0);
    if (png == nullptr || size < 1) {
        // Freeing a null pointer does nothing, so this covers both a failed encoding and an empty
        // one.
        std::free(png);
        result.message = "A imagem nao pode ser codificada em PNG.";
        return result;
    }
    result.png.assign(reinterpret_cast<const char*>(png), static_cast<std::size_t>(size));
    std::free(png);

    const std::filesystem::path folder = core::McpHome() / "captures";
    std::error_code ignored;
    // The error is dropped because a folder that is really absent shows up as a failed write
    // below.
    std::filesystem::create_directories(folder, ignored);
    // Raised before the write, so a failed write still uses up its number. A name looks like
    // captura-4120-000007-r53.png.
    ++captures;
    const std::string prefix = "captura-" + std::to_string(core::CurrentProcessId()) + "-";
    char counter[16];
    std::snprintf(counter, sizeof counter, "%06u", captures);
    const std::filesystem::path file =
        folder / (prefix + counter + "-r" + std::to_string(world_.document.revision) + ".png");
    const core::WriteResult written =
        core::WriteFileDurably(file, result.png, core::FileEncoding::Binary);
    if (written.code != 0) {
        result.message = "A captura nao pode ser gravada em " + core::Utf8Of(file) + ".";
        return result;
    }
    // Runs after the new file is on disk, so that file counts among the 32 kept.
    KeepNewestCaptures(folder, prefix);
    result.file = core::Utf8Of(file);

    const core::GraphicsOptions& o = r.options;
    result.profile = core::Json::Object();
    result.profile.Set("graphics_preset", core::Json::Text(PresetName(o)));
    result.profile.Set("view_distance", core::Json::Number(o.viewDistance));
    result.profile.Set("plant_distance", core::Json::Number(o.plantDistance));
    result.profile.Set("shadow_size", core::Json::Int(o.shadowSize));
    result.profile.Set("shadow_cascades", core::Json::Int(o.shadowCascades));
    result.profile.Set("shadow_distance", core::Json::Number(o.shadowDistance));
    result.profile.Set("hdr", core::Json::Bool(r.hdr));
    result.profile.Set("quality_profile", core::Json());
    result.ok = true;
    return result;
}

}  // namespace quorin::editor
