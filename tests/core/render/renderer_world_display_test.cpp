// Whole frames of small hand-built worlds through Renderer::Draw on a real
// context (Mesa under Xvfb): ground in terrain sectors, box objects, a lake,
// a sea and plants, drawn into tiny targets whose pixels are checked by rule
// (where a shadow falls and how dark it is, the fog far away, a mirrored box,
// the tint under water, the plain background of the unlit views), with the
// pass records of a known scene and a capture loop that settles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/render/render_pass.h"
#include "core/render/renderer.h"
#include "core/render/world_render_state.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "core/scene/scene.h"
#include "tests/core/render/gl_support.h"
#include "tests/core/render/world_frames.h"
#include "tests/support/test_support.h"

namespace qc = quorin::core;
namespace rhi = quorin::core::rhi;
using world_frames::TestWorld;

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kRed{230, 20, 20, 255};

// A frame read back from a target, rows from the top.
struct Frame {
    Image image{};
    ~Frame() { qc::FreeImage(image); }
    Frame() = default;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    Color At(int x, int yFromTop) const {
        const auto* p = static_cast<const unsigned char*>(image.data) +
                        (static_cast<std::size_t>(image.height - 1 - yFromTop) * image.width +
                         static_cast<std::size_t>(x)) *
                            4;
        return Color{p[0], p[1], p[2], p[3]};
    }
    bool SameAs(const Frame& other) const {
        const std::size_t bytes = static_cast<std::size_t>(image.width) * image.height * 4;
        return image.width == other.image.width && image.height == other.image.height &&
               std::equal(static_cast<const unsigned char*>(image.data),
                          static_cast<const unsigned char*>(image.data) + bytes,
                          static_cast<const unsigned char*>(other.image.data));
    }
};

int Brightness(Color c) { return int(c.r) + int(c.g) + int(c.b); }
int Distance(Color a, Color b) {
    return std::abs(int(a.r) - int(b.r)) + std::abs(int(a.g) - int(b.g)) +
           std::abs(int(a.b) - int(b.b));
}
std::string Text(Color c) {
    return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
}

class WorldFrames : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_CONTEXT();
        scope = std::make_unique<qc::DeviceScope>(qc::Device::Graphics);
        renderer.Init();
        ASSERT_TRUE(renderer.ready);
        renderer.asyncCook = false;  // cook on first sight, so the first frame draws
        target = rhi::CreateRenderTarget(96, 64);
        ASSERT_NE(target.id, 0u);
    }
    void TearDown() override {
        if (!scope) return;
        if (target.id != 0) {
            rhi::DestroyFramebuffer(target.id);
            rhi::DestroyTexture(target.texture.id);
        }
        renderer.ReleaseWater();
        renderer.Release();
        scope->Close();
    }
    void Draw(TestWorld& world, const Camera3D& camera, Frame& frame, float time = 1.0f) {
        renderer.Draw(world.view, camera, time, &target, {});
        qc::FreeImage(frame.image);
        frame.image = rhi::ReadTexture(target.texture);
        ASSERT_NE(frame.image.data, nullptr);
    }
    const qc::PassMetrics& Record(qc::RenderPass pass) const {
        return renderer.passMetrics[static_cast<int>(pass)];
    }

    std::unique_ptr<qc::DeviceScope> scope;
    qc::Renderer renderer;
    RenderTexture target{};
};

// Straight down on the origin: 30 m across 96 pixels, 20 m across 64; up is -z.
const Camera3D kDown{
    {0.0f, 12.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 20.0f, CAMERA_ORTHOGRAPHIC};
int ColumnOf(float x) { return static_cast<int>(48.0f + 3.2f * x); }
int RowOf(float z) { return static_cast<int>(32.0f + 3.2f * z); }

TEST_F(WorldFrames, TheBoxShadowFallsAwayFromTheSunAndKeepsAboutAnEighthOfItsLight) {
    // A dark slab object 12 m wide whose top lies just over the ground, with
    // the box standing on it: object colours are their own, so nothing saturates.
    TestWorld world(16.0f);
    world.AddBox(0.0f, 0.0f, 12.0f, Color{150, 150, 150, 255}, -11.95f);
    world.AddBox(0.0f, 0.0f, 2.0f, kWhite, 0.05f);
    qc::Environment& sky = world.scene.environment;
    sky.hour = 9.0f;
    sky.fog = 0.0f;
    renderer.options.fog = false;
    const Vector3 sun = sky.SunDirection();
    ASSERT_GT(sun.y, 0.2f);
    // Ground points seen from half-way up the box's side, 2.6 m along the sun's
    // horizontal direction: one side lies in the box's shadow, the other in the sun.
    const float h = std::sqrt(sun.x * sun.x + sun.z * sun.z);
    const float dx = 2.6f * sun.x / h, dz = 2.6f * sun.z / h;
    Frame frame;
    Draw(world, kDown, frame);
    EXPECT_GE(Record(qc::RenderPass::Shadow).queued, 1);
    Draw(world, kDown, frame);  // every cascade drawn once
    const Color shaded = frame.At(ColumnOf(-dx), RowOf(-dz));
    const Color lit = frame.At(ColumnOf(dx), RowOf(dz));
    EXPECT_LT(Brightness(shaded) + 20, Brightness(lit)) << Text(shaded) << " / " << Text(lit);
    // The shadow lies only behind the box: as far out to either side, the ground is lit.
    const Color side = frame.At(ColumnOf(-dz), RowOf(dx));
    EXPECT_LT(Distance(side, lit), 24) << Text(side) << " / " << Text(lit);

    // The ambient view draws the same light without the sun: both points alike.
    renderer.shadingView = 5;
    Draw(world, kDown, frame);
    renderer.shadingView = 0;
    const Color ambient = frame.At(ColumnOf(dx), RowOf(dz));
    const Color ambientShaded = frame.At(ColumnOf(-dx), RowOf(-dz));
    EXPECT_LT(Distance(ambient, ambientShaded), 6) << Text(ambient) << " / " << Text(ambientShaded);
    // The shadow keeps 13 % of the sun's share (the picture is tone-mapped,
    // so the share is checked loosely).
    const float share = static_cast<float>(Brightness(shaded) - Brightness(ambient)) /
                        static_cast<float>(std::max(1, Brightness(lit) - Brightness(ambient)));
    EXPECT_GT(share, 0.07f) << Text(shaded) << " / " << Text(lit) << " / " << Text(ambient);
    EXPECT_LT(share, 0.2f) << Text(shaded) << " / " << Text(lit) << " / " << Text(ambient);
}

// A tile drawn from casters and a light camera that are still the same is
// kept, as the same drawing would give the same depths; moving a caster
// without a new revision, moving the camera or showing actors draws again.
TEST_F(WorldFrames, AShadowTileIsKeptOnlyWhileItsCastersAndLightCameraStay) {
    TestWorld world(16.0f);
    world.AddBox(0.0f, 0.0f, 2.0f, kWhite);
    const Camera3D camera{
        {0.0f, 10.0f, 12.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 45.0f, CAMERA_PERSPECTIVE};
    const auto shadowDraws = [&] { return Record(qc::RenderPass::Shadow).queued; };
    // Frames until one keeps every tile, at most four: the frames that follow
    // a change upload what they draw, and a far cascade that the change's
    // frame left out takes its turn on the next. `last` is the picture of the
    // frame before the keeping one.
    Frame last, frame;
    const auto untilKept = [&](const Camera3D& from) {
        int frames = 0;
        for (; frames < 4; ++frames) {
            std::swap(last.image, frame.image);
            Draw(world, from, frame);
            if (shadowDraws() == 0) return frames;
        }
        return frames;
    };
    Draw(world, camera, frame);
    ASSERT_GE(shadowDraws(), 1);
    ASSERT_LT(untilKept(camera), 4);
    EXPECT_TRUE(frame.SameAs(last));
    // Time alone moves no caster here.
    Draw(world, camera, frame, 7.0f);
    EXPECT_EQ(shadowDraws(), 0);

    // The box moves as a simulated body would, with no new revision.
    world.boxes[0].object.x = 3.0f;
    Draw(world, camera, frame);
    EXPECT_GE(shadowDraws(), 1);
    ASSERT_LT(untilKept(camera), 4);
    EXPECT_TRUE(frame.SameAs(last));
    // The kept tiles are the ones a drawing from scratch gives: a new
    // revision draws every cascade again, and the picture does not change.
    world.view.revision += 1;
    Frame fresh;
    Draw(world, camera, fresh);
    EXPECT_GE(shadowDraws(), 1);
    EXPECT_TRUE(fresh.SameAs(frame));

    // Another camera: the near cascades follow it.
    const Camera3D aside{
        {6.0f, 10.0f, 12.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 45.0f, CAMERA_PERSPECTIVE};
    Draw(world, aside, frame);
    EXPECT_GE(shadowDraws(), 1);

    // Actors that may be drawn move with time: no tile is kept.
    world.view.drawActors = [](qc::RenderSubmission&, float, bool) {};
    world.view.actorsShown = [] { return true; };
    for (int i = 0; i < 3; ++i) {
        Draw(world, aside, frame);
        EXPECT_GE(shadowDraws(), 1) << i;
    }
    world.view.actorsShown = [] { return false; };
    EXPECT_LT(untilKept(aside), 4);
}

TEST_F(WorldFrames, FarGroundTakesTheFogColour) {
    // Two blocks of one colour seen level from 2 m up: a small one 8 m away
    // on the left, a large one 94 m away straight ahead. Object colours are
    // their own, so the comparison is not lost to a saturated ground.
    TestWorld world(64.0f);
    world.scene.environment.hour = 11.0f;
    const Color blue{40, 60, 140, 255};
    world.AddBox(-2.0f, 32.0f, 2.0f, blue);
    world.AddBox(0.0f, -60.0f, 12.0f, blue);
    // The fog is whole from 0.95 of the view distance on: the far block's
    // front face lies at 0.94 of it.
    renderer.options.viewDistance = 100.0f;
    renderer.options.fog = true;
    const Camera3D level{
        {0.0f, 2.0f, 40.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 50.0f, CAMERA_PERSPECTIVE};
    Frame frame;
    Draw(world, level, frame);
    const Color near = frame.At(29, 41);
    const Color far = frame.At(48, 30);
    const Color fog{168, 194, 186, 255};  // the day's fog colour
    EXPECT_GT(Distance(near, fog), 200) << Text(near);
    EXPECT_LT(Distance(far, fog), 30) << Text(far);

    // Without fog the far block keeps the near one's colour.
    renderer.options.fog = false;
    world.scene.environment.fog = 0.0f;
    Draw(world, level, frame);
    const Color clearNear = frame.At(29, 41);
    const Color clearFar = frame.At(48, 30);
    EXPECT_LT(Distance(clearFar, clearNear), 40) << Text(clearFar) << " / " << Text(clearNear);
}

TEST_F(WorldFrames, TheLakeMirrorsARedBoxOnItsFarShore) {
    TestWorld world(32.0f);
    world.scene.environment.hour = 11.0f;
    world.AddLake(8.0f, 0.5f, 2.0f);
    world.AddBox(0.0f, -11.0f, 3.0f, kRed);
    const Camera3D camera{
        {0.0f, 2.5f, 12.0f}, {0.0f, 1.0f, -8.0f}, {0.0f, 1.0f, 0.0f}, 45.0f, CAMERA_PERSPECTIVE};
    // The reddest pixel of the water in the middle columns, below the box
    // (whose foot is at row 34).
    auto reddest = [&](const Frame& frame) {
        int best = -1000;
        for (int y = 35; y < 64; ++y)
            for (int x = 44; x < 52; ++x) {
                const Color c = frame.At(x, y);
                best = std::max(best, int(c.r) - (int(c.g) + int(c.b)) / 2);
            }
        return best;
    };
    Frame mirrored;
    renderer.options.reflectionDivisor = 2;
    Draw(world, camera, mirrored);
    Draw(world, camera, mirrored);
    ASSERT_TRUE(renderer.water.present);
    EXPECT_GE(renderer.reflectionLevels, 1);
    EXPECT_TRUE(renderer.reflecting);
    Frame plain;
    renderer.options.reflectionDivisor = 0;
    Draw(world, camera, plain);
    Draw(world, camera, plain);
    EXPECT_EQ(renderer.reflectionLevels, 0);
    EXPECT_GT(reddest(mirrored), reddest(plain) + 15)
        << reddest(mirrored) << " / " << reddest(plain);
}

TEST_F(WorldFrames, BelowTheSeaTheFrameTakesTheWaterTint) {
    TestWorld world(32.0f);
    world.scene.environment.hour = 11.0f;
    world.AddSea(32.0f, 3.0f, 3.0f);
    world.scene.terrain.bodies[0].clarity = 0.05f;
    const Camera3D under{
        {0.0f, 1.5f, 10.0f}, {0.0f, 0.5f, 0.0f}, {0.0f, 1.0f, 0.0f}, 45.0f, CAMERA_PERSPECTIVE};
    Frame frame;
    world.scene.terrain.bodies[0].enabled = false;
    Draw(world, under, frame);
    const Color dry = frame.At(48, 44);
    world.scene.terrain.bodies[0].enabled = true;
    Draw(world, under, frame);
    const Color wet = frame.At(48, 44);
    EXPECT_TRUE(renderer.captureReady);
    EXPECT_FLOAT_EQ(renderer.captureCoverage, 1.0f) << "under water the whole frame is captured";
    EXPECT_LT(int(wet.r) + 30, int(dry.r)) << Text(wet) << " / " << Text(dry);
    EXPECT_GT(int(wet.b) + int(wet.g), 2 * int(wet.r)) << Text(wet);
}

// The water files of a project, found in the working folder: each gets its
// mip chain and trilinear filtering, and the five read on the water surface
// are filtered 4x anisotropically. The caustics atlas is not: it is read on
// the ground and on walls under water, whose thin footprints Mesa's software
// anisotropic filter walks texel by texel (the editor's frames stalled for
// minutes on the sample's lake).
TEST_F(WorldFrames, TheCausticsAtlasIsTheOneWaterFileReadWithoutAnisotropy) {
    quorin::test::TempDir project;
    std::filesystem::create_directories(project / "assets" / "agua");
    for (const char* file :
         {"quorin_water_normal_wind_1024.png", "quorin_water_normal_chop_1024.png",
          "quorin_water_normal_ripple_1024.png", "quorin_noise_fbm_rgba_512.png",
          "Foam002_1K-JPG_Opacity.jpg", "caustics_atlas_noalpha.png"}) {
        Image image = qc::SolidImage(64, 64, Color{120, 130, 250, 255});
        const std::string path = (project.Path() / "assets" / "agua" / file).string();
        ASSERT_TRUE(qc::SaveImageFile(image, path.c_str())) << path;
        qc::FreeImage(image);
    }
    qc::Renderer fromFiles;
    {
        quorin::test::WorkingFolder here(project.Path());
        fromFiles.Init();
    }
    ASSERT_TRUE(fromFiles.ready);
    using GetFloat = void (*)(unsigned, unsigned, float*);
    using Bind = void (*)(unsigned, unsigned);
    const auto getParameter =
        reinterpret_cast<GetFloat>(SDL_GL_GetProcAddress("glGetTexParameterfv"));
    const auto bind = reinterpret_cast<Bind>(SDL_GL_GetProcAddress("glBindTexture"));
    ASSERT_NE(getParameter, nullptr);
    ASSERT_NE(bind, nullptr);
    constexpr unsigned kTexture2D = 0x0DE1, kMaxAnisotropy = 0x84FE, kMinFilter = 0x2801;
    constexpr float kLinearMipmapLinear = 0x2703;
    for (int i = 0; i < 6; ++i) {
        const Texture& texture = fromFiles.waterTextures[static_cast<std::size_t>(i)];
        ASSERT_EQ(texture.width, 64) << "water file " << i;
        float anisotropy = 0.0f, minFilter = 0.0f;
        bind(kTexture2D, texture.id);
        getParameter(kTexture2D, kMaxAnisotropy, &anisotropy);
        getParameter(kTexture2D, kMinFilter, &minFilter);
        EXPECT_EQ(minFilter, kLinearMipmapLinear) << "water file " << i;
        EXPECT_EQ(anisotropy, i == 5 ? 1.0f : 4.0f) << "water file " << i;
    }
    bind(kTexture2D, 0);
    fromFiles.ReleaseWater();
    fromFiles.Release();
}

TEST_F(WorldFrames, ShadingViewsTwoAndThreeDrawOverAPlainBackground) {
    TestWorld world(16.0f);
    world.AddBox(0.0f, 0.0f, 2.0f, kWhite);
    const Camera3D up{
        {0.0f, 1.0f, 10.0f}, {0.0f, 4.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 45.0f, CAMERA_PERSPECTIVE};
    Frame frame;
    for (int view = 0; view <= 6; ++view) {
        renderer.shadingView = view;
        Draw(world, up, frame);
        const Color corner = frame.At(2, 2);
        const bool plain = view == 2 || view == 3;
        EXPECT_EQ(plain, Distance(corner, Color{17, 22, 29, 255}) < 6)
            << "view " << view << ": " << Text(corner);
        EXPECT_EQ(Record(qc::RenderPass::Sky).draws, plain ? 0 : 1) << view;
        // Only the first lit view draws the shadow tiles; the lit views after
        // it keep them, drawn from the same casters with the same light cameras.
        EXPECT_EQ(Record(qc::RenderPass::Shadow).queued > 0, view == 0) << view;
    }
    renderer.shadingView = 0;
}

TEST_F(WorldFrames, AKnownSceneKeepsPlausibleRecordsOfEveryPass) {
    TestWorld world(32.0f);
    world.scene.environment.hour = 11.0f;
    world.AddLake(8.0f, 0.5f, 1.5f);
    world.AddBox(-4.0f, -12.0f, 2.0f, kRed);
    world.AddBox(0.0f, -12.0f, 2.0f, kWhite);
    world.AddBox(4.0f, -12.0f, 2.0f, kWhite);
    world.AddPlants(6, -16.0f);
    renderer.options.plantDistance = 100.0f;
    const Camera3D camera{
        {0.0f, 4.0f, 14.0f}, {0.0f, 1.0f, -8.0f}, {0.0f, 1.0f, 0.0f}, 50.0f, CAMERA_PERSPECTIVE};
    Frame frame;
    // The timers are read when their ring comes round: after four frames
    // every pass that ran has a measure.
    // The frames after the first keep the shadow tiles once nothing moves.
    int shadowQueued = 0;
    for (int i = 0; i < 6; ++i) {
        Draw(world, camera, frame, 1.0f + 0.1f * static_cast<float>(i));
        shadowQueued = std::max(shadowQueued, Record(qc::RenderPass::Shadow).queued);
    }

    const qc::PassMetrics& objects = Record(qc::RenderPass::SceneObjects);
    EXPECT_EQ(objects.queued, 3);
    EXPECT_GE(objects.draws, 1);
    EXPECT_LE(objects.draws, 3);
    EXPECT_GE(objects.triangles, 36u);
    const qc::PassMetrics& plants = Record(qc::RenderPass::ScenePlants);
    EXPECT_EQ(plants.draws, 1) << "one instanced draw for the species";
    EXPECT_EQ(plants.triangles, 6u * 12u);
    EXPECT_GE(Record(qc::RenderPass::SceneTerrain).queued, 1);
    EXPECT_GE(Record(qc::RenderPass::SceneWater).queued, 1);
    EXPECT_GT(renderer.waterSectorsDrawn, 0);
    EXPECT_GE(shadowQueued, 3);
    EXPECT_EQ(Record(qc::RenderPass::Sky).draws, 1);
    EXPECT_EQ(Record(qc::RenderPass::Resolve).draws, 1);
    EXPECT_GE(renderer.reflectionLevels, 1);
    // The scene pass holds at least what its sub-passes drew.
    const qc::PassMetrics& scene = Record(qc::RenderPass::Scene);
    EXPECT_GE(scene.triangles, objects.triangles + plants.triangles);
    EXPECT_LT(scene.triangles, 1000000u);
    // Mesa's software rasteriser has timestamp queries: every pass that ran is measured.
    EXPECT_TRUE(renderer.timer.Supported());
    if (renderer.timer.Supported()) {
        for (qc::RenderPass pass : {qc::RenderPass::Prepare, qc::RenderPass::Sky,
                                    qc::RenderPass::Scene, qc::RenderPass::Resolve}) {
            const double ms = Record(pass).gpuMs;
            EXPECT_GE(ms, 0.0) << static_cast<int>(pass);
            EXPECT_LT(ms, 10000.0) << static_cast<int>(pass);
        }
    }
    for (qc::RenderPass pass : {qc::RenderPass::Prepare, qc::RenderPass::Sky, qc::RenderPass::Scene,
                                qc::RenderPass::Resolve})
        EXPECT_GT(Record(pass).cpuMs, 0.0) << static_cast<int>(pass);
    EXPECT_GT(renderer.frameMs, 0.0);
    EXPECT_EQ(Record(qc::RenderPass::Overlay).gpuMs, -1.0) << "no overlay was drawn";

    // Rain adds one draw of its particles to the scene pass and changes the picture.
    const int dryDraws = Record(qc::RenderPass::Scene).draws;
    Frame rain;
    world.scene.environment.rain = 1.0f;
    Draw(world, camera, rain, 1.6f);
    EXPECT_TRUE(renderer.rain.ready);
    EXPECT_EQ(Record(qc::RenderPass::Scene).draws, dryDraws + 1);
    EXPECT_FALSE(rain.SameAs(frame));
}

TEST_F(WorldFrames, ACaptureLoopIntoARenderTextureSettles) {
    TestWorld world(32.0f);
    world.scene.environment.hour = 15.0f;
    world.AddLake(8.0f, 0.5f, 1.5f);
    world.AddBox(3.0f, -10.0f, 2.0f, kRed);
    const Camera3D camera{
        {0.0f, 5.0f, 14.0f}, {0.0f, 0.5f, -4.0f}, {0.0f, 1.0f, 0.0f}, 50.0f, CAMERA_PERSPECTIVE};
    // The same instant drawn again and again: once the sectors are
    // committed, the cascades drawn, the sky lighting projected and the
    // reflections made, nothing derived changes any more.
    struct Derived {
        std::uint64_t skyLighting, envSpecular;
        int reflectionLevels, waiting, cascades;
        float coverage;
        std::size_t cached;
        bool operator==(const Derived&) const = default;
    };
    auto derived = [&] {
        return Derived{renderer.skyLightingKey,  renderer.envSpecularKey, renderer.reflectionLevels,
                       renderer.waitingSectors,  renderer.cascadeCount,   renderer.captureCoverage,
                       renderer.meshCache.size()};
    };
    Frame last, frame;
    Draw(world, camera, last, 2.0f);
    Derived before = derived();
    int settledAt = -1;
    for (int i = 1; i <= 8 && settledAt < 0; ++i) {
        Draw(world, camera, frame, 2.0f);
        const Derived now = derived();
        if (now == before && frame.SameAs(last)) settledAt = i;
        before = now;
        std::swap(last.image, frame.image);
    }
    EXPECT_GE(settledAt, 1);
    EXPECT_LE(settledAt, 5) << "the frame still changed after five repeats";
    EXPECT_EQ(renderer.waitingSectors, 0);
    EXPECT_FALSE(renderer.waterSurfacePending);
}

}  // namespace
