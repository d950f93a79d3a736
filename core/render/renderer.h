#pragma once
// The scene renderer of a window: owns the engine programs, the shared
// textures and targets, the mesh cache and the opaque draw queue through
// which every mesh of a pass reaches the GPU. Constructing one makes no
// graphics call; Init builds the GPU state and reports through `ready`;
// Release gives every GPU object back and may run any number of times.
// Main thread only.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/foundation/jobs.h"
#include "core/foundation/math_types.h"
#include "core/gpu_assets/geometry_stream.h"
#include "core/render/engine_shaders.h"
#include "core/render/gl_state_cache.h"
#include "core/render/gpu_timer.h"
#include "core/render/graphics_options.h"
#include "core/render/occlusion.h"
#include "core/render/occlusion_cpu.h"
#include "core/render/panorama.h"
#include "core/render/rain.h"
#include "core/render/render_pass.h"
#include "core/render/render_target.h"
#include "core/render/renderer_lighting.h"
#include "core/render/scene_capture.h"
#include "core/render/sector_mesh.h"
#include "core/render/sky_lighting.h"
#include "core/render/surface_registry.h"
#include "core/render/water_fluid.h"
#include "core/render/water_frame.h"
#include "core/render/water_surface.h"
#include "core/render/waterfalls.h"
#include "core/render/world_view.h"
#include "core/rhi/types.h"
#include "core/scene/scene.h"

namespace quorin::core {

// The water textures, files under "assets/agua/", and the colour used when
// a file is missing.
struct WaterTextureFile {
    const char* file;
    Color fallback;
};
extern const WaterTextureFile WaterTextureFiles[6];
// The caustics atlas, last of the water textures.
inline constexpr int kCausticsTexture = 5;

// Per-program locations and upload state of the lean draw path.
struct ProgramSlots {
    unsigned program = 0;
    int mvp = -1;
    int model = -1;
    int normal = -1;
    int view = -1;
    int projection = -1;
    int diffuse = -1;
    int materialParams = -1;
    int instancePass = -1;
    int instanceTransform = -1;
    int boneMatrices = -1;
    int instanceMvp = -1;
    SurfaceLocations surface;
    unsigned samplerMask = 0;
    bool surfaceSet = false;
    int instanceMode = 0;
};

// Counter rule of one draw of the plain path.
void CountPlainDraw(PassMetrics& metrics, const int* locations, const MaterialMap* maps);

class Renderer {
public:
    struct CacheKey {
        std::uint64_t identity = 0;
        std::uint64_t sub = 0;
        bool operator<(const CacheKey& other) const {
            return identity != other.identity ? identity < other.identity : sub < other.sub;
        }
    };

    struct CachedMesh {
        BoundingBox bounds;
        std::shared_ptr<StreamGeometry> geometry;
        std::shared_ptr<GeometryBuild> pending;
        double requested = 0.0;
        std::vector<Vector3> occluderVertices;
        std::vector<float> occluderAreas;
        std::vector<std::uint32_t> occluderIndices;
        bool occluderBuilt = false;
        bool cookFailed = false;
        int sourceVertexCount = 0;
        unsigned sourceVertexArray = 0;
        double lastUse = 0.0;
    };

    struct DrawMaterial {
        Shader shader;
        std::array<MaterialMap, kMaterialMaps> maps{};
        float params[4] = {0, 0, 0, 0};
        unsigned textureIds[6] = {0, 0, 0, 0, 0, 0};
        Color color0;
        Color color1;
        const SurfaceDraw* surface = nullptr;
        bool doubleSided = false;
        bool alphaToCoverage = false;
        std::uint64_t key = 0;
        float screenSize = 0.0f;
        bool Same(const DrawMaterial& other) const;
    };

    struct DrawItem {
        std::uint64_t key = 0;
        unsigned material = 0;
        unsigned transform = 0;
        unsigned first = 0;
        unsigned count = 0;
        int cullBox = -1;
        float distance = 0.0f;
        bool skinned = false;
        bool pooled = false;
        Mesh mesh;
    };

    struct TransformRecord {
        Matrix transform;
        bool derived = false;
        Matrix model;
        Matrix mvp;
        Matrix normal;
        Vector3 tint;  // the object tint minus 1: zero is neutral
    };

    struct InstanceRecord {
        Matrix pose;
        Matrix mvp;
    };

    struct DrawQueue {
        std::vector<DrawItem> items;
        std::vector<DrawMaterial> materials;
        std::vector<TransformRecord> transforms;
        std::vector<Matrix> matrices;
        std::unordered_map<std::uint64_t, unsigned> materialIndex;
        std::vector<unsigned> order;
        std::vector<DrawItem> batches;
        std::vector<InstanceRecord> instances;
        std::vector<rhi::CullBox> cullBoxes;
        bool skinned = false;

        DrawQueue() { materialIndex.max_load_factor(1.0f); }
        DrawQueue(DrawQueue&&) = default;
        DrawQueue& operator=(DrawQueue&&) = default;
        DrawQueue(const DrawQueue&) = delete;
        DrawQueue& operator=(const DrawQueue&) = delete;
        void Clear();
    };

    struct Transparent {
        Mesh mesh;
        unsigned program = 0;
        int* locations = nullptr;
        MaterialMap* maps = nullptr;
        float params[4] = {0, 0, 0, 0};
        Matrix transform;
        float distanceSquared = 0.0f;
        bool skinned = false;
    };

    struct SurfaceState {
        bool active = false;
        bool cullingOff = false;
        bool coverageOn = false;
    };

    // One tile of the shadow atlas: the light camera that drew it and where
    // the main view starts using the next one.
    struct ShadowCascade {
        Camera3D camera;
        Matrix viewProjection;
        Matrix tileProjection;
        float splitFar = 0.0f;
        float texelSize = 0.0f;
        int tileX = 0;
        int tileY = 0;
        bool valid = false;   // the tile holds a finished drawing of this cascade
        bool redraw = false;  // the tile is drawn this frame
        // The key of what the tile was drawn from (the casters' key and this
        // light camera), 0 when that drawing may not be kept.
        std::uint64_t drawnFrom = 0;
    };

    // What the draw distance of one scene object is measured against: its id,
    // its draw distance (0 = none) and its world box.
    struct ObjectReach {
        int id = 0;
        float drawDistance = 0.0f;
        BoundingBox box;
    };

    // The sky the lighting is made from, as the world's render state holds
    // it. `identity` changes whenever the panorama's texels do.
    struct SkySource {
        const SkyPanorama* panorama = nullptr;
        std::uint64_t identity = 0;
        const SkyPanorama* specular = nullptr;  // the larger reduction, for reflections
        std::uint64_t specularIdentity = 0;
    };

    // A GPU vertex buffer that only grows.
    struct GrowingBuffer {
        unsigned id = 0;
        int capacity = 0;
    };

    // ---- programs and shared GPU objects
    Shader sceneProgram;
    Shader shadowProgram;
    Shader waterProgram;
    Shader skyProgram;
    Shader finalProgram;
    // The final image's variants, each built on its first frame.
    std::array<Shader, FinalVariant::kCount> finalVariants{};
    Shader depthProgram;
    Shader skinnedSceneProgram;
    Shader skinnedShadowProgram;
    Shader skinnedDepthProgram;
    Shader terrainProgram;
    // The ground's variants, each built on its first draw, and the one (or
    // the general program) the ground is drawn with now.
    std::array<Shader, GroundVariant::kCount> groundVariants{};
    unsigned groundProgramId = 0;
    // The sky's variants, each built on its first draw.
    std::array<Shader, SkyVariant::kCount> skyVariants{};
    // The plants' variants, each built on its first draw.
    std::array<Shader, PlantVariant::kCount> plantVariants{};
    // The water's variants, each built on its first draw.
    std::array<Shader, WaterVariant::kCount> waterVariants{};
    // What the scene program's uniforms last said of the switches a ground
    // variant fixes, written beside each of those uniforms, and the water
    // program's of the water variant's (the `water` ones). The light model is
    // written to the sky program with the scene program's, so the sky's
    // variant takes it from here too.
    struct SceneSwitches {
        bool seaShore = false;
        bool rain = false;
        bool physicalLight = false;
        bool haze = false;
        bool sunShadows = false;
        bool reflectionClip = false;
        bool causticFrames = false;
        bool causticLines = false;
        bool waterUltra = false;      // a body of the frame has style 3
        bool waterRealistic = false;  // style 1
        bool waterFantasy = false;    // style 2
        bool waterSea = false;
        int shadingView = 0;
    } sceneSwitches;
    Shader bloomProgram;
    Material defaultMaterial;
    Texture flatNormal;
    std::array<Texture, 6> waterTextures{};
    RenderTexture shadowMap;
    RenderTexture reflection;
    RenderTexture reflection2;
    std::array<RenderTexture, 5> bloomChain{};
    Camera3D lightCamera;
    bool shadowComplete = false;
    std::array<ShadowCascade, 4> cascades{};
    int cascadeCount = 0;
    int cascadeFrame = 0;
    std::uint64_t shadowCasters = 0;  // this frame's ShadowCastersKey

    // ---- state and switches
    bool ready = false;
    bool showPlayer = true;
    bool editing = false;
    bool wholeTerrainView = false;
    GraphicsOptions options = GraphicsOptions::Preset(2);
    int uploadAllowance = 4;
    float cookBudgetMs = 0.0f;
    int shadingView = 0;
    int shoreChannel = 0;
    std::uint64_t envSpecularKey = 0;
    Texture envSpecular;
    std::uint64_t skyLightingKey = 0;
    SkyLighting skyLighting;
    bool skyLit = false;
    bool physicalWarned = false;
    bool hdrWanted = true;
    bool depthPrepass = false;
    float minPixelSize = 3.0f;
    bool objectPrune = true;
    int objectClusterTriangles = 8192;
    bool streamDynamic = false;
    bool leanPath = true;
    bool asyncCook = true;
    bool streamDeferDeletes = true;
    bool gpuOcclusion = false;
    bool cpuOcclusionOn = false;
    std::filesystem::path geometryCacheFolder;
    PassMetrics passMetrics[kRenderPassCount];
    bool objectPass = false;
    std::uint64_t session = 0;
    RenderPass currentPass = RenderPass::Scene;
    bool depthPrepassDone = false;
    double frameTime = 0.0;
    Vector3 viewPosition;
    Vector3 tint{1.0f, 1.0f, 1.0f};  // the current object tint
    Visibility visibility;           // the active view of Enqueue
    PassMetrics sectionSnapshot;     // the scene pass's record when a section began
    std::set<int> beyondDrawDistance;

    // ---- owned sub-objects
    Rain rain;
    Waterfalls waterfalls;
    WaterFluid fluid;
    SceneCapture capture;
    RenderTarget target;
    GpuTimer timer;
    GeometryStream stream{jobs::SharedScheduler()};
    OcclusionCuller culler;
    CpuOcclusion cpuOcclusion;
    GlStateCache stateCache;

    // ---- caches and queues
    std::map<std::pair<unsigned, const char*>, int> uniformLocations;
    std::map<std::pair<unsigned, const char*>, int> attributeLocations;
    std::map<CacheKey, CachedMesh> meshCache;
    DrawQueue queue;
    std::vector<ProgramSlots> programSlots;
    std::vector<Transparent> transparents;
    GrowingBuffer matrixBuffer;
    GrowingBuffer instanceBuffer;
    std::vector<rhi::IndexedDraw> pendingDraws;
    bool gpuCulling = false;
    std::vector<rhi::IndexedDraw> culledDraws;
    std::vector<rhi::CullBox> culledBoxes;
    std::vector<int> runStarts;
    std::vector<int> runTags;
    bool cullingOff = false;
    bool skinnedDraw = false;
    std::vector<unsigned> skinnedPrograms;
    std::map<unsigned, SurfaceLocations> surfaceLocations;

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void Init();
    // The readiness rule for programs: the final, scene, terrain, shadow and
    // water programs each made (not empty) and not the default program.
    bool ProgramsUsable() const;
    // The ground program for a draw with these layer textures (bit i for
    // layer i) under the scene program's switches: a variant in the normal
    // shading view, else the general program; the general one also when the
    // variant does not build.
    const Shader& GroundProgramFor(std::uint8_t customLayers);
    // The plants' program under the scene program's switches, as the ground's:
    // a variant in the normal shading view, else the scene program.
    const Shader& PlantProgramFor();
    // The water's program under the frame's water switches: its variant, else
    // the general water program.
    const Shader& WaterProgramFor();
    // Texture locations, data units and caustics slot of a ground program.
    void PrepareGroundProgram(Shader& program);
    // The texture and material-parameter locations of a scene or ground program.
    void SurfaceMapLocations(Shader& program);
    // Builds a variant into its empty slot. One that does not build is marked
    // with the default program's id, so that it is not tried again and the
    // general program draws instead.
    static void BuildVariant(Shader& slot, const char* vertex, const std::string& fragment);
    void Release();
    void ClearCache();
    // End of a drawn frame: frees the surface records other threads detached.
    void EndFrame();

    // ---- mesh cache
    CachedMesh* Cache(Mesh& mesh, std::uint64_t identity, int index);
    void Cook(CachedMesh& entry, const Mesh& mesh, const StreamBuild& build,
              const BoundingBox& bounds);
    void BuildOccluder(CachedMesh& entry, const Mesh& mesh);
    void TrimCache(double now);
    static std::filesystem::path DefaultGeometryCache();

    // ---- queue
    void Enqueue(const Mesh& mesh, unsigned material, Matrix transform, const BoundingBox* bounds);
    void Defer(const Mesh& mesh, const Material& material, Matrix transform);
    std::uint64_t SortKey(const DrawItem& item) const;
    void Flush();
    void DrawLean(PassMetrics& metrics);
    void DrawPlain(PassMetrics& metrics);
    // The only entry by which draw paths hand one mesh to the queues.
    void Submit(Mesh mesh, Material material, Matrix transform);

    // ---- materials and locations
    unsigned MaterialOf(const Material& material);
    static bool IsBlend(const Material& material);
    void RequestTextures(const Material& material, float pixels);
    int Location(const Shader& program, const char* name);
    int LocationAttrib(const Shader& program, const char* name);
    SurfaceLocations& SurfaceUniforms(const Shader& program);
    ProgramSlots& SlotsOf(const Shader& program);
    SurfaceState BeginSurface(const Material& material);
    void EndSurface(const SurfaceState& state, const Material& material);
    const Shader& SkinnedOf(const Shader& program) const;
    const Shader* SkinSource(const Shader& program) const;
    void SkinUniforms(const Shader& program);

    // ---- shadow cascades
    void ShadowTarget();
    void ShadowCascadeSetup(const Camera3D& camera, float aspect, Vector3 light, Vector3 focus,
                            float heightMax, float depthFar, bool force);
    // The key of everything the sombra pass draws from this frame but the
    // light cameras: the view's document, library and publications, the
    // main camera (draw distances and detail follow it), the options, every
    // shown object's model and placement and the texture levels. 0 when the
    // pass could draw something else with the same key: actors or characters
    // that move with time, or geometry or textures still on their way (as the
    // last frame's stream and sectors left them).
    std::uint64_t ShadowCastersKey(const RenderWorldView& view, const Camera3D& camera,
                                   const StreamMetrics& lastStream, int lastWaitingSectors) const;
    // A cascade the rule marked for redrawing keeps its tile when the tile
    // was drawn from the same casters' key with the same light camera: the
    // drawing would give the same depths. Not under `force`.
    void KeepSettledCascades();
    // The sombra pass: clears and draws each cascade marked for redrawing
    // into its tile; `scene` draws the depth-only scene walk for the active
    // visibility. Call ShadowUniforms afterwards.
    void DrawShadowCascades(const std::function<void()>& scene);
    // The cascade uniforms of the scene and water programs.
    void ShadowUniforms(const Camera3D& camera);

    // ---- sky lighting and the environment map
    // Physical lighting needs a floating-point target; without one the
    // classic model is drawn and a warning logged once per renderer. Sets
    // `skyLit`; answers whether physical lighting is in effect.
    bool ChooseLightingModel(bool physicalAsked, bool hdr, bool hazeLegacy);
    // The frame's light from the scene's environment and the options; keeps
    // the sky lighting and, with physical lighting over a panorama, the
    // reflection map current. `measured` holds the render state's measured
    // layer albedos (a negative red where none).
    FrameLighting Lighting(const Scene& scene, const Camera3D& camera, bool hdr,
                           const SkySource& sky, std::span<const Vector3> measured);
    // Sets the lighting uniforms on the scene, water and sky programs.
    void LightingUniforms(const FrameLighting& frame, const Environment& environment, float time,
                          bool lit);
    // Projects the sky lighting again when its digest changed; true when it did.
    bool UpdateSkyLighting(const SkySource& sky, const ProceduralSky& procedural,
                           const SkyLightingInput& input);
    // Prefilters the reflection map again when its digest changed; true when
    // it did. Needs a graphics session when it rebuilds.
    bool UpdateEnvSpecular(const SkySource& sky, const SkyLightingInput& input);

    // ---- sections, draw distance and size
    // The draw paths' shared test of a world box against a view: the six
    // planes with a small tolerance, then the view's draw distance. Only with
    // the `frustumCulling` option; a box that fails counts as culled in the
    // current pass.
    bool BoxVisible(const BoundingBox& box, const Visibility& view);
    // The box of a local box's eight corners carried through a transform.
    static BoundingBox WorldBox(const BoundingBox& local, const Matrix& transform);
    void SectionBegin(RenderPass sub);
    void SectionEnd(RenderPass sub);
    // Rebuilds `beyondDrawDistance` from the scene objects, in scene order.
    void UpdateDrawDistance(std::span<const ObjectReach> objects);
    bool TooSmall(const BoundingBox& box) const;
    StreamBuild ObjectBuild(bool tangents) const;

    // ---- the scene walk and object drawing
    Visibility cameraVisibility;         // the main camera's, kept for the whole frame
    std::uint64_t objectKey = 0;         // occlusion key of the object being drawn, 0 none
    bool allShadowCasters = false;       // a depth target in which every object appears
    std::vector<Matrix> plantInstances;  // PlantsDraw's matrices, reused between calls
    // Frame statistics of occlusion, filled after the scene pass's walk.
    std::uint64_t occlusionQueries = 0;
    double occlusionMs = 0.0;
    int occluderCount = 0;
    int occluderTriangles = 0;
    int occlusionTests = 0;
    int occlusionHidden = 0;
    double cpuOcclusionMs = 0.0;
    // Draws the whole world for the current pass: terrain, extras, objects,
    // actors, then (unless depth only) plants and effects. (Named so that the
    // scene type stays visible inside the renderer.)
    void DrawScene(const RenderWorldView& view, float time, bool depthOnly);
    void ModelDraw(Model& model, Matrix transform, bool character, std::uint64_t key);
    void MeshDraw(GpuMesh& mesh, Matrix transform, bool stream, int group);
    void MeshDraw(SectorMesh& sectors);
    void StreamDraw(StreamGeometry& geometry, const Material& material, Matrix transform);
    void PlantsDraw(GpuMesh& mesh, const InstancedPlants& plants);
    // The editor's placement preview: the model's already cooked geometry in
    // one colour, drawn at once. The model itself is left untouched.
    void GhostDraw(Model& model, Matrix transform, Color colour, std::uint64_t key);
    // An object's stable brightness and hue variation applied to its tint.
    static Vector3 ObjectTint(const SceneObject& object, const AssetLook* look);
    // The occlusion culler's key of one cluster of an object's geometry.
    static std::uint64_t CandidateKey(std::uint64_t objectKey, std::uint64_t geometryHash,
                                      std::uint64_t cluster);

    // ---- the frame of a world view
    // The last frame's light and view, for the shadow cascades' redraw rule.
    struct LightKey {
        Vector3 light;
        const World* world = nullptr;
        std::uint64_t revision = 0;
    };
    LightKey lightKey;
    std::uint64_t lastLibrary = 0;  // the view's library at the last mesh-cache purge
    bool captureReady = false;      // the refraction capture target exists this frame
    // Frame statistics of the frame itself.
    double frameMs = 0.0;
    float captureCoverage = 0.0f;
    int waitingSectors = 0;
    bool waterSurfacePending = false;
    std::uint64_t overlaySegments = 0;
    // One frame of the world seen from the camera into `target` (null: the
    // window), then the caller's overlay; the passes in their fixed order.
    void Draw(const RenderWorldView& view, Camera3D camera, float time, const RenderTexture* target,
              const std::function<void()>& overlay);
    // Uploads the sectors that still hold CPU or prepared geometry, nearest
    // first, within the cook budget (with a floor near the camera).
    void CommitSectors(const RenderWorldView& view, Vector3 camera);

    PassMetrics& Metrics() { return passMetrics[static_cast<int>(currentPass)]; }

    // ---- sky, bloom and the final image
    // What the sky needs of the frame beyond the camera.
    struct SkyView {
        bool nightScene = false;  // the scene's night flag: the night clear colour
        Vector3 sun;              // the environment's sun direction
        Vector3 moon;
        float sunStrength = 0.0f;
        float night = 0.0f;
        float dusk = 0.0f;
        float atmosphere = 0.0f;
        float time = 0.0f;
        float fogDensity = 0.0f;
        Texture panorama;  // id 0: the procedural sky alone
        bool panoramaHdr = false;
        float skyboxRotation = 0.0f;  // degrees
        float skyboxExposure = 1.0f;
    };
    // What the final image needs of the frame.
    struct FinalView {
        const RenderTexture* target = nullptr;  // null: the window
        int width = 0;                          // the scene's render size
        int height = 0;
        Vector3 eye;
        Matrix inverseViewProjection;  // of the main camera
        bool physical = false;         // physical lighting in effect
        float exposureEv = 0.0f;       // the environment's
        int tone = 0;                  // the environment's tone operator
        bool underwater = false;
        bool sceneReady = false;  // the refraction capture was taken this frame
        float waterLevel = 0.0f;  // of the body above the camera
        float clarity = 1.0f;
        int style = 0;
        float night = 0.0f;
    };
    // Frame statistics of these steps.
    bool hdr = false;         // the scene target is a floating-point one
    bool bloomDrawn = false;  // the bloom chain ran this frame
    // The sky of a frame: the scene's night flag and environment, the frame's
    // light and the render state's panorama (none when `state` is null).
    static SkyView SkyViewOf(const Scene& scene, const FrameLighting& lighting,
                             const WorldRenderState* state, float time);
    // The sky background into the current target (the ceu pass and every reflection).
    void DrawSky(int width, int height, const Camera3D& camera, const SkyView& sky);
    // The variant program for a sky draw; the general program when the
    // variant does not build.
    const Shader& SkyProgramFor(const SkyVariant& variant);
    // Builds the bloom chain from the scene; false when the bloom program is
    // missing or a level cannot be made (retried next frame).
    bool Bloom(Texture scene, int width, int height);
    // The final pass: bloom when wanted, then the scene target tone-mapped
    // into `view.target` or the window.
    void FinalImage(const FinalView& view);
    // The variant program for the frame's switches; the general program when
    // the variant does not build.
    const Shader& FinalProgramFor(const FinalVariant& variant);

    // ---- planar water reflections (the reflexo pass)
    // What a mirrored view needs of the frame.
    struct MirrorFrame {
        const RenderWorldView* view = nullptr;
        Camera3D camera;  // the main camera
        float time = 0.0f;
        int width = 0;  // the scene's render size
        int height = 0;
        bool lit = true;            // the shading view is a lit one
        float viewDistance = 0.0f;  // the frame's
        SkyView sky;
        FrameLighting lighting;
    };
    // Frame statistics of the reflections.
    bool reflecting = false;   // the first reflection was drawn this frame
    int reflectionLevels = 0;  // 0, 1 or 2
    // Whether a water sector, widened by the moving surface, is inside the
    // active view; the frame draws the water only then.
    bool WaterVisible(const RenderWorldView& view) const;
    // Decides the levels, binds the water on the scene and water programs,
    // draws each level and releases the targets no longer wanted; leaves
    // "reflectionClip" 0 and "viewPos" at the camera. Answers the levels drawn.
    int Reflections(const MirrorFrame& frame);
    // (Re)makes a reflection target at the scene size over the divisor;
    // false when it cannot be made.
    bool ReflectionTarget(RenderTexture& target, const MirrorFrame& frame);
    // The world mirrored in the plane y = `level`, into `target`; `name` is
    // the water program's matrix uniform of that level.
    void DrawReflection(RenderTexture& target, float level, const char* name,
                        const MirrorFrame& frame);
    // The waterfalls' view of a camera from the active visibility and the light.
    Waterfalls::View WaterfallView(const Camera3D& camera, const FrameLighting& lighting,
                                   float fogHeight, float time) const;

    // ---- the asset preview
    StreamMetrics streamMetrics;  // the geometry stream's, after the last frame or preview
    // One model by itself into whatever the caller draws to, with the camera
    // the caller has begun; `height` is the drawn area's height in pixels,
    // `direct` draws every mesh from its own buffers without cooking. Leaves
    // the renderer's queue, scene statistics, pass and view as they were.
    void DrawPreview(Model& model, Matrix transform, Camera3D camera, int height, bool direct);

    // ---- transparent surfaces and occluders
    // A static opaque object near enough and large enough on screen to hide
    // what lies behind it.
    struct OccluderCandidate {
        float distance = 0.0f;  // from viewPosition to the centre of its world box
        Model* model = nullptr;
        Matrix transform;
        std::uint64_t key = 0;  // the object's model key
    };
    std::vector<OccluderCandidate> occluderCandidates;  // reused from frame to frame
    bool occludersRasterised = false;                   // the buffer was filled this frame
    // Draws the transparent list far to near without writing depth, then
    // empties it.
    void DrawTransparent();
    // Fills the CPU occlusion buffer for the current camera with the largest
    // triangles of the nearest static opaque objects: at most 16384 triangles,
    // 256 a mesh, nothing beyond 200 m or under 32 pixels.
    void RasterizeOccluders(const RenderWorldView& view);

    // ---- water
    // Cached locations of the water uniforms of one program (id 0 = free).
    struct WaterLocations {
        unsigned program = 0;
        std::array<int, 16> at{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    };
    // The last 12 wading ripples: world x, z, birth time and strength.
    struct RippleRing {
        std::array<Vector4, 12> sources{};
        int next = 0;
        float lastTime = 0.0f;
        Vector2 lastPosition;
        std::uint64_t revision = 0;
    };
    // The fluid grid last handed to the fluid, with the origin it was built for.
    struct FluidGrid {
        Vector2 origin;
        std::vector<WaterFluid::CellData> cells;
    };
    WaterFrame water;  // this frame's water record
    std::array<WaterLocations, 3> waterLocations{};
    RippleRing ripples;
    Vector4 displacementMargin;  // the water's displacement values, only inside Water
    WaterSurface waterSurface;   // the camera-centred water mesh
    // Frame statistics of the water pass.
    bool waterSurfaceUsed = false;
    int waterSectorsDrawn = 0;
    int waterSectorsWaiting = 0;
    // The interactive fluid's texture and what its grid was built from.
    Texture fluidTexture;
    std::uint64_t fluidSession = 0;  // the GPU session that made the texture
    FluidGrid fluidCells;
    const void* fluidWorld = nullptr;
    std::uint64_t fluidWaterRevision = ~std::uint64_t{0};
    float fluidTime = 0.0f;
    std::vector<Waterfall> fluidWaterfalls;

    // Condenses the terrain's water bodies into the frame's water record:
    // presence, displacement slack, per-body values and up to two reflection
    // heights chosen by a vote of 96 view rays. Reads nothing of the renderer.
    static WaterFrame PrepareWater(const Terrain& terrain, const Camera3D& camera, float aspect);
    // Sets the water, sea and water-map uniforms on a program and binds units 6 and 8.
    void BindWater(const Shader& program, const RenderWorldView& view);
    // The water sub-pass: ripples, the fluid, the water textures and the water
    // mesh once per water texture set. Leaves the water program as the
    // default material's shader.
    void Water(const RenderWorldView& view, Camera3D camera, float time);
    // Moves, rebuilds, steps and stirs the fluid around the camera and
    // uploads its map; once per water pass.
    void UpdateFluid(const RenderWorldView& view, Camera3D camera, float time, bool wading,
                     Vector2 waderPosition, float strength, Vector2 waderVelocity);
    // Gives back the fluid texture and forgets the water locations, the
    // fluid's bookkeeping and the water surface; part of Release.
    void ReleaseWater();

private:
    // Scratch of the grouping sort, kept between flushes: material and pooled
    // flag, mesh order, item index.
    std::vector<std::array<std::uint64_t, 3>> groupKeys_;

    // Uploads the decoded water pictures and takes them (left empty).
    void MakeWaterTextures(std::array<Image, 6>& decoded);
    void MakeShadowMap();
    void GroupItems();
    void PreparePool();
    void UploadGrowing(GrowingBuffer& buffer, int firstCapacity, const void* data, int bytes);
};

}  // namespace quorin::core
