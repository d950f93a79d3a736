/*
 * Builds and frees the renderer's programs, textures and shadow map, and turns submitted materials
 * into compact records for the draw queue. Init works in steps and sets ready only at its end;
 * Release undoes whatever was reached, using the session Init recorded. A draw enters at Submit,
 * which defers blended surfaces and queues the rest under the index MaterialOf gives them. The
 * program variants are built on first use, and the location caches are keyed by program id, so
 * they must be emptied whenever the programs are freed.
 */
#include "core/render/renderer.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>

#include "core/foundation/jobs.h"
#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/texture_stream.h"
#include "core/platform/log.h"
#include "core/platform/paths.h"
#include "core/render/engine_shaders.h"
#include "core/rhi/api.h"
#include "core/rhi/default_program.h"
#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "core/rhi/image_edit.h"

namespace quorin::core {

// The row number is also the index into the decoded images and waterTextures, so kFoamTexture and
// kCausticsTexture must follow any reordering. The colour fills a 1x1 texture when the picture
// cannot be used.
const WaterTextureFile WaterTextureFiles[6] = {
    {"quorin_water_normal_wind_1024.png", {128, 128, 255, 255}},
    {"quorin_water_normal_chop_1024.png", {128, 128, 255, 255}},
    {"quorin_water_normal_ripple_1024.png", {128, 128, 255, 255}},
    {"quorin_noise_fbm_rgba_512.png", {128, 128, 128, 128}},
    {"Foam002_1K-JPG_Opacity.jpg", {0, 0, 0, 255}},
    {"caustics_atlas_noalpha.png", {0, 0, 0, 0}},
};

namespace {

constexpr const char* kWaterFolder = "assets/agua/";
constexpr int kFoamTexture = 4;  // the row of the foam opacity picture
constexpr int kShadowSize = 2048;
// The texture unit the causticsMap sampler is pointed at, in the scene program and in each ground
// program.
constexpr int kCausticsSlot = 7;

// Uniform names are cached by address, so each is one literal used everywhere.
constexpr const char* kTextureNames[5] = {"texture1", "texture2", "texture3", "texture4",
                                          "texture5"};
// Its location is kept in the specular colour slot of the program's table; SurfaceMapLocations
// writes it there and SlotsOf reads it back.
constexpr const char* kMaterialParams = "materialParams";
constexpr const char* kDataUniforms[4] = {"data0", "data1", "data2", "data3"};
constexpr const char* kCausticsMap = "causticsMap";

bool IsDefault(const Shader& shader) { return shader.id == rhi::DefaultProgramId(); }

Shader Program(const std::string& vertex, const std::string& fragment) {
    return rhi::CreateProgram(vertex.c_str(), fragment.c_str());
}

// Loads a water image through the locator; empty when the file is missing.
Image LoadWaterImage(const FileLocator& locator, const char* file) {
    const std::string path = FindFilePath(locator, std::string(kWaterFolder) + file);
    if (path.empty() || !PathExists(path)) return {};
    return LoadImageFile(path.c_str());
}

void SetIntUniform(const Shader& program, int location, int value) {
    // A negative location means the program has no such uniform, which is normal for variants that
    // leave a feature out.
    if (location >= 0) rhi::SetUniform(program, location, &value, rhi::UniformType::Int, 1);
}

// The six water pictures decoded, the caustics already carrying the foam
// opacity as their alpha; the foam is kept for its own texture.
using WaterImages = std::array<Image, 6>;

// CPU work only, so that it can run while the shaders compile: the pictures
// are decoded side by side on the shared scheduler and the caustics take
// their alpha from a copy of the foam.
WaterImages DecodeWaterImages() {
    const FileLocator locator = LocatorBesideExecutable();
    WaterImages decoded;
    // Each job writes only its own element, so the array needs no lock.
    jobs::SharedScheduler().ParallelFor(6, [&](std::uint64_t i) {
        decoded[i] = LoadWaterImage(locator, WaterTextureFiles[i].file);
    });
    Image& image = decoded[kCausticsTexture];
    if (image.data != nullptr) {
        // Four bytes per pixel are needed for the alpha write below: pixel k has its alpha at byte
        // k * 4 + 3, so pixel 2 at byte 11.
        ConvertImage(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        const Image& foam = decoded[kFoamTexture];
        // A copy is converted and resized, because the foam picture is still uploaded at its own
        // size and format.
        Image opacity = foam.data != nullptr ? CopyImage(foam) : Image{};
        if (opacity.data != nullptr) {
            ConvertImage(&opacity, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE);
            ResizeImage(&opacity, image.width, image.height);
        }
        auto* pixels = static_cast<unsigned char*>(image.data);
        const auto* alpha = static_cast<const unsigned char*>(opacity.data);
        // Checked again after conversion and resizing, since alpha[k] is only in range when both
        // pictures have the same size and one byte per foam pixel. Otherwise every caustics alpha
        // becomes 0.
        const bool matches = alpha != nullptr && opacity.width == image.width &&
                             opacity.height == image.height &&
                             opacity.format == PIXELFORMAT_UNCOMPRESSED_GRAYSCALE;
        const long count = static_cast<long>(image.width) * image.height;
        for (long k = 0; k < count; ++k) pixels[k * 4 + 3] = matches ? alpha[k] : 0;
        FreeImage(opacity);
    }
    return decoded;
}

// The pictures still being decoded, freed unused when the start ends early.
struct PendingWaterImages {
    std::future<WaterImages> images;
    ~PendingWaterImages() {
        // The future is no longer valid once Init has taken the images, so they are not freed
        // twice. If it is still valid, get waits for the decoding to end.
        if (!images.valid()) return;
        for (Image& image : images.get()) FreeImage(image);
    }
};

}  // namespace

Renderer::Renderer() {
    // PassMetrics starts cpuMs at 0; here it gets -1, the value gpuMs uses for having no result.
    for (PassMetrics& metrics : passMetrics) metrics.cpuMs = -1.0;
}

Renderer::~Renderer() {
    Release();
    surfaceLocations.clear();
    cpuOcclusion.Release();
    culler.Release();
    queue.Clear();
    meshCache.clear();
    uniformLocations.clear();
    attributeLocations.clear();
    stream.Release();
    timer.Release();
    target.Release();
    capture.Release();
    waterfalls.Release();
}

// Any early return leaves ready false and the objects made so far in their members, where the next
// Release finds them. Calling Init again is therefore a full rebuild.
void Renderer::Init() {
    Release();
    // Recorded before the first object is made, because Release frees everything under this
    // session.
    session = GpuSession();
    ready = false;
    // The water pictures decode while the shaders compile; a start that ends
    // early still waits for them and frees them.
    PendingWaterImages pictures{std::async(std::launch::async, DecodeWaterImages)};

    if (!InitStep()) return;
    // A failure here does not stop the start; it is remembered and only keeps ready false at the
    // end.
    const bool targetReady = target.Init();
    timer.Init();

    if (!InitStep()) return;
    finalProgram = Program(rhi::kDefaultVertexText, FinalFragmentSource());

    if (!InitStep()) return;
    const std::string sceneVertex = SceneVertexSource();
    const std::string sceneFragment = SceneFragmentSource();
    sceneProgram = Program(sceneVertex, sceneFragment);
    // The skinned twin shares the fragment text and differs only in its vertex text, so both shade
    // alike. The shadow and depth pairs below are made the same way.
    skinnedSceneProgram = Program(SkinnedSource(sceneVertex), sceneFragment);

    if (!InitStep()) return;
    terrainProgram = Program(sceneVertex, TerrainFragmentSource());

    if (!InitStep()) return;
    const std::string shadowVertex = ShadowVertexSource();
    const std::string shadowFragment = ShadowFragmentSource();
    shadowProgram = Program(shadowVertex, shadowFragment);
    skinnedShadowProgram = Program(SkinnedSource(shadowVertex), shadowFragment);

    if (!InitStep()) return;
    const std::string depthVertex = DepthVertexSource();
    const std::string depthFragment = DepthFragmentSource();
    depthProgram = Program(depthVertex, depthFragment);
    skinnedDepthProgram = Program(SkinnedSource(depthVertex), depthFragment);

    if (!InitStep()) return;
    culler.Init();

    if (!InitStep()) return;
    waterProgram = Program(WaterVertexSource(), WaterFragmentSource());

    if (!InitStep()) return;
    skyProgram = Program(rhi::kDefaultVertexText, SkyFragmentSource());

    if (!InitStep()) return;
    bloomProgram = Program(rhi::kDefaultVertexText, BloomFragmentSource());
    // Rain, scene and terrain are required from here on, since the next steps write into the last
    // two programs. Other programs that failed are judged by ProgramsUsable or do without.
    if (!rain.Init() || !OwnsShader(sceneProgram) || !OwnsShader(terrainProgram)) return;

    for (Shader* program : {&sceneProgram, &skinnedSceneProgram}) SurfaceMapLocations(*program);
    PrepareGroundProgram(terrainProgram);
    SetIntUniform(sceneProgram, Location(sceneProgram, kCausticsMap), kCausticsSlot);
    rhi::StopProgram();

    if (!InitStep()) return;
    Image flat = SolidImage(1, 1, Color{128, 128, 217, 255});
    flatNormal = rhi::CreateTexture(flat);
    FreeImage(flat);

    if (!InitStep()) return;
    {
        // Waits here if decoding is still running. From this point the images belong to this
        // block, and MakeWaterTextures takes each one over.
        WaterImages decoded = pictures.images.get();
        MakeWaterTextures(decoded);
    }

    if (!InitStep()) return;
    defaultMaterial = rhi::DefaultMaterial();

    if (!InitStep()) return;
    shadowMap = {};
    shadowMap.id = rhi::CreateFramebuffer();
    shadowMap.texture.width = kShadowSize;
    shadowMap.texture.height = kShadowSize;
    if (!InitStep()) return;
    MakeShadowMap();

    lightCamera.position = {-42.0f, 65.0f, 26.0f};
    lightCamera.target = {0.0f, 0.0f, 0.0f};
    lightCamera.up = {0.0f, 1.0f, 0.0f};
    // Under the orthographic projection set below, fovy is an extent in world units and not an
    // angle.
    lightCamera.fovy = 91.0f;
    lightCamera.projection = CAMERA_ORTHOGRAPHIC;

    ready = targetReady && shadowComplete && ProgramsUsable();
}

void Renderer::SurfaceMapLocations(Shader& program) {
    // A failed program may have no location table, so nothing may be written through locs before
    // this check.
    if (!OwnsShader(program)) return;
    // Map 0 keeps the slot it already has; texture1 to texture5 go to the slots LocMapFirst + 1 to
    // LocMapFirst + 5.
    for (int map = 0; map < 5; ++map)
        program.locs[rhi::LocMapFirst + 1 + map] = Location(program, kTextureNames[map]);
    program.locs[rhi::LocColorSpecular] = Location(program, kMaterialParams);
}

void Renderer::PrepareGroundProgram(Shader& program) {
    if (!OwnsShader(program)) return;
    SurfaceMapLocations(program);
    // data0 to data3 read from texture units 12 to 15, so data2 gets unit 14.
    for (int unit = 0; unit < 4; ++unit)
        SetIntUniform(program, Location(program, kDataUniforms[unit]), 12 + unit);
    SetIntUniform(program, Location(program, kCausticsMap), kCausticsSlot);
}

// Picks the ground program that contains only what the current switches need, compiling it the
// first time that combination is asked for. With a shading view on, the full terrain program is
// used, as it is when the variant fails to compile.
const Shader& Renderer::GroundProgramFor(std::uint8_t customLayers) {
    if (sceneSwitches.shadingView != 0) return terrainProgram;
    GroundVariant variant;
    variant.customLayers = customLayers;
    variant.seaShore = sceneSwitches.seaShore;
    variant.rain = sceneSwitches.rain;
    variant.physicalLight = sceneSwitches.physicalLight;
    variant.haze = sceneSwitches.haze;
    variant.sunShadows = sceneSwitches.sunShadows;
    variant.reflectionClip = sceneSwitches.reflectionClip;
    variant.causticFrames = sceneSwitches.causticFrames;
    variant.causticLines = sceneSwitches.causticLines;
    Shader& program = groundVariants[static_cast<std::size_t>(variant.Index())];
    // Id 0 means never tried. A failed build leaves the default program's id here, so it is not
    // compiled again on every call.
    if (program.id == 0) {
        BuildVariant(program, SceneVertexSource().c_str(), TerrainFragmentSource(variant));
        PrepareGroundProgram(program);
    }
    return OwnsShader(program) ? program : terrainProgram;
}

// Works like GroundProgramFor with its own, smaller set of switches, and falls back to the scene
// program.
const Shader& Renderer::PlantProgramFor() {
    if (sceneSwitches.shadingView != 0) return sceneProgram;
    PlantVariant variant;
    variant.rain = sceneSwitches.rain;
    variant.physicalLight = sceneSwitches.physicalLight;
    variant.haze = sceneSwitches.haze;
    variant.sunShadows = sceneSwitches.sunShadows;
    variant.causticFrames = sceneSwitches.causticFrames;
    variant.causticLines = sceneSwitches.causticLines;
    Shader& program = plantVariants[static_cast<std::size_t>(variant.Index())];
    if (program.id == 0) {
        BuildVariant(program, SceneVertexSource().c_str(), PlantFragmentSource(variant));
        SurfaceMapLocations(program);
    }
    return OwnsShader(program) ? program : sceneProgram;
}

// The same scheme for water, except that the shading view plays no part and no sampler or map
// location is set up.
const Shader& Renderer::WaterProgramFor() {
    WaterVariant variant;
    variant.ultra = sceneSwitches.waterUltra;
    variant.sea = sceneSwitches.waterSea;
    variant.realistic = sceneSwitches.waterRealistic;
    variant.fantasy = sceneSwitches.waterFantasy;
    Shader& program = waterVariants[static_cast<std::size_t>(variant.Index())];
    if (program.id == 0)
        BuildVariant(program, WaterVertexSource().c_str(), WaterFragmentSource(variant));
    return OwnsShader(program) ? program : waterProgram;
}

void Renderer::BuildVariant(Shader& slot, const char* vertex, const std::string& fragment) {
    slot = rhi::CreateProgram(vertex, fragment.c_str());
    if (OwnsShader(slot)) return;
    // The location table of a failed program is still allocated and would be lost when the slot is
    // overwritten.
    std::free(slot.locs);
    slot = Shader{};
    // Marks the slot as tried and failed: not 0, so no caller builds it again, yet not owned, so
    // callers use their fallback.
    slot.id = rhi::DefaultProgramId();
}

bool Renderer::ProgramsUsable() const {
    // A program that failed to compile is empty on OpenGL; it draws nothing,
    // so it counts as missing just like the default program.
    auto usable = [](const Shader& program) { return program.id != 0 && !IsDefault(program); };
    // Only these five are essential. The skinned, depth, sky and bloom programs may be missing
    // without keeping the renderer from being ready.
    return usable(finalProgram) && usable(sceneProgram) && usable(terrainProgram) &&
           usable(shadowProgram) && usable(waterProgram);
}

void Renderer::MakeShadowMap() {
    shadowMap.depth.id = rhi::CreateDepthTexture(kShadowSize, kShadowSize);
    shadowMap.depth.width = kShadowSize;
    shadowMap.depth.height = kShadowSize;
    shadowMap.depth.mipmaps = 1;
    rhi::BindFramebuffer(shadowMap.id);
    rhi::AttachTexture(shadowMap.id, shadowMap.depth.id, rhi::Attachment::Depth,
                       rhi::AttachmentKind::Texture2D, 0);
    shadowComplete = rhi::FramebufferComplete(shadowMap.id);
    rhi::UnbindFramebuffer();
    // Lookups beyond the map's edge read the edge texel instead of wrapping to the opposite side.
    rhi::SetWrap(shadowMap.depth, rhi::Wrap::Clamp);
}

void Renderer::MakeWaterTextures(std::array<Image, 6>& decoded) {
    // Only the uploads stay on this thread: decoding the pictures was most of
    // the renderer's start, and is done by then (DecodeWaterImages).
    for (int i = 0; i < 6; ++i) {
        const WaterTextureFile& row = WaterTextureFiles[i];
        // Ownership moves here: the array entry is emptied at once, so each picture is freed
        // exactly once, after its upload.
        Image image = decoded[i];
        decoded[i] = Image{};
        Texture texture;
        if (image.data != nullptr) {
            texture = rhi::CreateTexture(image);
            FreeImage(image);
        }
        // Catches a missing or undecodable file as well as a failed upload; either way the water
        // gets the row's plain colour.
        if (texture.id == 0) {
            platform::LogMessage(platform::LogLevel::Warning,
                                 "AGUA: assets/agua/%s nao encontrado; a agua usa uma textura "
                                 "neutra",
                                 row.file);
            Image solid = SolidImage(1, 1, row.fallback);
            texture = rhi::CreateTexture(solid);
            FreeImage(solid);
        } else {
            // The mipmaps must exist before the trilinear filter is set, since it reads between
            // their levels. The 1x1 fallback needs neither.
            rhi::GenerateMipmaps(texture);
            rhi::SetFilter(texture, rhi::Filter::Trilinear);
            // The caustics are read on the ground and on every wall under
            // water, where a pixel's footprint is often thin: Mesa's software
            // anisotropic filter walks such footprints texel by texel and
            // held the editor's frames for minutes. They fade out before a
            // footprint grows long, so trilinear reads them alike.
            if (i != kCausticsTexture) rhi::SetFilter(texture, rhi::Filter::Anisotropic4);
        }
        if (texture.id != 0) rhi::SetWrap(texture, rhi::Wrap::Repeat);
        waterTextures[static_cast<std::size_t>(i)] = texture;
    }
}

// Frees everything Init and later frames made and puts the state back to that before Init. It also
// runs at the start of Init and in the destructor, so it has to cope with members that were never
// filled.
void Renderer::Release() {
    waterfalls.Release();
    ReleaseWater();
    capture.Release();
    ReleaseTexture(envSpecular, session);
    envSpecularKey = 0;
    skyLightingKey = 0;
    skyLighting = {};

    surfaceLocations.clear();
    transparents.clear();
    queue.Clear();
    programSlots.clear();

    for (GrowingBuffer* buffer : {&matrixBuffer, &instanceBuffer}) {
        if (buffer->id != 0) {
            // The id is copied for the release routine, because the buffer record itself is reset
            // right after.
            const unsigned id = buffer->id;
            ReleaseGpu(session, [id] { rhi::DestroyVertexBuffer(id); });
        }
        *buffer = {};
    }

    meshCache.clear();
    // These caches are keyed by program id, and the driver may hand a freed id to a new program,
    // which would then be given the old program's locations.
    uniformLocations.clear();
    attributeLocations.clear();

    stream.Release();
    culler.Release();
    cpuOcclusion.Release();
    target.Release();
    timer.Release();

    ReleaseFramebuffer(shadowMap, session);
    shadowComplete = false;
    ReleaseRenderTexture(reflection, session);
    ReleaseRenderTexture(reflection2, session);

    // The default program belongs to the graphics layer.
    defaultMaterial.shader = {};
    ReleaseMaterial(defaultMaterial, session);

    ReleaseTexture(flatNormal, session);
    for (Texture& texture : waterTextures) ReleaseTexture(texture, session);

    for (Shader* program : {&finalProgram, &sceneProgram, &terrainProgram, &shadowProgram,
                            &depthProgram, &waterProgram, &skyProgram, &bloomProgram,
                            &skinnedSceneProgram, &skinnedShadowProgram, &skinnedDepthProgram})
        ReleaseShader(*program, session);
    // Failed variant slots hold the default program's id. Releasing them all here also brings the
    // slots back to untried for the next start.
    for (Shader& program : finalVariants) ReleaseShader(program, session);
    for (Shader& program : groundVariants) ReleaseShader(program, session);
    for (Shader& program : skyVariants) ReleaseShader(program, session);
    for (Shader& program : plantVariants) ReleaseShader(program, session);
    for (Shader& program : waterVariants) ReleaseShader(program, session);
    groundProgramId = 0;
    sceneSwitches = {};

    for (RenderTexture& stage : bloomChain) ReleaseRenderTexture(stage, session);

    rain.Release();

    ready = false;
    // Cleared last, because the releases above need it.
    session = 0;
}

void Renderer::ClearCache() { meshCache.clear(); }

void Renderer::EndFrame() { CollectDetachedSurfaces(); }

// ---- materials and locations

bool Renderer::DrawMaterial::Same(const DrawMaterial& other) const {
    // Settles whether two records with equal keys are really the same, over the very fields that
    // go into the key: program, textures, colours, surface and the two flags.
    if (shader.id != other.shader.id) return false;
    for (int i = 0; i < 6; ++i)
        if (textureIds[i] != other.textureIds[i]) return false;
    auto sameColor = [](Color a, Color b) {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    };
    return sameColor(color0, other.color0) && sameColor(color1, other.color1) &&
           surface == other.surface && doubleSided == other.doubleSided &&
           alphaToCoverage == other.alphaToCoverage;
}

namespace {

constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// A colour read as a 32-bit word with its bytes reversed.
std::uint64_t SwappedColor(Color c) {
    // Red ends in the top byte: the colour 1, 2, 3, 4 gives 0x01020304.
    return (static_cast<std::uint64_t>(c.r) << 24) | (static_cast<std::uint64_t>(c.g) << 16) |
           (static_cast<std::uint64_t>(c.b) << 8) | static_cast<std::uint64_t>(c.a);
}

}  // namespace

// Returns the index of the material's record in the queue, adding one if needed, so that equal
// materials share a record and their draws can be grouped. The program, textures and surface are
// settled first, since the key is made from the final choice.
unsigned Renderer::MaterialOf(const Material& material) {
    // Everything the key and the comparison need first; the 12 maps are
    // copied only when the material is new to this flush.
    static const MaterialMap kNoMap{};
    const MaterialMap* maps = material.maps;
    auto map = [&](int i) -> const MaterialMap& { return maps != nullptr ? maps[i] : kNoMap; };
    DrawMaterial d;
    d.shader = material.shader;
    // The id is also tested against 0, as a missing shadow program would otherwise match each
    // material without a program.
    const bool shadow = material.shader.id == shadowProgram.id && shadowProgram.id != 0;
    // In the shadow pass only the first texture counts, so casters that differ in their other maps
    // still share a record.
    for (int i = 0; i < 6; ++i) d.textureIds[i] = (shadow && i > 0) ? 0u : map(i).texture.id;
    d.color0 = map(0).color;
    d.color1 = map(1).color;
    d.surface = SurfaceOf(material);
    if (d.surface != nullptr) {
        d.doubleSided = d.surface->material.doubleSided;
        // Alpha mode 1 lies between the 0 taken as opaque below and the 2 IsBlend tests for.
        // BeginSurface uses the same condition, and the two must stay in step or the record will
        // not match the state set.
        d.alphaToCoverage = static_cast<int>(d.surface->material.alphaMode) == 1 &&
                            currentPass == RenderPass::Scene && options.antialiasing == 2;
    }
    if (shadow) {
        // Without a surface, the caster is solid if it uses the built-in default texture; with
        // one, its alpha mode decides.
        const bool opaqueCaster = d.surface == nullptr
                                      ? map(0).texture.id == rhi::DefaultTextureId()
                                      : static_cast<int>(d.surface->material.alphaMode) == 0;
        // A solid caster needs no colour or texture to write depth, so all of that is wiped and
        // such casters collapse into very few records. The double-sided flag stays, because
        // culling still changes the depth written.
        if (opaqueCaster && OwnsShader(depthProgram)) {
            d.shader = depthProgram;
            for (unsigned& id : d.textureIds) id = 0;
            d.color0 = {};
            d.color1 = {};
            d.surface = nullptr;
            d.alphaToCoverage = false;
        }
    }
    // Comes after the switch to the depth program, so that a solid skinned caster gets the skinned
    // depth twin, and before the key, so that skinned and rigid draws never share a record.
    if (skinnedDraw) d.shader = SkinnedOf(d.shader);

    // Each field is mixed in by xor and a multiply, so the order of the fields matters and has to
    // stay the same for all materials.
    std::uint64_t h = (static_cast<std::uint64_t>(d.shader.id) ^ 0x14650fb0739d0383ull) * kFnvPrime;
    for (unsigned id : d.textureIds) h = (h ^ id) * kFnvPrime;
    h = (h ^ SwappedColor(d.color0)) * kFnvPrime;
    h = (h ^ SwappedColor(d.color1)) * kFnvPrime;
    h = (h ^ static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(d.surface))) * kFnvPrime;
    // Packs both flags into 0 to 3: double-sided adds 1, alpha to coverage adds 2.
    h = (h ^ static_cast<std::uint64_t>(static_cast<int>(d.doubleSided) +
                                        2 * static_cast<int>(d.alphaToCoverage))) *
        kFnvPrime;
    d.key = h;

    // Equal keys alone are not trusted; Same must agree. When two different materials collide, the
    // later one gets a record of its own while the index keeps pointing at the first.
    const auto found = queue.materialIndex.find(h);
    if (found != queue.materialIndex.end() && queue.materials[found->second].Same(d))
        return found->second;
    if (maps != nullptr)
        for (int i = 0; i < kMaterialMaps; ++i) d.maps[static_cast<std::size_t>(i)] = maps[i];
    std::memcpy(d.params, material.params, sizeof d.params);
    const auto index = static_cast<unsigned>(queue.materials.size());
    queue.materials.push_back(d);
    if (found == queue.materialIndex.end()) queue.materialIndex.emplace(h, index);
    return index;
}

bool Renderer::IsBlend(const Material& material) {
    const SurfaceDraw* draw = SurfaceOf(material);
    // A material with no surface attached is never treated as blended.
    return draw != nullptr && static_cast<int>(draw->material.alphaMode) == 2;
}

// Tells the texture stream how large the material appears, for each map that has a texture.
void Renderer::RequestTextures(const Material& material, float pixels) {
    if (material.maps == nullptr) return;
    for (int i = 0; i < kMaterialMaps; ++i)
        if (material.maps[i].texture.id != 0)
            RequestTexturePixels(material.maps[i].texture.id, pixels);
}

int Renderer::Location(const Shader& program, const char* name) {
    const auto key = std::make_pair(program.id, name);
    // A result of "not found" is cached too, so an absent uniform is looked up only once per
    // program.
    const auto found = uniformLocations.find(key);
    if (found != uniformLocations.end()) return found->second;
    const int location = rhi::UniformLocation(program, name);
    uniformLocations.emplace(key, location);
    return location;
}

int Renderer::LocationAttrib(const Shader& program, const char* name) {
    const auto key = std::make_pair(program.id, name);
    const auto found = attributeLocations.find(key);
    if (found != attributeLocations.end()) return found->second;
    const int location = rhi::AttributeLocation(program, name);
    attributeLocations.emplace(key, location);
    return location;
}

SurfaceLocations& Renderer::SurfaceUniforms(const Shader& program) {
    const auto found = surfaceLocations.find(program.id);
    if (found != surfaceLocations.end()) return found->second;
    return surfaceLocations.emplace(program.id, SurfaceLocations::Of(program)).first->second;
}

// Gathers all locations a draw needs from a program once and returns the stored set afterwards.
// SurfaceMapLocations must have run on the program before the first call, or the wrong material
// location stays stored.
ProgramSlots& Renderer::SlotsOf(const Shader& program) {
    for (ProgramSlots& slots : programSlots)
        if (slots.program == program.id) return slots;
    ProgramSlots slots;
    slots.program = program.id;
    // Programs without a table keep the defaults of ProgramSlots for these seven.
    if (program.locs != nullptr) {
        slots.mvp = program.locs[rhi::LocMatrixMvp];
        slots.model = program.locs[rhi::LocMatrixModel];
        slots.normal = program.locs[rhi::LocMatrixNormal];
        slots.view = program.locs[rhi::LocMatrixView];
        slots.projection = program.locs[rhi::LocMatrixProjection];
        slots.diffuse = program.locs[rhi::LocColorDiffuse];
        slots.materialParams = program.locs[rhi::LocColorSpecular];
    }
    slots.instancePass = Location(program, "instancePass");
    slots.instanceTransform = LocationAttrib(program, "instanceTransform");
    slots.boneMatrices = Location(program, "boneMatrices");
    slots.instanceMvp = LocationAttrib(program, "instanceMvp");
    slots.surface = SurfaceUniforms(program);
    programSlots.push_back(slots);
    return programSlots.back();
}

// Sets the uniforms and GPU state of a material's surface and returns what was switched, for
// EndSurface to undo after the draw. Without a surface nothing is touched and the state stays
// inactive.
Renderer::SurfaceState Renderer::BeginSurface(const Material& material) {
    SurfaceState state;
    const SurfaceDraw* draw = SurfaceOf(material);
    if (draw == nullptr) return state;
    state.active = true;
    const bool coverage = static_cast<int>(draw->material.alphaMode) == 1 &&
                          currentPass == RenderPass::Scene && options.antialiasing == 2;
    const SurfaceLocations& locations = SurfaceUniforms(material.shader);
    SetSurfaceUniforms(material.shader, locations, *draw, coverage);
    PassMetrics& metrics = Metrics();
    for (int location :
         {locations.material, locations.baseColor, locations.factors, locations.emissive,
          locations.alpha, locations.flags, locations.uvSet, locations.transform}) {
        // Only uniforms the program really has are counted: with three of the eight absent, both
        // counters rise by 5.
        if (location < 0) continue;
        ++metrics.programChanges;
        ++metrics.stateChanges;
    }
    if (draw->material.doubleSided) {
        rhi::SetCulling(false);
        state.cullingOff = true;
    }
    if (coverage) {
        rhi::SetAlphaToCoverage(true);
        state.coverageOn = true;
    }
    return state;
}

// Must get the state and material of the matching BeginSurface. Only what that call switched is
// switched back, so culling turned off elsewhere is left alone.
void Renderer::EndSurface(const SurfaceState& state, const Material& material) {
    if (!state.active) return;
    const SurfaceLocations& locations = SurfaceUniforms(material.shader);
    ClearSurfaceUniforms(material.shader, locations);
    if (locations.material >= 0) {
        ++Metrics().programChanges;
        ++Metrics().stateChanges;
    }
    if (state.cullingOff) rhi::SetCulling(true);
    if (state.coverageOn) rhi::SetAlphaToCoverage(false);
}

const Shader& Renderer::SkinnedOf(const Shader& program) const {
    // Without this check an empty program would match any base program that failed to load, as
    // both have id 0.
    if (program.id == 0) return program;
    if (program.id == sceneProgram.id && OwnsShader(skinnedSceneProgram))
        return skinnedSceneProgram;
    if (program.id == shadowProgram.id && OwnsShader(skinnedShadowProgram))
        return skinnedShadowProgram;
    if (program.id == depthProgram.id && OwnsShader(skinnedDepthProgram))
        return skinnedDepthProgram;
    // Programs without a skinned twin, or whose twin failed to build, are used as they are.
    return program;
}

// The inverse of SkinnedOf: from a skinned twin back to its base, or null for any other program.
const Shader* Renderer::SkinSource(const Shader& program) const {
    if (program.id == 0) return nullptr;
    if (OwnsShader(skinnedSceneProgram) && program.id == skinnedSceneProgram.id)
        return &sceneProgram;
    if (OwnsShader(skinnedShadowProgram) && program.id == skinnedShadowProgram.id)
        return &shadowProgram;
    if (OwnsShader(skinnedDepthProgram) && program.id == skinnedDepthProgram.id)
        return &depthProgram;
    return nullptr;
}

void Renderer::SkinUniforms(const Shader& program) {
    const Shader* base = SkinSource(program);
    if (base == nullptr) return;
    // The copy is made once for each program listed; a program already in the list keeps the
    // values it has.
    for (unsigned id : skinnedPrograms)
        if (id == program.id) return;
    // Values are only set on the base program, so the twin takes them over here. Its sampler mask
    // is then zeroed, so nothing noted before the copy still counts.
    rhi::CopyUniforms(*base, program);
    SlotsOf(program).samplerMask = 0;
    skinnedPrograms.push_back(program.id);
}

void Renderer::Submit(Mesh mesh, Material material, Matrix transform) {
    // Tested before MaterialOf, so a deferred draw adds no record to the queue. In the shadow pass
    // blended surfaces go through the queue like the others.
    if (currentPass != RenderPass::Shadow && IsBlend(material)) {
        Defer(mesh, material, transform);
        return;
    }
    Enqueue(mesh, MaterialOf(material), transform, nullptr);
}

}  // namespace quorin::core
