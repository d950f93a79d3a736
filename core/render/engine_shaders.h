#pragma once
// The engine's GPU programs as GLSL 3.30 text kept in the program. Each text
// is put together from a body and the shared blocks of shader_blocks.h, which
// are inserted right after the "#version 330" line; matrix products are
// written MUL(a, b), which the render hardware interface defines per backend.
// Every function returns a new text that the caller owns.

#include <cstdint>
#include <string>
#include <vector>

namespace quorin::core {

// The text with the piece inserted right after its first newline; in front
// when the text has no newline.
std::string AfterFirstLine(std::string text, const char* piece);
// The vertex program of skinned meshes: "#define SKINNED" after the first line.
std::string SkinnedSource(std::string text);
// "#define <name> true" or "... false" and a newline: a variant's switch.
std::string DefineFlag(const char* name, bool on);

// Objects, plants and characters.
std::string SceneFragmentSource();
// The ground: the scene fragment program with "#define TERRAIN_PASS".
std::string TerrainFragmentSource();

// The ground's switches for one draw, as the scene program's uniforms hold
// them. Its variant program fixes them in define lines, with the normal
// shading view: under a software rasteriser that runs both sides of every
// branch, the general program's unused layer textures, shore, rain, light
// model, haze and shadows cost over half of the editor's frame. Each variant
// draws what the general program draws with the same uniforms.
struct GroundVariant {
    std::uint8_t customLayers = 0;  // bit i: customTextures[i] > 0.5
    bool seaShore = false;          // seaSlot >= 0
    bool rain = false;              // max(rainWetness, rainPuddles) > 0.001
    bool physicalLight = false;     // lightingModel == 1
    bool haze = false;              // hazeSettings.w > 0.5
    bool sunShadows = false;        // shadowEnabled > 0.5
    bool reflectionClip = false;    // reflectionClip > 0.5: a water reflection's pass
    // A body of the frame with caustics of style 3 (causticFrames), of style 1
    // or 2 (causticLines): without either, no submerged point gets any.
    bool causticFrames = false;
    bool causticLines = false;

    static constexpr int kCount = 4096;
    int Index() const;  // 0 to kCount - 1, one per distinct program
};
std::string TerrainFragmentSource(const GroundVariant& variant);

// The plants' switches for one draw, fixed in their variant's define lines
// like the ground's. Plants never carry an imported surface, so their
// variant also leaves out that path, the largest of the objects' program;
// on the sample's view they cost a third of the editor's frame without it.
// Each variant draws what the scene program draws with the same uniforms.
struct PlantVariant {
    bool rain = false;           // max(rainWetness, rainPuddles) > 0.001
    bool physicalLight = false;  // lightingModel == 1
    bool haze = false;           // hazeSettings.w > 0.5
    bool sunShadows = false;     // shadowEnabled > 0.5
    bool causticFrames = false;  // as the ground's
    bool causticLines = false;

    static constexpr int kCount = 64;
    int Index() const;  // 0 to kCount - 1, one per distinct program
};
std::string PlantFragmentSource(const PlantVariant& variant);
std::string SkyFragmentSource();

// The sky's switches for one draw, fixed in its variant's define lines like
// the ground's; each variant draws what the general program draws with the
// same uniforms.
struct SkyVariant {
    bool physicalLight = false;  // lightingModel == 1
    bool panorama = false;       // skyboxSettings.x > 0.5
    bool nightStars = false;     // sunSettings.y (the night amount) > 0.01
    bool fog = false;            // fogDensity > 0

    static constexpr int kCount = 16;
    int Index() const;  // 0 to kCount - 1, one per distinct program
};
std::string SkyFragmentSource(const SkyVariant& variant);
std::string WaterVertexSource();
std::string WaterFragmentSource();

// The water's switches for one frame, fixed in its variant's define lines
// like the ground's: without a body of style 3 or a sea, the general
// program's ultra-realistic and sea paths cost most of a lake's pixels under
// a software rasteriser, and each other style's paths a good part of the
// rest. Each variant draws what the general program draws with the same
// uniforms.
struct WaterVariant {
    bool ultra = false;      // a body of the frame has style 3
    bool sea = false;        // seaSlot >= 0
    bool realistic = false;  // a body of the frame has style 1
    bool fantasy = false;    // a body of the frame has style 2

    static constexpr int kCount = 16;
    int Index() const;  // 0 to kCount - 1, one per distinct program
};
std::string WaterFragmentSource(const WaterVariant& variant);
std::string RainVertexSource();
std::string RainFragmentSource();
// The imported-material preview and the editor's material thumbnails.
std::string PreviewFragmentSource();

// The renderer's own programs: scene vertex (instance modes 0 to 2, shared by
// the scene, skinned scene and terrain programs), shadow casters cut by alpha,
// opaque depth, bloom chain and final image.
std::string SceneVertexSource();
std::string ShadowVertexSource();
std::string ShadowFragmentSource();
std::string DepthVertexSource();
std::string DepthFragmentSource();
std::string BloomFragmentSource();
std::string FinalFragmentSource();

// The final image's switches for one frame. Its variant program fixes them in
// define lines: under a software rasteriser that runs both sides of every
// branch, the general program's unused tone curves, underwater volume and
// edge filter cost a third of the editor's frame. Each variant draws what the
// general program draws with the same uniforms. A tone operator outside 0 to
// 2 takes the neutral curve, as in the general program.
struct FinalVariant {
    bool edgeFilter = false;  // pixelSize.x > 0
    bool toneMapping = false;
    int toneOperator = 0;
    bool underwater = false;

    static constexpr int kCount = 32;
    int Index() const;      // 0 to kCount - 1, one per distinct program
    int ToneCurve() const;  // the operator, 3 for any outside 0 to 2
};
std::string FinalFragmentSource(const FinalVariant& variant);

// The waterfall curtain and its particles.
std::string WaterfallVertexSource();
std::string WaterfallFragmentSource();

// The occlusion query boxes: position by `mvp`, white.
std::string OcclusionBoxVertexSource();
std::string WhiteFragmentSource();

// One engine program by name; an empty source stands for the render hardware
// interface's default stage.
struct ShaderProgramSource {
    std::string name;
    std::string vertex;
    std::string fragment;
};

// Every program of the engine, 17 entries in a fixed order, built anew on
// each call.
std::vector<ShaderProgramSource> EngineShaderPrograms();

}  // namespace quorin::core
