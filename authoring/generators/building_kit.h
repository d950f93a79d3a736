#pragma once
// The building kit: six box pieces (wall block, floor slab, stair block, door
// leaf, roof tile, construction marker) written as OBJ sources and compiled
// into ordinary library packages that the building generator scales.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace quorin::authoring {

struct BuildingKitPiece {
    const char* id;     // also the package id's suffix
    const char* title;  // display name of the compiled package
    std::array<float, 3> box_min;
    std::array<float, 3> box_max;
    const char* collision;  // "caixa" or "passagem"
};

// The six pieces in kit order; origin at the centre of the bottom face, y up.
// Built on first use; any thread.
const std::vector<BuildingKitPiece>& BuildingKit();

// The OBJ source of one piece under `package_id`: 26 lines ending in "\n"
// (the durable text write turns them into CR LF).
std::string BuildingKitSource(const BuildingKitPiece& piece, const std::string& package_id);

// Whether `kit_name` names a kit: an asset id whose six package ids are valid
// asset ids too (1 to 40 of a-z, 0-9 and _).
bool ValidKitName(const std::string& kit_name);

// "quorin-kit-fontes" in the user's private temporary folder, where the
// callers write the kit sources; empty when that folder is not usable.
std::filesystem::path KitSourcesFolder();

// Installs every piece as package `kit_name`_<piece id> in
// `library_folder`/`kit_name`, writing the sources into `sources_folder`.
// Appends each package id to `installed` once it is compiled. False with a
// sentence in `error` at the first piece that failed (or at once for a kit
// name that `ValidKitName` refuses); earlier pieces stay.
// Main thread: six writes and six compiles.
bool InstallBuildingKit(const std::filesystem::path& library_folder, const std::string& kit_name,
                        const std::filesystem::path& sources_folder,
                        std::vector<std::string>& installed, std::string& error);

}  // namespace quorin::authoring
