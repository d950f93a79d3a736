#pragma once
// The person's drawing choices as one flat value, its three presets, its
// validity rule and the options-only settings file ("QUORIN_GRAPHICS 1" to
// "QUORIN_GRAPHICS 6"), whose reader also parses the options line of every
// quality profile file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/foundation/regular_file.h"

namespace quorin::core {

struct GraphicsOptions {
    std::int32_t antialiasing = 2;       // 0 off, 1 FXAA, 2 MSAA with 4 samples
    float viewDistance = 320.0f;         // metres
    float plantDistance = 80.0f;         // metres, at most viewDistance
    float lodPixels = 1.0f;              // higher switches to simpler detail earlier
    std::int32_t shadowSize = 1024;      // texels per cascade side; 0 no sun shadows
    std::int32_t reflectionDivisor = 2;  // reflections at 1/n of the screen; 0 none
    std::int32_t frameLimit = 0;         // frames per second; 0 no limit
    std::int32_t shadowCascades = 4;
    float shadowDistance = 250.0f;  // metres
    bool highDetail = true;
    std::int32_t geometryMemory = 512;  // MiB
    bool fog = true;
    // Renderer switches: never stored, always true after a load.
    bool frustumCulling = true;
    bool lodSelection = true;
    bool instancedFlush = true;
    bool vsync = false;
    float exposure = 0.0f;          // EV, whole multiples of 0.5 from -3 to 3
    std::int32_t toneOperator = 0;  // 0 neutral, 1 ACES, 2 AgX
    std::int32_t bloom = 0;         // 0 off to 3 strong

    // 0 desempenho, 1 equilibrado, any other level qualidade.
    static GraphicsOptions Preset(int level);
    bool Valid() const;
};

// Writes "QUORIN_GRAPHICS 4" and thirteen values durably with CR LF line
// ends. False, nothing written, for options that are not Valid.
bool SaveGraphicsOptions(const std::filesystem::path& path, const GraphicsOptions& options);
// Reads versions 1 to 6; false leaves `options` untouched.
bool LoadGraphicsOptions(const std::filesystem::path& path, GraphicsOptions& options);

namespace graphics_file {

// What the options reader found at the head of a settings text.
struct OptionsHead {
    int version = 0;
    std::size_t afterVersion = 0;  // offset just past the version number
    GraphicsOptions options;
};

// Parses the header and the option values of a settings text; false on any
// fault, including options that are not Valid.
bool ParseOptions(std::string_view text, OptionsHead& out);
// The whole file when it is a regular file of at most 1 MiB; otherwise `out`
// is left as it was and the state tells a missing file from one that stands
// there but was not read, which its program must then not write over.
FileReadState ReadSettingsFile(const std::filesystem::path& path, std::string& out);
// Appends the thirteen values every version from 4 on begins its options line
// with, separated by spaces, without a line end.
void AppendOptionValues(std::string& text, const GraphicsOptions& options);

}  // namespace graphics_file

}  // namespace quorin::core
