/*
 * Answers the frame loop's questions from plain values, without touching a window. LoopWatch alone
 * keeps state between calls: Decide compares the facts with those of its previous call, then
 * stores them, so it should run once per iteration, skipped draws included. The other functions
 * depend on nothing but their arguments.
 */
#include "studio/shell/editor_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "core/rhi/types.h"
#include "core/scene/scene.h"

namespace quorin::editor {

bool LoopWatch::Decide(const LoopFacts& f, double lastDraw) {
    bool change = false;
    if (seen_) {
        const float dx = f.cameraPosition.x - position_.x, dy = f.cameraPosition.y - position_.y,
                    dz = f.cameraPosition.z - position_.z;
        const float tx = f.cameraTarget.x - target_.x, ty = f.cameraTarget.y - target_.y,
                    tz = f.cameraTarget.z - target_.z;
        change = f.focused != focused_ || f.revision != revision_ || f.status != status_ ||
                 f.screenWidth != width_ || f.screenHeight != height_ ||
                 std::sqrt(dx * dx + dy * dy + dz * dz) > 0.0001f ||
                 std::sqrt(tx * tx + ty * ty + tz * tz) > 0.0001f;
    } else {
        // Nothing to compare with on the first call, so it counts as a change and starts the half
        // second of drawing.
        change = true;
    }
    // Noted even while minimised, so a window restored within 0.5 s of the last activity draws at
    // once.
    if (f.input || change || f.pendingWork) lastActivity = f.now;
    seen_ = true;
    focused_ = f.focused;
    revision_ = f.revision;
    status_ = f.status;
    width_ = f.screenWidth;
    height_ = f.screenHeight;
    position_ = f.cameraPosition;
    target_ = f.cameraTarget;

    bool draw = false;
    if (!f.minimised) {
        // Activity at 10.0 keeps the loop drawing until just before 10.5. After that, progress
        // alone brings the next draw 0.1 s after the last one. Progress is tested before the
        // readouts, so the shorter interval wins when both are shown.
        if (f.now - lastActivity < 0.5 || f.redrawDue || (f.focused && f.animatedScene)) {
            draw = true;
        } else if (f.progressShown) {
            draw = f.now - lastDraw >= 0.1;
        } else if (f.readoutOpen) {
            draw = f.now - lastDraw >= 0.25;
        }
    }
    // A capture draws even in a minimised window.
    return draw || f.chromeCapture;
}

// Covering the view rules out the water bodies alone; an enabled waterfall or rain still counts. A
// river counts even with a flow of zero.
bool AnimatedScene(const core::Scene& scene, bool viewportCovered) {
    if (!viewportCovered) {
        for (const core::WaterBody& body : scene.terrain.bodies) {
            if (body.enabled && (body.kind == core::WaterBody::River || body.flow > 0.0f)) {
                return true;
            }
        }
    }
    for (const core::Waterfall& fall : scene.waterfalls) {
        if (fall.enabled) return true;
    }
    return scene.environment.rain > 0.001f;
}

std::optional<std::pair<int, int>> CommandFor(const std::string& name) {
    static const std::map<std::string, std::pair<int, int>> kCommands = {
        {"mapas", {2, 0}},
        {"novo-mapa", {1, 0}},
        {"ambiente", {36, 0}},
        {"fisica", {37, 0}},
        {"laboratorio", {38, 0}},
        {"atalhos", {52, 0}},
        {"busca", {91, 0}},
        {"historico", {92, 0}},
        {"terreno", {35, 0}},
        {"materiais", {35, 1}},
        {"plantas", {35, 2}},
        {"agua", {35, 3}},
        {"tracado", {35, 4}},
        {"conteudo", {119, 3}},
        {"sobre", {54, 0}},
        // The terrain debug view's colourings, for the gallery's captures.
        {"colorir-altura", {83, 1}},
        {"colorir-inclinacao", {83, 2}},
        {"colorir-pesos", {83, 3}},
    };
    const auto found = kCommands.find(name);
    if (found == kCommands.end()) return std::nullopt;
    return found->second;
}

bool IsViewerCommand(const std::string& name) { return name == "visualizador"; }

// Takes its own copy, so filtering and sorting leave the caller's samples in their order.
std::string StatisticText(std::vector<double> values) {
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0.0; }),
                 values.end());
    if (values.empty()) return "{\"disponivel\":false}";
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    auto at = [&](double q) {
        // Rounds to the nearest sample instead of interpolating. With 10 values, p50 is index
        // floor(4.5 + 0.5) = 5 and p95 is floor(8.55 + 0.5) = 9, the largest.
        const auto index =
            static_cast<std::size_t>(std::floor(q * static_cast<double>(n - 1) + 0.5));
        return values[std::min(index, n - 1)];
    };
    char text[160];
    std::snprintf(text, sizeof text, "{\"p50\":%.3f,\"p95\":%.3f,\"p99\":%.3f,\"max\":%.3f}",
                  at(0.5), at(0.95), at(0.99), values.back());
    return text;
}

// Counts the attributes the mesh has, per vertex, plus 6 bytes of indices per triangle. 1000
// vertices with normals and one texcoord set take 32 bytes each; with 500 indexed triangles that
// makes 32000 + 3000 = 35000. Negative counts add nothing.
std::uint64_t MeshBytes(const Mesh& mesh) {
    std::uint64_t perVertex = 12;
    if (mesh.normals != nullptr) perVertex += 12;
    if (mesh.texcoords != nullptr) perVertex += 8;
    if (mesh.texcoords2 != nullptr) perVertex += 8;
    if (mesh.tangents != nullptr) perVertex += 16;
    if (mesh.colors != nullptr) perVertex += 4;
    std::uint64_t bytes = static_cast<std::uint64_t>(std::max(mesh.vertexCount, 0)) * perVertex;
    if (mesh.indices != nullptr) {
        bytes += static_cast<std::uint64_t>(std::max(mesh.triangleCount, 0)) * 6;
    }
    return bytes;
}

}  // namespace quorin::editor
