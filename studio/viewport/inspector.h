#pragma once
// The "detalhes" panel's lasting state (group open flags, the proportional
// scale lock) and the pure rules behind its rows: the layout grid, the view
// choice, the transform and appearance value rules, the door leaf defaults
// and the read-only texts of the summaries. The drawing lives in
// inspector*.cpp; these rules are kept apart so they can be checked alone.

#include <array>
#include <string>

#include "core/scene/scene.h"

namespace quorin::editor {

// One flag per group, kept across frames and selections. "Transformação"
// shares its flag with the group view's "Seleção", "Mapa" with "Dados".
struct InspectorState {
    bool skyOpen = true;        // "Céu do mapa"
    bool transformOpen = true;  // "Transformação" and "Seleção"
    bool physicsOpen = true;    // "Física"
    bool terrainOpen = true;    // "Terreno" (the map summary in terrain mode)
    bool mapOpen = false;       // "Mapa" and "Dados"
    bool doorOpen = true;       // "Porta"
    bool characterOpen = true;  // "Personagem"
    bool behaviourOpen = true;  // "Comportamento"
    bool collisionOpen = true;  // "Colisão do asset"
    bool generalOpen = true;    // "Geral"
    bool lookOpen = true;       // "Aparência"
    bool proportionalScale = true;
};

// The panel's columns for a panel width W: labels at 12, fields after them.
struct InspectorGrid {
    float width = 0.0f;
    float label = 0.0f;   // roundf(clamp(0.4 W, 96, 140))
    float fieldX = 0.0f;  // label + 12
    float fieldW = 0.0f;  // W - 24 - label
};
InspectorGrid InspectorGridFor(float panelWidth);

// The six views, in the order they are tried.
enum class InspectorView : int {
    Environment = 0,
    Terrain = 1,
    Placement = 2,
    Group = 3,
    Object = 4,
    Nothing = 5
};
// The view for the editor's modes, the selection's size, whether a placement
// is open and whether the active object exists.
InspectorView ChooseInspectorView(bool environmentMode, bool terrainMode, std::size_t selected,
                                  bool placing, bool activeExists);

// Degrees typed into a rotation field, in radians within -pi..pi.
float InspectorAngle(float degrees);
// The scale after an edit: with the lock, the first changed axis (x, y, z)
// carries the others by its ratio, each kept within 0.1..4.
std::array<float, 3> InspectorScale(const std::array<float, 3>& old,
                                    const std::array<float, 3>& edited, bool proportional);
// A colour variation edit: below zero it lands on -1 from a value of zero or
// more, and on 0 (a step up) or -1 from a negative one.
float InspectorColourVariation(float stored, float edited);
// A new door leaf's part: the hinge 1 cm inside the left edge of a leaf
// `width` metres wide (0.88 m when the asset is unknown, width < 0).
core::SceneDoor NewDoorLeaf(float width);
// The hinge's x for side -1 (left) or +1 (right) of a leaf `width` wide
// (0.9 m when unknown, width < 0).
float DoorHingeX(int side, float width);
// An opening angle of magnitude below 1 becomes -1 or 1 by its sign.
float DoorOpening(float degrees);

// The read-only texts of the summaries.
std::string MoonText(float phase);
std::string FogText(float fog);
std::string RainText(float rain);

}  // namespace quorin::editor
