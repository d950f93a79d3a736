// The editor's terrain files: the pickers over the editor window and the
// imports that store into the project's terrain folder.

#include "asset_pipeline/heightmap_file.h"
#include "asset_pipeline/material_sources.h"
#include "asset_pipeline/plant_model_import.h"
#include "asset_pipeline/plant_sheet_import.h"
#include "asset_pipeline/terrain_material_import.h"
#include "core/foundation/path_text.h"
#include "core/platform/file_pickers.h"
#include "core/platform/window.h"
#include "core/rhi/image.h"
#include "core/rhi/material_maps.h"
#include "studio/editor_state.h"

namespace quorin::editor {

// The pickers in this class pass on the editor window's native handle, so callers need no window
// of their own to ask for a file.
std::filesystem::path EditorFiles::PickHeightmap(std::string& error) const {
    return core::PickHeightmap(core::platform::NativeHandle(), error);
}

std::filesystem::path EditorFiles::PickHeightmapDestination(const std::filesystem::path& suggested,
                                                            std::string& error) const {
    return core::PickHeightmapDestination(core::platform::NativeHandle(), suggested, error);
}

bool EditorFiles::ImportHeightmap(const std::filesystem::path& path, core::Terrain& terrain,
                                  float black, float white, std::string& error) const {
    return core::ImportHeightmap(path, terrain, black, white, error);
}

// Unlike the import, this takes black and white by reference, so the values the caller holds may
// be different after the call.
bool EditorFiles::ExportHeightmap(const std::filesystem::path& path, const core::Terrain& terrain,
                                  float& black, float& white, std::string& error) const {
    return core::ExportHeightmap(path, terrain, black, white, error);
}

std::vector<std::filesystem::path> EditorFiles::PickMaterialFiles(bool several,
                                                                  std::string& error) const {
    return core::PickMaterialFiles(core::platform::NativeHandle(), several, error);
}

// The imports that store files add terrainFolder here. Callers name only the sources, and the
// destination is the same for materials, atlases and plant models.
bool EditorFiles::ImportMaterial(const std::vector<std::filesystem::path>& paths, int slot,
                                 core::MaterialImport& out, std::string& error) const {
    return core::ImportMaterial(paths, slot, terrainFolder, out, error);
}

// Reads the stored map, flips its Y in memory and stores the result, whose name comes back in
// newName. The map under the old name is not removed here, so the caller has to switch the layer
// to the new name.
bool EditorFiles::FlipNormalMap(const std::string& name, std::string& newName,
                                std::string& error) const {
    // Names are kept as UTF-8, and a path built straight from such a string would be read in the
    // system's code page on Windows.
    Image image = core::ReadMaterialImage(terrainFolder / core::PathFromUtf8(name), error, 4096);
    if (image.data == nullptr) {
        // A reason already given by the reader is kept; the general text only fills an empty one.
        if (error.empty()) error = "Não foi possível ler o mapa normal da camada.";
        return false;
    }
    core::FlipNormalY(image);
    // The result is held in a variable so that the image is freed whether or not storing worked;
    // from here on there is one way out.
    const bool stored = core::StoreMaterialImage(image, terrainFolder, newName, error);
    core::FreeImage(image);
    return stored;
}

std::vector<std::filesystem::path> EditorFiles::PickPlantFiles(std::string& error) const {
    return core::PickPlantFiles(core::platform::NativeHandle(), error);
}

bool EditorFiles::ImportPlantAtlas(const std::vector<std::filesystem::path>& paths,
                                   core::PlantImport& out, std::string& error) const {
    return core::ImportPlantAtlas(paths, terrainFolder, out, error);
}

// Takes several models into one set, with room handed on unchanged; ImportPlantModel below fills a
// single import and has no such argument.
bool EditorFiles::ImportPlantModels(const std::vector<std::filesystem::path>& paths, int room,
                                    core::PlantModelSet& out, std::string& error) const {
    return core::ImportPlantModels(paths, terrainFolder, room, out, error);
}

bool EditorFiles::ImportPlantModel(const std::vector<std::filesystem::path>& paths,
                                   core::PlantModelImport& out, std::string& error) const {
    return core::ImportPlantModel(paths, terrainFolder, out, error);
}

}  // namespace quorin::editor
