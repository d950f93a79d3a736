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
#include "core/render/sky_lighting.h"
#include "core/render/surface_registry.h"
#include "core/render/water_fluid.h"
#include "core/render/waterfalls.h"
#include "core/rhi/types.h"

namespace quorin::core {

// The water textures, files under "assets/agua/", and the colour used when
// a file is missing.
struct WaterTextureFile {
    const char* file;
    Color fallback;
};
extern const WaterTextureFile WaterTextureFiles[6];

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
    Shader depthProgram;
    Shader skinnedSceneProgram;
    Shader skinnedShadowProgram;
    Shader skinnedDepthProgram;
    Shader terrainProgram;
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
    // The sky background into the current target (the ceu pass and every reflection).
    void DrawSky(int width, int height, const Camera3D& camera, const SkyView& sky);
    // Builds the bloom chain from the scene; false when the bloom program is
    // missing or a level cannot be made (retried next frame).
    bool Bloom(Texture scene, int width, int height);
    // The final pass: bloom when wanted, then the scene target tone-mapped
    // into `view.target` or the window.
    void FinalImage(const FinalView& view);

private:
    // Scratch of the grouping sort, kept between flushes: material and pooled
    // flag, mesh order, item index.
    std::vector<std::array<std::uint64_t, 3>> groupKeys_;

    void MakeWaterTextures();
    void MakeShadowMap();
    void GroupItems();
    void PreparePool();
    void UploadGrowing(GrowingBuffer& buffer, int firstCapacity, const void* data, int bytes);
};

}  // namespace quorin::core
