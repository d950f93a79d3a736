/*
 * Draws the table of shipped pictures, encodes each one in memory and stores it under a folder,
 * touching only files whose bytes differ. A write goes through `WriteShippedPictures`,
 * `EncodeShippedPicture` and `DrawShippedPicture`, which picks the drawing function from the path.
 * The table is the one shared piece of state: it is built on first use and then only read, and it
 * gives the sizes that the drawings receive. The first picture that fails ends the run with a
 * sentence in `error`.
 */
#include "asset_pipeline/pictures/pictures.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/foundation/durable_write.h"
#include "core/foundation/path_text.h"
#include "core/rhi/stb_image_config.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;
using namespace picture_detail;

// The module rows' keys, in the launcher's table order.
const char* const kModuleKeys[6] = {"editor",  "runtime", "renderer",
                                    "physics", "assets",  "servers"};

// The length test must come first: with a shorter `text` the subtraction would wrap round to a
// huge position.
bool EndsWith(const std::string& text, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The JPEG encoder hands over its output piece by piece, so each call appends; `context` is the
// caller's string, which must start empty.
void AppendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

// A file that is missing or cannot be read counts as different, so the caller goes on to write it.
bool SameBytes(const fs::path& path, const std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return false;
    const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !in.bad() && old == bytes;
}

}  // namespace

const std::vector<ShippedPicture>& ShippedPictures() {
    // A local static is built once even when several threads arrive together, and the list never
    // changes afterwards, so pointers to its entries stay valid.
    static const std::vector<ShippedPicture> kPictures = [] {
        std::vector<ShippedPicture> list = {
            {"assets/marca/launcher-fundo.png", 1120, 630, 3},
            {"assets/marca/quorin-icon-256.png", 256, 256, 4},
            {"assets/marca/quorin-emblema-neutro-64.png", 64, 64, 4},
            {"assets/marca/quorin-emblema-neutro-128.png", 128, 128, 4},
            {"assets/marca/quorin-horizontal-lockup-512w.png", 512, 128, 4},
            {"assets/marca/modulos/fundo/editor.png", 512, 512, 3},
            {"assets/marca/modulos/fundo/runtime.png", 512, 512, 3},
            {"assets/marca/modulos/fundo/renderer.png", 512, 512, 3},
            {"assets/marca/modulos/fundo/physics.png", 512, 512, 3},
            {"assets/marca/modulos/fundo/assets.png", 512, 512, 3},
            {"assets/marca/modulos/fundo/servers.png", 512, 512, 3},
            {"assets/agua/quorin_water_normal_wind_1024.png", 1024, 1024, 3},
            {"assets/agua/quorin_water_normal_chop_1024.png", 1024, 1024, 3},
            {"assets/agua/quorin_water_normal_ripple_1024.png", 1024, 1024, 3},
            {"assets/agua/quorin_noise_fbm_rgba_512.png", 512, 512, 4},
            // Drawn grey; the JPEG encoder stores it as colour.
            {"assets/agua/Foam002_1K-JPG_Opacity.jpg", 1024, 1024, 3},
            {"assets/agua/caustics_atlas_noalpha.png", 1024, 1024, 3},
        };
        return list;
    }();
    return kPictures;
}

Image DrawShippedPicture(const std::string& path) {
    const ShippedPicture* spec = nullptr;
    for (const ShippedPicture& p : ShippedPictures())
        if (path == p.path) spec = &p;
    // Past this point the path is known to be in the table, and the name tests below rely on that.
    if (spec == nullptr) return Image{};
    const int w = spec->width, h = spec->height;
    const std::string name = fs::path(path).filename().string();
    if (name == "launcher-fundo.png") return SplashBackground(w, h);
    if (name == "quorin-icon-256.png") return Icon(w);
    if (EndsWith(name, "-lockup-512w.png")) return Lockup(w, h);
    if (name.rfind("quorin-emblema-neutro-", 0) == 0) return Emblem(w);
    // The module pictures are matched by whole path, since a bare name such as "editor.png" says
    // little; the key's index, 0 for editor up to 5 for servers, is the module number.
    for (int m = 0; m < 6; ++m)
        if (path == std::string("assets/marca/modulos/fundo/") + kModuleKeys[m] + ".png")
            return ModuleBackground(w, m);
    if (EndsWith(name, "_wind_1024.png")) return WaterNormalMap(w, 0);
    if (EndsWith(name, "_chop_1024.png")) return WaterNormalMap(w, 1);
    if (EndsWith(name, "_ripple_1024.png")) return WaterNormalMap(w, 2);
    if (name == "quorin_noise_fbm_rgba_512.png") return WaterNoise(w);
    if (EndsWith(name, ".jpg")) return FoamMask(w);
    // The caustics atlas is the one table entry left here. A row added to the table without its
    // own branch above would also be drawn as caustics.
    return CausticsAtlas(w);
}

bool EncodeShippedPicture(const std::string& path, std::string& bytes, std::string& error) {
    bytes.clear();
    Image image = DrawShippedPicture(path);
    if (image.data == nullptr) {
        error = "A imagem " + path + " não está entre as que os programas procuram.";
        return false;
    }
    bool encoded = false;
    if (EndsWith(path, ".jpg")) {
        // The image library's own JPEG encoder and quality.
        const int channels = image.format == PIXELFORMAT_UNCOMPRESSED_GRAYSCALE ? 1
                             : image.format == PIXELFORMAT_UNCOMPRESSED_R8G8B8  ? 3
                                                                                : 4;
        // The channel count has to match the pixel layout: the foam mask arrives grey, so the
        // encoder reads one byte per pixel.
        encoded = stbi_write_jpg_to_func(AppendBytes, &bytes, image.width, image.height, channels,
                                         image.data, 90) != 0;
    } else {
        int size = 0;
        unsigned char* png = EncodeImage(image, ".png", &size);
        if (png != nullptr) {
            // The encoder's buffer is copied before it is freed, so `bytes` owns its own memory.
            bytes.assign(reinterpret_cast<const char*>(png), static_cast<std::size_t>(size));
            std::free(png);
            encoded = true;
        }
    }
    // Reached whether or not encoding worked, so the pixels are released on both routes.
    FreeImage(image);
    if (!encoded) error = "Não foi possível codificar a imagem " + path + ".";
    return encoded;
}

bool WriteShippedPictures(const fs::path& folder, int& written, std::string& error) {
    written = 0;
    for (const ShippedPicture& picture : ShippedPictures()) {
        std::string bytes;
        if (!EncodeShippedPicture(picture.path, bytes, error)) return false;
        const fs::path target = folder / fs::path(picture.path);
        // Skipping equal files keeps their timestamps, and a second run over an unchanged folder
        // ends with `written` at 0.
        if (SameBytes(target, bytes)) continue;
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        // `ec` from the folder step is not consulted; the result of this write alone decides
        // whether the picture failed.
        const WriteResult result = WriteFileDurably(target, bytes, FileEncoding::Binary);
        if (result.code != 0) {
            error = result.message.empty()
                        ? "Não foi possível gravar a imagem " + Utf8Of(target) + "."
                        : result.message;
            return false;
        }
        ++written;
    }
    return true;
}

}  // namespace quorin::core
