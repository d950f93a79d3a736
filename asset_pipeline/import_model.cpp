/*
 * Turns the chosen paths into one imported model or, when no model is among them, one image. Run
 * does the work in order: it refuses sources that are not regular files, lists them, unpacks ZIP
 * entries into a fresh temporary folder, picks one candidate by kind and size, and passes its
 * bytes to the matching reader. The folder is recorded in the model and stays after a successful
 * import, while ImportModel releases the model after a failed one. The only state shared between
 * calls is the counter that keeps folder names apart.
 */
#include "asset_pipeline/import_model.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <system_error>

#include "asset_pipeline/import_gltf.h"
#include "asset_pipeline/import_helpers.h"
#include "asset_pipeline/import_obj.h"
#include "asset_pipeline/material_sources.h"
#include "core/foundation/fnv.h"
#include "core/foundation/path_text.h"
#include "core/foundation/regular_file.h"
#include "core/platform/paths.h"
#include "core/rhi/material_maps.h"

namespace quorin::core {

namespace {

// Atomic so that imports running at once draw different numbers. The clock value in the name
// separates processes, whose counters all start at 0.
std::atomic<std::uint32_t> unpackCounter{0};

// A fresh, empty folder inside `root`, or an empty path after 100 tries.
std::filesystem::path NewUnpackFolder(const std::filesystem::path& root) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::uint32_t n = unpackCounter.fetch_add(1);
        const std::int64_t t = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
        const std::filesystem::path candidate =
            root / ("pacote-" + std::to_string(t) + "-" + std::to_string(n));
        std::error_code error;
        const bool exists = std::filesystem::exists(candidate, error);
        if (exists && !error) continue;
        error.clear();
        // create_directories returns false for a folder that already exists, so if another process
        // takes the name after the check above, the loop tries a new one instead of sharing it.
        if (std::filesystem::create_directories(candidate, error) && !error) return candidate;
    }
    return {};
}

// The entry name as a relative path with no way out of the folder; empty when unsafe.
std::filesystem::path SafeRelativePath(const std::string& name) {
    // A colon could name a drive or an alternate stream, a NUL could cut the name short, and a
    // leading separator would make the path absolute.
    if (name.empty() || name.find(':') != std::string::npos ||
        name.find('\0') != std::string::npos || name[0] == '/' || name[0] == '\\')
        return {};
    std::string text = name;
    std::replace(text.begin(), text.end(), '\\', '/');
    std::filesystem::path relative;
    std::size_t at = 0;
    // Splits at each separator and drops empty and "." parts: "a//b\.\c.png" becomes a/b/c.png.
    // When the last part ends at the text's end, `at` moves one past it and the loop stops.
    while (at <= text.size()) {
        std::size_t end = text.find('/', at);
        if (end == std::string::npos) end = text.size();
        const std::string segment = text.substr(at, end - at);
        at = end + 1;
        // Refuses the whole name, even for "a/../b", which would stay inside the folder.
        if (segment == "..") return {};
        if (segment.empty() || segment == ".") continue;
        relative /= import_detail::PathFromUtf8(segment);
    }
    // A name such as "./" leaves nothing to append, so it comes back empty and the caller treats
    // it like an unsafe one.
    return relative;
}

// Extracts the archive entries and appends their paths to `files`. Any failure stops the whole
// import, and files written up to then remain in `unpacked`.
bool Unpack(const std::vector<MaterialSource>& sources, std::filesystem::path& unpacked,
            std::vector<std::filesystem::path>& files, std::string& error) {
    std::filesystem::path base;
    std::string ignored;
    const bool privateBase = platform::PrivateTempFolder(base, ignored);
    const std::filesystem::path root = UnpackDirectory();
    std::error_code failure;
    std::filesystem::create_directories(root, failure);
    std::filesystem::path fresh;
    // Without a private base no folder is attempted, and `fresh` stays empty. A failed creation of
    // the root is reported through the same branch.
    if (privateBase) fresh = NewUnpackFolder(root);
    if (fresh.empty()) {
        error = "Não foi possível criar a pasta temporária para desempacotar o ZIP em " +
                Utf8Of(root) + ".";
        return false;
    }
    // Set before anything is written, so the caller knows the folder even when a later step fails.
    unpacked = fresh;

    // Every entry is capped on its own by the ZIP reader; these caps keep the
    // whole of one import from filling the disk.
    std::uint64_t total = 0;
    std::size_t count = 0;
    // A first pass over the listed sizes alone, so a package that is too large is refused before
    // one byte is written. The totals span all archives: with a limit of 10000, two ZIPs of 6000
    // entries each fail in the second, which is the one the message names.
    for (const MaterialSource& source : sources) {
        if (source.archive.empty()) continue;
        ++count;
        total += source.entry.size;
        const std::string archive = import_detail::FileName(source.archive);
        if (count > UnpackEntryLimit) {
            error = "O pacote " + archive +
                    " traz arquivos demais: o importador desempacota até 10000 arquivos por vez.";
            return false;
        }
        if (total > UnpackByteLimit) {
            error = "O pacote " + archive +
                    " passa de 1 GB desempacotado: o importador desempacota até 1 GB por vez.";
            return false;
        }
    }

    std::vector<std::uint8_t> bytes;
    for (const MaterialSource& source : sources) {
        if (source.archive.empty()) continue;
        const std::string& name = source.entry.name;
        // The name is judged before the entry is extracted, so a refused one costs no
        // decompression and never becomes a target path.
        const std::filesystem::path relative = SafeRelativePath(name);
        if (relative.empty()) {
            error = "O pacote " + import_detail::FileName(source.archive) +
                    " traz um nome de arquivo inseguro: " + name + ".";
            return false;
        }
        if (!ExtractZipEntry(source.archive, source.entry, bytes, error)) return false;
        const std::filesystem::path target = unpacked / relative;
        // The result is not checked here, because a missing folder makes opening the file fail,
        // and that is reported below.
        std::filesystem::create_directories(target.parent_path(), failure);
        bool written = false;
        {
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            if (out) {
                out.write(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<std::streamsize>(bytes.size()));
                // Flushed before the state is read, since a full disk may only show once the
                // buffered bytes go out. The inner block closes the file before the next entry.
                out.flush();
                written = static_cast<bool>(out);
            }
        }
        if (!written) {
            error = "Não foi possível gravar " + name + " na pasta temporária " + Utf8Of(unpacked) +
                    ".";
            return false;
        }
        files.push_back(target);
    }
    return true;
}

std::uint64_t SizeOnDisk(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // file_size returns the largest possible number on error, which would win every comparison.
    // With 0, an unreadable file loses to anything that has contents.
    return error ? 0 : static_cast<std::uint64_t>(size);
}

// Fills `model` step by step and returns at the first failure, so after false it may be partly
// filled and needs the cleanup in ImportModel.
bool Run(const std::vector<std::filesystem::path>& paths, ImportedModel& model,
         std::string& error) {
    if (paths.empty()) {
        error = "Nenhum arquivo foi escolhido para importar.";
        return false;
    }
    // A source that would be opened (a model, an image, a ZIP) and is no file
    // (a FIFO, a device, a folder) is refused before anything opens it: the
    // ZIP listing, like a plain read, would wait on a FIFO until something
    // wrote into it. The model's own read judges the file again through its
    // handle.
    for (const std::filesystem::path& path : paths) {
        if (ClassifySource(path) != SourceKind::Unrecognised &&
            InspectRegularFile(path, 0) == FileReadState::NotRegular) {
            error = FileReadRefusal(path, FileReadState::NotRegular, 0);
            return false;
        }
    }
    std::vector<MaterialSource> sources;
    bool anyZip = false;
    if (!CollectMaterialSources(paths, sources, anyZip, error)) return false;

    std::vector<std::filesystem::path> files;
    // Plain files enter the list before unpacked ones, so a loose file wins over an equally large
    // one from a ZIP.
    for (const MaterialSource& source : sources)
        if (source.archive.empty()) files.push_back(source.path);
    if (anyZip && !Unpack(sources, model.unpacked, files, error)) return false;

    // The largest file of each kind; equal sizes keep the earlier one.
    struct Candidate {
        bool set = false;
        std::filesystem::path path;
        std::uint64_t size = 0;
    };
    Candidate glb, gltf, fbx, obj, image;
    std::vector<std::string> modelNames, imageNames, otherNames;
    auto offer = [](Candidate& candidate, const std::filesystem::path& path, std::uint64_t size) {
        // The flag lets a file of size 0 become the candidate when it is the first of its kind.
        if (!candidate.set || size > candidate.size) candidate = {true, path, size};
    };
    for (const std::filesystem::path& path : files) {
        const SourceKind kind = ClassifySource(path);
        const std::string name = import_detail::FileName(path);
        const std::uint64_t size = SizeOnDisk(path);
        switch (kind) {
            case SourceKind::GlbFile:
                modelNames.push_back(name), offer(glb, path, size);
                break;
            case SourceKind::GltfFile:
                modelNames.push_back(name), offer(gltf, path, size);
                break;
            case SourceKind::FbxFile:
                modelNames.push_back(name), offer(fbx, path, size);
                break;
            case SourceKind::ObjFile:
                modelNames.push_back(name), offer(obj, path, size);
                break;
            case SourceKind::ImageFile:
                imageNames.push_back(name), offer(image, path, size);
                break;
            default:
                // A path ending in ".zip" that reaches this list, such as an entry of another ZIP,
                // also lands here and is not opened again.
                otherNames.push_back(name);
                break;
        }
    }

    const Candidate* chosen = nullptr;
    SourceKind kind = SourceKind::Unrecognised;
    // Kind goes before size: a GLB of 1 MB is chosen over an FBX of 200 MB. Size only decides
    // between files of one kind.
    if (glb.set)
        chosen = &glb, kind = SourceKind::GlbFile;
    else if (gltf.set)
        chosen = &gltf, kind = SourceKind::GltfFile;
    else if (fbx.set)
        chosen = &fbx, kind = SourceKind::FbxFile;
    else if (obj.set)
        chosen = &obj, kind = SourceKind::ObjFile;

    if (chosen != nullptr) {
        std::vector<std::uint8_t> bytes;
        // The file is read once, so the hash and the reader work from the same bytes even if the
        // file changes on disk meanwhile.
        if (!ReadFileBytes(chosen->path, bytes, error)) return false;
        model.kind = kind;
        model.name = import_detail::FileName(chosen->path);
        model.source = chosen->path;
        // Must come before the reader is called, because the OBJ branch moves the buffer away.
        model.sourceHash = Fnv1a64(bytes.data(), bytes.size(), FnvSeed);
        bool read = false;
        switch (kind) {
            case SourceKind::GlbFile:
            case SourceKind::GltfFile:
                read = ImportGltf(chosen->path, bytes, model, error);
                break;
            case SourceKind::FbxFile:
                read = import_detail::ImportFbx(chosen->path, bytes, model, error);
                break;
            // Only OBJ can arrive here, since the chain above sets no kind other than these four.
            default:
                read = ImportObj(chosen->path, std::move(bytes), model, error);
                break;
        }
        if (!read) return false;
        // A reader may succeed on a document that has no triangles, so emptiness is judged here
        // for all formats alike.
        if (model.meshes.empty()) {
            error = model.name + " não tem malhas de triângulos para importar.";
            return false;
        }
        if (modelNames.size() > 1)
            model.warnings.push_back("Havia " + std::to_string(modelNames.size()) + " modelos (" +
                                     import_detail::Join(modelNames) + "); só o maior, " +
                                     model.name + ", foi usado.");
        return true;
    }

    // Reached only when no model was found. A model that fails to read ends the import and does
    // not fall back to an image.
    if (image.set) {
        std::vector<std::uint8_t> bytes;
        if (!ReadFileBytes(image.path, bytes, error)) return false;
        const std::string name = import_detail::FileName(image.path);
        std::vector<std::uint8_t> kept;
        Image decoded = import_detail::DecodeKeeping(name, bytes.data(), bytes.size(), error, kept);
        // The sentence in `error` comes from the decoder. Nothing in the model has been set for
        // the image at this point.
        if (decoded.data == nullptr) return false;
        model.kind = SourceKind::ImageFile;
        model.name = name;
        model.source = image.path;
        model.sourceHash = Fnv1a64(bytes.data(), bytes.size(), FnvSeed);
        ImportedTexture texture;
        texture.name = name;
        // The texture takes over the decoded pixels. The result is a model with one texture and no
        // meshes, which callers can tell by its kind.
        texture.image = decoded;
        texture.encoded = std::move(kept);
        model.textures.push_back(std::move(texture));
        if (imageNames.size() > 1)
            model.warnings.push_back("Havia " + std::to_string(imageNames.size()) + " imagens (" +
                                     import_detail::Join(imageNames) + "); só a maior, " + name +
                                     ", foi importada.");
        return true;
    }

    // Each file lands in one of the three name lists, so with all of them empty there were no
    // files, as with a ZIP that has no entries.
    if (otherNames.empty()) {
        error =
            "Os arquivos escolhidos não trazem nada para importar: nenhum modelo GLB, glTF, FBX ou "
            "OBJ e nenhuma imagem PNG, JPG, BMP ou TGA.";
        return false;
    }
    std::vector<std::string> items;
    // Keeps the message short: nine names become the first six followed by "mais 3", which Join
    // attaches with " e ".
    for (std::size_t i = 0; i < otherNames.size() && i < 6; ++i) items.push_back(otherNames[i]);
    if (otherNames.size() > 6) items.push_back("mais " + std::to_string(otherNames.size() - 6));
    error = "Nada importável entre os arquivos (" + import_detail::Join(items) +
            "): use GLB, glTF, FBX, OBJ ou uma imagem PNG, JPG, BMP ou TGA.";
    return false;
}

}  // namespace

SourceKind ClassifySource(const std::filesystem::path& path) {
    const std::string name = import_detail::FileName(path);
    const std::size_t dot = name.rfind('.');
    // A dot at the start marks a hidden file and not an extension, so a file named just ".glb" is
    // not recognised.
    if (dot == std::string::npos || dot == 0) return SourceKind::Unrecognised;
    std::string extension = name.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (extension == ".glb") return SourceKind::GlbFile;
    if (extension == ".obj") return SourceKind::ObjFile;
    if (extension == ".gltf") return SourceKind::GltfFile;
    if (extension == ".fbx") return SourceKind::FbxFile;
    if (extension == ".zip") return SourceKind::ZipFile;
    if (IsMaterialImageExtension(extension)) return SourceKind::ImageFile;
    return SourceKind::Unrecognised;
}

bool IsImportableExtension(const std::string& extension) {
    // The "x" gives the extension a stem, since ClassifySource rejects a name that starts with its
    // only dot. The extension must bring its own dot: "glb" would become "xglb" and fail.
    return ClassifySource(std::filesystem::path("x" + extension)) != SourceKind::Unrecognised;
}

std::filesystem::path UnpackDirectory() {
    std::filesystem::path base;
    std::string ignored;
    // The result is dropped here, so code that wants to write must ask PrivateTempFolder itself,
    // as Unpack does.
    platform::PrivateTempFolder(base, ignored);
    return base / "quorin-importar";
}

void RemoveUnpacked(const std::filesystem::path& folder) {
    // An empty path means nothing was unpacked. Otherwise the folder goes with all its contents,
    // and files that cannot be removed are left without a report.
    if (folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

bool ImportModel(const std::vector<std::filesystem::path>& sources, ImportedModel& model,
                 std::string& error) {
    // Both outputs are reset first, so warnings, textures or an error sentence from an earlier
    // call cannot mix with this one.
    model = ImportedModel{};
    error.clear();
    if (Run(sources, model, error)) return true;
    // Run may already have recorded the unpack folder or added textures before it failed, so the
    // model is released before false is returned.
    model.Release();
    return false;
}

}  // namespace quorin::core
