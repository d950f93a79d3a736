// The physics laboratory's tab: the stage that shows the lab's bodies from an
// orbit camera, its badge, close button and hint, and the side panel with the
// experiment, the simulation controls, the settings and the measurements.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/physics/debug_lines.h"
#include "core/platform/application_input.h"
#include "core/render/debug_draw.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "studio/lab/physics_lab.h"
#include "studio/map_editor.h"
#include "studio/property_form.h"
#include "studio/shell/editor_options.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

namespace ph = core::physics;

// Draws the laboratory in two passes that meet in the render target. Draw lays out the stage and
// side panel, handles their input and records the picture size it wants; RenderWanted later makes
// a target of that size and renders ramp, bodies and debug lines from the orbit camera. What Draw
// shows is therefore the last finished picture. Edits to settings and material are gathered during
// the draw and handed to Reconfigure once at its end, while closing and applying go back to
// MapEditor as requests.
const Color kWhite{255, 255, 255, 255};
const Color kYellow{253, 249, 0, 255};
const Color kRed{230, 41, 55, 255};
const Color kOrange{255, 161, 0, 255};

Vector3 V(ph::Vec3 v) { return {v.x, v.y, v.z}; }

// Used as a filter before drawing, so that a position turned NaN or infinite never reaches the
// line and triangle calls.
bool FiniteVec(ph::Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Replaces every point in the text, not just a decimal one, so it suits only texts without other
// full stops.
std::string Comma(std::string text) {
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

std::string SpeedText(float speed) {
    char text[32];
    // %g drops trailing zeros, so 0.25 becomes "0,25×" after the comma swap and 1 becomes "1×".
    std::snprintf(text, sizeof text, "%g×", static_cast<double>(speed));
    return Comma(text);
}

const char* LabGravityHint(float g) {
    // The bands are 0 or less, under 15, 15 to 25 inclusive, and above 25; the last return serves
    // the middle band.
    if (g <= 0.0f) return "Sem gravidade: tudo flutua.";
    if (g < 15.0f) return "Leve: quedas lentas.";
    if (g > 25.0f) return "Pesada: cai rápido e para logo.";
    return "20 é o padrão da engine, um pouco mais que a Terra.";
}

// The laboratory's buttons are always enabled: a kind and an icon.
tk::ButtonStyle LabButton(int kind, int icon) {
    tk::ButtonStyle style;
    style.kind = kind;
    style.icon = icon;
    return style;
}

// An empty rectangle means the control was not drawn, as Draw clears them all first, and (-1, -1)
// passes that on to the caller.
Vector2 Centre(Rectangle r) {
    if (r.width <= 0.0f || r.height <= 0.0f) return {-1.0f, -1.0f};
    return {r.x + 0.5f * r.width, r.y + 0.5f * r.height};
}

// Smallest rectangle around the non-empty parts: {10, 5, 20, 20} and {34, 5, 20, 20} give {10, 5,
// 44, 20}. With nothing to join, the result is an empty rectangle.
Rectangle Union(const Rectangle* parts, int n) {
    Rectangle out{};
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const Rectangle& r = parts[i];
        if (r.width <= 0.0f || r.height <= 0.0f) continue;
        // The first usable part replaces out completely; merging it with the initial zero
        // rectangle would stretch the result to the origin.
        if (!any) {
            out = r;
            any = true;
            continue;
        }
        const float x0 = std::min(out.x, r.x), y0 = std::min(out.y, r.y);
        const float x1 = std::max(out.x + out.width, r.x + r.width);
        const float y1 = std::max(out.y + out.height, r.y + r.height);
        out = Rectangle{x0, y0, x1 - x0, y1 - y0};
    }
    return out;
}

}  // namespace

float PhysicsLab::PanelWidth(float width) {
    // About a third of the view within fixed bounds: 900 gives 306, while 600 would give 204 and
    // is raised to 240.
    return std::clamp(std::round(0.34f * width), 240.0f, 320.0f);
}

void PhysicsLab::TargetSize(Rectangle pixels, bool doubled, int& width, int& height) {
    // A collapsed stage still yields 1 by 1, so the size asked of the target is never zero.
    width = std::max(1, static_cast<int>(pixels.width));
    height = std::max(1, static_cast<int>(pixels.height));
    // Doubling happens only when both sides stay within 4096: 1500 x 900 becomes 3000 x 1800, but
    // 2100 x 900 stays as it is.
    if (doubled && width * 2 <= 4096 && height * 2 <= 4096) {
        width *= 2;
        height *= 2;
    }
}

Vector2 PhysicsLab::TestButton(int index) const {
    // The indexes follow the order in which Draw fills them: 0 pause, 1 single step, 2 restart, 3
    // drop, 4 push, 5 the whole speed strip, 6 apply, 7 back to the map, 8 close.
    if (index < 0 || index > 8) return {-1.0f, -1.0f};
    return Centre(buttonRects[static_cast<std::size_t>(index)]);
}

Vector2 PhysicsLab::TestField(int id, int side) const {
    for (const auto& [fieldId, r] : fieldRects) {
        if (fieldId != id) continue;
        // A negative side gives a point 9 inside the left edge, a positive one 9 inside the right
        // edge, and 0 the middle.
        const float x = side < 0 ? r.x + 9.0f : side > 0 ? r.x + r.width - 9.0f : r.x + r.width / 2;
        return {x, r.y + 0.5f * r.height};
    }
    return {-1.0f, -1.0f};
}

// A drag has to begin over the stage but may leave it afterwards; it lasts until both buttons are
// up or input is switched off. Draw calls this before placing the controls that lie over the
// stage.
void PhysicsLab::OrbitInput(const UI& ui, Rectangle stage) {
    if (!ui.inputEnabled) {
        // Ending the drag here means that when input returns, the camera does not jump by the
        // distance the mouse moved meanwhile.
        orbiting = false;
        return;
    }
    const Vector2 mouse = ui.Mouse();
    if ((ui.LeftPressed() || ui.RightPressed()) && ui.Hover(stage)) {
        orbiting = true;
        // Starting from the press position makes the first movement zero.
        lastMouse = mouse;
    }
    if (orbiting) {
        core::platform::InputDevice& device = core::platform::ApplicationInput();
        // The held state comes from the device itself, so the drag goes on when the pointer is no
        // longer over the stage.
        if (device.MouseButtonDown(0) || device.MouseButtonDown(1)) {
            const float dx = mouse.x - lastMouse.x, dy = mouse.y - lastMouse.y;
            if (std::isfinite(dx) && std::isfinite(dy)) {
                // Moving 100 units to the right turns the camera by -0.6 rad, and 100 down raises
                // the pitch by 0.5 rad up to its limit.
                yaw -= 0.006f * dx;
                pitch = std::clamp(pitch + 0.005f * dy, -0.2f, 1.4f);
            }
            lastMouse = mouse;
            if (ui.shared) ui.shared->router.activity = true;
        } else {
            orbiting = false;
        }
    }
    // wheelTaken lets one consumer use the wheel per frame: it is checked before zooming and set
    // afterwards.
    if (ui.shared && !ui.shared->wheelTaken && ui.Hover(stage)) {
        const float wheel = ui.Wheel();
        if (wheel != 0.0f && std::isfinite(wheel)) {
            // Zoom goes by factors, so it feels alike near and far: from 16 one notch in gives
            // 14.4 and one out gives 17.6.
            distance = std::clamp(distance * (wheel > 0.0f ? 0.9f : 1.1f), 4.0f, 60.0f);
            ui.shared->wheelTaken = true;
        }
    }
}

void PhysicsLab::RenderWanted() {
    // The wanted size stays 0 until Draw has run once, so there is nothing to render before that.
    if (wantedWidth <= 0 || wantedHeight <= 0) return;
    // The target is kept while its size fits. On a change the old one is released before the
    // handle is overwritten, since nothing else here would still hold it.
    if (target.id == 0 || target.texture.width != wantedWidth ||
        target.texture.height != wantedHeight) {
        if (target.id != 0) core::ReleaseRenderTexture(target, 0);
        target = core::rhi::CreateRenderTarget(wantedWidth, wantedHeight);
        // The picture can be twice the stage's size, and bilinear filtering blends its pixels when
        // Draw shrinks it.
        core::rhi::SetFilter(target.texture, core::rhi::Filter::Bilinear);
    }
    // When creation fails, this frame is skipped, and as the id is still 0 the next call tries
    // again.
    if (target.id == 0) return;
    RenderStage(wantedWidth, wantedHeight);
}

void PhysicsLab::RenderStage(int width, int height) {
    (void)width;
    (void)height;
    // The limits are applied again because these are public fields. At most 1.4 rad, short of the
    // vertical at about 1.57, the view never lines up with the camera's up vector.
    const float p = std::clamp(pitch, -0.2f, 1.4f);
    const float d = std::clamp(distance, 4.0f, 60.0f);
    const float y = std::isfinite(yaw) ? yaw : 0.0f;
    Camera3D camera;
    camera.target = focus;
    // Places the camera on a sphere around focus: with yaw and pitch 0 it stands d units away
    // along +Z, and a positive pitch lifts it.
    camera.position = {focus.x + d * std::cos(p) * std::sin(y), focus.y + d * std::sin(p),
                       focus.z + d * std::cos(p) * std::cos(y)};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = 45.0f;
    core::rhi::BeginTarget(target);
    core::rhi::ClearTarget(tk::Canvas);
    core::rhi::BeginCamera(camera);
    core::rhi::SetDepthTest(true);
    // The floor is drawn 5 mm below the lab's ground height of 0, so it does not compete in depth
    // with the grid lines.
    core::debug_draw::Plane({0.0f, -0.005f, 0.0f}, {40.0f, 40.0f}, tk::Recessed);
    core::debug_draw::Grid(40, 1.0f);
    const Color fill = WithAlpha(tk::Success, 89);
    for (const ph::Triangle& t : ramp) {
        if (!FiniteVec(t.a) || !FiniteVec(t.b) || !FiniteVec(t.c)) continue;
        core::debug_draw::Triangle(V(t.a), V(t.b), V(t.c), fill);
        // The same triangle with its corners in reverse order shows the ramp from below as well,
        // whichever side is culled.
        core::debug_draw::Triangle(V(t.a), V(t.c), V(t.b), fill);
        core::debug_draw::Line(V(t.a), V(t.b), tk::Success);
        core::debug_draw::Line(V(t.b), V(t.c), tk::Success);
        core::debug_draw::Line(V(t.c), V(t.a), tk::Success);
    }
    DrawBodies();
    // Queued shapes must be drawn while the camera and the depth test are still in force, hence
    // the flush before either ends.
    core::rhi::FlushBatch();
    core::rhi::EndCamera();
    core::rhi::SetDepthTest(false);
    core::rhi::EndTarget();
}

// Needs the target and camera that RenderStage has opened. Bodies come first, coloured by state,
// and then the world's debug lines.
void PhysicsLab::DrawBodies() {
    const Color edge = WithAlpha(tk::Canvas, 140);
    for (const ph::DynamicWorld::Slot& slot : world.slots) {
        // Slots are walked directly, and a slot that is not live holds no body to draw.
        if (!slot.live) continue;
        const ph::DynamicBody& b = slot.body;
        if (!FiniteVec(b.position) || !FiniteVec(b.half)) continue;
        const bool kinematic = b.motion == static_cast<std::uint8_t>(ph::MotionKind::Kinematic);
        Color colour = tk::Accent;
        // The first match wins: kinematic, then static, then asleep, with the accent colour left
        // for awake dynamic bodies.
        if (kinematic) {
            colour = tk::Warning;
        } else if (ph::IsStatic(b)) {
            colour = tk::TextSecondary;
        } else if (b.asleep) {
            colour = WithAlpha(tk::TextMuted, 229);
        }
        // Bounded sizes: a broken body never becomes a runaway mesh.
        const ph::Vec3 h{std::min(std::fabs(b.half.x), 100.0f),
                         std::min(std::fabs(b.half.y), 100.0f),
                         std::min(std::fabs(b.half.z), 100.0f)};
        const Vector3 c = V(b.position);
        if (b.shape == ph::DynamicShape::Box) {
            Vector3 corner[8];
            for (int i = 0; i < 8; ++i) {
                // The bits of i choose the signs, bit 0 for X, bit 1 for Y and bit 2 for Z, so
                // corner 5 is (+x, -y, +z). The tables below depend on this numbering.
                const ph::Vec3 local{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y,
                                     (i & 4) ? h.z : -h.z};
                const ph::Vec3 r = b.rotation.Rotate(local);
                corner[i] = {c.x + r.x, c.y + r.y, c.z + r.z};
            }
            // Each row goes round one face corner by corner, so the triangles f0 f1 f2 and f0 f2
            // f3 cover it. Listing the corners in plain numeric order would make the two halves
            // cross.
            static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                            {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
            for (const auto& f : faces) {
                core::debug_draw::Triangle(corner[f[0]], corner[f[1]], corner[f[2]], colour);
                core::debug_draw::Triangle(corner[f[0]], corner[f[2]], corner[f[3]], colour);
            }
            // An edge joins two corners whose numbers differ in a single bit: the first four run
            // along X, the next four along Y and the last four along Z.
            static const int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                             {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
            for (const auto& e : edges) core::debug_draw::Line(corner[e[0]], corner[e[1]], edge);
        } else if (b.shape == ph::DynamicShape::Sphere) {
            // half.x is the radius here, matching what Ball stores.
            core::debug_draw::Sphere(c, h.x, colour);
            core::debug_draw::SphereWires(c, h.x, 8, 8, edge);
        } else if (b.shape == ph::DynamicShape::Capsule) {
            // half.y is half the length of the capsule's centre line and half.x its radius;
            // turning (0, half.y, 0) with the body gives both ends as c - r and c + r.
            const ph::Vec3 r = b.rotation.Rotate(ph::Vec3{0.0f, h.y, 0.0f});
            const Vector3 from{c.x - r.x, c.y - r.y, c.z - r.z},
                to{c.x + r.x, c.y + r.y, c.z + r.z};
            core::debug_draw::Capsule(from, to, h.x, 8, 4, colour);
            core::debug_draw::CapsuleWires(from, to, h.x, 8, 4, edge);
        }
    }
    std::vector<ph::DebugLine> lines;
    world.DebugLines(lines, 0.02f);
    for (const ph::DebugLine& line : lines) {
        if (!FiniteVec(line.from) || !FiniteVec(line.to)) continue;
        Color c{};
        switch (line.kind) {
            case ph::DebugLine::Kind::ContactPoint:
                c = kWhite;
                break;
            case ph::DebugLine::Kind::ContactNormal:
                c = kYellow;
                break;
            case ph::DebugLine::Kind::ContactImpulse:
                c = kRed;
                break;
            case ph::DebugLine::Kind::JointLink:
                // Joint links are drawn at once and skip the test after the switch, so they show
                // even with contacts turned off.
                core::debug_draw::Line(V(line.from), V(line.to), kOrange);
                continue;
            default:
                continue;
        }
        if (showContacts) core::debug_draw::Line(V(line.from), V(line.to), c);
    }
}

// The rectangles recorded by the previous draw are cleared first, the stage and its overlays
// follow, then the scrolling form and the fixed buttons. Reconfigure comes last, so one draw
// rebuilds the world for edited settings at most once.
LabRequests PhysicsLab::Draw(const UI& ui, Widgets& widgets, Rectangle stage, Rectangle panel,
                             const std::string& mapName) {
    LabRequests requests;
    // The stage.
    buttonRects.fill(Rectangle{});
    fieldRects.clear();
    // ui.R converts layout units to screen pixels, so the target follows the real size of the
    // stage, interface scale included.
    TargetSize(ui.R(stage.x, stage.y, stage.width, stage.height), supersample, wantedWidth,
               wantedHeight);
    OrbitInput(ui, stage);
    // There is no picture until RenderWanted has made a target, but the overlays and the panel are
    // drawn regardless.
    if (target.id != 0) {
        ui.Image(target.texture,
                 Rectangle{0.0f, 0.0f, static_cast<float>(target.texture.width),
                           -static_cast<float>(target.texture.height)},
                 stage.x, stage.y, stage.width, stage.height, Color{255, 255, 255, 255});
    }
    const Color frameFill = WithAlpha(tk::TitleBg, 219),
                frameBorder = WithAlpha(tk::ControlBorder, 229);
    const std::string badge = Comma(std::string(ExperimentName(experiment)) + " · " +
                                    (running ? "rodando" : "pausado") + " · " + SpeedText(speed));
    // The badge starts at 8 and is capped at the stage width less 56, so it ends at least 12 units
    // before the close button, which starts 36 from the right edge.
    const float badgeWidth = std::min(ui.Width(badge, 13.0f) + 34.0f, stage.width - 56.0f);
    if (badgeWidth > 40.0f) {
        const float bx = stage.x + 8.0f, by = stage.y + 6.0f;
        ui.Frame(bx, by, badgeWidth, 24.0f, 2.0f, frameFill, frameBorder);
        ui.Icon(117, bx + 14.0f, by + 12.0f, 14.0f, tk::TextSecondary);
        ui.Label(badge, bx + 26.0f, by, badgeWidth - 30.0f, 24.0f, 13.0f, tk::Text);
        ui.Block(bx, by, badgeWidth, 24.0f);
    }
    {
        const float cx = stage.x + stage.width - 36.0f, cy = stage.y + 4.0f;
        ui.Frame(cx, cy, 28.0f, 28.0f, 2.0f, frameFill, frameBorder);
        if (tk::IconButton(ui, 29, cx, cy, 28.0f, 28.0f, "Fechar laboratório · Esc", false, true,
                           16.0f)) {
            // Only a request: the caller closes the laboratory after this method has returned.
            requests.close = true;
        }
        buttonRects[8] = ui.R(cx, cy, 28.0f, 28.0f);
        ui.Block(cx, cy, 28.0f, 28.0f);
    }
    {
        const std::string hint =
            running ? "Arraste: girar · Roda: aproximar · Espaço: pausar · R: reiniciar · Esc: "
                      "fechar"
                    : "Pausado · Espaço: continuar · Passo avança um tique · R: reiniciar";
        const float hw = std::min(ui.Width(hint, 12.0f) + 36.0f, stage.width - 16.0f);
        if (hw > 60.0f) {
            const float hx = stage.x + 8.0f, hy = stage.y + stage.height - 32.0f;
            ui.Frame(hx, hy, hw, 24.0f, 2.0f, frameFill, frameBorder);
            ui.Icon(37, hx + 14.0f, hy + 12.0f, 13.0f, tk::TextSecondary);
            ui.Label(hint, hx + 26.0f, hy, hw - 30.0f, 24.0f, 12.0f, tk::TextSecondary);
            ui.Block(hx, hy, hw, 24.0f);
        }
    }

    // The side panel: background, seam and header.
    const float pw = panel.width;
    ui.Box(panel.x, panel.y, pw, panel.height, tk::PanelBg);
    // Dividing by the scale makes the seam one screen pixel wide at any interface size.
    ui.Box(panel.x, panel.y, 1.0f / ui.scale, panel.height, tk::Seam);
    tk::PanelHeader(ui, "Laboratório", panel.x, panel.y, pw, 117,
                    mapName.empty() ? std::string() : "mapa: " + mapName);
    // A copy of ui whose origin is moved below the 26-unit header, so the form can lay itself out
    // from 0. Rounding keeps that origin on whole pixels.
    UI local = ui;
    const float k = ui.scale;
    local.offset.x = std::round(ui.offset.x + panel.x * k);
    local.offset.y = std::round(ui.offset.y + (panel.y + 26.0f) * k);
    // The header takes 26 and the fixed buttons 108, so a panel 600 high leaves 466 to scroll; a
    // shorter one stops at 0.
    const float areaHeight = std::max(0.0f, panel.height - 26.0f - 108.0f);
    UI inner = tk::BeginScroll(local, scroll, 0.0f, 0.0f, pw, areaHeight);
    PropertyForm form;
    form.ui = &inner;
    form.widgets = &widgets;
    form.width = pw;
    form.y = 8.0f;
    form.numbers = &fieldRects;
    form.anchors = controlAnchors;
    // Collects edits from all groups, so that the world is not replaced while the form is still
    // being drawn.
    bool reconfigure = false;

    auto group = [&](const char* title, bool& open, const std::string& summary, int icon) {
        const Rectangle header{0.0f, form.y, pw, 26.0f};
        tk::Group(inner, title, 0.0f, form.y, pw, open, summary, icon);
        Rectangle screen;
        // Group headers are reported only while anchors are being gathered and the header is in
        // view.
        if (form.anchors != nullptr && form.Visible(header, screen)) {
            form.anchors->push_back(ControlAnchor{std::string("grupo:") + title, -1, screen, 0});
        }
        form.y += open ? 30.0f : 26.0f;
        return open;
    };
    auto hint = [&](const std::string& text) {
        form.y += tk::Hint(inner, text, 12.0f, form.y + 2.0f, pw - 24.0f, tk::TextMuted) + 6.0f;
    };
    auto heading = [&](const char* text) {
        inner.Label(text, 12.0f, form.y, pw - 24.0f, 20.0f, 12.0f, tk::TextSecondary, 0, true);
        form.y += 22.0f;
    };

    // "Experimento".
    if (group("Experimento", experimentOpen, std::string(), 117)) {
        std::vector<std::string> names;
        for (int i = 0; i < 5; ++i) names.emplace_back(ExperimentName(i));
        int chosen = std::clamp(experiment, 0, 4);
        if (form.Combo("Experimento", "experimento", names, chosen,
                       "Queda, pilha, rampa, corrente com dobradiças ou bolas: cada um recomeça "
                       "do zero.")) {
            // Goes through Build, so picking an experiment discards the bodies now in the world.
            SetExperiment(chosen);
        }
        const float third = (pw - 40.0f) / 3.0f;
        // Three buttons share a row only if both longer labels fit: at pw 320 each gets about 93
        // units. Otherwise two of 144 share it and the restart button takes the next row.
        const bool three =
            inner.Width("Simular", 13.0f) <= third && inner.Width("Reiniciar", 13.0f) <= third;
        const float w1 = three ? third : (pw - 32.0f) / 2.0f;
        Rectangle out;
        if (form.Button(running ? "Pausar" : "Simular", 12.0f, w1, LabButton(1, running ? -1 : 5),
                        running ? "Pausar · Espaço" : "Simular · Espaço", &out)) {
            running = !running;
        }
        // out is reused by the buttons that follow, so it has to be copied before the next call.
        buttonRects[0] = out;
        if (form.Button("Passo", 12.0f + w1 + 8.0f, w1, LabButton(0, -1),
                        "Pausa e avança um tique (1/60 s).", &out)) {
            StepOnce();
        }
        buttonRects[1] = out;
        float restartX = 12.0f + 2.0f * (w1 + 8.0f), restartW = w1;
        if (!three) {
            form.y += 30.0f;
            restartX = 12.0f;
            restartW = pw - 24.0f;
        }
        if (form.Button("Reiniciar", restartX, restartW, LabButton(0, 34),
                        "Monta o experimento de novo · R", &out)) {
            Build();
        }
        buttonRects[2] = out;
        form.y += 30.0f;
        const float half = (pw - 32.0f) / 2.0f;
        if (form.Button("Soltar caixote", 12.0f, half, LabButton(0, 61),
                        "Um caixote cai de 9 m sobre o centro.", &out)) {
            DropCrate();
        }
        buttonRects[3] = out;
        if (form.Button("Empurrar tudo", 12.0f + half + 8.0f, half, LabButton(0, 113),
                        "Acorda e empurra todos os corpos dinâmicos.", &out)) {
            Kick();
        }
        buttonRects[4] = out;
        form.y += 30.0f;
        static const float speeds[4] = {0.25f, 0.5f, 1.0f, 2.0f};
        // Falls back to the 1× segment when speed matches none of the four; the small tolerance
        // avoids comparing floats for exact equality.
        int shown = 2;
        for (int i = 0; i < 4; ++i) {
            if (std::fabs(speed - speeds[i]) <= 0.0001f) {
                shown = i;
                break;
            }
        }
        Rectangle segments[4] = {};
        if (form.Choice("Velocidade", {"0,25×", "0,5×", "1×", "2×"}, shown,
                        "A velocidade da simulação; o passo continua o fixo do jogo.", segments) &&
            shown >= 0 && shown < 4) {
            speed = speeds[shown];
        }
        // The four segments are recorded as one rectangle, so a probe for button 5 gets the middle
        // of the strip.
        buttonRects[5] = Union(segments, 4);
        // The result is ignored because this flag changes only what DrawBodies shows; the world
        // needs no rebuilding.
        form.Check("Contatos", showContacts,
                   "Mostrar contatos e impulsos: os pontos de contato, as normais e os impulsos "
                   "de cada passo no palco.");
        hint(
            "Espaço pausa e continua; R reinicia. Arraste no palco para girar e use a roda para "
            "aproximar.");
        form.y += 8.0f;
    }

    // "Mundo".
    if (group("Mundo", worldOpen, std::string(), 114)) {
        // |= keeps every field's call running even after an earlier one reported an edit.
        reconfigure |=
            form.SliderNumber(440, "Gravidade", settings.gravity, 0.0f, 100.0f, 0.5f, "m/s²", 1,
                              "A aceleração da queda; 20 é o padrão da engine.");
        hint(LabGravityHint(settings.gravity));
        form.y += 8.0f;
    }

    // "Material dos corpos".
    if (group("Material dos corpos", materialOpen, "só do laboratório", 61)) {
        // friction and bounce belong to the lab rather than to settings: Reconfigure writes them
        // into the bodies, and later crates and balls start with them.
        reconfigure |= form.SliderNumber(441, "Atrito", friction, 0.0f, 1.0f, 0.05f, "", 2,
                                         "O atrito de todos os corpos do experimento.");
        reconfigure |= form.SliderNumber(442, "Quique", bounce, 0.0f, 1.0f, 0.05f, "", 2,
                                         "O quique de todos os corpos do experimento.");
        hint("0 de atrito é gelo; 1 segura 45° de rampa. Quique 1 devolve tudo.");
        form.y += 8.0f;
    }

    // "Avançado".
    if (group("Avançado", advancedOpen, "repouso · solver", 108)) {
        heading("Repouso");
        reconfigure |= form.SliderNumber(443, "Velocidade", settings.sleepSpeed, 0.0f, 10.0f, 0.01f,
                                         "m/s", 2, "Velocidade de parado.");
        reconfigure |= form.SliderNumber(444, "Giro", settings.sleepAngularSpeed, 0.0f, 100.0f,
                                         0.05f, "rad/s", 2, "Giro de parado.");
        reconfigure |=
            form.IntNumber(445, "Passos", settings.sleepTicks, 1, 600, "Passos até dormir.");
        heading("Voltas do solver por passo");
        reconfigure |= form.IntNumber(446, "Velocidade", settings.velocityIterations, 1, 64,
                                      "Voltas de velocidade.");
        // The stored count is unsigned while the field edits an int, so it is capped at 2^30
        // before the cast. It is written back only on an edit, so drawing alone never alters it.
        int position =
            static_cast<int>(std::min<std::uint32_t>(settings.positionIterations, 1u << 30));
        if (form.IntNumber(447, "Posição", position, 0, 16, "Voltas de posição.")) {
            settings.positionIterations = static_cast<std::uint32_t>(position);
            reconfigure = true;
        }
        reconfigure |=
            form.IntNumber(448, "Choque", settings.shockPasses, 1, 16, "Passadas de choque.");
        heading("Mistura dos materiais");
        std::vector<std::string> mixes(std::begin(MixNames), std::end(MixNames));
        // This local mix index hides the lab's friction member until the end of the group. A
        // stored value outside 0 to 4 is shown clamped and stays stored until another is picked.
        int friction = std::clamp(settings.frictionMix, 0, 4);
        if (form.Combo("Atrito", "lab-mistura-atrito", mixes, friction,
                       "Mistura do atrito: como o de dois corpos vira um.")) {
            settings.frictionMix = friction;
            reconfigure = true;
        }
        int bounceMix = std::clamp(settings.restitutionMix, 0, 4);
        if (form.Combo("Quique", "lab-mistura-quique", mixes, bounceMix,
                       "Mistura do quique: como o de dois corpos vira um.")) {
            settings.restitutionMix = bounceMix;
            reconfigure = true;
        }
        form.y += 8.0f;
    }

    // "Medidas".
    if (group("Medidas", measuresOpen, std::string(), 153)) {
        form.Value(
            "Corpos",
            std::to_string(world.liveBodies) + " · " + std::to_string(world.Awake()) + " acordados",
            "", tk::Text);
        form.Value("Juntas", std::to_string(world.liveJoints), "", tk::Text);
        form.Value("Contatos",
                   std::to_string(world.contactPoints) + " em " +
                       std::to_string(world.contactConstraints) + " manifolds",
                   "", tk::Text);
        form.Value("Ilhas", std::to_string(world.awakeIslands) + " acordadas", "", tk::Text);
        form.Value("Passos", std::to_string(steps), "", tk::Text);
        char ms[48];
        std::snprintf(ms, sizeof ms, "%.2f ms", lastStepMs);
        form.Value("Último passo", ms, "", tk::Text);
        form.y += 8.0f;
    }
    // form.y has by now reached the full height of the content, which the scroll area needs; the
    // call closes the BeginScroll above.
    tk::EndScroll(inner, local, scroll, 0.0f, 0.0f, pw, areaHeight, form.y);

    // The fixed bottom area.
    const float by = panel.y + panel.height - 108.0f;
    tk::Separator(ui, panel.x, by, pw);
    tk::ButtonStyle apply = LabButton(1, 24);
    if (tk::Button(ui, "Aplicar ao mapa", panel.x + 12.0f, by + 8.0f, pw - 24.0f, 24.0f, apply,
                   "Grava gravidade, repouso, solver e misturas no mapa; Ctrl Z desfaz.")) {
        // Draw does not touch the map itself; the flag travels back to DrawPhysicsLab.
        requests.apply = true;
    }
    buttonRects[6] = ui.R(panel.x + 12.0f, by + 8.0f, pw - 24.0f, 24.0f);
    if (tk::Button(ui, "Voltar à configuração do mapa", panel.x + 12.0f, by + 38.0f, pw - 24.0f,
                   24.0f, LabButton(0, 1), "Desfaz o que mudou aqui e volta ao que o mapa tem.")) {
        // Restores the settings taken when the lab was opened. friction and bounce are not part of
        // them and keep their values.
        settings = mapSettings;
        reconfigure = true;
    }
    buttonRects[7] = ui.R(panel.x + 12.0f, by + 38.0f, pw - 24.0f, 24.0f);
    tk::Hint(ui, "Grava gravidade, repouso, solver e misturas; o material é só do laboratório.",
             panel.x + 12.0f, by + 70.0f, pw - 24.0f, tk::TextMuted);
    if (controlAnchors != nullptr) {
        controlAnchors->push_back(ControlAnchor{"Aplicar ao mapa", -1, buttonRects[6], 0});
        controlAnchors->push_back(
            ControlAnchor{"Voltar à configuração do mapa", -1, buttonRects[7], 0});
    }
    // Runs after the measurements have been read and drawn, so the figures of this frame describe
    // the world as it was before the edit.
    if (reconfigure) Reconfigure();
    return requests;
}

void MapEditor::DrawPhysicsLab(EditorContext& ctx, const UI& ui) {
    const Rectangle view = viewportRect;
    // Without a lab or with an empty view there is nothing to lay out, and the size wanted earlier
    // stays in place.
    if (!lab || view.width <= 0.0f || view.height <= 0.0f) return;
    // Set anew for each draw: the editor's anchor list while measuring, otherwise null, which the
    // lab takes as nothing to report.
    lab->controlAnchors = measuring ? &anchors : nullptr;
    lab->supersample = stageSupersample;
    const float pw = PhysicsLab::PanelWidth(view.width);
    // The panel takes the right side and the stage what is left: a view 1000 wide gives 320 and
    // 680.
    const Rectangle panel{view.x + view.width - pw, view.y, pw, view.height};
    const Rectangle stage{view.x, view.y, std::max(0.0f, view.width - pw), view.height};
    const LabRequests requests = lab->Draw(ui, widgets, stage, panel, ctx.document.scene.name);
    // Requests are acted on only after Draw has returned, and closing wins if both were raised in
    // the same frame.
    if (requests.close) {
        ClosePhysicsLab();
    } else if (requests.apply) {
        ApplyLabToMap(ctx);
    }
}

void MapEditor::RenderPhysicsLabStage() {
    // Both the open flag and the lab are tested, so a lab that is kept while closed costs no
    // rendering.
    if (labOpen && lab) lab->RenderWanted();
}

}  // namespace quorin::editor
