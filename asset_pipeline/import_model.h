#pragma once
// The front door of model import: the files a person or an AI client picked
// (models, images, ZIP archives of them and whatever came along) become one
// ImportedModel. ZIP archives are unpacked into a private temporary folder the
// model owns, one model file (or, without one, one image) is chosen and handed
// to the reader of its format. Keeps no state but the unpack-folder counter;
// several imports may run at once on job threads, each with its own model.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "asset_pipeline/imported_model.h"

namespace quorin::core {

// Limits of one import's unpacking, so an archive cannot fill the disk.
inline constexpr std::uint64_t UnpackByteLimit = 1ull << 30;
inline constexpr std::size_t UnpackEntryLimit = 10000;

// Resets `model` (deleting its old unpack folder) and `error`, then imports.
// False: one sentence in `error`, the model released (no folder left behind).
bool ImportModel(const std::vector<std::filesystem::path>& sources, ImportedModel& model,
                 std::string& error);
// The kind the file name announces by its last extension (the file need not exist).
SourceKind ClassifySource(const std::filesystem::path& path);
// True when "x" + extension (".GLB", ".zip", ".png", ...) classifies as something.
bool IsImportableExtension(const std::string& extension);
// "quorin-importar" inside the private temporary folder; every unpack folder lives in it.
std::filesystem::path UnpackDirectory();
// Deletes the folder and everything in it; empty path: nothing. Errors ignored.
void RemoveUnpacked(const std::filesystem::path& folder);

namespace import_detail {
// The FBX reader (fbx_import.cpp): appends to `model`, false with a sentence.
bool ImportFbx(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
               ImportedModel& model, std::string& error);
}  // namespace import_detail

}  // namespace quorin::core
