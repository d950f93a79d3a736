#pragma once
// The editor's import of plant models: the binary glTF files among loose files
// or ZIP packages (main models before levels of detail before showcase
// scenes, largest first up to a limit), each copied unchanged into the
// project's terrain folder under a name made from its content and read back to
// check that it holds a mesh. No state; the editor's main thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorin::core {

struct PlantModelImport {
    std::string model;           // "planta_" + content hash + ".glb"; empty when nothing was stored
    std::string source;          // the file name it came from
    std::int32_t triangles = 0;  // as read back
    float height = 0.0f;         // largest minus smallest y over every position; 0 when flat
    std::string note;            // filled only by ImportPlantModel
};

struct PlantModelSet {
    std::vector<PlantModelImport> models;  // in storing order, one per distinct stored name
    std::int32_t found = 0;                // ".glb" sources of the chosen group, before the limit
    std::string note;                      // what was left out or why nothing was stored
};

// Stores up to `limit` models (below 1: all). False only for a hard failure
// (a source not read, the folder or a file not written); models stored
// before stay. True otherwise, `models` possibly empty with `note` saying why.
bool ImportPlantModels(const std::vector<std::filesystem::path>& paths,
                       const std::filesystem::path& folder, std::int32_t limit, PlantModelSet& out,
                       std::string& error);
// The largest model only, for giving an existing species a new model.
bool ImportPlantModel(const std::vector<std::filesystem::path>& paths,
                      const std::filesystem::path& folder, PlantModelImport& out,
                      std::string& error);

}  // namespace quorin::core
