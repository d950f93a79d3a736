/*
 * Converts graphics options to one line of settings text and back, with the same validity rule
 * guarding both directions. Loading reads the whole file, checks header and version, takes the
 * values in a fixed order, fills in what older versions lack and validates the result. Parsing
 * works on a local value, so a failure at any step leaves the caller's options alone.
 */
#include "core/render/graphics_options.h"

#include <cmath>
#include <string>

#include "core/foundation/durable_write.h"
#include "core/foundation/manifest.h"
#include "core/render/settings_text.h"

namespace quorin::core {

namespace {

using settings_text::AppendGeneral;
using settings_text::AppendInt;
using settings_text::Tokens;

constexpr std::string_view kHeader = "QUORIN_GRAPHICS";
constexpr std::uint64_t kLargestFile = 1u << 20;

bool Between(float value, float low, float high) {
    // NaN fails both comparisons, so it fails every range.
    return std::isfinite(value) && value >= low && value <= high;
}

}  // namespace

// Each level overrides only the fields listed for it. The highest preset is therefore the member
// initialisers themselves, and changing the initialiser of an unlisted field such as fog or
// exposure changes all three presets.
GraphicsOptions GraphicsOptions::Preset(int level) {
    GraphicsOptions o;
    if (level == 0) {
        o.antialiasing = 1;
        o.viewDistance = 120.0f;
        o.plantDistance = 30.0f;
        o.lodPixels = 3.0f;
        o.shadowSize = 512;
        o.reflectionDivisor = 0;
        o.shadowCascades = 2;
        o.shadowDistance = 60.0f;
        o.highDetail = false;
        o.geometryMemory = 128;
    } else if (level == 1) {
        o.antialiasing = 1;
        o.viewDistance = 220.0f;
        o.plantDistance = 55.0f;
        o.lodPixels = 1.8f;
        o.shadowSize = 1024;
        o.reflectionDivisor = 4;
        o.shadowCascades = 3;
        o.shadowDistance = 140.0f;
        o.highDetail = false;
        o.geometryMemory = 256;
    }
    return o;
}

bool GraphicsOptions::Valid() const {
    if (antialiasing < 0 || antialiasing > 2) return false;
    if (!Between(viewDistance, 60.0f, 2000.0f)) return false;
    // The upper bound is the view distance checked just before: with a view distance of 120, a
    // plant distance of 130 is refused.
    if (!Between(plantDistance, 10.0f, viewDistance)) return false;
    if (!Between(lodPixels, 0.25f, 8.0f)) return false;
    if (shadowSize != 0 && shadowSize != 512 && shadowSize != 1024 && shadowSize != 2048)
        return false;
    if (shadowCascades < 1 || shadowCascades > 4) return false;
    if (!Between(shadowDistance, 40.0f, 400.0f)) return false;
    if (reflectionDivisor != 0 && reflectionDivisor != 2 && reflectionDivisor != 4) return false;
    if (frameLimit != 0 && frameLimit != 30 && frameLimit != 60 && frameLimit != 120 &&
        frameLimit != 144)
        return false;
    if (geometryMemory < 16 || geometryMemory > 2048) return false;
    if (!Between(exposure, -3.0f, 3.0f)) return false;
    // Doubling turns half steps into whole numbers: 1.5 becomes 3 and passes, 1.25 becomes 2.5 and
    // fails. The range check comes first, so NaN and infinity never get here.
    const float twice = exposure * 2.0f;
    if (twice != std::trunc(twice)) return false;
    if (toneOperator < 0 || toneOperator > 2) return false;
    if (bloom < 0 || bloom > 3) return false;
    return true;
}

namespace graphics_file {

FileReadState ReadSettingsFile(const std::filesystem::path& path, std::string& out) {
    FileRead read = ReadRegularFile(path, kLargestFile);
    if (read.Ok()) out = std::move(read.bytes);
    return read.state;
}

bool ParseOptions(std::string_view text, OptionsHead& out) {
    Tokens tokens(text);
    const std::string_view word = tokens.Next();
    if (word != kHeader && word != LegacyHeaderOf(kHeader)) return false;
    std::int32_t version = 0;
    if (!tokens.Int(version) || version < 1 || version > 6) return false;
    // The position moves with every token read, so it has to be taken before the first option
    // value.
    const std::size_t afterVersion = tokens.position();

    GraphicsOptions o;
    std::int32_t fog = 0;
    std::int32_t vsync = 0;
    if (!tokens.Int(o.antialiasing) || !tokens.Float(o.viewDistance) ||
        !tokens.Float(o.plantDistance) || !tokens.Float(o.lodPixels) || !tokens.Int(o.shadowSize) ||
        !tokens.Int(o.reflectionDivisor) || !tokens.Int(o.frameLimit) || !tokens.Int(fog) ||
        !tokens.Int(vsync))
        return false;
    // One test covers both switches: only 0 and 1 combine to at most 1. A pair of 1 and 2 gives 3,
    // and a negative number becomes a huge unsigned one, so both are refused.
    if (static_cast<std::uint32_t>(fog | vsync) > 1u) return false;
    o.fog = fog != 0;
    o.vsync = vsync != 0;
    // The version test comes first so that the token is consumed only when the version has it;
    // otherwise every later value would shift by one.
    if (version >= 2 && !tokens.Int(o.geometryMemory)) return false;
    if (version >= 3) {
        if (!tokens.Float(o.exposure) || !tokens.Int(o.toneOperator)) return false;
        if (static_cast<std::uint32_t>(o.toneOperator) > 2u) return false;
    }
    if (version >= 4 && !tokens.Int(o.bloom)) return false;
    if (version >= 6) {
        std::int32_t high = 0;
        if (!tokens.Int(o.shadowCascades) || !tokens.Float(o.shadowDistance) || !tokens.Int(high) ||
            static_cast<std::uint32_t>(high) > 1u)
            return false;
        o.highDetail = high != 0;
    } else {
        // Versions 1 to 5 carry no cascade count, shadow distance or detail switch. They get these
        // fixed values, not the initialisers 4, 250 and true.
        o.shadowCascades = 1;
        o.shadowDistance = 91.0f;
        o.highDetail = false;
    }
    // Setting the values an old version lacks here keeps the meaning of old files independent of
    // the initialisers in the header.
    if (version < 2) o.geometryMemory = 512;
    if (version < 3) {
        o.exposure = 0.0f;
        o.toneOperator = 0;
    }
    if (version < 4) o.bloom = 0;
    // Ranges not tested above, such as antialiasing and frame limit, are caught here, before
    // anything is written to the output. Text after the last value is not examined, so a longer
    // file can continue past its options.
    if (!o.Valid()) return false;
    out.version = version;
    out.afterVersion = afterVersion;
    out.options = o;
    return true;
}

// The order must match the reads in ParseOptions exactly, because the values carry no names and
// are told apart by position alone.
void AppendOptionValues(std::string& text, const GraphicsOptions& options) {
    AppendInt(text, options.antialiasing);
    text += ' ';
    AppendGeneral(text, options.viewDistance);
    text += ' ';
    AppendGeneral(text, options.plantDistance);
    text += ' ';
    AppendGeneral(text, options.lodPixels);
    text += ' ';
    AppendInt(text, options.shadowSize);
    text += ' ';
    AppendInt(text, options.reflectionDivisor);
    text += ' ';
    AppendInt(text, options.frameLimit);
    text += ' ';
    AppendInt(text, options.fog ? 1 : 0);
    text += ' ';
    AppendInt(text, options.vsync ? 1 : 0);
    text += ' ';
    AppendInt(text, options.geometryMemory);
    text += ' ';
    AppendGeneral(text, options.exposure);
    text += ' ';
    AppendInt(text, options.toneOperator);
    text += ' ';
    AppendInt(text, options.bloom);
}

}  // namespace graphics_file

bool SaveGraphicsOptions(const std::filesystem::path& path, const GraphicsOptions& options) {
    if (!options.Valid()) return false;
    // The version number has to agree with the values that follow: version 4 ends with bloom, so
    // the reader expects nothing after it.
    std::string text = "QUORIN_GRAPHICS 4\n";
    graphics_file::AppendOptionValues(text, options);
    text += '\n';
    return WriteFileDurably(path, text, FileEncoding::Text).code == 0;
}

bool LoadGraphicsOptions(const std::filesystem::path& path, GraphicsOptions& options) {
    std::string text;
    if (graphics_file::ReadSettingsFile(path, text) != FileReadState::Read) return false;
    graphics_file::OptionsHead head;
    if (!graphics_file::ParseOptions(text, head)) return false;
    options = head.options;
    return true;
}

}  // namespace quorin::core
