#pragma once
// The physics laboratory: a small rigid-body world of its own with five
// ready-made experiments, stepped at the game's fixed step, where gravity,
// rest thresholds, solver passes, material mixing and the bodies' friction
// and bounce are tried without touching the map. Its tab and stage draw it
// (physics_lab_tab.cpp). Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/physics/collision.h"
#include "core/physics/dynamic_world.h"
#include "core/scene/scene.h"
#include "ui/scroll.h"

namespace quorin::editor {

struct ControlAnchor;
struct Widgets;
class UI;

// What the tab's controls asked of the editor in one frame.
struct LabRequests {
    bool close = false;
    bool apply = false;
};

// All nine words of the settings equal, floats compared as floats.
bool SamePhysicsSettings(const core::PhysicsSettings& a, const core::PhysicsSettings& b);

// The five mixing modes of friction and bounce, by index.
extern const char* const MixNames[5];

struct PhysicsLab {
    static constexpr float FixedStep = 0.016666668f;  // 1/60 s
    static constexpr int MaxStepsPerTick = 8;

    PhysicsLab();
    ~PhysicsLab();
    PhysicsLab(const PhysicsLab&) = delete;
    PhysicsLab& operator=(const PhysicsLab&) = delete;

    // "Queda", "Pilha de 10", "Rampa", "Corrente", "Bolas"; "?" otherwise.
    static const char* ExperimentName(int index);

    // Takes the map's settings for both the lab and "back to the map", runs
    // and builds the current experiment.
    void Open(const core::PhysicsSettings& map);
    // Clamped to 0..4, then built.
    void SetExperiment(int index);
    void Restart();
    // A fresh world and ground holding the current experiment.
    void Build();
    // Adds the frame time (at most 0.1 s, times the speed) and runs whole
    // steps, at most 8; after the 8th the remainder is dropped.
    void Tick(float dt);
    // One timed step.
    void Step();
    // Pauses, then one step ("Passo").
    void StepOnce();
    // One more crate over the middle, on a 5 x 5 grid of drop spots.
    void DropCrate();
    // Every dynamic body gets the same push of (2.5, 3, 0.5) m/s.
    void Kick();
    // The bodies carried whole into a world with the current settings and
    // material; a world with joints starts its experiment over instead.
    void Reconfigure();
    // Releases the stage's render target; the world stays.
    void Close();

    // A body as the experiments make it, with the lab's material.
    core::physics::DynamicBody Crate(core::physics::Vec3 position, float half, float mass) const;
    core::physics::DynamicBody Ball(core::physics::Vec3 position, float radius, float mass) const;

    core::PhysicsSettings settings;
    core::PhysicsSettings mapSettings;
    float friction = 0.6f;
    float bounce = 0.2f;
    int experiment = 0;
    bool running = true;
    bool showContacts = false;
    float speed = 1.0f;  // 0.25, 0.5, 1 or 2
    std::vector<ControlAnchor>* controlAnchors = nullptr;
    core::physics::DynamicWorld world;
    core::physics::CollisionWorld ground{4.0f};
    std::vector<core::physics::Triangle> ramp;
    float accumulator = 0.0f;
    std::uint64_t steps = 0;
    double lastStepMs = 0.0;

    // The stage (physics_lab_tab.cpp).
    RenderTexture target{};
    float yaw = 0.7f;
    float pitch = 0.38f;     // kept within -0.2 .. 1.4
    float distance = 16.0f;  // kept within 4 .. 60
    Vector3 focus{0.0f, 2.0f, 0.0f};
    bool orbiting = false;
    Vector2 lastMouse{0.0f, 0.0f};
    std::array<Rectangle, 9> buttonRects{};
    std::vector<std::pair<int, Rectangle>> fieldRects;
    bool experimentOpen = true, worldOpen = true, materialOpen = true, advancedOpen = false,
         measuresOpen = true;
    tk::ScrollState scroll;

    // The tab (physics_lab_stage.cpp). Draws the stage's last picture, the
    // badge, the close button, the hint and the side panel, and handles
    // their input; the picture itself is rendered by RenderWanted outside
    // the toolkit's 2D pass.
    LabRequests Draw(const UI& ui, Widgets& widgets, Rectangle stage, Rectangle panel,
                     const std::string& mapName);
    void OrbitInput(const UI& ui, Rectangle stage);
    // Renders the bodies into the target, which must have that size.
    void RenderStage(int width, int height);
    void DrawBodies();
    // Makes (or keeps) the target at the size the last Draw asked for and
    // renders the stage into it; nothing before the first Draw.
    void RenderWanted();
    // Screen probes: a button's centre, a number field's edge or middle;
    // (-1, -1) when not drawn in the last frame.
    Vector2 TestButton(int index) const;
    Vector2 TestField(int id, int side) const;
    // The side panel's width for a map view `width` units wide.
    static float PanelWidth(float width);
    // The target's size for a stage of that many pixels.
    static void TargetSize(Rectangle pixels, bool supersample, int& width, int& height);
    bool supersample = true;
    int wantedWidth = 0, wantedHeight = 0;
};

}  // namespace quorin::editor
