/*
 * Turns picked paths into uniform sources, then sizes, decodes or copies each one without the
 * caller caring whether it is a loose file or a ZIP entry. Collection fills either the path or the
 * archive and entry, and the later functions pick their branch by which of these is empty. ZIP
 * entries are extracted to memory on each use, so the archive must still be readable then. Encoded
 * images are stored under a name derived from their PNG bytes.
 */
#include "asset_pipeline/material_sources.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "asset_pipeline/import_helpers.h"
#include "core/foundation/durable_write.h"
#include "core/foundation/fnv.h"
#include "core/rhi/material_maps.h"

namespace quorin::core {

namespace {

bool WriteBytes(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t count) {
    // The explicit count keeps zero bytes inside the data from ending the content early.
    const std::string_view content(reinterpret_cast<const char*>(bytes), count);
    return WriteFileDurably(path, content, FileEncoding::Binary).code == 0;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string SourceExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // A name such as ".zip" therefore has no extension and is collected as a loose file, while
    // "wood.v2.PNG" gives ".png".
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = name.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Only ASCII letters change, so the result doesn't depend on the locale.
    return extension;
}

bool CollectMaterialSources(const std::vector<std::filesystem::path>& paths,
                            std::vector<MaterialSource>& sources, bool& anyZip,
                            std::string& error) {
    sources.clear();
    anyZip = false;
    error.clear();
    for (const std::filesystem::path& path : paths) {
        const std::string name = import_detail::FileName(path);
        if (SourceExtension(name) == ".zip") {
            std::vector<ZipEntry> entries;
            if (!ListZipEntries(path, entries, error)) return false;
            anyZip = true;
            for (ZipEntry& entry : entries) {
                // Either separator may end the folder part: "maps/wood\base.png" gives "base.png".
                const std::size_t slash = entry.name.find_last_of("/\\");
                std::string base =
                    slash == std::string::npos ? entry.name : entry.name.substr(slash + 1);
                // The "._" prefix is tested on the bare file name, the folder prefix on the full
                // entry name, so "__MACOSX/maps/a.png" is dropped although its bare name looks
                // ordinary.
                if (StartsWith(base, "._") || StartsWith(entry.name, "__MACOSX")) continue;
                MaterialSource source;
                source.name = std::move(base);
                source.archive = path;
                // Moved last, because the base name and the prefix test above still read the
                // entry's name.
                source.entry = std::move(entry);
                sources.push_back(std::move(source));
            }
            continue;
        }
        MaterialSource source;
        source.name = name;
        source.path = path;
        sources.push_back(std::move(source));
    }
    return true;
}

std::uint64_t SourceSize(const MaterialSource& source) {
    if (source.path.empty()) return source.entry.size;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(source.path, error);
    // Zero also stands for an empty file, so callers can't tell that apart from a failed size
    // query.
    return error ? 0 : static_cast<std::uint64_t>(size);
}

Image DecodeMaterialSource(const MaterialSource& source, std::string& error,
                           std::int32_t largestSide) {
    std::vector<std::uint8_t> bytes;
    if (!source.archive.empty()) {
        if (!ExtractZipEntry(source.archive, source.entry, bytes, error)) return Image{};
    } else if (!ReadFileBytes(source.path, bytes, error)) {
        return Image{};
    }
    return DecodeMaterialImage(source.name, bytes.data(), static_cast<int>(bytes.size()), error,
                               largestSide);
}

bool CopySource(const MaterialSource& source, const std::filesystem::path& destination,
                std::string& error) {
    if (!source.path.empty()) {
        std::error_code failure;
        // Overwriting must be asked for, since copy_file otherwise fails on an existing
        // destination.
        std::filesystem::copy_file(source.path, destination,
                                   std::filesystem::copy_options::overwrite_existing, failure);
        if (failure) {
            error = "Não foi possível copiar " + source.name + ".";
            return false;
        }
        return true;
    }
    std::vector<std::uint8_t> bytes;
    if (!ExtractZipEntry(source.archive, source.entry, bytes, error)) return false;
    if (!WriteBytes(destination, bytes.data(), bytes.size())) {
        error = "Não foi possível gravar " + source.name + ".";
        return false;
    }
    return true;
}

bool StoreMaterialImage(const Image& image, const std::filesystem::path& folder,
                        std::string& storedName, std::string& error) {
    int size = 0;
    // An image without pixels skips the encoder and falls into the failure branch below. The
    // returned buffer belongs to this function, so each exit after this point frees it.
    unsigned char* png = image.data != nullptr ? EncodeImage(image, ".png", &size) : nullptr;
    if (png == nullptr || size <= 0) {
        // Freeing null does nothing, so this one call covers both a null result and a buffer with
        // no usable size.
        std::free(png);
        error = "Falha ao converter a imagem para PNG.";
        return false;
    }
    // The published basis: these names were chosen before the suite's own seed.
    const std::uint64_t hash =
        Fnv1a64(png, static_cast<std::uint64_t>(size), 0xcbf29ce484222325ull);
    // The hash is written in decimal. Equal PNG bytes give equal names, so storing the same image
    // again reuses the file; changing the starting value would give known images new names.
    const std::string fileName = "material_" + std::to_string(hash) + ".png";
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure || !std::filesystem::is_directory(folder, failure)) {
        std::free(png);
        error = "Não foi possível criar a pasta assets/terrain.";
        return false;
    }
    const std::filesystem::path target = folder / fileName;
    std::error_code existsError;
    const bool exists = std::filesystem::exists(target, existsError);
    // Existence is judged by name alone, without comparing content. If the check itself fails, the
    // file is written anyway.
    if (!exists || existsError) {
        if (!WriteBytes(target, png, static_cast<std::size_t>(size))) {
            std::free(png);
            error = "Não foi possível gravar em assets/terrain.";
            return false;
        }
    }
    std::free(png);
    // Set only once the file is in place, so a failed call leaves the caller's earlier name
    // untouched.
    storedName = fileName;
    error.clear();
    return true;
}

}  // namespace quorin::core
