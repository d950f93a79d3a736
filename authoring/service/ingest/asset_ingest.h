#pragma once
// Outside model files on their way into the asset library: inspection of the
// sources a client names (files, folders, ZIP archives) into candidate
// models, the files each model references, the plan of package ids, the
// compile of the plan into a staging folder with the sources kept in
// "fonte", and the publish by folder renames that keeps every replaced
// package as a numbered version in "versoes". Every file read or kept passes
// the project's gate (ingest_paths.h) after its links are resolved.
// Stateless; the inspection, the plan and the compile may run on a job thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "asset_pipeline/imported_model.h"
#include "asset_pipeline/process_model.h"
#include "authoring/service/ingest/ingest_paths.h"

namespace quorin::authoring {

// A model as an inspection read it, kept for the compile so that a large
// source is read and parsed once. With the size and write time of every file
// the read took in: a file changed since is read again.
struct InspectedModel {
    struct Stamp {
        std::filesystem::path file;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time;
    };
    core::ImportedModel model;
    std::vector<Stamp> stamps;
    // True while every file read is as the inspection found it.
    bool Unchanged() const;
};

// One candidate model of an inspection.
struct SourceModel {
    std::string name;            // listed name: file name, or "/" path inside the archive
    std::filesystem::path file;  // what is read and compiled (an unpacked copy for archives)
    std::string kind;            // "glb", "gltf", "obj", "fbx" or "imagem"
    std::int32_t meshes = 0;
    std::int32_t triangles = 0;
    std::int32_t vertices = 0;
    std::int32_t materials = 0;
    std::int32_t textures = 0;
    std::int32_t skeletons = 0;
    std::int32_t animations = 0;
    bool skinned = false;
    float size[3] = {0.0f, 0.0f, 0.0f};  // extent per axis, in the file's units
    std::vector<std::string> notes;      // remarks that do not stop an import
    std::vector<std::string> problems;   // reasons that stop an import
    bool importable = false;             // exactly when problems is empty
    // What was read, for an importable model the inspection was asked to keep.
    std::shared_ptr<const InspectedModel> inspected;
};

struct InspectReport {
    std::vector<SourceModel> models;
    std::vector<std::string> ignored;  // each input left out, with its reason in parentheses
};

// What a job lends to a long inspection; both may be empty.
struct IngestWork {
    std::function<bool()> cancelled;
    std::function<void(float fraction, const std::string& phase)> progress;
    // Importable models it answers true for keep what was read (`inspected`).
    std::function<bool(const SourceModel&)> keep;
};

// Largest unpacked size and entry count of all archives of one inspection,
// refused before anything is unpacked.
inline constexpr std::uint64_t InspectUnpackByteLimit = 1ull << 30;
inline constexpr std::uint64_t InspectUnpackEntryLimit = 10000;

// Inspects `sources` (absolute files, folders and ".zip" archives) into
// `report`. Each archive is unpacked into a new numbered child of `extraction`
// (created on demand; the caller removes it). `readModels` false only lists
// the candidates and checks their references. False with one sentence in
// `error`; the report then holds what was gathered and is to be dropped.
bool InspectSources(const IngestPaths& paths, const std::vector<std::filesystem::path>& sources,
                    const std::filesystem::path& extraction, InspectReport& report,
                    std::string& error, const IngestWork& work, bool readModels);

// One text per reference of the model that is missing or lies outside its
// folder (or, with a gate, outside the readable folders), in reference order.
std::vector<std::string> OutsideDependencies(const std::filesystem::path& file,
                                             const IngestPaths* gate = nullptr);
// What the model's own text names (a glTF's buffers and images, an OBJ's
// material libraries), from its bytes, for a caller that holds them already.
std::vector<std::string> NamedInModel(const std::filesystem::path& file, std::string_view text);
// OutsideDependencies with the model's own names given (NamedInModel of the
// bytes the file holds), so the model is not read again; an OBJ's libraries
// are still read from their files.
std::vector<std::string> OutsideDependencies(const std::filesystem::path& file,
                                             const std::vector<std::string>& named,
                                             const IngestPaths* gate);
// The referenced files that exist inside the model's folder, relative to it,
// in reference order without repeats.
std::vector<std::filesystem::path> SourceResources(const std::filesystem::path& file,
                                                   const IngestPaths* gate = nullptr);

// One model picked by the client.
struct ImportChoice {
    std::string source;  // listed name, or only its file name
    std::string id;      // empty: derived from the name
    std::string name;    // empty: derived from the listed name
};

// The options of one import.
struct ImportRequest {
    std::vector<std::filesystem::path> files;
    std::vector<ImportChoice> select;
    std::string folder = "importados";
    std::string assetClass = "objeto";
    float metres = 0.0f;
    std::string collision = "caixa";
    std::string pivot = "base";
    core::ProcessOptions options;
    bool optionsGiven = false;  // only then are `options` used; else the class's
    bool replace = false;
};

// One package from source file through the staging folder into the library.
struct StagedPackage {
    std::string id;
    std::string name;
    std::string source;  // listed name of the model
    std::filesystem::path sourceFile;
    std::vector<std::filesystem::path> resources;  // relative to sourceFile's folder
    std::filesystem::path stagedFolder;            // set by the compile
    std::filesystem::path destination;             // library folder, new or replaced
    // The inspection's read of sourceFile when it was kept; the compile uses
    // it instead of reading the files again, and lets it go.
    std::shared_ptr<const InspectedModel> inspected;
    bool replaces = false;
    std::int32_t sourceTriangles = 0;
    std::int32_t triangles = 0;
    std::int32_t vertices = 0;
    std::int32_t meshes = 0;
    std::int32_t textures = 0;
    std::int32_t splitMeshes = 0;
    std::int32_t resizedTextures = 0;
    std::int32_t hullVertices = 0;
    float simplificationError = 0.0f;
    std::vector<std::string> notes;
    std::string note;
    std::string failure;  // why it did not compile; empty when it did
};

using KnownPackages = std::map<std::string, std::filesystem::path>;

// Every package below `root` by manifest id (the first folder found keeps an
// id); never descends into a package. Empty when `root` is not a folder.
KnownPackages PackagesIn(const std::filesystem::path& root);

// Plans the packages of one import in choice order. `known` maps taken ids to
// their folders (empty for ids a running ingest is about to publish). Writes
// nothing. False with one sentence in `error`.
bool PlanImport(const IngestPaths& paths, const ImportRequest& request, const InspectReport& report,
                const KnownPackages& known, std::vector<StagedPackage>& plan, std::string& error);

using IngestCancelled = std::function<bool()>;
using IngestProgress = std::function<void(float fraction, const std::string& phase)>;

// Compiles every planned package into `stage`/<id> with copies of its sources
// in "fonte"; the library is never touched. `keepGoing` false stops at the
// first failure; true compiles the rest, leaves only the compiled packages in
// `packages` and appends each failed one to `failed` when given. With a gate,
// a package whose compile read a file outside the readable folders fails.
bool CompileStaged(const ImportRequest& request, std::vector<StagedPackage>& packages,
                   const std::filesystem::path& stage, const IngestCancelled& cancelled,
                   const IngestProgress& progress, std::string& error, bool keepGoing,
                   std::vector<StagedPackage>* failed, const IngestPaths* gate = nullptr);

// Every regular file below <package>/fonte, sorted by path.
std::vector<std::filesystem::path> PreservedSources(const std::filesystem::path& package);

// Moves the staged packages into the library in order: 0 in `versions` for a
// new package, n for one that replaced another, kept as versoes/<n>. Stops at
// the first failure; the packages before it stay published.
bool PublishStaged(const std::vector<StagedPackage>& packages, std::vector<std::int32_t>& versions,
                   std::string& error);

// Makes `stage` a copy of version n of the package (without "versoes").
bool StageVersion(const std::filesystem::path& package, std::int32_t n,
                  const std::filesystem::path& stage, std::string& error);

// A replacement interrupted by a crash leaves the previous package in
// "<package>.troca": put it back when the package folder is missing, else keep
// it as the package's next version. True when nothing is left at the swap
// folder; `said` tells what was done (empty when there was nothing to do).
bool RecoverSwap(const std::filesystem::path& package, std::string& said);
// RecoverSwap for every "<name>.troca" folder below the library, at start-up.
// The sentences of what was done (and of what could not be), in walk order.
std::vector<std::string> RecoverSwaps(const std::filesystem::path& library);

}  // namespace quorin::authoring
