#pragma once
// The frame loop's decisions, kept apart from the window so they can be
// checked on their own: whether an iteration draws, the automation command
// names, and the texts of the measuring reports.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/math_types.h"

struct Mesh;

namespace quorin::core {
struct Scene;
}

namespace quorin::editor {

// What one iteration saw, for the draw decision.
struct LoopFacts {
    double now = 0.0;
    bool minimised = false;
    bool focused = false;
    bool input = false;  // mouse, wheel, drop, resize, buttons or keys
    std::uint64_t revision = 0;
    std::string status;
    int screenWidth = 0, screenHeight = 0;
    Vector3 cameraPosition, cameraTarget;
    bool pendingWork = false;    // renderer leftovers, library, bridge, busy editor, playing viewer
    bool redrawDue = false;      // the UI asked for a redraw or its time came
    bool animatedScene = false;  // flowing water, waterfalls or rain, judged while focused
    bool progressShown = false;  // imports, compositions or background tasks running
    bool readoutOpen = false;    // graphics dialog or performance readout
    bool chromeCapture = false;  // a screenshot or map image was asked for
};

// Remembers the previous iteration and decides whether this one draws:
// 0.5 s after activity, a visible change or pending work; animation while
// focused; progress every 0.1 s; the readouts every 0.25 s.
class LoopWatch {
public:
    bool Decide(const LoopFacts& facts, double lastDraw);
    double lastActivity = -1.0e9;

private:
    bool seen_ = false;
    bool focused_ = false;
    std::uint64_t revision_ = 0;
    std::string status_;
    int width_ = 0, height_ = 0;
    Vector3 position_, target_;
};

// Whether the map moves by itself: flowing water (a river, or a body with
// flow) while no full-window panel covers the view, a waterfall, or rain.
bool AnimatedScene(const core::Scene& scene, bool viewportCovered);

// An "--executar" name as (command, argument); nothing for the viewer
// request or an unknown name (see IsViewerCommand).
std::optional<std::pair<int, int>> CommandFor(const std::string& name);
bool IsViewerCommand(const std::string& name);

// {"p50":..,"p95":..,"p99":..,"max":..} over the values that are not
// negative, or {"disponivel":false} when there is none.
std::string StatisticText(std::vector<double> values);

// Bytes of a mesh as the package size counts them.
std::uint64_t MeshBytes(const Mesh& mesh);

}  // namespace quorin::editor
