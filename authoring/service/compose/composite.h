#pragma once
// Composites: a placed group of objects (a root and its descendants) planned
// into pieces that merge and objects that stay, baked into one library
// package folder (merged model, collision mesh, recipe, manifest), and swapped
// into the map as one object that shows the package.

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/gpu_assets/float3.h"
#include "core/scene/scene.h"

namespace quorin::core {
class World;
}

namespace quorin::authoring {

// One merged object.
struct ComposePart {
    int object = 0;
    std::string asset;
    std::string name;
    std::filesystem::path bundle;   // the compiled model file of the object's package
    std::array<float, 16> model{};  // package model to composite space, column by column
    bool visible = true;
};

// One object of the group that stays an object, and why.
struct ComposeKept {
    int object = 0;
    std::string reason;
};

// Filled on the main thread by planning (and the four package members by the
// compose operation); only read afterwards, by the bake and the swap.
struct ComposePlan {
    int root = 0;
    std::string package_id;
    std::string package_name;
    std::string collision = "composta";
    std::filesystem::path library_folder;
    bool replaces = false;
    std::vector<ComposePart> pieces;                // root first, in group order
    std::vector<int> merged;                        // merged ids other than the root
    std::vector<ComposeKept> kept;                  // in group order
    std::vector<core::Float3> collision_triangles;  // three vertices a triangle
    std::vector<core::SceneObject> snapshot;        // the whole group as planned
    int building = 0;  // the building rooted at the group's root, 0 for none
};

// The bake's counts and the notes on what it gave up.
struct ComposeReport {
    int parts = 0;
    int meshes = 0;
    int materials = 0;
    int textures = 0;
    int triangles = 0;
    int vertices = 0;
    int collision_triangles = 0;
    int hull_vertices = 0;
    std::vector<std::string> notes;
};

// Plans the group of `root` in the world's current scene. False with a
// sentence in `error` when the group cannot be baked. Main thread.
bool PlanComposite(core::World& world, int root, const std::string& collision, ComposePlan& plan,
                   std::string& error);

// The recipe text ("QUORIN_COMPOSICAO_1" and one line per piece and kept object).
std::string CompositeRecipe(const ComposePlan& plan);

// Writes the package into `folder` (removed and made anew once the model is
// ready). `cancelled`, when set, is asked before each piece. False with a
// sentence in `error`; nothing outside the folder changes. Any thread.
bool BakeComposite(const ComposePlan& plan, const std::filesystem::path& folder,
                   ComposeReport& report, std::string& error,
                   const std::function<bool()>& cancelled);

// Checks that the group in the world's current scene is still the planned one
// and, when it is, turns `draft` (a copy of that scene) into the map with the
// root showing the package. False with a sentence in `error`, draft untouched.
// Main thread.
bool ReplaceWithComposite(core::World& world, core::Scene& draft, const ComposePlan& plan,
                          std::string& error);

}  // namespace quorin::authoring
