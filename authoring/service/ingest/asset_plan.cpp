// Import planning (which models become which packages, where) and the staged
// compile of a plan, with the sources kept beside each package in "fonte".

#include <algorithm>
#include <set>

#include "asset_pipeline/asset_descriptor.h"
#include "asset_pipeline/asset_manifest.h"
#include "asset_pipeline/compile_asset.h"
#include "asset_pipeline/import_model.h"
#include "asset_pipeline/tree_id.h"
#include "authoring/service/ingest/asset_ingest.h"
#include "authoring/service/ingest/ingest_internal.h"
#include "core/foundation/manifest.h"
#include "core/foundation/path_text.h"
#include "core/foundation/plain_text.h"

namespace quorin::authoring {

namespace {

namespace fs = std::filesystem;
using namespace ingest_detail;

// Accepts 1 to 48 characters from a-z, 0-9 and "_". Without separators, dots or drive letters, the
// value joined to the library path in PlanImport can name just one folder directly below the
// library.
bool FolderNameValid(const std::string& folder) {
    if (folder.empty() || folder.size() > 48) return false;
    return std::all_of(folder.begin(), folder.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Lists importable and refused models alike, so an error message shows the user what the inputs
// hold, e.g. "a.obj, b.obj (nao importavel)".
std::string ModelList(const InspectReport& report) {
    std::string list;
    for (const SourceModel& model : report.models) {
        if (!list.empty()) list += ", ";
        list += model.name;
        if (!model.importable) list += " (nao importavel)";
    }
    return list;
}

std::string Joined(const std::vector<std::string>& texts, const char* separator) {
    std::string out;
    for (const std::string& text : texts) {
        if (!out.empty()) out += separator;
        out += text;
    }
    return out;
}

// Looks for an exact name in the whole report before trying the looser ChoiceNamesModel, so a
// loose match on an early model cannot hide an exact match further on. The pointer returned points
// into `report` and lasts only as long as it; null means that neither pass matched.
const SourceModel* FindModel(const InspectReport& report, const std::string& source) {
    for (const SourceModel& model : report.models) {
        if (model.name == source) return &model;
    }
    for (const SourceModel& model : report.models) {
        if (ChoiceNamesModel(source, model.name)) return &model;
    }
    return nullptr;
}

// Asks about the entry itself and not what a link points to, so a link whose target is gone still
// counts as existing and its name as occupied.
bool Exists(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    return !ec && fs::exists(status);
}

// Sets the message and returns false, so that a caller can refuse in a single return statement.
bool PlanFailure(std::string& error, std::string text) {
    error = std::move(text);
    return false;
}

}  // namespace

// Maps the ids found below `root` to their folders, for PlanImport to detect collisions and to
// find the package to replace. A missing root gives an empty map, and a read error ends the walk
// with what was found up to there.
KnownPackages PackagesIn(const fs::path& root) {
    KnownPackages found;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return found;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code kind;
        if (!it->is_directory(kind) || kind) continue;
        const fs::path manifestPath = it->path() / core::PackageManifestName;
        std::error_code regular;
        if (!fs::is_regular_file(manifestPath, regular)) continue;
        // Turned off before the manifest is loaded, so a folder with an unreadable manifest is
        // closed to the walk too. Going inside would reach the manifests of the older versions
        // stored in a package and report them as packages.
        it.disable_recursion_pending();
        core::Manifest manifest;
        if (!core::LoadManifest(manifestPath, manifest)) continue;
        const std::string id = manifest.Text("id", "");
        if (!id.empty()) found.emplace(id, it->path());
    }
    return found;
}

// Turns the request into one StagedPackage per choice, each with its final id and destination;
// nothing is written to disk here. On false, `plan` may already hold the choices handled before
// the failing one, so it is to be used only after true.
bool PlanImport(const IngestPaths& paths, const ImportRequest& request, const InspectReport& report,
                const KnownPackages& known, std::vector<StagedPackage>& plan, std::string& error) {
    plan.clear();
    if (!FolderNameValid(request.folder)) {
        return PlanFailure(
            error,
            "folder precisa ser um nome de pasta com letras minusculas, numeros e _ (ate 48).");
    }
    // A copy, because a request without a selection gets its single choice added below.
    std::vector<ImportChoice> choices = request.select;
    if (choices.empty()) {
        std::vector<const SourceModel*> importable;
        for (const SourceModel& model : report.models) {
            if (model.importable) importable.push_back(&model);
        }
        // With nothing to import, the reasons found by the inspection are the useful answer, so
        // the problems of the models are gathered into one message.
        if (importable.empty()) {
            std::vector<std::string> items;
            for (const SourceModel& model : report.models) {
                for (const std::string& problem : model.problems) {
                    items.push_back(model.name + ": " + problem);
                }
            }
            return PlanFailure(
                error, "Nenhum modelo importavel" +
                           (items.empty() ? std::string() : ": " + Joined(items, "; ")) + ".");
        }
        if (importable.size() > 1) {
            return PlanFailure(error, "Ha " + core::DecimalText(importable.size()) +
                                          " modelos importaveis (" + ModelList(report) +
                                          "): escolha com select quais compilar.");
        }
        // The empty name and id send this choice through the same defaults as a selected one that
        // gives neither.
        choices.push_back({importable[0]->name, "", ""});
    }
    // Tested after the default choice is added, so a replace that names no model still works when
    // exactly one is importable.
    if (request.replace && choices.size() != 1) {
        return PlanFailure(error, "replace substitui um pacote por vez: escolha um modelo so.");
    }

    // Ids that may not be used again: first those in the library, then the ones this plan hands
    // out. Without the second group, two choices whose names give the same id would be sent to the
    // same folder.
    std::set<std::string> taken;
    for (const auto& [id, folder] : known) taken.insert(id);
    for (const ImportChoice& choice : choices) {
        const SourceModel* model = FindModel(report, choice.source);
        if (model == nullptr) {
            return PlanFailure(error, "Nao ha modelo " + choice.source +
                                          " nas entradas; ha: " + ModelList(report) + ".");
        }
        if (!model->importable) {
            return PlanFailure(error, model->name + " nao pode ser importado: " +
                                          Joined(model->problems, "; ") + ".");
        }
        StagedPackage package;
        package.source = model->name;
        package.sourceFile = model->file;
        package.resources = SourceResources(model->file, &paths);
        package.inspected = model->inspected;
        package.name = !choice.name.empty()
                           ? choice.name
                           : core::Utf8Of(core::PathFromUtf8(model->name).filename().stem());
        // The id given in the choice is validated, and an empty one is derived from the package
        // name. Whether it was derived decides what a collision does further down.
        std::string id = choice.id;
        if (!id.empty() && !core::ValidAssetId(id)) {
            return PlanFailure(error,
                               "id " + id + " invalido: use letras minusculas, numeros e _.");
        }
        const bool derived = id.empty();
        if (derived) id = core::TreeIdFromName(package.name);
        // Applies to given ids as well as derived ones: an empty id or "arvore" becomes "objeto"
        // before the library is searched.
        if (id.empty() || id == "arvore") id = "objeto";

        // The destination is the folder the package already has, wherever it lies in the library;
        // request.folder has been validated but does not move it.
        if (request.replace) {
            auto it = known.find(id);
            if (it == known.end() || it->second.empty()) {
                return PlanFailure(error,
                                   "Nao ha pacote " + id + " na biblioteca para substituir.");
            }
            package.destination = it->second;
            package.replaces = true;
            // A replacement that gives no name keeps the one the package has in the library. If
            // the manifest does not load or has no "nome", the name taken from the model's file
            // stays.
            if (choice.name.empty()) {
                core::Manifest manifest;
                if (core::LoadManifest(package.destination / core::PackageManifestName, manifest)) {
                    package.name = manifest.Text("nome", package.name);
                }
            }
        } else {
            if (taken.count(id) != 0) {
                // An id the user typed is never changed silently, so a collision is an error. A
                // derived one is ours to adjust and gets a number instead.
                if (!derived) {
                    return PlanFailure(error, "Ja ha um asset " + id +
                                                  " na biblioteca. Use replace para substituir (a "
                                                  "versao atual fica guardada) ou outro id.");
                }
                // Counting starts at 2 because the bare id is the first: with "casa" and "casa_2"
                // taken, the result is "casa_3". The loop ends because `taken` is finite.
                for (std::uint64_t suffix = 2;; ++suffix) {
                    const std::string next = id + "_" + core::DecimalText(suffix);
                    if (taken.count(next) == 0) {
                        id = next;
                        break;
                    }
                }
            }
            package.destination = paths.library / core::PathFromUtf8(request.folder) / id;
            // The ids in `known` come from manifests, so a folder without a loadable one can hold
            // this name unnoticed. Refusing here avoids compiling a package that could not be put
            // in place.
            if (Exists(package.destination)) {
                return PlanFailure(error, "A pasta " + core::Utf8Of(package.destination) +
                                              " ja existe sem ser um pacote do catalogo.");
            }
        }
        package.id = id;
        // Recorded before the next choice is looked at, so that a later one in the same request
        // sees this id as taken.
        taken.insert(id);
        plan.push_back(std::move(package));
    }
    return true;
}

namespace {

// Copies one file under fonte/<relative>, creating its folders; overwriting.
bool KeepSource(const fs::path& from, const fs::path& to) {
    // An error in creating the folders needs no test of its own: the copy then fails and reports
    // through the same `ec`.
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

std::string ResourceText(const fs::path& resource) { return Generic(resource); }

// The inspection read the model file alone; the compile reads it with its
// resources, which choose another file only when one of them is a model or
// an archive. Then, or when a file read has changed since, it reads again.
bool ReadStillHolds(const StagedPackage& package, const InspectedModel& inspected) {
    // The inspected model is of use only if it was read from the very path the plan compiles.
    if (inspected.model.source != package.sourceFile) return false;
    for (const fs::path& resource : package.resources) {
        const core::SourceKind kind = core::ClassifySource(resource);
        if (kind != core::SourceKind::Unrecognised && kind != core::SourceKind::ImageFile) {
            return false;
        }
    }
    return inspected.Unchanged();
}

}  // namespace

// Compiles the packages one after another into `stage`, writing results into their entries.
// Without keepGoing, the first failure sets `error` and ends the job. With it, failed packages go
// to `failed` and `packages` is cut down to those that compiled; false then means that none did,
// that the job was cancelled or that the stage could not be made.
bool CompileStaged(const ImportRequest& request, std::vector<StagedPackage>& packages,
                   const fs::path& stage, const IngestCancelled& cancelled,
                   const IngestProgress& progress, std::string& error, bool keepGoing,
                   std::vector<StagedPackage>* failed, const IngestPaths* gate) {
    std::error_code made;
    fs::create_directories(stage, made);
    std::error_code folder;
    if (made || !fs::is_directory(stage, folder)) {
        error = "Nao foi possivel criar o estagio " + core::Utf8Of(stage) + ".";
        return false;
    }
    // With keepGoing an empty list falls through to the end, where having nothing compiled is
    // reported as an error.
    if (packages.empty() && !keepGoing) return true;

    const std::size_t count = packages.size();
    std::vector<StagedPackage> compiled;
    for (std::size_t i = 0; i < count; ++i) {
        // Looked at before each package, and ends the job even with keepGoing. `packages` then
        // keeps its full list, including entries already compiled or failed.
        if (cancelled && cancelled()) {
            error = "cancelado";
            return false;
        }
        StagedPackage& package = packages[i];
        // Tells packages apart in the progress text, e.g. " (2 de 3)" for i = 1; a lone package
        // needs no label.
        const std::string label =
            count == 1 ? std::string()
                       : " (" + core::DecimalText(i + 1) + " de " + core::DecimalText(count) + ")";

        core::CompileRequest compile;
        // The model goes first, then its resources, which are stored relative to the model's
        // folder and must be joined to it again here.
        compile.sources.push_back(package.sourceFile);
        for (const fs::path& resource : package.resources) {
            compile.sources.push_back(package.sourceFile.parent_path() / resource);
        }
        compile.name = package.name;
        compile.id = package.id;
        // The output goes to the stage, so the library stays untouched until PublishStaged renames
        // the result into it. Keeping the sources is left to the KeepSource calls below.
        compile.libraryFolder = stage;
        compile.assetClass = request.assetClass;
        compile.options =
            request.optionsGiven ? request.options : core::OptionsForClass(request.assetClass);
        compile.size = request.metres;
        compile.collision = request.collision;
        compile.pivot = request.pivot;
        compile.keepSources = false;
        compile.replace = false;
        // Gives each package an equal share of the bar: for i = 1 of 4 at half its compile, 1/4 +
        // 0.5/4 = 0.375. It captures loop variables by reference, so it must not be called after
        // this iteration.
        const core::CompileProgress phases = [&](const std::string& phase, float fraction) {
            if (!progress) return;
            const float n = static_cast<float>(count);
            progress(static_cast<float>(i) / n + fraction / n, package.name + label + ": " + phase);
        };

        // Empty while the package is good. Each later step runs only if it is still empty, so the
        // first problem is the one reported.
        std::string failure;
        core::CompileResult result;
        std::string compileError;
        // Let go as soon as it is compiled: the plan outlives the compile.
        std::shared_ptr<const InspectedModel> inspected = std::move(package.inspected);
        // Reuses the model read by the inspection when that reading still holds, which spares a
        // second parse; a null or outdated one makes CompileAsset read the files.
        const bool compiledOk =
            inspected && ReadStillHolds(package, *inspected)
                ? core::CompileImported(compile, inspected->model, result, compileError, phases)
                : core::CompileAsset(compile, result, compileError, phases);
        // The move above left package.inspected null, so the copies put into `failed` and
        // `compiled` do not keep the model in memory either.
        inspected.reset();
        if (!compiledOk) {
            failure = package.source + ": " + compileError;
        } else {
            package.stagedFolder = stage / core::PathFromUtf8(result.id);
            // The collision checks and the destination were worked out for package.id, so a result
            // under another id cannot take its place. stagedFolder is set before this test so that
            // the cleanup below can find the folder.
            if (result.id != package.id) {
                failure = "A pipeline deu o id " + result.id + " em vez de " + package.id + ".";
            }
        }
        // A file the compile found by itself (a texture sought beside the
        // model) is read from the client's disk too: it must be readable.
        if (failure.empty() && gate != nullptr) {
            for (const fs::path& read : result.textureFiles) {
                if (std::string refusal = CheckReadable(*gate, read); !refusal.empty()) {
                    failure = package.source + ": " + refusal;
                    break;
                }
            }
        }
        // Meaningful only after a successful compile; otherwise stagedFolder is empty and the
        // steps that use this path are skipped.
        const fs::path fonte = package.stagedFolder / "fonte";
        if (failure.empty() &&
            !KeepSource(package.sourceFile, fonte / package.sourceFile.filename())) {
            failure = "Nao foi possivel guardar a fonte " +
                      core::Utf8Of(package.sourceFile.filename()) + ".";
        }
        if (failure.empty()) {
            // Resources keep their path relative to the model, so that the references written in
            // it still resolve inside "fonte".
            for (const fs::path& resource : package.resources) {
                if (!KeepSource(package.sourceFile.parent_path() / resource, fonte / resource)) {
                    failure = "Nao foi possivel guardar a fonte " + ResourceText(resource) + ".";
                    break;
                }
            }
        }
        if (!failure.empty()) {
            if (!keepGoing) {
                error = failure;
                return false;
            }
            // Empty when the compile itself failed, as no folder was recorded. Otherwise the
            // half-finished package is removed, so it is not left in the stage among the good
            // ones.
            if (!package.stagedFolder.empty()) {
                std::error_code removed;
                fs::remove_all(package.stagedFolder, removed);
            }
            package.failure = failure;
            if (failed != nullptr) failed->push_back(package);
            continue;
        }
        // Textures the compile found by itself may lie outside the model's folder, so they are
        // kept by file name alone. A file already in "fonte" wins, and a copy that fails does not
        // fail the package.
        for (const fs::path& read : result.textureFiles) {
            const fs::path kept = fonte / read.filename();
            std::error_code exists;
            if (fs::exists(kept, exists) && !exists) continue;
            std::error_code copied;
            fs::copy_file(read, kept, fs::copy_options::skip_existing, copied);
        }
        const core::ProcessReport& r = result.report;
        package.sourceTriangles = r.sourceTriangles;
        package.triangles = r.triangles;
        package.vertices = r.vertices;
        package.meshes = r.meshes;
        package.textures = r.textures;
        package.splitMeshes = r.splitMeshes;
        package.resizedTextures = r.reducedTextures;
        package.hullVertices = r.hullVertices;
        package.simplificationError = r.simplifyError;
        package.notes = r.notes;
        package.note = result.notes;
        compiled.push_back(package);
    }
    // The entries were updated in place, so without keepGoing `packages` already is the result and
    // `compiled` is dropped.
    if (!keepGoing) return true;
    packages = std::move(compiled);
    if (!packages.empty()) return true;
    error = "nenhum modelo compilou";
    if (failed != nullptr) {
        std::vector<std::string> first;
        // Quotes at most four failures to keep the message short: with 6 failed, four are shown,
        // followed by " (e mais 2)".
        const std::size_t shown = std::min<std::size_t>(failed->size(), 4);
        for (std::size_t k = 0; k < shown; ++k) first.push_back((*failed)[k].failure);
        const std::string summary = Joined(first, "; ");
        if (!summary.empty()) {
            error += ": " + summary;
            if (failed->size() > 4)
                error += " (e mais " + core::DecimalText(failed->size() - 4) + ")";
        }
    }
    error += ".";
    return false;
}

// Full paths of the regular files under "fonte", at any depth. They are sorted because directory
// order is unspecified; a package without that folder gives an empty list.
std::vector<fs::path> PreservedSources(const fs::path& package) {
    std::vector<fs::path> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(package / "fonte", ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code kind;
        if (it->is_regular_file(kind) && !kind) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace quorin::authoring
