#pragma once
// Tree recipes on disk: the validation every reader applies, the mapping to
// and from a package manifest, the reader of both stored forms (manifest and
// the older line format) and the writers, which only ever write the manifest
// form. Plain computation on the calling thread.

#include <filesystem>
#include <istream>
#include <ostream>
#include <string_view>

#include "asset_pipeline/asset_descriptor.h"
#include "asset_pipeline/tree_id.h"
#include "core/foundation/manifest.h"
#include "core/scene/tree_recipe.h"

namespace quorin::core {

// One file name inside a parts folder: 1 to 128 bytes, no control byte, no
// '"', '/', '\\' or 0x7F and no ".." anywhere, so it can never lead out.
bool PlainName(std::string_view name);

// Every text and number inside its range; numbers are refused, never clamped.
bool ValidTreeRecipe(const TreeRecipe& recipe);

// Beside a ".arvore" file, the folder named after the recipe's id; for a
// package manifest, the package folder itself.
std::filesystem::path TreePartsFolder(const std::filesystem::path& file, const TreeRecipe& recipe);

// Each of these fills `out` only when it answers true.
bool TreeRecipeFromManifest(const Manifest& manifest, TreeRecipe& out);
bool ReadTreeRecipe(std::istream& in, TreeRecipe& out);
bool LoadTreeRecipe(const std::filesystem::path& path, TreeRecipe& out);

// Sets the recipe's keys in place and appends the new ones; other keys keep
// their values and order.
void TreeRecipeToManifest(const TreeRecipe& recipe, Manifest& manifest);
void WriteTreeRecipe(std::ostream& out, const TreeRecipe& recipe);
// Refuses an invalid recipe; an existing "QUORIN_ASSET_1" manifest at the
// path keeps its other keys. Durable write.
bool SaveTreeRecipe(const std::filesystem::path& path, const TreeRecipe& recipe);

}  // namespace quorin::core
