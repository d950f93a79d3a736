/*
 * Reshapes mesh vertex data, encodes colour values, and handles the image and path work of a model
 * import. FlatNormals builds on Unweld, since a corner can only carry its own face normal once no
 * vertex is shared. Image bytes pass through DecodeKeeping, whether they come from memory or
 * through ReadKeeping, and PackTexture then combines decoded textures already stored in the model.
 * Names found in files become paths through PathFromUtf8, while InsideFolder and FindNearbyTexture
 * only look at the disk. Nothing is remembered between calls.
 */
#include "asset_pipeline/import_helpers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <system_error>

#include "core/foundation/libm.h"
#include "core/foundation/math_types.h"
#include "core/rhi/image_draw.h"
#include "core/rhi/image_edit.h"
#include "core/rhi/material_maps.h"

namespace quorin::core {
namespace import_detail {

namespace {

// Gathers `width` values per index into a new list: with width 2 and indices {2, 0} it copies
// elements 4, 5 and then 0, 1.
template <typename T>
void UnweldList(std::vector<T>& list, std::size_t width,
                const std::vector<std::uint32_t>& indices) {
    // An empty list is an attribute the mesh lacks. It must stay empty, because the copy below
    // would read past its end.
    if (list.empty()) return;
    std::vector<T> out;
    out.reserve(indices.size() * width);
    for (std::uint32_t index : indices) {
        const std::size_t at = static_cast<std::size_t>(index) * width;
        out.insert(out.end(), list.begin() + static_cast<std::ptrdiff_t>(at),
                   list.begin() + static_cast<std::ptrdiff_t>(at + width));
    }
    list = std::move(out);
}

}  // namespace

void Unweld(ImportedMesh& mesh) {
    // Without indices there are no triangle corners to keep, so vertices that no triangle uses are
    // dropped as well.
    if (mesh.indices.empty()) {
        mesh.positions.clear();
        mesh.normals.clear();
        mesh.uv0.clear();
        mesh.uv1.clear();
        mesh.tangents.clear();
        mesh.colors.clear();
        return;
    }
    UnweldList(mesh.positions, 3, mesh.indices);
    UnweldList(mesh.normals, 3, mesh.indices);
    UnweldList(mesh.uv0, 2, mesh.indices);
    UnweldList(mesh.uv1, 2, mesh.indices);
    UnweldList(mesh.tangents, 4, mesh.indices);
    UnweldList(mesh.colors, 4, mesh.indices);
    // The renumbering comes last because each list above is gathered through the old indices.
    for (std::size_t i = 0; i < mesh.indices.size(); ++i)
        mesh.indices[i] = static_cast<std::uint32_t>(i);
}

void FlatNormals(ImportedMesh& mesh) {
    Unweld(mesh);
    // After Unweld the positions hold three floats per index, so both arrays line up. Corners
    // beyond the last whole triangle keep a zero normal.
    mesh.normals.assign(mesh.positions.size(), 0.0f);
    const float* p = mesh.positions.data();
    const std::size_t triangles = mesh.indices.size() / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
        // Three corners of three floats make nine per triangle, so triangle 2 starts at float 18.
        const float* a = p + 9 * t;
        const float ex = a[3] - a[0], ey = a[4] - a[1], ez = a[5] - a[2];
        const float fx = a[6] - a[0], fy = a[7] - a[1], fz = a[8] - a[2];
        // Cross product of the edges from corner 0 to corners 1 and 2, so the winding decides the
        // side. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1).
        float nx = ey * fz - ez * fy, ny = ez * fx - ex * fz, nz = ex * fy - ey * fx;
        const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        // Guards the division against a face without area. A NaN length fails this comparison too
        // and takes the fallback.
        if (length > 1e-20f) {
            nx /= length;
            ny /= length;
            nz /= length;
        } else {
            nx = 0.0f;
            ny = 1.0f;
            nz = 0.0f;
        }
        for (int corner = 0; corner < 3; ++corner) {
            float* n = mesh.normals.data() + 9 * t + 3 * static_cast<std::size_t>(corner);
            n[0] = nx;
            n[1] = ny;
            n[2] = nz;
        }
    }
}

std::uint8_t Byte(float value) {
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f)) return 0;  // negative and NaN
    // Tested before the cast, since converting a float outside the byte range is undefined.
    // Infinity ends here as 255, and 0.5 goes on as 127.5 and becomes 128.
    if (scaled >= 255.0f) return 255;
    return static_cast<std::uint8_t>(std::round(scaled));
}

std::uint8_t SrgbByte(float value) {
    float c = value;
    // Written as a negated comparison so that NaN becomes 0 before it can reach the power
    // function.
    if (!(c > 0.0f)) c = 0.0f;
    if (c > 1.0f) c = 1.0f;
    float s;
    // The curve is a straight line near black and a power above it: 0.002 becomes byte 7 and 0.5
    // becomes byte 188.
    if (c <= 0.0031308f) {
        s = 12.92f * c;
    } else {
        const float exponent = static_cast<float>(1.0 / 2.4);
        s = 1.055f * quorin_libm_powf(c, exponent) - 0.055f;
    }
    return Byte(s);
}

std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? " e " : ", ";
        out += items[i];
    }
    return out;
}

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool ValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length;
        std::uint32_t code;
        // Starts at C2 because C0 and C1 could only begin overlong two-byte forms, so this length
        // needs no check after decoding.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07u;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + static_cast<std::size_t>(length) > text.size()) return false;
        for (int k = 1; k < length; ++k) {
            const unsigned char d =
                static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3Fu);
        }
        // The lead byte alone cannot rule these out: E0 80 80 has the right shape but decodes to
        // 0, which belongs in one byte.
        if (length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return false;
        if (length == 4 && (code < 0x10000 || code > 0x10FFFF)) return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

}  // namespace

std::filesystem::path PathFromUtf8(std::string_view text) {
    std::u8string converted;
    converted.reserve(text.size());
    // One verdict covers the whole text. A single bad byte therefore also turns a correct two-byte
    // letter elsewhere in the name into "__".
    const bool valid = ValidUtf8(text);
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        converted.push_back(!valid && byte >= 0x80 ? u8'_' : static_cast<char8_t>(byte));
    }
    // Building from char8_t makes the path read the text as UTF-8 whatever the narrow encoding of
    // the platform is.
    return std::filesystem::path(converted);
}

std::string FileName(const std::filesystem::path& path) {
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

bool InsideFolder(const std::filesystem::path& file, const std::filesystem::path& folder) {
    if (folder.empty()) return true;
    std::error_code error;
    // The weak form accepts a path whose last parts do not exist yet. Any error while resolving
    // counts as outside.
    const std::filesystem::path base = std::filesystem::weakly_canonical(folder, error);
    if (error) return false;
    const std::filesystem::path target = std::filesystem::weakly_canonical(file, error);
    if (error) return false;
    auto b = base.begin();
    auto t = target.begin();
    // Compares whole components, not characters, so "/tmp/ab" is not taken to lie inside "/tmp/a".
    // The folder itself passes.
    for (; b != base.end(); ++b, ++t) {
        if (b->empty()) continue;  // a trailing separator of the folder
        if (t == target.end() || *t != *b) return false;
    }
    return true;
}

bool IsPngOrJpeg(const std::uint8_t* bytes, std::size_t size) {
    static const std::uint8_t png[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes == nullptr) return false;
    if (size >= 8 && std::memcmp(bytes, png, 8) == 0) return true;
    return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

Image DecodeKeeping(const std::string& name, const std::uint8_t* bytes, std::size_t size,
                    std::string& error, std::vector<std::uint8_t>& kept) {
    kept.clear();
    // The decoder takes a 32-bit size; files are read with a 256 MiB cap, so a
    // larger buffer only reaches here from a caller's mistake: refuse it.
    const int passed = size > static_cast<std::size_t>(INT_MAX) ? 0 : static_cast<int>(size);
    Image image = DecodeMaterialImage(name, bytes, passed, error, 1 << 30);
    // The bytes are copied only after decoding succeeded, so a file with a good signature and
    // broken contents leaves `kept` empty.
    if (image.data != nullptr && IsPngOrJpeg(bytes, size)) kept.assign(bytes, bytes + size);
    return image;
}

Image ReadKeeping(const std::filesystem::path& file, std::string& error,
                  std::vector<std::uint8_t>& kept) {
    std::vector<unsigned char> bytes;
    if (!ReadFileBytes(file, bytes, error)) return Image{};
    return DecodeKeeping(FileName(file), bytes.data(), bytes.size(), error, kept);
}

std::int32_t PackTexture(ImportedModel& model, const std::string& name,
                         const PackChannel (&channels)[4]) {
    // Each axis takes its own maximum: sources of 512x1024 and 1024x256 give 1024x1024. With
    // constants only, the result is a single pixel.
    int width = 1;
    int height = 1;
    for (const PackChannel& channel : channels) {
        if (channel.texture < 0) continue;
        const Image& image = model.textures[static_cast<std::size_t>(channel.texture)].image;
        width = std::max(width, image.width);
        height = std::max(height, image.height);
    }
    Image result = SolidImage(width, height, Color{0, 0, 0, 0});
    // The loops below write four bytes per pixel, so the layout must be fixed before the data
    // pointer is taken.
    ConvertImage(&result, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    auto* out = static_cast<std::uint8_t*>(result.data);
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (int k = 0; k < 4; ++k) {
        const PackChannel& channel = channels[k];
        if (channel.texture < 0) {
            for (std::size_t i = 0; i < pixels; ++i)
                out[4 * i + static_cast<std::size_t>(k)] = channel.fill;
            continue;
        }
        // Works on a copy because converting and resizing change the image in place, and the
        // model's own texture must stay as it was.
        Image copy = CopyImage(model.textures[static_cast<std::size_t>(channel.texture)].image);
        ConvertImage(&copy, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        if (copy.width != width || copy.height != height) ResizeImage(&copy, width, height);
        const int c = std::clamp(channel.channel, 0, 3);
        const auto* in = static_cast<const std::uint8_t*>(copy.data);
        // If the copy could not be brought to the right size, this channel keeps the 0 of the
        // initial fill.
        if (in != nullptr && copy.width == width && copy.height == height) {
            for (std::size_t i = 0; i < pixels; ++i)
                out[4 * i + static_cast<std::size_t>(k)] = in[4 * i + static_cast<std::size_t>(c)];
        }
        FreeImage(copy);
    }
    ImportedTexture texture;
    texture.name = name;
    // The texture takes over the pixels, so `result` is not freed here. The append may move the
    // list, so references into it do not survive this call.
    texture.image = result;
    model.textures.push_back(std::move(texture));
    return static_cast<std::int32_t>(model.textures.size() - 1);
}

}  // namespace import_detail

std::filesystem::path FindNearbyTexture(const std::filesystem::path& folder,
                                        const std::string& name) {
    // Cuts the name to its last component under either separator: "C:\art\Wood.PNG" becomes
    // "wood.png". Only A to Z are folded, so accented letters must match exactly.
    std::string base = name;
    std::replace(base.begin(), base.end(), '\\', '/');
    const std::size_t slash = base.rfind('/');
    if (slash != std::string::npos) base.erase(0, slash + 1);
    for (char& c : base)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (base.empty() || folder.empty()) return {};

    auto pass = [&](const std::filesystem::path& root) -> std::filesystem::path {
        namespace fs = std::filesystem;
        std::error_code error;
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied,
                                            error);
        if (error) return {};
        int seen = 0;
        for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (error) return {};
            // Folders count towards the cap too. Reaching it ends this pass without a match, and
            // the parent may still be tried.
            if (++seen > 4000) return {};
            const fs::directory_entry& entry = *it;
            std::error_code statusError;
            if (entry.is_directory(statusError)) {
                // Entries directly in the root have depth 0, so "a/b/wood.png" is still seen but
                // "a/b/c/wood.png" is not.
                if (it.depth() >= 2) it.disable_recursion_pending();
                continue;
            }
            std::string file = import_detail::FileName(entry.path());
            for (char& c : file)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            // Directory order is unspecified, so among several files of the same name the winner
            // depends on the file system.
            if (file == base && fs::is_regular_file(entry.path(), statusError)) return entry.path();
        }
        return {};
    };

    std::filesystem::path found = pass(folder);
    if (!found.empty()) return found;
    // The second pass meets `folder` again as a child of its parent. A file system root is its own
    // parent, which would only repeat the first pass.
    const std::filesystem::path parent = folder.parent_path();
    if (parent.empty() || parent == folder) return {};
    return pass(parent);
}

}  // namespace quorin::core
