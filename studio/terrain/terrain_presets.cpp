// The map editor's brush presets: loaded once at start-up, matched against
// the current brush, applied, saved under a typed name and removed; every
// change stores the whole list.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "core/foundation/path_text.h"
#include "studio/map_editor.h"
#include "studio/terrain/brush_presets.h"

namespace quorin::editor {

namespace {

// Sixteen presets of a few short lines: a file far past this is no preset
// list, and is not read whole.
constexpr std::uint64_t kBrushPresetsSizeLimit = 1024 * 1024;

// Two decimals, so 12.5 reads 12.50. Even the largest finite float needs only 44 characters here
// with sign and terminator, so 48 are enough.
std::string PresetMetres(float value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
    return buffer;
}

const char* PresetToolName(int tool) { return MapEditor::BrushNames[std::clamp(tool, 0, 9)]; }

}  // namespace

// The path is cleared first and set again only when the file is missing or was read and parsed. An
// empty path is what later stops StoreBrushPresets from writing, so a file that could not be read
// is not overwritten.
bool MapEditor::LoadBrushPresets(const std::filesystem::path& path) {
    terrain.presets.clear();
    terrain.presetsPath.clear();
    std::string text;
    std::string refusal;
    const EditorFiles::TextReadResult read =
        files.ReadText(path, kBrushPresetsSizeLimit, text, &refusal);
    // A missing file is a normal first start: the list is empty, and the path is kept so that the
    // first save can create it.
    if (read == EditorFiles::TextReadResult::Missing) {
        terrain.presetsPath = path;
        return true;
    }
    if (read == EditorFiles::TextReadResult::Read) {
        std::istringstream in(text);
        if (ReadBrushPresets(in, kReliefToolCount, terrain.presets)) {
            terrain.presetsPath = path;
            return true;
        }
    }
    // Reached both when the read was refused and when the text did not parse. The message is
    // appended so that an earlier status stays visible.
    terrain.presetsReadable = false;
    status += " Os presets de pincel em " + core::Utf8Of(path.filename()) +
              " não puderam ser lidos; o arquivo ficou como estava e nada será gravado nele "
              "nesta sessão.";
    if (!refusal.empty()) status += " " + refusal;
    return false;
}

bool MapEditor::StoreBrushPresets() {
    // No path means that saving is off for this session; returning true lets the callers report
    // their change, which holds in memory.
    if (terrain.presetsPath.empty()) return true;
    std::string error;
    // On failure the list in memory keeps the change, and this status must survive, so callers set
    // their own only after success.
    if (!files.WriteText(terrain.presetsPath, WriteBrushPresets(terrain.presets), error)) {
        status = "Presets valem só nesta sessão: " + error;
        return false;
    }
    return true;
}

// Returns the first preset that equals the current brush, or -1. Only the settings the tool uses
// are compared, so a leftover value from another tool does not prevent a match.
int MapEditor::MatchingPreset(const core::Terrain& t) const {
    const RadiusBounds b = BrushRadiusBounds(t);
    for (std::size_t i = 0; i < terrain.presets.size(); ++i) {
        const BrushPreset& p = terrain.presets[i];
        if (p.tool != terrain.tool) continue;
        // Compares the radius as applying the preset would set it: a preset of 50 on a map whose
        // upper bound is 40 matches a brush of 40.
        if (std::fabs(std::min(b.upper, std::max(b.lower, p.radius)) - terrain.radius) > 0.01f) {
            continue;
        }
        // For the ramp, radius and falloff decide alone; shape and strength are ignored.
        if (p.tool == static_cast<int>(ReliefTool::Ramp)) {
            if (p.falloff == terrain.profile.falloff) return static_cast<int>(i);
            continue;
        }
        if (p.shape != terrain.profile.shape || std::fabs(p.strength - terrain.strength) > 0.001f ||
            p.falloff != terrain.profile.falloff) {
            continue;
        }
        if (p.tool == static_cast<int>(ReliefTool::Terrace) &&
            (std::fabs(p.terraceStep - terrain.terraceStep) > 0.001f ||
             std::fabs(p.terraceSharpness - terrain.terraceSharpness) > 0.001f)) {
            continue;
        }
        // The talus angle counts only when erosion is 0; in the other mode a difference in it is
        // ignored.
        if (p.tool == static_cast<int>(ReliefTool::Erosion) &&
            (p.erosion != terrain.erosion ||
             (p.erosion == 0 && std::fabs(p.talusAngle - terrain.talusAngle) > 0.001f))) {
            continue;
        }
        return static_cast<int>(i);
    }
    return -1;
}

void MapEditor::ApplyBrushPreset(EditorContext& ctx, int index) {
    if (index < 0 || index >= static_cast<int>(terrain.presets.size())) return;
    // Closes the open stroke before the tool, radius and strength change under it.
    FinishStroke(ctx);
    const BrushPreset p = terrain.presets[static_cast<std::size_t>(index)];
    terrain.tool = p.tool;
    terrain.profile.shape = p.shape;
    terrain.profile.falloff = p.falloff;
    terrain.strength = p.strength;
    terrain.terraceStep = p.terraceStep;
    terrain.terraceSharpness = p.terraceSharpness;
    terrain.erosion = p.erosion;
    terrain.talusAngle = p.talusAngle;
    const RadiusBounds b = BrushRadiusBounds(ctx.document.scene.terrain);
    // Only the brush gets the clamped radius; the preset keeps its own for maps with a wider
    // range.
    terrain.radius = std::min(b.upper, std::max(b.lower, p.radius));
    status = "Preset " + p.name + ": " + PresetToolName(p.tool) + ", " +
             PresetMetres(terrain.radius) + " m";
    // Exact comparison works because min and max return one of their inputs unchanged, so any
    // difference means the radius was clamped.
    if (terrain.radius == p.radius) {
        status += ".";
    } else {
        status += " (o preset tem " + PresetMetres(p.radius) + " m; ajustado à faixa deste mapa).";
    }
}

void MapEditor::RemoveBrushPreset(int index) {
    if (index < 0 || index >= static_cast<int>(terrain.presets.size())) return;
    // Copied before the erase, which destroys the preset holding the name.
    const std::string name = terrain.presets[static_cast<std::size_t>(index)].name;
    terrain.presets.erase(terrain.presets.begin() + index);
    if (StoreBrushPresets()) status = "Preset removido: " + name + ".";
}

// Trims spaces at both ends of the typed name, then takes a snapshot of the whole brush, including
// settings the current tool does not use.
void MapEditor::SaveBrushPreset() {
    terrain.namingPreset = false;
    std::string name = terrain.presetName;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::size_t lead = 0;
    while (lead < name.size() && name[lead] == ' ') ++lead;
    name.erase(0, lead);
    BrushPreset p;
    p.name = name;
    p.tool = terrain.tool;
    p.kind = terrain.tool;
    p.shape = terrain.profile.shape;
    p.falloff = terrain.profile.falloff;
    p.radius = terrain.radius;
    p.strength = terrain.strength;
    p.terraceStep = terrain.terraceStep;
    p.terraceSharpness = terrain.terraceSharpness;
    p.erosion = terrain.erosion;
    p.talusAngle = terrain.talusAngle;
    if (!ValidBrushPreset(p, kReliefToolCount)) {
        status = "Dê ao preset um nome de uma linha, até 32 bytes.";
        return;
    }
    std::string prefix = "Preset salvo: ";
    // The name identifies a preset, so saving under an existing one replaces it in its place. This
    // is tested before the limit, which lets a full list still be updated.
    auto same = std::find_if(terrain.presets.begin(), terrain.presets.end(),
                             [&](const BrushPreset& o) { return o.name == p.name; });
    if (same != terrain.presets.end()) {
        *same = p;
        prefix = "Preset atualizado: ";
    } else if (static_cast<int>(terrain.presets.size()) >= kMaxBrushPresets) {
        status = "Já há 16 presets, o máximo: remova um antes.";
        return;
    } else {
        terrain.presets.push_back(p);
    }
    // If storing fails, the preset stays in the list for this session and the error status is left
    // standing.
    if (!StoreBrushPresets()) return;
    status =
        prefix + p.name + " (" + PresetToolName(p.tool) + ", " + PresetMetres(p.radius) + " m).";
}

}  // namespace quorin::editor
