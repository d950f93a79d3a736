#pragma once
// The editor's import of a plant sheet: a colour image and, often, a separate
// opacity mask, from loose files or a ZIP, made into one RGBA sheet whose
// alpha cuts out the plants, colour spread into the clear texels around them,
// stored as a PNG named by its content. No state; the editor's main thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorin::core {

struct PlantImport {
    std::string sheet;       // stored file name in the folder; empty when nothing was stored
    std::int32_t cards = 0;  // plant cards found on the stored sheet
    std::string note;        // why nothing was stored, or a warning; may be empty
};

// False only for a hard failure (a ZIP not listed, an image not decoded, the
// sheet not stored), `out` then empty; true otherwise, `sheet` empty with
// `note` saying why when nothing usable was found.
bool ImportPlantAtlas(const std::vector<std::filesystem::path>& paths,
                      const std::filesystem::path& folder, PlantImport& out, std::string& error);

}  // namespace quorin::core
