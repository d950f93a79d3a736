#pragma once
// A quality profile: a named level, the graphics options, the streaming
// budget of the world and the share of decorative plants drawn; its three
// presets, preset matching, validity and the profile file "QUORIN_GRAPHICS 6".

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/render/graphics_options.h"

namespace quorin::core {

enum class QualityLevel : std::int32_t {
    desempenho = 0,
    equilibrado = 1,
    qualidade = 2,
    personalizado = 3,
};

struct StreamingBudget {
    std::int32_t windowCells = 3;       // side of the composed window: 3 or 5
    std::int32_t prefetch = 1;          // rings read ahead, 0 to 2
    std::int32_t residentCells = 25;    // windowCells squared to 400
    std::int32_t residentMemory = 512;  // MiB, 64 to 16384
    std::int32_t uploadPerFrame = 8;    // MiB, 1 to 256
    float publishPerFrame = 4.0f;       // milliseconds, 0.5 to 33
    std::int32_t concurrentLoads = 2;   // 1 to 8

    bool Valid() const;
    // Every member equal; a NaN never equals.
    bool operator==(const StreamingBudget& other) const;
};

struct QualityProfile {
    QualityLevel level = QualityLevel::qualidade;
    GraphicsOptions options;
    StreamingBudget streaming;
    float vegetation = 1.0f;  // fraction of decorative plants drawn, 0.25 to 1

    // The preset of a level; personalizado gives qualidade, and a number
    // outside 0 to 3 the qualidade values under that number.
    static QualityProfile For(QualityLevel level);
    // The first preset equal in the members a preset sets, else personalizado.
    QualityLevel Matching() const;
    bool Valid() const;
};

// "desempenho", "equilibrado", "qualidade", or "personalizado" for any other value.
const char* QualityName(QualityLevel level);
// Exact, case-sensitive; false leaves `level` untouched.
bool ParseQuality(std::string_view text, QualityLevel& level);

// Five lines, CR LF on disk, through the durable write; false, nothing
// written, for an invalid profile.
bool SaveQualityProfile(const std::filesystem::path& path, const QualityProfile& profile);
// Profile files of versions 5 and 6, options files of versions 1 to 4; false
// leaves `profile` untouched.
bool LoadQualityProfile(const std::filesystem::path& path, QualityProfile& profile);
// The same, with what the read of the file found in `read`: Read also when
// the text was no profile, any other state when its bytes were not read.
bool LoadQualityProfile(const std::filesystem::path& path, QualityProfile& profile,
                        FileReadState& read);

}  // namespace quorin::core
