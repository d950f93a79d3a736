#pragma once
// Wavefront OBJ with its material library into an imported model: the text is
// prepared (comments and material statements taken out, polygons fanned into
// triangles, the line limit enforced), read by ReadObj, and turned into one
// mesh per run of faces sharing a group and a material, one vertex per corner.
// Any thread, one model per call.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "asset_pipeline/imported_model.h"

namespace quorin::core {

namespace import_detail {

// The prepared file.
struct ObjText {
    std::vector<char> text;                  // rewritten OBJ text plus one NUL not part of it
    std::string library;                     // last "mtllib" argument, "\" made "/"; empty for none
    std::vector<std::string> materialNames;  // every non-empty "usemtl" argument in order
    std::vector<std::int32_t> faceMaterials;  // per triangle line: index into materialNames, or -1
};

// Longest line (line end not counted) the OBJ reader takes.
inline constexpr std::size_t ObjLineLimit = 4094;

// Resets `out` and rewrites the bytes; false with a sentence for an over-long line.
bool PrepareObjText(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& path,
                    ObjText& out, std::string& error);

}  // namespace import_detail

// Reads the OBJ (its bytes are taken over and released early), its material
// library and the textures it names into `model`. False with a sentence.
bool ImportObj(const std::filesystem::path& path, std::vector<std::uint8_t>&& bytes,
               ImportedModel& model, std::string& error);

}  // namespace quorin::core
