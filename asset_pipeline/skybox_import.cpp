/*
 * Reads the file once and then takes one of two ways by extension. Ordinary images are decoded,
 * checked for shape and handed to the material store, which picks the name. HDR files are decoded
 * for the same check only and then written as they came, named by a hash of their bytes. `stored`
 * is assigned just before a successful return, so a failure leaves the caller's value alone.
 */
#include "asset_pipeline/skybox_import.h"

#include <string_view>
#include <system_error>
#include <vector>

#include "asset_pipeline/import_helpers.h"
#include "asset_pipeline/material_sources.h"
#include "core/foundation/durable_write.h"
#include "core/foundation/fnv.h"
#include "core/rhi/image.h"
#include "core/rhi/material_maps.h"

namespace quorin::core {

namespace {

constexpr int kLargestPanoramaSide = 4096;

}  // namespace

bool ImportSkybox(const std::filesystem::path& path, const std::filesystem::path& folder,
                  std::string& stored, std::string& error) {
    const std::string file = import_detail::FileName(path);
    const std::string extension = ImageExtension(file);
    const bool hdr = extension == ".hdr";
    if (!hdr && !IsMaterialImageExtension(extension)) {
        error = "Skybox: use um panorama PNG, JPG, BMP, TGA ou HDR (" + file + ").";
        return false;
    }
    std::vector<unsigned char> bytes;
    if (!ReadFileBytes(path, bytes, error)) return false;
    const std::string shape =
        "O skybox deve ser um panorama equiretangular, mais largo que alto: " + file;

    if (!hdr) {
        Image image = DecodeMaterialImage(file, bytes.data(), static_cast<int>(bytes.size()), error,
                                          kLargestPanoramaSide);
        if (image.data == nullptr) return false;
        // Only an image higher than wide is refused; a square one passes.
        if (image.width < image.height) {
            FreeImage(image);
            error = shape;
            return false;
        }
        // The store fills a local name, so whatever it does on failure cannot reach `stored`.
        std::string name;
        const bool ok = StoreMaterialImage(image, folder, name, error);
        FreeImage(image);
        if (ok) stored = name;
        return ok;
    }

    // Decoded only to check the shape; the stored copy is the file itself.
    Image image = DecodeImage(".hdr", bytes.data(), static_cast<int>(bytes.size()));
    if (image.data == nullptr) {
        error = "Arquivo HDR inválido: " + file;
        return false;
    }
    const bool narrow = image.width < image.height;
    FreeImage(image);
    if (narrow) {
        error = shape;
        return false;
    }
    // The published basis: these names were chosen before the suite's own seed.
    const std::uint64_t hash = Fnv1a64(bytes.data(), bytes.size(), 0xcbf29ce484222325ull);
    // Equal bytes give an equal name, so a second import of the same panorama lands on the same
    // file.
    const std::string name = "material_" + std::to_string(hash) + ".hdr";
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    // create_directories returns false without an error for a folder that already exists, so its
    // result is not tested. is_directory catches a plain file at that path.
    if (failure || !std::filesystem::is_directory(folder, failure)) {
        error = "Não foi possível criar a pasta assets/terrain.";
        return false;
    }
    const std::filesystem::path target = folder / name;
    std::error_code existsError;
    const bool exists = std::filesystem::exists(target, existsError);
    // The name stands for the content, so an existing file is not written again. If the check
    // itself fails, the file is written.
    if (!exists || existsError) {
        const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (WriteFileDurably(target, content, FileEncoding::Binary).code != 0) {
            error = "Não foi possível gravar em assets/terrain.";
            return false;
        }
    }
    stored = name;
    error.clear();
    return true;
}

}  // namespace quorin::core
