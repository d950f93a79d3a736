/*
 * Names alone sort the sources into a mask, a colour image and a "dry" colour image; one colour
 * image is then decoded, given the mask as alpha, searched for cards, bled and stored. The choice
 * is kept as pointers into the local source list, so that list must not change before the last
 * decode. When the chosen files hold nothing usable the result is true with a note, while failed
 * collecting, decoding or storing returns false. Once the sheet is decoded, each way out frees it.
 */
#include "asset_pipeline/plant_sheet_import.h"

#include <cstring>

#include "asset_pipeline/material_sources.h"
#include "core/foundation/plain_text.h"
#include "core/rhi/image_edit.h"
#include "core/rhi/material_maps.h"
#include "core/rhi/plant_cards.h"

namespace quorin::core {

namespace {

constexpr std::int32_t kLargestSheetSide = 2048;
constexpr int kBleedPasses = 4;

bool Contains(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

}  // namespace

bool ImportPlantAtlas(const std::vector<std::filesystem::path>& paths,
                      const std::filesystem::path& folder, PlantImport& out, std::string& error) {
    out = PlantImport{};
    error.clear();
    std::vector<MaterialSource> sources;
    bool anyZip = false;
    if (!CollectMaterialSources(paths, sources, anyZip, error)) return false;

    const MaterialSource* mask = nullptr;
    const MaterialSource* colour = nullptr;
    const MaterialSource* dry = nullptr;
    std::vector<std::string> unreadable;
    for (const MaterialSource& source : sources) {
        const bool image = IsMaterialImageExtension(ImageExtension(source.name));
        const std::string lower = LowerAscii(source.name);
        // Tested before the map kind, so "leaf_diff_alpha.png" counts as a mask and cannot become
        // the colour. The first readable mask wins.
        if (Contains(lower, "alpha") || Contains(lower, "opacity") || Contains(lower, "_mask") ||
            Contains(lower, "-mask")) {
            if (!image)
                unreadable.push_back(source.name);
            else if (mask == nullptr)
                mask = &source;
            continue;
        }
        if (MaterialMapKind(source.name) != kMapColour) continue;
        if (!image) {
            unreadable.push_back(source.name);
        } else if (Contains(lower, "dry")) {
            // Held back as a fallback: a colour image without "dry" in its name is preferred
            // whichever of the two comes first.
            if (dry == nullptr) dry = &source;
        } else if (colour == nullptr) {
            colour = &source;
        }
    }
    if (colour == nullptr) colour = dry;
    if (colour == nullptr) {
        if (!unreadable.empty())
            out.note =
                "A cor da planta veio em formato que não é lido: " + unreadable.front() + ".";
        else if (anyZip)
            out.note = "Nenhuma cor de planta no pacote: procurei diff, albedo ou color no nome.";
        else
            out.note = "Escolha a imagem de cor da planta (nome com diff, albedo ou color).";
        return true;
    }

    Image sheet = DecodeMaterialSource(*colour, error, kLargestSheetSide);
    if (sheet.data == nullptr) return false;
    // The alpha loop below steps four bytes per texel, so sheet and mask must both be RGBA first.
    ConvertImage(&sheet, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    if (mask != nullptr) {
        Image opacity = DecodeMaterialSource(*mask, error, kLargestSheetSide);
        if (opacity.data == nullptr) {
            FreeImage(sheet);
            return false;
        }
        ConvertImage(&opacity, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        // One index must address the same texel in both images; a 1024 mask is stretched over a
        // 2048 sheet.
        if (opacity.width != sheet.width || opacity.height != sheet.height)
            ResizeImage(&opacity, sheet.width, sheet.height);
        // A grey mask's level is the opacity; the colour image's own alpha goes.
        auto* pixels = static_cast<unsigned char*>(sheet.data);
        const auto* levels = static_cast<const unsigned char*>(opacity.data);
        const std::size_t count =
            static_cast<std::size_t>(sheet.width) * static_cast<std::size_t>(sheet.height);
        for (std::size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = levels[i * 4];
        FreeImage(opacity);
    }

    // Counted once the alpha is final, because the mask decides what is cut out.
    const std::size_t cards = FindPlantCards(sheet).size();
    BleedColour(sheet, kBleedPasses);
    if (cards == 0) {
        FreeImage(sheet);
        out.note = "Não encontrei nenhuma planta recortada nessa imagem.";
        return true;
    }
    std::string stored;
    const bool ok = StoreMaterialImage(sheet, folder, stored, error);
    FreeImage(sheet);
    if (!ok) return false;
    out.sheet = stored;
    out.cards = static_cast<std::int32_t>(cards);
    // A warning beside a stored sheet: callers tell failure to store by an empty `sheet`, not by a
    // filled note.
    if (mask == nullptr && cards == 1)
        out.note =
            "Sem máscara alpha: a imagem inteira virou uma planta só. Importe junto o mapa alpha "
            "do pacote.";
    return true;
}

}  // namespace quorin::core
