#pragma once
// What every tool of the map editor reaches the world through: the world's
// document, the editor's file services, its previews and the world itself.
// Owns nothing; each operation forwards to the world, its runtime or its
// render state. Main thread only.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/foundation/math_types.h"
#include "core/rhi/types.h"
#include "core/scene/scene_document.h"

namespace quorin::core {
class AssetLibrary;
class DoorSystem;
class World;
struct SceneObject;
namespace physics {
class CollisionWorld;
}
}  // namespace quorin::core

namespace quorin::editor {

struct EditorFiles;
class EditorPreviews;

// The sky panorama as the environment panel shows it.
struct SkyboxView {
    bool loaded = false;
    bool hdr = false;
    int width = 0;
    int height = 0;
};

class EditorContext {
public:
    EditorContext(core::World& world, EditorFiles& files, EditorPreviews& previews);

    core::SceneDocument& document;
    EditorFiles& files;
    EditorPreviews& previews;
    core::World& world;

    float Height(float x, float z) const;
    // The game's baseline ground height at (x, z); 0 without terrain rules.
    float Baseline(float x, float z) const;
    // Fills the document terrain's material weights with the automatic
    // weights of every sample when they are still empty; else nothing.
    void InitializeTerrainMaterials() const;
    Matrix ObjectPose(const core::SceneObject& object) const;
    Matrix ObjectPlacement(const core::SceneObject& object) const;
    BoundingBox ObjectBounds(const core::SceneObject& object) const;
    Matrix PlacementAt(const core::SceneObject& object, Matrix pose) const;
    BoundingBox BoundsAt(const core::SceneObject& object, Matrix pose) const;
    bool Standable(float x, float z) const;
    // These three need a world runtime; without one the world's logic error passes on.
    core::physics::CollisionWorld& Collision() const;
    core::AssetLibrary& Assets() const;
    void RebuildTerrain() const;
    void UpdateTerrain() const;
    void Synchronize() const;
    void InterruptGame() const;
    bool CanStartGame() const;
    std::filesystem::path PlayExecutable() const;
    std::filesystem::path ProgressPath(const std::filesystem::path& map) const;
    bool SaveProgress(const std::filesystem::path& file) const;
    bool LoadProgress(const std::filesystem::path& file) const;
    bool SaveSeedProgress(const std::filesystem::path& file) const;
    void AnimatePreview(float a, float b) const;
    bool Probe() const;

    // Null without a world runtime; else the runtime's doors, brought up to date.
    core::DoorSystem* Doors() const;
    // Nothing loaded without a world runtime.
    SkyboxView Skybox() const;
    // Terrain material layer 0..3; any other index gives an all-zero texture.
    Texture LayerTexture(int layer) const;
    // Per plant species; 0 or false for an index outside the species held.
    int PlantCards(int species) const;
    bool PlantSheetLoaded(int species) const;
    int PlantTriangles(int species) const;
    int PlantCount() const;
    // The clip the runtime's character preview plays while it shows that
    // character; empty for another one or without a runtime.
    std::string CharacterPreviewClip(int character) const;
    // Makes the preview show that character playing that clip (next frames).
    void PreviewCharacterClip(int character, const std::string& clip) const;
};

}  // namespace quorin::editor
