#pragma once
// Texts of the plant species: the name a new species takes from its file and
// the short summary of an imported plant model.

#include <filesystem>
#include <string>

namespace quorin::core {
struct PlantModelImport;
}

namespace quorin::editor {

// "tree_oak_2k.glb" gives "Tree oak": the stem without its extension, the
// source and resolution suffixes and one level-of-detail suffix, "_" and "-"
// as single spaces, the first ASCII letter upper case, at most 24 code points;
// "Planta" when nothing is left.
std::string SpeciesNameFromFile(const std::filesystem::path& path);
// "1200 triângulos, 3.50 m de altura. " or "1 triângulo. ".
std::string PlantModelCost(const core::PlantModelImport& model);

}  // namespace quorin::editor
