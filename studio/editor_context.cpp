/*
 * Gives the editor's tools one place to ask the world questions and give it orders. Most calls go
 * straight through to the world, while the sky, plant, door and preview calls look into its
 * runtime or render state. The methods are const yet can change the world, because the context
 * holds references and const does not reach through them. The context keeps no copy of the scene:
 * its document is the world's own, so an edit made through one is seen through the other.
 */
#include "studio/editor_context.h"

#include "core/render/world_render_state.h"
#include "core/world/terrain_ground.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/terrain/terrain_brush.h"

namespace quorin::editor {

namespace {

// The sign is tested before the cast, as a negative int would turn into a huge unsigned value.
// With 3 species, 0 to 2 pass while -1 and 3 fail.
bool SpeciesHeld(const std::size_t size, int species) {
    return species >= 0 && static_cast<std::size_t>(species) < size;
}

}  // namespace

// Binds document from the parameter, because members are initialised in declaration order and the
// world member comes last. The three arguments must outlive the context.
EditorContext::EditorContext(core::World& world_, EditorFiles& files_, EditorPreviews& previews_)
    : document(world_.document), files(files_), previews(previews_), world(world_) {}

float EditorContext::Height(float x, float z) const { return world.Height(x, z); }
float EditorContext::Baseline(float x, float z) const { return core::TerrainBaseline(world, x, z); }
void EditorContext::InitializeTerrainMaterials() const {
    FillAutomaticWeights(document.scene.terrain);
}
Matrix EditorContext::ObjectPose(const core::SceneObject& object) const {
    return world.ObjectPose(object, nullptr);
}
Matrix EditorContext::ObjectPlacement(const core::SceneObject& object) const {
    return world.ObjectPlacement(object, nullptr);
}
BoundingBox EditorContext::ObjectBounds(const core::SceneObject& object) const {
    return world.ObjectBounds(object, nullptr);
}
Matrix EditorContext::PlacementAt(const core::SceneObject& object, Matrix pose) const {
    return world.PlacementAt(object, pose);
}
BoundingBox EditorContext::BoundsAt(const core::SceneObject& object, Matrix pose) const {
    return world.BoundsAt(object, pose);
}
bool EditorContext::Standable(float x, float z) const { return world.Standable(x, z); }
core::physics::CollisionWorld& EditorContext::Collision() const { return world.Collision(); }
core::AssetLibrary& EditorContext::Assets() const { return world.Assets(); }
void EditorContext::RebuildTerrain() const { world.RebuildTerrain(); }
void EditorContext::UpdateTerrain() const { world.UpdateTerrain(); }
void EditorContext::Synchronize() const { world.Synchronize(); }
void EditorContext::InterruptGame() const { world.InterruptGame(); }
bool EditorContext::CanStartGame() const { return world.CanStartGame(); }
std::filesystem::path EditorContext::PlayExecutable() const { return world.PlayExecutable(); }
std::filesystem::path EditorContext::ProgressPath(const std::filesystem::path& map) const {
    return world.ProgressPath(map);
}
bool EditorContext::SaveProgress(const std::filesystem::path& file) const {
    return world.SaveProgress(file);
}
bool EditorContext::LoadProgress(const std::filesystem::path& file) const {
    return world.LoadProgress(file);
}
bool EditorContext::SaveSeedProgress(const std::filesystem::path& file) const {
    return world.SaveSeedProgress(file);
}
void EditorContext::AnimatePreview(float a, float b) const { world.AnimatePreview(a, b); }
bool EditorContext::Probe() const { return world.Probe(); }

core::DoorSystem* EditorContext::Doors() const {
    // The doors are synchronised before the pointer is handed out, so a caller sees their current
    // state. The runtime keeps the pointer in its own field; callers must handle null.
    if (world.runtime == nullptr) return nullptr;
    world.runtime->SyncDoors();
    return world.runtime->doors;
}

SkyboxView EditorContext::Skybox() const {
    // A world without a runtime (a headless editor) has nothing loaded.
    SkyboxView view;
    // The defaults of SkyboxView already mean "nothing loaded", so the early return needs no
    // further values.
    if (world.runtime == nullptr) return view;
    const core::WorldRenderState& render = world.Render();
    // A texture id of 0 counts as no texture, here and in PlantSheetLoaded.
    view.loaded = render.sky.id != 0;
    view.hdr = render.skyHdr;
    view.width = render.sky.width;
    view.height = render.sky.height;
    return view;
}

// The index and the runtime are both checked before the render state is touched; -1 and 4 give the
// empty texture.
Texture EditorContext::LayerTexture(int layer) const {
    // A world without a runtime (a headless editor) has nothing loaded.
    if (layer < 0 || layer > 3 || world.runtime == nullptr) return Texture{};
    return world.Render().layerColour[static_cast<std::size_t>(layer)];
}

int EditorContext::PlantCards(int species) const {
    if (world.runtime == nullptr) return 0;
    // Held by reference, so asking for one species' count does not copy the cards of the others.
    const auto& cards = world.Render().plantCards;
    if (!SpeciesHeld(cards.size(), species)) return 0;
    return static_cast<int>(cards[static_cast<std::size_t>(species)].size());
}

bool EditorContext::PlantSheetLoaded(int species) const {
    if (world.runtime == nullptr) return false;
    const auto& sheets = world.Render().plantTextures;
    if (!SpeciesHeld(sheets.size(), species)) return false;
    return sheets[static_cast<std::size_t>(species)].id != 0;
}

int EditorContext::PlantTriangles(int species) const {
    if (world.runtime == nullptr) return 0;
    const auto& models = world.Render().plantModels;
    if (!SpeciesHeld(models.size(), species)) return 0;
    return models[static_cast<std::size_t>(species)].triangles;
}

int EditorContext::PlantCount() const { return world.Render().plantCount; }

std::string EditorContext::CharacterPreviewClip(int character) const {
    // An empty result has two causes: there is no runtime, or the preview is showing another
    // character.
    if (world.runtime == nullptr || world.runtime->previewObject != character) return {};
    return world.runtime->previewClip;
}

void EditorContext::PreviewCharacterClip(int character, const std::string& clip) const {
    if (world.runtime == nullptr) return;
    // Both fields are set together because CharacterPreviewClip checks the first before it returns
    // the second. After a call with 7 and "walk", asking for 7 gives "walk" and asking for 8 gives
    // an empty text.
    world.runtime->previewObject = character;
    world.runtime->previewClip = clip;
}

}  // namespace quorin::editor
