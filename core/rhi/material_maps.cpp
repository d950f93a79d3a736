// File names of downloaded texture sets follow loose habits ("Rock_AO",
// "bark_nor_gl_4k", "ground_arm_2k"); the tests below are ordered so the more
// specific words win over the ones they contain.
#include "core/rhi/material_maps.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/foundation/plain_text.h"
#include "core/foundation/regular_file.h"
#include "core/rhi/image_draw.h"
#include "core/rhi/image_edit.h"

namespace quorin::core {
namespace {

// The limit also keeps a file's byte count within int, which ReadMaterialImage relies on when it
// narrows the size for the decoder. The sentence for a file that is too large spells out 256 MB,
// so the two change together.
constexpr std::uintmax_t kMaxFileBytes = 268435456;  // 256 MiB

// Both separators count on every platform, because names may come from an archive as well as from
// disk: "set\rock/ao.png" gives "ao.png". A name ending in a separator gives an empty string.
std::string BaseName(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Only the last extension goes, so "rock.ao.png" gives "rock.ao". A name whose only dot comes
// first, such as ".png", stays whole.
std::string Stem(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
}

// Expects a name without folders: given "maps.v2/rock" it would answer ".v2/rock".
// DecodeMaterialImage strips the path first for that reason.
std::string Extension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return (dot == std::string::npos || dot == 0) ? std::string() : LowerAscii(name.substr(dot));
}

// ASCII only and independent of the locale. Underscores, hyphens and the bytes of accented UTF-8
// letters are not alphanumeric, so HasWord takes them as word boundaries.
bool Alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Finds the word only where no letter or digit touches it: "arm" is in "ground_arm_2k" but not in
// "charm". A rejected hit does not end the search, so "charm_arm" still matches at its second
// "arm".
bool HasWord(const std::string& text, const std::string& word) {
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool before = at > 0 && Alnum(text[at - 1]);
        const std::size_t end = at + word.size();
        const bool after = end < text.size() && Alnum(text[end]);
        if (!before && !after) return true;
    }
    return false;
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The folders go before the extension, or a dot in a folder name would be cut at:
// "Maps.v2/Rock_AO" becomes "rock_ao", not "maps".
std::string LowerStem(const std::string& name) { return LowerAscii(Stem(BaseName(name))); }

// The UTF-8 bytes are copied one by one, which works whether u8string returns char or char8_t and
// keeps accents intact whatever the system code page.
std::string FileName(const std::filesystem::path& file) {
    const auto utf8 = file.filename().u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::string WrongTypeText(const std::string& name) {
    return name + ": use PNG, JPG, BMP, TGA ou um pacote ZIP com esses mapas.";
}

}  // namespace

std::string ImageExtension(const std::string& name) { return Extension(name); }

bool IsMaterialImageExtension(const std::string& extension) {
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg" ||
           extension == ".bmp" || extension == ".tga";
}

// The first test that matches decides, so the order of the blocks is part of the result:
// "rock_normal_color" is a normal map because normals are tested before colours.
int MaterialMapKind(const std::string& name) {
    const std::string s = LowerStem(name);
    // Packed maps go first because "occlusionroughness" also holds the words of two later tests.
    // The short names must stand as whole words, since plain containment would find "arm" in
    // "warm" or "charm".
    if (HasWord(s, "arm") || HasWord(s, "orm") || Contains(s, "occlusionrough")) return kMapPacked;
    for (const char* w : {"roughness", "rough", "rugos"}) {
        if (Contains(s, w)) return kMapRoughness;
    }
    // "ao" is looked for with a separator in front, as the bare letters turn up inside ordinary
    // words.
    for (const char* w : {"occlusion", "ambient", "_ao", "-ao", "oclus"}) {
        if (Contains(s, w)) return kMapOcclusion;
    }
    // A file called just "AO.png" has no separator before the letters, so the list above misses
    // it.
    if (s == "ao") return kMapOcclusion;
    for (const char* w : {"normal", "_nor", "_nrm"}) {
        if (Contains(s, w)) return kMapNormal;
    }
    for (const char* w : {"albedo", "diff", "color", "colour", "_col", "basecolor", "base_color"}) {
        if (Contains(s, w)) return kMapColour;
    }
    return kMapUnknown;
}

bool IsDirectXNormal(const std::string& name) {
    const std::string s = LowerStem(name);
    return Contains(s, "directx") || Contains(s, "_dx") || Contains(s, "-dx") ||
           Contains(s, "normaldx");
}

void FlipNormalY(Image& image) {
    if (image.data == nullptr) return;
    ConvertImage(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    // The loop below steps four bytes a texel, so an image that did not reach RGBA8 must not get
    // there.
    if (image.format != PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) return;
    auto* p = static_cast<unsigned char*>(image.data);
    const std::size_t texels = std::size_t(image.width) * std::size_t(image.height);
    // Inverting the bits of a byte gives 255 minus its value: 0 becomes 255 and 128 becomes 127.
    // Flipping twice restores the green channel exactly.
    for (std::size_t i = 0; i < texels; ++i)
        p[4 * i + 1] = static_cast<unsigned char>(~p[4 * i + 1]);
}

// Works on a converted copy, so the source keeps its format. The caller owns the result and frees
// it; without source data, or when a conversion fails, the result has no data.
Image ChannelImage(const Image& image, int channel) {
    if (image.data == nullptr) return Image{};
    Image copy = CopyImage(image);
    ConvertImage(&copy, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    if (copy.data == nullptr || copy.format != PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) {
        FreeImage(copy);
        return Image{};
    }
    // The solid image only provides a buffer of the right size; once converted it holds one byte a
    // texel, and the loop overwrites each of them.
    Image grey = SolidImage(copy.width, copy.height, Color{0, 0, 0, 255});
    ConvertImage(&grey, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE);
    if (grey.data != nullptr) {
        // Out-of-range channels are clamped rather than refused: 7 reads alpha and -1 reads red.
        const int c = std::clamp(channel, 0, 3);
        const auto* src = static_cast<const unsigned char*>(copy.data);
        auto* dst = static_cast<unsigned char*>(grey.data);
        const std::size_t texels = std::size_t(copy.width) * std::size_t(copy.height);
        for (std::size_t i = 0; i < texels; ++i) dst[i] = src[4 * i + std::size_t(c)];
    }
    FreeImage(copy);
    return grey;
}

Image DecodeMaterialImage(const std::string& name, const unsigned char* bytes, int size,
                          std::string& error, int maximumSide) {
    const std::string base = BaseName(name);
    const std::string extension = Extension(base);
    if (!IsMaterialImageExtension(extension)) {
        error = WrongTypeText(base);
        return Image{};
    }
    // Empty input and bytes the decoder rejects both end at the same invalid-file sentence below.
    if (size > 0 && bytes != nullptr) {
        Image image = DecodeImage(extension.c_str(), bytes, size);
        if (image.data != nullptr) {
            // The four formats with 8 bits a channel pass through as they are; others, such as
            // 16-bit or float ones, are brought to RGBA8 so later code meets few layouts.
            switch (image.format) {
                case PIXELFORMAT_UNCOMPRESSED_GRAYSCALE:
                case PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA:
                case PIXELFORMAT_UNCOMPRESSED_R8G8B8:
                case PIXELFORMAT_UNCOMPRESSED_R8G8B8A8:
                    break;
                default:
                    ConvertImage(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
            }
            // One factor scales both sides, so the proportions hold: 4096 x 1024 with a maximum of
            // 1024 gives 0.25 and 1024 x 256. The floor of 1 matters for thin images: 8192 x 2
            // would otherwise end with a height of 0. A maximum of zero or less turns scaling off.
            if (maximumSide > 0 && (image.width > maximumSide || image.height > maximumSide)) {
                const float scale = float(maximumSide) / float(std::max(image.width, image.height));
                const int w = std::max(1, int(float(image.width) * scale));
                const int h = std::max(1, int(float(image.height) * scale));
                ResizeImage(&image, w, h);
            }
            error.clear();
            return image;
        }
    }
    error = "Arquivo de imagem inválido: " + base;
    return Image{};
}

bool ReadFileBytes(const std::filesystem::path& file, std::vector<unsigned char>& bytes,
                   std::string& error) {
    const std::string name = FileName(file);
    // Never a plain stream: opening a FIFO waits for a writer, which would
    // hold an import (and whoever waits on it) for ever; a folder, FIFO or
    // device is refused before a byte is read.
    switch (ReadRegularFileBytes(file, kMaxFileBytes, bytes)) {
        case FileReadState::Read:
            // An empty file reads without trouble but holds nothing to decode, so it is refused
            // here with its own sentence.
            if (!bytes.empty()) return true;
            error = name + " está vazio.";
            return false;
        case FileReadState::TooLarge:
            error = name + " passa de 256 MB.";
            return false;
        case FileReadState::NotRegular:
            error = FileReadRefusal(file, FileReadState::NotRegular, kMaxFileBytes);
            return false;
        default:  // missing, or a file that would not open
            error = "Não foi possível ler: " + name;
            return false;
    }
}

Image ReadMaterialImage(const std::filesystem::path& file, std::string& error, int maximumSide) {
    const std::string name = FileName(file);
    if (!IsMaterialImageExtension(ImageExtension(name))) {
        error = WrongTypeText(name);
        return Image{};
    }
    std::vector<unsigned char> bytes;
    if (!ReadFileBytes(file, bytes, error)) return Image{};
    // The cast cannot overflow, as ReadFileBytes refuses anything above 256 MiB.
    return DecodeMaterialImage(name, bytes.data(), int(bytes.size()), error, maximumSide);
}

// The array order is fixed: normal, roughness, occlusion. The inputs stay untouched and the caller
// frees the result.
Image PackMaterialData(const std::array<Image, 3>& maps) {
    // Width and height grow separately, so 2048 x 1024 and 1024 x 2048 pack into 2048 x 2048. With
    // no maps at all the result is a single texel of defaults.
    int width = 1, height = 1;
    for (const Image& map : maps) {
        if (map.data == nullptr) continue;
        width = std::max(width, map.width);
        height = std::max(height, map.height);
    }
    // The fill shows through wherever a map is absent: 128, 128 is a normal pointing straight out
    // of the surface, and 217 is a roughness of about 0.85.
    Image packed = SolidImage(width, height, Color{128, 128, 217, 255});
    if (packed.data == nullptr) return packed;
    auto* out = static_cast<unsigned char*>(packed.data);
    const std::size_t texels = std::size_t(width) * std::size_t(height);
    for (std::size_t slot = 0; slot < maps.size(); ++slot) {
        if (maps[slot].data == nullptr) continue;
        Image copy = CopyImage(maps[slot]);
        if (copy.width != width || copy.height != height) ResizeImage(&copy, width, height);
        ConvertImage(&copy, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        // A map that could not be brought to the packed size and layout
        // leaves its channels at the defaults rather than be misread.
        if (copy.data != nullptr && copy.width == width && copy.height == height &&
            copy.format == PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) {
            const auto* in = static_cast<const unsigned char*>(copy.data);
            for (std::size_t i = 0; i < texels; ++i) {
                if (slot == 0) {
                    out[4 * i] = in[4 * i];
                    out[4 * i + 1] = in[4 * i + 1];
                } else {
                    // Slot 1 writes blue and slot 2 alpha, both from red, which in a converted
                    // grey map holds the grey value.
                    out[4 * i + (slot == 1 ? 2 : 3)] = in[4 * i];
                }
            }
        }
        FreeImage(copy);
    }
    return packed;
}

}  // namespace quorin::core
