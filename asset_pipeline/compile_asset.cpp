/*
 * Turns an import request or an already imported model into one package folder: payload, optional
 * source copies, manifest. Both entry points go through Begin and meet in CompileModel, which
 * processes in memory first and touches the library only once that has succeeded. It then takes
 * the path lock, fills a staging folder (the new package's own folder, or one beside the package
 * being replaced), writes the manifest last and, for a replacement, swaps folders by renaming.
 * Helpers put their sentence in a local string that is copied to the caller's error on failure.
 */
#include "asset_pipeline/compile_asset.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "asset_pipeline/asset_descriptor.h"
#include "asset_pipeline/character_process.h"
#include "asset_pipeline/fbx_to_glb.h"
#include "asset_pipeline/import_model.h"
#include "asset_pipeline/tree_id.h"
#include "core/foundation/asset_bundle_storage.h"
#include "core/foundation/durable_write.h"
#include "core/foundation/fnv.h"
#include "core/foundation/path_text.h"
#include "core/platform/file_lock.h"
#include "core/platform/local_date.h"
#include "core/platform/paths.h"
#include "core/rhi/image.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;

enum class Presence { Absent, Present, Unknown };

// Whether something is at the path; Unknown when its status cannot be read,
// in which case nothing there may be removed or replaced.
Presence PresenceOf(const fs::path& path) {
    // symlink_status does not follow links, so a dangling link still counts as Present and its
    // name as taken.
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    // A missing path may be reported as an error code or as a not_found status, depending on the
    // library, so both forms must map to Absent. Other errors, such as denied access, stay
    // Unknown.
    if (ec)
        return ec == std::errc::no_such_file_or_directory ? Presence::Absent : Presence::Unknown;
    return status.type() == fs::file_type::not_found ? Presence::Absent : Presence::Present;
}

// Removal errors are dropped on purpose here: callers find out from the create or rename that
// follows, or are already reporting another failure.
void RemoveFolder(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
}

std::string UnreadableFolder(const fs::path& folder) {
    return "Não foi possível ler o estado da pasta " + Utf8Of(folder) +
           "; nada foi apagado nem substituído.";
}

// The lock file every compile writing `destination` holds while it writes:
// in the private temporary folder, named by the hash of the folder's path.
bool LockPackagePath(const fs::path& destination, platform::ExclusiveFileLock& lock,
                     std::string& error) {
    // Taking the lock creates the shared lock folder if needed; an existing one is fine. The error
    // code is not checked because Lock reports its own failure when the file cannot be used.
    fs::path folder;
    if (!platform::PrivateTempFolder(folder, error)) return false;
    folder /= "quorin-travas";
    std::error_code ec;
    fs::create_directory(folder, ec);
    // Two spellings of one folder must hash alike or their writers would not exclude each other.
    // weakly_canonical also accepts a destination that does not exist yet; if it fails, a purely
    // textual absolute path stands in. A hash collision would only make two unrelated packages
    // wait for each other.
    fs::path identity = fs::weakly_canonical(destination, ec);
    if (ec) identity = fs::absolute(destination, ec).lexically_normal();
    const std::u8string text = identity.generic_u8string();
    const std::uint64_t hash = Fnv1a64(text.data(), text.size(), FnvSeed);
    return lock.Lock(folder / (HashDigits(hash) + ".lock"), error);
}

// Builds the n-th candidate from the previous one. For n = 2 the whole id is the base, so
// rocha_velha gives rocha_velha_2; from n = 3 the last suffix is cut first, giving rocha_velha_3
// and not rocha_velha_2_3. An underscore in first position is not a cut point, since the base
// would be empty.
std::string NextId(const std::string& id, int n) {
    std::string base = id;
    const std::size_t cut = id.rfind('_');
    if (n > 2 && cut != std::string::npos && cut != 0) base = id.substr(0, cut);
    // The numbered id must still be a valid id (48 characters at most), or the
    // library would refuse the package it names.
    const std::string suffix = "_" + std::to_string(n);
    // A 48-character id with suffix _2 is shortened to 46 characters, so the result is again
    // exactly 48.
    if (base.size() + suffix.size() > 48) base.resize(48 - suffix.size());
    return base + suffix;
}

// A new package: the first free id from `id` on, claimed by creating its
// folder, so two compiles never pick the same one.
bool ClaimNewFolder(const fs::path& library, std::string& id, platform::ExclusiveFileLock& lock,
                    fs::path& destination, std::string& error) {
    std::error_code ec;
    fs::create_directories(library, ec);
    // Counting starts at 2 because the first round tries the id as given; NextId then makes the
    // second candidate. On success the lock stays held for the caller, and id and destination name
    // the folder that was claimed.
    for (int n = 2;; ++n) {
        destination = library / id;
        if (!LockPackagePath(destination, lock, error)) return false;
        // create_directory returns false without an error when the folder already exists, so only
        // a true result proves that this call made it.
        if (fs::create_directory(destination, ec) && !ec) return true;
        const Presence presence = PresenceOf(destination);
        if (presence == Presence::Unknown) {
            error = UnreadableFolder(destination);
            return false;
        }
        // Nothing is there and it still could not be created, for example in a read-only library.
        // Another id would fail the same way, so stopping here keeps the loop from running
        // forever.
        if (presence == Presence::Absent) {
            error = "Não foi possível criar a pasta " + Utf8Of(destination) + ".";
            return false;
        }
        // The name is taken. Its lock is given up before the same lock object is used for the next
        // candidate.
        lock.Unlock();
        id = NextId(id, n);
    }
}

bool WriteBytes(const fs::path& path, const void* data, std::size_t size) {
    const std::string content(static_cast<const char*>(data), size);
    return WriteFileDurably(path, content, FileEncoding::Binary).code == 0;
}

// A file kept in "fonte" and its name there, relative to that folder.
struct KeptFile {
    fs::path source;
    fs::path name;
};

// The file's path relative to `folder` when it lies inside it, else empty: a
// name that climbs out, or sits on another drive or root, has no place below
// "fonte" that the model's own reference would reach.
fs::path NameInside(const fs::path& file, const fs::path& folder) {
    // A model given by bare file name has an empty parent path; the dot lets its neighbours still
    // be made relative to it. With folder modelos, modelos/tex/a.png yields tex/a.png, while
    // outros/a.png yields ../outros/a.png and is rejected below.
    const fs::path base = folder.empty() ? fs::path(".") : folder.lexically_normal();
    const fs::path relative = file.lexically_normal().lexically_relative(base);
    if (relative.empty() || relative.has_root_path()) return {};
    for (const fs::path& part : relative) {
        if (part == ".." || part == "." || part.empty()) return {};
    }
    return relative;
}

// The sources under their file names, then every file the import read under
// its name relative to the model's folder, so the kept model finds them where
// it names them. A file from outside that folder is kept under its file name
// when no other kept file has it; a later file of the same name replaces an
// earlier one.
std::vector<KeptFile> FilesToKeep(const std::vector<fs::path>& sources, const ImportedModel& model,
                                  const std::vector<fs::path>& textureFiles) {
    // The order of the list matters, because KeepSources copies it front to back and overwrites.
    // Only an identical pair of source and name is dropped; one file may be kept under two names,
    // as picked and as the model refers to it.
    std::vector<KeptFile> kept;
    auto add = [&kept](const fs::path& source, const fs::path& name) {
        for (const KeptFile& known : kept)
            if (known.source == source && known.name == name) return;
        kept.push_back({source, name});
    };
    for (const fs::path& source : sources) add(source, source.filename());
    std::vector<fs::path> read = model.readFiles;
    for (const fs::path& texture : textureFiles)
        if (std::find(read.begin(), read.end(), texture) == read.end()) read.push_back(texture);
    const fs::path folder = model.source.parent_path();
    // Files from outside wait until the inside ones have their names, so they cannot take a name
    // the model refers to.
    std::vector<fs::path> outside;
    for (const fs::path& file : read) {
        const fs::path name = NameInside(file, folder);
        if (name.empty())
            outside.push_back(file);
        else
            add(file, name);
    }
    for (const fs::path& file : outside) {
        const fs::path name = file.filename();
        bool taken = name.empty();
        for (const KeptFile& known : kept) taken = taken || known.name == name;
        if (!taken) add(file, name);
    }
    return kept;
}

bool KeepSources(const std::vector<KeptFile>& list, const fs::path& folder, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) {
        error = "Não foi possível criar a pasta " + Utf8Of(folder) + ".";
        return false;
    }
    for (const KeptFile& file : list) {
        const fs::path& source = file.source;
        // Entries that are missing or are not regular files are skipped without failing the
        // compile.
        if (!fs::is_regular_file(source, ec)) continue;
        const fs::path target = folder / file.name;
        // copy_file reports an error when source and target are the same file, so that case counts
        // as already kept. The target usually does not exist yet and equivalent may then set an
        // error, which is cleared before the copy.
        const bool same = fs::equivalent(source, target, ec);
        if (!ec && same) continue;
        ec.clear();
        if (file.name.has_parent_path()) fs::create_directories(target.parent_path(), ec);
        if (!ec) fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error = "Não foi possível copiar " + Utf8Of(source.filename()) + " para a pasta fonte.";
            return false;
        }
    }
    return true;
}

// Encoded textures are written byte for byte, with no second lossy pass; raw ones are encoded as
// PNG. Returns false on empty or wrongly sized data as well as on a failed write.
bool WriteImage(const BundleTexture& texture, const fs::path& path) {
    if (texture.encoding != TextureEncodingRaw) {
        return !texture.bytes.empty() &&
               WriteBytes(path, texture.bytes.data(), texture.bytes.size());
    }
    // Raw pixels are four bytes each, so a 2 by 2 texture must hold exactly 16 bytes; otherwise
    // the encoder would work from dimensions the buffer does not match.
    if (texture.bytes.size() !=
        static_cast<std::size_t>(texture.width) * static_cast<std::size_t>(texture.height) * 4) {
        return false;
    }
    Image image;
    // The Image only borrows the texture's bytes, so it is not unloaded here. The encoded buffer
    // is the one allocation to free, and freeing null is harmless.
    image.data = const_cast<std::uint8_t*>(texture.bytes.data());
    image.width = texture.width;
    image.height = texture.height;
    image.mipmaps = 1;
    image.format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
    int size = 0;
    unsigned char* png = EncodeImage(image, ".png", &size);
    const bool written =
        png != nullptr && size > 0 && WriteBytes(path, png, static_cast<std::size_t>(size));
    std::free(png);
    return written;
}

// True means refused, with the reason in error; an accepted request leaves error as it was.
bool RequestRefused(const CompileRequest& request, std::string& error) {
    if (request.libraryFolder.empty()) {
        error = "Escolha a pasta da biblioteca onde o asset vai ficar.";
        return true;
    }
    if (request.sources.empty()) {
        error = "Nenhum arquivo foi escolhido para compilar.";
        return true;
    }
    return false;
}

// Everything after the import: the model is only read, so whoever imported
// it may keep it, and the package is the same whether the import ran here
// or earlier.
bool CompileModel(const CompileRequest& request, const ImportedModel& model, CompileResult& result,
                  std::string& error, const CompileProgress& progress) {
    auto report = [&](const char* label, float fraction) {
        if (progress) progress(label, fraction);
    };
    // The requested id is used only when valid, otherwise one is made from the display name. The
    // result is still provisional: without replace, ClaimNewFolder may number it.
    std::string id = ValidAssetId(request.id) ? request.id : TreeIdFromName(request.name);
    if (id == "arvore") id = "objeto";
    // Callees write here instead of into error, which lets error stay untouched when the compile
    // succeeds.
    std::string failure;
    for (const ImportedTexture& texture : model.textures) {
        if (texture.file.empty()) continue;
        bool listed = false;
        for (const fs::path& known : result.textureFiles) listed = listed || known == texture.file;
        if (!listed) result.textureFiles.push_back(texture.file);
    }

    const bool image = model.kind == SourceKind::ImageFile;
    // Only GLB and FBX models can take the character path, and a skeleton or an animation alone is
    // enough. Everything else goes through ProcessModel.
    const bool character =
        (model.kind == SourceKind::GlbFile || model.kind == SourceKind::FbxFile) &&
        (model.skeletons > 0 || model.animations > 0);
    const std::string assetClass = image ? std::string("textura") : request.assetClass;
    // An image is compiled as a texture whatever class was asked for. The request's own options
    // survive only if they were already meant for that class; otherwise the texture class supplies
    // them.
    const ProcessOptions options =
        image && request.assetClass != "textura" ? OptionsForClass("textura") : request.options;

    report("Processando", 0.4f);
    AssetBundle bundle;
    bool useRawGlb = false;
    if (character) {
        bool processed = false;
        if (model.kind == SourceKind::FbxFile) {
            // The FBX is converted into a temporary GLB of its own (a unique
            // name, so compiles of one id at once never share it), read back
            // and processed like a GLB character; the file goes on every path.
            fs::path folder;
            std::string ignored;
            platform::PrivateTempFolder(folder, ignored);
            folder /= "quorin-personagem";
            std::error_code ec;
            fs::create_directories(folder, ec);
            const fs::path temporary = UniqueGlbPath(folder, id);
            if (temporary.empty()) {
                error = "Não foi possível criar o GLB temporário do personagem.";
                return false;
            }
            // Declared after the path it refers to, so it is destroyed first and deletes the file
            // on success and on each early return. Deletion errors are ignored.
            struct Remove {
                const fs::path& path;
                ~Remove() {
                    std::error_code e;
                    fs::remove(path, e);
                }
            } remove{temporary};
            if (!ConvertAnimatedFbx(model, temporary, failure)) {
                error = failure;
                return false;
            }
            ImportedModel converted;
            if (!ImportModel({temporary}, converted, failure)) {
                error = failure;
                return false;
            }
            processed = ProcessCharacter(temporary, converted, options, bundle, result.report,
                                         useRawGlb, failure);
            converted.Release();
        } else {
            processed = ProcessCharacter(model.source, model, options, bundle, result.report,
                                         useRawGlb, failure);
        }
        if (!processed) {
            error = failure;
            return false;
        }
        // An FBX bundle was built from the temporary GLB, so name and hash are taken from the
        // original model here, matching what the manifest records.
        bundle.source = model.name;
        bundle.sourceHash = model.sourceHash;
        if (useRawGlb) {
            // The GLB ships unprocessed, so a partly filled bundle and its report are discarded.
            // Source and final triangle counts are then equal, and the notes of the abandoned
            // attempt disappear with the report.
            bundle = AssetBundle();
            result.report = ProcessReport();
            result.report.sourceTriangles = model.Triangles();
            result.report.triangles = model.Triangles();
            result.report.vertices = model.Vertices();
        }
    } else if (!ProcessModel(model, options, bundle, result.report, failure)) {
        error = failure;
        return false;
    }
    // Also guards the later uses of textures[0] for an image package.
    if (image && bundle.textures.empty()) {
        error = "A imagem não pôde ser lida.";
        return false;
    }

    report("Gravando", 0.8f);
    platform::ExclusiveFileLock lock;
    fs::path destination;
    fs::path staging;
    bool replacement = false;
    // The lock comes before the first look at the folder, so another compile cannot change what is
    // found here. It also covers the .tmp and .old neighbours, whose names derive from the same
    // id.
    if (request.replace) {
        destination = request.libraryFolder / id;
        if (!LockPackagePath(destination, lock, failure)) {
            error = failure;
            return false;
        }
        const Presence presence = PresenceOf(destination);
        if (presence == Presence::Unknown) {
            error = UnreadableFolder(destination);
            return false;
        }
        replacement = presence == Presence::Present;
        // With nothing to replace, the package is built directly under its final name. Otherwise
        // the old one stays in place until the swap, so sources picked from its own fonte folder
        // can still be copied.
        staging = replacement ? request.libraryFolder / (id + ".tmp") : destination;
        const Presence leftover = PresenceOf(staging);
        if (leftover == Presence::Unknown) {
            error = UnreadableFolder(staging);
            return false;
        }
        // A staging folder left by an interrupted compile must go, or its stale files would end up
        // in the new package.
        if (leftover == Presence::Present) RemoveFolder(staging);
        std::error_code ec;
        fs::create_directories(staging, ec);
        if (ec || !fs::is_directory(staging, ec)) {
            error = "Não foi possível criar a pasta " + Utf8Of(staging) + ".";
            return false;
        }
    } else {
        if (!ClaimNewFolder(request.libraryFolder, id, lock, destination, failure)) {
            error = failure;
            return false;
        }
        staging = destination;
    }
    // Deletes only what this compile has been writing: the claimed or staged folder. An old
    // package being replaced is not touched.
    auto fail = [&](std::string sentence) {
        RemoveFolder(staging);
        error = std::move(sentence);
        return false;
    };

    // File names are derived only now, because claiming a folder may have changed the id.
    const std::string bundleName = id + ".qrnasset";
    // A processed model is named after the id. A raw GLB keeps its source file name, while a raw
    // FBX becomes id.glb, since what ships is its conversion.
    const std::string modelName = !useRawGlb                          ? bundleName
                                  : model.kind == SourceKind::FbxFile ? id + ".glb"
                                                                      : model.name;
    const std::string imageName = id + (image && !bundle.textures.empty() &&
                                                bundle.textures[0].encoding == TextureEncodingJpeg
                                            ? ".jpg"
                                            : ".png");
    if (image) {
        if (!WriteImage(bundle.textures[0], staging / imageName)) {
            return fail("Não foi possível gravar a imagem " + imageName + ".");
        }
    } else if (useRawGlb && model.kind == SourceKind::FbxFile) {
        // Converted a second time, straight into the package: the first temporary GLB was deleted
        // when its block ended.
        if (!ConvertAnimatedFbx(model, staging / modelName, failure)) return fail(failure);
    } else if (useRawGlb) {
        std::error_code ec;
        fs::copy_file(model.source, staging / model.name, fs::copy_options::overwrite_existing, ec);
        if (ec) return fail("Não foi possível guardar o GLB animado no pacote.");
    } else if (!SaveAssetBundle(staging / bundleName, bundle, failure)) {
        return fail(failure);
    }

    if (request.keepSources &&
        !KeepSources(FilesToKeep(request.sources, model, result.textureFiles), staging / "fonte",
                     failure)) {
        return fail(failure);
    }

    // The counts come from the report, which in the raw GLB case holds the untouched model's
    // totals.
    PackageFacts facts;
    facts.image = image;
    facts.character = character;
    facts.id = id;
    facts.name = request.name;
    facts.imageFile = imageName;
    facts.modelFile = modelName;
    facts.size = request.size;
    facts.collision = request.collision;
    facts.pivot = request.pivot;
    facts.assetClass = assetClass;
    facts.source = model.name;
    facts.sourceHash = model.sourceHash;
    facts.date = platform::LocalDateText();
    facts.triangles = result.report.triangles;
    facts.vertices = result.report.vertices;
    facts.hullVertices = result.report.hullVertices;
    facts.triangleBudget = options.triangleBudget;
    facts.textureBudget = options.textureBudget;
    facts.extraKeys = request.extraKeys;
    facts.keptKeys = request.keptKeys;
    // Written after payload and sources, so a package folder gains its manifest only once the rest
    // is in place.
    if (!SaveManifest(staging / PackageManifestName, BuildPackageManifest(facts))) {
        return fail("Não foi possível gravar o manifesto do asset.");
    }

    // Swaps in two renames: pedra becomes pedra.old, then pedra.tmp becomes pedra. The old folder
    // is moved aside first because a rename cannot land on a folder with content. Between the two
    // steps the final name is briefly absent.
    if (replacement) {
        const fs::path old = request.libraryFolder / (id + ".old");
        const Presence leftover = PresenceOf(old);
        if (leftover == Presence::Unknown) return fail(UnreadableFolder(old));
        if (leftover == Presence::Present) RemoveFolder(old);
        std::error_code ec;
        fs::rename(destination, old, ec);
        if (ec)
            return fail("Não foi possível afastar a pasta antiga de " + id + " para substituí-la.");
        fs::rename(staging, destination, ec);
        if (ec) {
            std::error_code back;
            // Puts the old package back before fail deletes the staged one; an error in this
            // rename is not reported separately.
            fs::rename(old, destination, back);
            return fail("Não foi possível colocar a nova pasta de " + id + " no lugar.");
        }
        RemoveFolder(old);
    }
    // Released only after the .old folder has been dealt with, since the next writer of this
    // package uses the same side names.
    lock.Unlock();

    result.id = id;
    result.manifestPath = destination / PackageManifestName;
    if (!image) result.modelPath = destination / modelName;
    auto append = [&](const std::string& text) {
        if (!result.notes.empty()) result.notes.push_back(' ');
        result.notes += text;
    };
    // Report notes come first, then import warnings, joined by single blanks. For a raw GLB the
    // report was reset and the warnings are skipped, so notes stays empty.
    for (const std::string& note : result.report.notes) append(note);
    if (!useRawGlb) {
        for (const std::string& warning : model.warnings) append(warning);
    }
    report("Pronto", 1.0f);
    return true;
}

// What both entry points do before the model is at hand: a clean result, the
// request checked, and the first step shown.
bool Begin(const CompileRequest& request, CompileResult& result, std::string& error,
           const CompileProgress& progress) {
    // Resetting matters for a reused result: CompileModel appends to textureFiles and notes and
    // would otherwise mix two compiles.
    result = CompileResult();
    if (RequestRefused(request, error)) return false;
    if (progress) progress("Importando", 0.1f);
    return true;
}

}  // namespace

bool CompileAsset(const CompileRequest& request, CompileResult& result, std::string& error,
                  const CompileProgress& progress) {
    if (!Begin(request, result, error, progress)) return false;
    // Released on every return: the textures' pixels and a ZIP's unpack folder.
    ImportedModel model;
    // Declared after the model, so it runs while the model is still alive, and only after
    // CompileModel has returned, which still reads pixels and copies source files.
    struct Release {
        ImportedModel& model;
        ~Release() { model.Release(); }
    } release{model};
    std::string failure;
    if (!ImportModel(request.sources, model, failure)) {
        error = failure;
        return false;
    }
    return CompileModel(request, model, result, error, progress);
}

// Does not release the model, so a caller can compile it again with another request.
bool CompileImported(const CompileRequest& request, const ImportedModel& model,
                     CompileResult& result, std::string& error, const CompileProgress& progress) {
    if (!Begin(request, result, error, progress)) return false;
    return CompileModel(request, model, result, error, progress);
}

}  // namespace quorin::core
