#pragma once
// The editor's two graphics panels. The graphics quality dialog (F8) edits
// the quality profile in place, every edit taking effect at once, and tells
// the frame when something changed so that it applies and saves the profile.
// The performance readout over the 3D view's top-left corner: frame rate and
// time, each render pass's CPU and GPU cost with its draws and triangles, the
// work outside the passes, culling, the geometry memory, one status line and
// the keys. Read-only; the frame fills a PerformanceReadout for it each frame.
// Main thread only.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/foundation/math_types.h"
#include "core/render/render_pass.h"

namespace quorin::core {
struct QualityProfile;
}  // namespace quorin::core

namespace quorin::editor {

class UI;

// Draws the modal dialog "Renderização" over everything and applies its edits
// to `profile`. `open` is cleared by its close controls and by a left click
// outside it; `scroll` is the settings list's offset, kept by the caller so it
// survives closing; `hdr` tells whether the frame is drawn 16 bits per
// channel; `file` is the settings file the caller writes, only shown, and
// `fileKept` tells that the caller will not write it in this run (it could
// not be read at start). True when any setting changed in this call.
bool GraphicsPanel(const UI& ui, core::QualityProfile& profile, bool& open, float& scroll, bool hdr,
                   const std::filesystem::path& file, bool fileKept = false);
// The centre, in screen pixels, of the first control the dialog recorded in
// its last drawn frame under that name and index; (-1, -1) when none. For UI
// automation.
Vector2 GraphicsPanelControl(std::string_view name, int index);
// The value with "%.*f" and that many decimals, at most 63 characters.
std::string Number(double value, int decimals);
// Records a dialog control's rectangle (layout units) in screen pixels: only
// with a positive width and, while `ui` clips, lying vertically wholly inside
// the clip.
void Note(const UI& ui, std::string_view name, int index, float x, float y, float width,
          float height);

struct PerformanceReadout {
    core::PassMetrics passes[core::kRenderPassCount];
    double renderCpuMs = 0.0;
    bool hdr = false;
    std::int32_t sectorsWaiting = 0;
    std::uint64_t overlaySegments = 0;
    std::uint64_t geometryInUse = 0, geometryBase = 0, geometryBudget = 0;  // bytes
    std::uint64_t upload = 0, cache = 0;                                    // bytes
    std::uint32_t pages[2] = {0, 0};
    std::uint32_t queue = 0, unloaded = 0, provisionalLod = 0, failures = 0;
    std::int32_t detailBudgetFull = 0;
    bool cataloguePreview = false;
    bool lean = false;
};

// The panel's box in UI units for a view rectangle in pixels: `shown` false
// when the view is too narrow or low; `details` when the part rows fit.
struct ReadoutLayout {
    bool shown = false;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f, available = 0.0f;
    int parts = 0;  // parts (values 8 to 13) that have data
    bool details = false;
};
ReadoutLayout LayOutReadout(const PerformanceReadout& readout, Rectangle pixels, float scale);
// The outside row: the render CPU time less passes 0 to 7; its label and warning.
double OutsidePassesMs(const PerformanceReadout& readout);
// The status line's text and whether it is a warning.
std::string ReadoutStatusLine(const PerformanceReadout& readout, bool& warning);
// "%.*f" with a decimal point, as the readout prints its figures.
std::string ReadoutFigure(double value, int decimals);

// Draws the readout inside `pixels` on input layer 10.
void PerformancePanel(const UI& ui, const PerformanceReadout& readout, Rectangle pixels);

}  // namespace quorin::editor
