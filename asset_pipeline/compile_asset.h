#pragma once
// The asset compiler's one entry: picked source files (a model, an image or a
// ZIP of them, with the textures beside them) become one library package
// folder holding the compiled payload, the manifest "asset.quorin" and, on
// request, copies of the sources. A new package claims a free id by creating
// its folder; a replacement is staged beside the old package and swapped in
// whole. Writers of one package path take turns through a lock file, in this
// process and across processes, so a package is never half one compile and
// half another.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "asset_pipeline/asset_manifest.h"
#include "asset_pipeline/process_model.h"

namespace quorin::core {

struct ImportedModel;

struct CompileRequest {
    std::vector<std::filesystem::path> sources;
    std::string name;  // display name; also what the id is made from
    std::string id;    // used only when it is a valid id
    std::filesystem::path libraryFolder;
    std::string assetClass = "objeto";
    ProcessOptions options;
    float size = 0.0f;
    std::string collision = "caixa";
    std::string pivot = "base";
    ManifestPairs extraKeys;
    ManifestPairs keptKeys;
    bool keepSources = true;
    bool replace = false;
};

struct CompileResult {
    std::string id;
    std::filesystem::path manifestPath;
    std::filesystem::path modelPath;  // empty for an image package
    ProcessReport report;
    std::string notes;  // the report's notes, then the import's warnings, blank-separated
    std::vector<std::filesystem::path> textureFiles;  // texture files the import read, once each
};

// Called on the compiling thread with "Importando", "Processando", "Gravando"
// and "Pronto" and their fractions.
using CompileProgress = std::function<void(const std::string& label, float fraction)>;

// True when the package folder is complete on disk. False with one sentence in
// `error` (untouched on success) and no partial package under the final name.
bool CompileAsset(const CompileRequest& request, CompileResult& result, std::string& error,
                  const CompileProgress& progress = {});

// CompileAsset on `model`, which ImportModel read from `request.sources`: the
// sources are not read again and the package is byte for byte the one
// CompileAsset writes. The model is only read; it stays the caller's.
bool CompileImported(const CompileRequest& request, const ImportedModel& model,
                     CompileResult& result, std::string& error,
                     const CompileProgress& progress = {});

}  // namespace quorin::core
