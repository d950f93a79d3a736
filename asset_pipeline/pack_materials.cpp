/*
 * Moves an imported model's textures, materials and collision hull into a bundle. Each imported
 * texture yields exactly one bundle texture, a white one if its pixels cannot be used, because
 * materials refer to textures by index and a skipped entry would shift the later ones. Material
 * references are checked only after the textures are in, since the check needs their final count.
 * The hull step does nothing while the bundle has no meshes, so it has to run after they are
 * added. Notes and counts for the user collect in the shared report.
 */
#include "asset_pipeline/pack_materials.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/gpu_assets/convex_hull.h"
#include "core/rhi/image_edit.h"

namespace quorin::core {
namespace {

BundleTexture White() {
    BundleTexture white;
    white.width = 1;
    white.height = 1;
    white.encoding = TextureEncodingRaw;
    white.bytes = {255, 255, 255, 255};
    return white;
}

// Fills the texture's place instead of leaving it out, so the indices of the textures after it
// stay right.
void AddEmpty(const ImportedTexture& texture, AssetBundle& bundle, ProcessReport& report) {
    bundle.textures.push_back(White());
    report.notes.push_back("A textura " + texture.name + " estava vazia e foi trocada por branco.");
}

bool HasPixels(const Image& image) {
    return image.data != nullptr && image.width > 0 && image.height > 0;
}

// Rounds half up and never returns 0, which long thin pictures would otherwise reach: 4096 x 1
// with a cap of 1024 has scale 0.25, and the short side goes 0.25, 0.75, 0, then 1.
int Scaled(int side, float scale) {
    const float exact = static_cast<float>(side) * scale;
    const int rounded = static_cast<int>(std::floor(exact + 0.5f));
    return rounded < 1 ? 1 : rounded;
}

}  // namespace

std::int32_t PackMaterials(const ImportedModel& model, const ProcessOptions& options,
                           AssetBundle& bundle, ProcessReport& report) {
    std::int32_t lastReduced = 0;
    // A budget of zero or less means no budget of its own; the bundle's limit holds in both cases.
    const int cap = options.textureBudget > 0
                        ? std::min<int>(options.textureBudget, BundleMaxTextureSize)
                        : BundleMaxTextureSize;
    for (const ImportedTexture& texture : model.textures) {
        const Image& image = texture.image;
        if (!HasPixels(image)) {
            AddEmpty(texture, bundle, report);
            continue;
        }
        const int longest = std::max(image.width, image.height);
        // A picture within the cap keeps its source bytes, which avoids encoding it a second time.
        // One without source bytes goes through the encoder below even if it is small enough.
        if (longest <= cap && !texture.encoded.empty()) {
            BundleTexture kept;
            kept.width = image.width;
            kept.height = image.height;
            // Whatever does not match is tagged as JPEG, so the importer must keep source bytes
            // for these two formats only.
            const bool png = texture.encoded.size() >= 8 && texture.encoded[0] == 0x89 &&
                             texture.encoded[1] == 'P';
            kept.encoding = png ? TextureEncodingPng : TextureEncodingJpeg;
            kept.bytes = texture.encoded;
            bundle.textures.push_back(std::move(kept));
            continue;
        }
        // The model is const, and converting and resizing work in place, so they need their own
        // copy.
        Image copy = CopyImage(image);
        if (copy.data == nullptr) {
            FreeImage(copy);
            AddEmpty(texture, bundle, report);
            continue;
        }
        if (copy.format != PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) {
            ConvertImage(&copy, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        }
        bool reduced = false;
        if (longest > cap) {
            const float scale = static_cast<float>(cap) / static_cast<float>(longest);
            ResizeImage(&copy, Scaled(image.width, scale), Scaled(image.height, scale));
            reduced = true;
        }
        // Neither call above returns a status, so the outcome is read from the image itself. The
        // raw branch below also counts on four bytes per pixel.
        if (copy.data == nullptr || copy.format != PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) {
            FreeImage(copy);
            AddEmpty(texture, bundle, report);
            continue;
        }
        BundleTexture packed;
        packed.width = copy.width;
        packed.height = copy.height;
        int size = 0;
        unsigned char* png = EncodeImage(copy, ".png", &size);
        if (png != nullptr && size > 0) {
            packed.encoding = TextureEncodingPng;
            packed.bytes.assign(png, png + size);
        } else {
            packed.encoding = TextureEncodingRaw;
            const auto* pixels = static_cast<const std::uint8_t*>(copy.data);
            packed.bytes.assign(pixels, pixels + static_cast<std::size_t>(copy.width) *
                                                     static_cast<std::size_t>(copy.height) * 4);
        }
        // The bytes were copied into the bundle by now; free accepts the null of a failed encode.
        std::free(png);
        FreeImage(copy);
        if (reduced) {
            ++report.reducedTextures;
            // Overwritten by each reduced texture, so the value returned belongs to the last one,
            // not the largest.
            lastReduced = std::max(packed.width, packed.height);
        }
        bundle.textures.push_back(std::move(packed));
    }
    // References are left unshifted, so they match only if the bundle held no textures on entry.
    const auto textureCount = static_cast<std::int32_t>(bundle.textures.size());
    for (const ImportedMaterial& material : model.materials) {
        SurfaceMaterial surface = material.surface;
        for (int slot = 0; slot < 5; ++slot) {
            TextureSlot& reference = surface.Slot(slot);
            // -1 means no texture and is left alone. With three textures 0 to 2 stay, while 3 or
            // -2 become -1.
            if (reference.texture < -1 || reference.texture >= textureCount) reference.texture = -1;
        }
        bundle.materials.push_back(surface);
    }
    return lastReduced;
}

void PackHull(const std::vector<Float3>& points, std::int32_t hullBudget, AssetBundle& bundle,
              ProcessReport& report) {
    if (hullBudget <= 0 || bundle.meshes.empty()) return;
    ConvexHull hull;
    std::string error;
    if (BuildConvexHull(points, hullBudget, hull, error)) {
        for (const Float3& p : hull.vertices) {
            bundle.hull.push_back(p.x);
            bundle.hull.push_back(p.y);
            bundle.hull.push_back(p.z);
        }
    } else {
        report.notes.push_back("Sem casco convexo: " + error +
                               " Com colisão Convexo, o corpo dinâmico usa a caixa dos limites.");
    }
    // Three floats make one vertex. After a failed build this is 0 if the hull was empty before.
    report.hullVertices = static_cast<std::int32_t>(bundle.hull.size() / 3);
}

}  // namespace quorin::core
