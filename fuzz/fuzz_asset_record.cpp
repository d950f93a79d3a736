// Arbitrary bytes read as a tree recipe in either stored form: a refusal leaves
// the recipe untouched; an accepted recipe is valid, and writing it and
// reading it back gives the same recipe (numbers to the 6 significant digits
// the manifest keeps).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "asset_pipeline/asset_record.h"

namespace {

bool Near(float a, float b) { return std::fabs(a - b) <= 1e-5f * std::fabs(a) + 1e-30f; }

bool Same(const quorin::core::TreeRecipe& a, const quorin::core::TreeRecipe& b) {
    if (a.sheets.size() != b.sheets.size()) return false;
    for (std::size_t i = 0; i < a.sheets.size(); ++i) {
        // Visibility is kept by file name, so two sheets of one file share it.
        if (a.sheets[i].file != b.sheets[i].file) return false;
    }
    return a.id == b.id && a.name == b.name && a.trunk == b.trunk && a.stump == b.stump &&
           a.seed == b.seed && Near(a.height, b.height) && Near(a.stumpWidth, b.stumpWidth) &&
           Near(a.spacing, b.spacing) && Near(a.tuft, b.tuft) && Near(a.crownStart, b.crownStart) &&
           Near(a.density, b.density) && Near(a.tilt, b.tilt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    quorin::core::TreeRecipe recipe;
    recipe.id = "intacta";
    if (!quorin::core::ReadTreeRecipe(in, recipe)) {
        if (recipe.id != "intacta") std::abort();
        return 0;
    }
    if (!quorin::core::ValidTreeRecipe(recipe)) std::abort();
    std::ostringstream out;
    quorin::core::WriteTreeRecipe(out, recipe);
    std::istringstream again(out.str());
    quorin::core::TreeRecipe back;
    if (!quorin::core::ReadTreeRecipe(again, back) || !Same(recipe, back)) std::abort();
    return 0;
}
