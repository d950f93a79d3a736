/*
 * Turns a quality level into concrete settings and back, and moves whole profiles to and from a
 * text file. For builds the three presets, and Matching runs the other way by comparing a
 * profile's values with each of them. Saving refuses an invalid profile and then writes the
 * options, level, streaming and vegetation in a fixed order, which loading reads back in that same
 * order. Loading fills a local profile and copies it to the caller only on success, bringing older
 * files up to the current settings on the way.
 */
#include "core/render/quality_profile.h"

#include <cmath>
#include <string>

#include "core/foundation/durable_write.h"
#include "core/render/settings_text.h"

namespace quorin::core {

namespace {

using settings_text::AppendGeneral;
using settings_text::AppendInt;
using settings_text::Tokens;

// Leaves `level` out on purpose: a profile labelled personalizado whose values equal a preset must
// still be recognised. Floats are compared exactly, so a preset matches only if its numbers come
// back from the file unchanged.
bool SameAsPreset(const QualityProfile& a, const QualityProfile& b) {
    const GraphicsOptions& x = a.options;
    const GraphicsOptions& y = b.options;
    return x.antialiasing == y.antialiasing && x.viewDistance == y.viewDistance &&
           x.plantDistance == y.plantDistance && x.lodPixels == y.lodPixels &&
           x.shadowSize == y.shadowSize && x.shadowCascades == y.shadowCascades &&
           x.shadowDistance == y.shadowDistance && x.highDetail == y.highDetail &&
           x.reflectionDivisor == y.reflectionDivisor && x.geometryMemory == y.geometryMemory &&
           a.streaming == b.streaming && a.vegetation == b.vegetation;
}

// Shadow sizes of the presets before the cascades came.
std::int32_t OldShadowSize(QualityLevel level) {
    // The default branch serves qualidade; the loader does not ask for personalizado.
    switch (level) {
        case QualityLevel::desempenho:
            return 512;
        case QualityLevel::equilibrado:
            return 1024;
        default:
            return 2048;
    }
}

// Adds the cascade count, shadow distance and detail flag behind the older option values. All of
// it must stay on one line, because the loader passes over the options with a single SkipLine.
void AppendOptionsLine(std::string& text, const GraphicsOptions& o) {
    graphics_file::AppendOptionValues(text, o);
    text += ' ';
    AppendInt(text, o.shadowCascades);
    text += ' ';
    AppendGeneral(text, o.shadowDistance);
    text += ' ';
    AppendInt(text, o.highDetail ? 1 : 0);
    text += '\n';
}

}  // namespace

// The window side is checked first, so the square taken from it below is 9 or 25 and cannot
// overflow.
bool StreamingBudget::Valid() const {
    if (windowCells != 3 && windowCells != 5) return false;
    // The cast turns a negative number into a huge one, so one comparison rejects both -1 and 3.
    if (static_cast<std::uint32_t>(prefetch) > 2u) return false;
    // The resident cells must at least hold the whole window: 9 for a side of 3, 25 for a side of
    // 5.
    if (residentCells < windowCells * windowCells || residentCells > 400) return false;
    if (residentMemory < 64 || residentMemory > 16384) return false;
    if (uploadPerFrame < 1 || uploadPerFrame > 256) return false;
    // A NaN would slip through both range comparisons, since each is false for it, hence the
    // finite test first.
    if (!std::isfinite(publishPerFrame) || publishPerFrame < 0.5f || publishPerFrame > 33.0f)
        return false;
    if (concurrentLoads < 1 || concurrentLoads > 8) return false;
    return true;
}

bool StreamingBudget::operator==(const StreamingBudget& other) const {
    return windowCells == other.windowCells && prefetch == other.prefetch &&
           residentCells == other.residentCells && residentMemory == other.residentMemory &&
           uploadPerFrame == other.uploadPerFrame && publishPerFrame == other.publishPerFrame &&
           concurrentLoads == other.concurrentLoads;
}

// The braces follow the member order of StreamingBudget. For level 0 that reads: window side 3,
// one ring ahead, 16 resident cells, 256 MiB held, 4 MiB uploaded a frame, 2 ms of publishing and
// 2 loads at once.
QualityProfile QualityProfile::For(QualityLevel level) {
    QualityProfile p;
    const auto number = static_cast<std::int32_t>(level);
    if (number == 0) {
        p.level = QualityLevel::desempenho;
        p.options = GraphicsOptions::Preset(0);
        p.streaming = {3, 1, 16, 256, 4, 2.0f, 2};
        p.vegetation = 0.5f;
    } else if (number == 1) {
        p.level = QualityLevel::equilibrado;
        p.options = GraphicsOptions::Preset(1);
        p.streaming = {3, 1, 25, 512, 8, 4.0f, 2};
        p.vegetation = 0.75f;
    } else {
        // A number such as 7 is kept as it came, and Valid then rejects the profile.
        p.level = number == 3 ? QualityLevel::qualidade : level;
        p.options = GraphicsOptions::Preset(2);
        p.streaming = {5, 1, 49, 1024, 16, 6.0f, 3};
        p.vegetation = 1.0f;
    }
    return p;
}

// Judges by values alone and ignores the profile's own `level`. Starting from equilibrado and
// changing only uploadPerFrame from 8 to 9 therefore gives personalizado.
QualityLevel QualityProfile::Matching() const {
    for (QualityLevel level :
         {QualityLevel::desempenho, QualityLevel::equilibrado, QualityLevel::qualidade}) {
        if (SameAsPreset(*this, For(level))) return level;
    }
    return QualityLevel::personalizado;
}

// Checks ranges only. A profile named equilibrado with altered options is still valid; whether
// name and values agree is Matching's question.
bool QualityProfile::Valid() const {
    return options.Valid() && streaming.Valid() && std::isfinite(vegetation) &&
           vegetation >= 0.25f && vegetation <= 1.0f && static_cast<std::uint32_t>(level) <= 3u;
}

const char* QualityName(QualityLevel level) {
    switch (level) {
        case QualityLevel::desempenho:
            return "desempenho";
        case QualityLevel::equilibrado:
            return "equilibrado";
        case QualityLevel::qualidade:
            return "qualidade";
        default:
            return "personalizado";
    }
}

// Searches through QualityName, so the spelling read and the spelling written cannot drift apart.
bool ParseQuality(std::string_view text, QualityLevel& level) {
    for (std::int32_t i = 0; i <= 3; ++i) {
        const auto candidate = static_cast<QualityLevel>(i);
        if (text == QualityName(candidate)) {
            level = candidate;
            return true;
        }
    }
    return false;
}

// The validity test mirrors the one at the end of loading; without it a file could be written that
// the loader then refuses.
bool SaveQualityProfile(const std::filesystem::path& path, const QualityProfile& profile) {
    if (!profile.Valid()) return false;
    std::string text = "QUORIN_GRAPHICS 6\n";
    AppendOptionsLine(text, profile.options);
    // The keywords and the order of values from here on are the file format. The loader demands
    // each word in turn, so a change here needs the same change there and a new version number.
    text += "perfil ";
    text += QualityName(profile.level);
    text += "\nstreaming ";
    const StreamingBudget& s = profile.streaming;
    AppendInt(text, s.windowCells);
    text += ' ';
    AppendInt(text, s.prefetch);
    text += ' ';
    AppendInt(text, s.residentCells);
    text += ' ';
    AppendInt(text, s.residentMemory);
    text += ' ';
    AppendInt(text, s.uploadPerFrame);
    text += ' ';
    AppendGeneral(text, s.publishPerFrame);
    text += ' ';
    AppendInt(text, s.concurrentLoads);
    text += "\nvegetacao ";
    AppendGeneral(text, profile.vegetation);
    text += '\n';
    return WriteFileDurably(path, text, FileEncoding::Text).code == 0;
}

bool LoadQualityProfile(const std::filesystem::path& path, QualityProfile& profile) {
    FileReadState read = FileReadState::Missing;
    return LoadQualityProfile(path, profile, read);
}

bool LoadQualityProfile(const std::filesystem::path& path, QualityProfile& profile,
                        FileReadState& read) {
    std::string text;
    // `read` is set before any parsing, so a caller can tell a file that could not be read from
    // one whose text was refused.
    read = graphics_file::ReadSettingsFile(path, text);
    if (read != FileReadState::Read) return false;
    graphics_file::OptionsHead head;
    if (!graphics_file::ParseOptions(text, head)) return false;

    QualityProfile result;
    result.options = head.options;
    if (head.version <= 4) {
        // An options-only file: its options stand whatever they match.
        result.level = QualityLevel::personalizado;
        // Files up to version 4 carry no streaming budget, so they receive the numbers of the
        // equilibrado preset together with full vegetation.
        result.streaming = {3, 1, 25, 512, 8, 4.0f, 2};
        result.vegetation = 1.0f;
        profile = result;
        return true;
    }

    // The head parser has already taken the options; the tokens start again just behind the
    // version number to reach the lines after them.
    Tokens tokens(std::string_view(text).substr(head.afterVersion));
    tokens.SkipLine();  // the rest of the header line
    tokens.SkipLine();  // the options, always on one line
    if (tokens.Next() != "perfil") return false;
    if (!ParseQuality(tokens.Next(), result.level)) return false;
    StreamingBudget& s = result.streaming;
    if (tokens.Next() != "streaming") return false;
    // The order must equal that of SaveQualityProfile. The chain stops at the first value that
    // does not parse, and the half-filled `result` is dropped.
    if (!tokens.Int(s.windowCells) || !tokens.Int(s.prefetch) || !tokens.Int(s.residentCells) ||
        !tokens.Int(s.residentMemory) || !tokens.Int(s.uploadPerFrame) ||
        !tokens.Float(s.publishPerFrame) || !tokens.Int(s.concurrentLoads))
        return false;
    if (tokens.Next() != "vegetacao") return false;
    if (!tokens.Float(result.vegetation)) return false;

    // A version 5 file with a named level may hold that preset as it stood before the cascades. If
    // the old shadow size and the other compared options fit, the four shadow and detail values
    // move to today's preset. An equilibrado file with shadow size 1024 is lifted this way, while
    // one with 2048 keeps what it says. Excluding personalizado also keeps the index given to
    // Preset within 0 to 2.
    if (head.version == 5 && result.level != QualityLevel::personalizado) {
        const GraphicsOptions preset = GraphicsOptions::Preset(static_cast<int>(result.level));
        GraphicsOptions& o = result.options;
        if (o.shadowSize == OldShadowSize(result.level) && o.antialiasing == preset.antialiasing &&
            o.viewDistance == preset.viewDistance && o.plantDistance == preset.plantDistance &&
            o.lodPixels == preset.lodPixels && o.reflectionDivisor == preset.reflectionDivisor &&
            o.geometryMemory == preset.geometryMemory) {
            o.shadowSize = preset.shadowSize;
            o.shadowCascades = preset.shadowCascades;
            o.shadowDistance = preset.shadowDistance;
            o.highDetail = preset.highDetail;
        }
    }
    // Parsing proves only that the values are numbers. Their ranges are tested here, after the
    // upgrade, so the values tested are the ones handed out.
    if (!result.Valid()) return false;
    profile = result;
    return true;
}

}  // namespace quorin::core
