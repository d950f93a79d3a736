#pragma once
// The small pictures of the world editor's tools and object kinds: terrain
// brushes, brush footprints and scene object kinds. Each is drawn as its icon
// glyph when the loaded icon font has one, else as a vector picture of lines,
// circles, rings and boxes, so it stays readable with only the system symbol
// font. Main thread only, between the kit's frame begin and end.

#include "core/foundation/math_types.h"
#include "ui/ui.h"

namespace quorin::editor {

// Values 1 to 25 are pictures; 0 and any other value draw nothing.
enum class Shape : int {
    None = 0,
    Terrain = 1,       // mountain outline
    Object = 2,        // generic scene object (cube)
    Sphere = 3,        // sphere object
    Plant = 4,         // plant object (leaf)
    Water = 5,         // water drop
    Grid = 6,          // grid
    Raise = 7,         // brush "Elevar"
    Lower = 8,         // brush "Rebaixar"
    Smooth = 9,        // brush "Suavizar"
    Flatten = 10,      // brush "Aplanar"
    DigWater = 11,     // brush "Cavar água"
    Noise = 12,        // brush "Ruído"
    FootCircle = 13,   // footprint "Forma: círculo"
    FootSquare = 14,   // footprint "Forma: quadrado"
    FootDiamond = 15,  // footprint "Forma: losango"
    FootRing = 16,     // footprint "Forma: anel"
    Pointer = 17,      // selection pointer
    Duplicate = 18,    // two overlapping squares
    Cards = 19,        // two stacked cards
    PlaceWater = 20,   // brush "Colocar água" (drop over a line)
    Columns = 21,      // three-column panel
    Falloff = 22,      // falloff curve
    Ramp = 23,         // brush "Rampa"
    Terraces = 24,     // brush "Terraços"
    Erosion = 25,      // brush "Erosão"
};

// Icon index of shapes 1 to 21; -1 for every other value (22 to 25 have no glyph).
int ShapeIcon(Shape shape);

// Draws the shape centred on (x, y) in a square of side `size` (layout units).
// Footprints 13 to 15 always use the filled icon face; `filled` picks it for the others.
void DrawShape(const UI& ui, Shape shape, float x, float y, float size, Color color, bool filled);

}  // namespace quorin::editor
