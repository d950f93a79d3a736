/*
 * Brings plant meshes from chosen files or packages into a folder as .glb files named after their
 * content. `ImportPlantModels` sorts the candidates into main models, detail levels and samples,
 * takes the best group that has any, cuts it to the limit by size and passes each one to
 * `StorePlantModel`, which stores the file, loads it back and measures it. `ImportPlantModel` is
 * the same run with a limit of one. A false return with `error` stops everything, while a
 * candidate that cannot be used is skipped and explained in a note.
 */
#include "asset_pipeline/plant_model_import.h"

#include <algorithm>
#include <cfloat>
#include <string_view>
#include <system_error>

#include "asset_pipeline/import_model.h"
#include "asset_pipeline/imported_model.h"
#include "asset_pipeline/material_sources.h"
#include "core/foundation/durable_write.h"
#include "core/foundation/fnv.h"
#include "core/foundation/plain_text.h"
#include "core/rhi/material_maps.h"

namespace quorin::core {

namespace {

// Expects text already in lower case. The words match anywhere in the name, even inside a longer
// word.
bool IsSample(const std::string& lower) {
    static const char* const kWords[] = {"amostra",  "sample",   "demo",  "preview", "previa",
                                         "canteiro", "showcase", "scene", "cena"};
    for (const char* word : kWords)
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

// "lod" then any run of " ", "-" and "_" then a digit 1..9; "lod0" is the main model.
bool IsDetailLevel(const std::string& lower) {
    // Each "lod" in the name is tried, so "lod0_lod2" still counts through its second one.
    for (std::size_t at = lower.find("lod"); at != std::string::npos;
         at = lower.find("lod", at + 1)) {
        // In "tree_lod_2" the match is at 5, so `i` starts at 8, skips the "_" and finds the "2"
        // at 9. Only the first digit is read, so "lod01" does not count.
        std::size_t i = at + 3;
        while (i < lower.size() && (lower[i] == ' ' || lower[i] == '-' || lower[i] == '_')) ++i;
        if (i < lower.size() && lower[i] >= '1' && lower[i] <= '9') return true;
    }
    return false;
}

// A non-empty `archive` marks a source inside a zip; otherwise `path` is a file on disk.
bool ReadSource(const MaterialSource& source, std::vector<std::uint8_t>& bytes,
                std::string& error) {
    if (!source.archive.empty()) return ExtractZipEntry(source.archive, source.entry, bytes, error);
    return ReadFileBytes(source.path, bytes, error);
}

// Returns false only for trouble that should end the whole import: reading the source, making the
// folder or writing the file. A bad candidate returns true with `out.model` empty and the reason
// in `note`, so callers must test `out.model`.
bool StorePlantModel(const MaterialSource& source, const std::filesystem::path& folder,
                     PlantModelImport& out, std::string& note, std::string& error) {
    out = PlantModelImport{};
    note.clear();
    std::vector<std::uint8_t> bytes;
    if (!ReadSource(source, bytes, error)) return false;
    if (bytes.empty()) {
        note = "O arquivo " + source.name + " está vazio.";
        return true;
    }
    // The published basis: these names were chosen before the suite's own seed.
    const std::uint64_t hash = Fnv1a64(bytes.data(), bytes.size(), 0xcbf29ce484222325ull);
    // The name depends on the bytes alone, so importing the same mesh again, even under another
    // file name, arrives at the same target, and duplicates can be found by comparing names.
    const std::string name = "planta_" + std::to_string(hash) + ".glb";
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    // The second test makes sure that the path really is a directory before anything is written
    // below it.
    if (failure || !std::filesystem::is_directory(folder, failure)) {
        error = "Não foi possível criar a pasta assets/terrain.";
        return false;
    }
    const std::filesystem::path target = folder / std::filesystem::u8path(name);
    std::error_code existsError;
    const bool exists = std::filesystem::exists(target, existsError);
    bool written = false;
    // When the existence check itself fails, the file is written anyway rather than assumed to be
    // there.
    if (!exists || existsError) {
        const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (WriteFileDurably(target, content, FileEncoding::Binary).code != 0) {
            error = "Não foi possível gravar a malha da planta em assets/terrain.";
            return false;
        }
        written = true;
    }
    // Only a file this call wrote is taken back: one that was already there
    // came from an earlier import and plant species may be drawing it.
    const auto dropWritten = [&] {
        if (!written) return;
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
    };
    ImportedModel model;
    std::string readError;
    // The stored copy is loaded, not the source, so a mesh from a zip and one from disk take the
    // same route and what is measured is what was kept.
    if (!ImportModel({target}, model, readError)) {
        dropWritten();
        note = "A malha de " + source.name + " não foi lida: " + readError;
        return true;
    }
    if (model.meshes.empty()) {
        dropWritten();
        note = "O arquivo " + source.name + " não tem malha nenhuma.";
        return true;
    }
    // The limits start reversed so that the first vertex replaces both. If no vertex is seen,
    // `highest` stays below `lowest` and the height comes out as 0.
    float highest = -FLT_MAX;
    float lowest = FLT_MAX;
    for (const ImportedMesh& mesh : model.meshes) {
        // Positions are packed three floats to a vertex, so indices 1, 4, 7 and so on are the
        // second coordinate, used as the height.
        for (std::size_t i = 1; i < mesh.positions.size(); i += 3) {
            highest = std::max(highest, mesh.positions[i]);
            lowest = std::min(lowest, mesh.positions[i]);
        }
    }
    out.model = name;
    out.source = source.name;
    out.triangles = model.Triangles();
    out.height = highest > lowest ? highest - lowest : 0.0f;
    // Released only after the triangle count and the height have been taken from it.
    model.Release();
    return true;
}

}  // namespace

bool ImportPlantModels(const std::vector<std::filesystem::path>& paths,
                       const std::filesystem::path& folder, std::int32_t limit, PlantModelSet& out,
                       std::string& error) {
    out = PlantModelSet{};
    error.clear();
    std::vector<MaterialSource> sources;
    bool anyZip = false;
    if (!CollectMaterialSources(paths, sources, anyZip, error)) return false;

    // These lists point into `sources`, which must not grow or be reordered from here on.
    std::vector<const MaterialSource*> main;
    std::vector<const MaterialSource*> levels;
    std::vector<const MaterialSource*> samples;
    std::vector<std::string> unsupported;
    for (const MaterialSource& source : sources) {
        const std::string extension = SourceExtension(source.name);
        if (extension == ".glb") {
            // The sample test runs before the detail level test, so "sample_lod1.glb" is a sample.
            const std::string lower = LowerAscii(source.name);
            if (IsSample(lower))
                samples.push_back(&source);
            else if (IsDetailLevel(lower))
                levels.push_back(&source);
            else
                main.push_back(&source);
        } else if (extension == ".obj" || extension == ".fbx" || extension == ".gltf" ||
                   extension == ".blend") {
            unsupported.push_back(source.name);
        }
    }
    // Detail levels are used only when there is no main model, and samples only when there is
    // neither. This is a reference, so the sorting and cutting below act on the group itself.
    std::vector<const MaterialSource*>& chosen =
        !main.empty() ? main : (!levels.empty() ? levels : samples);
    // Counted before the limit is applied, so the notes can tell how many were left out.
    out.found = static_cast<std::int32_t>(chosen.size());
    if (chosen.empty()) {
        if (!unsupported.empty())
            out.note = "A malha veio em formato que não é lido (" + unsupported.front() +
                       "); exporte em .glb.";
        else if (anyZip)
            out.note = "Nenhuma malha no pacote: procurei um arquivo .glb.";
        else
            out.note = "Escolha o .glb da planta.";
        return true;
    }
    // Largest first, so that the cut below keeps the biggest sources; equal sizes keep the order
    // in which they were collected.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const MaterialSource* a, const MaterialSource* b) {
                         return SourceSize(*a) > SourceSize(*b);
                     });
    // A limit below 1 means no limit. With 5 found and a limit of 3, `kept` is 3 and the note
    // speaks of 2 left out.
    if (limit >= 1 && limit < out.found) chosen.resize(static_cast<std::size_t>(limit));
    const auto kept = static_cast<std::int32_t>(chosen.size());
    // std::string compares as unsigned bytes, so a prefix sorts first.
    std::stable_sort(
        chosen.begin(), chosen.end(),
        [](const MaterialSource* a, const MaterialSource* b) { return a->name < b->name; });

    std::string remembered;
    for (const MaterialSource* source : chosen) {
        PlantModelImport record;
        std::string note;
        // A failure here ends the run at once; meshes stored by earlier turns stay in the folder.
        if (!StorePlantModel(*source, folder, record, note, error)) return false;
        if (!record.model.empty()) {
            // Sources with identical bytes share one stored file, so only the first by name is
            // listed.
            const bool known = std::any_of(
                out.models.begin(), out.models.end(),
                [&](const PlantModelImport& model) { return model.model == record.model; });
            if (!known) out.models.push_back(std::move(record));
        } else if (remembered.empty()) {
            // Only the first reason is kept, because the note has room for one.
            remembered = note;
        }
    }
    // One note is chosen by weight: why nothing came in, then the limit, then a skipped candidate,
    // then an unsupported format.
    if (out.models.empty())
        out.note = remembered;
    else if (out.found > kept)
        out.note = "Entraram as " + std::to_string(kept) +
                   " maiores do pacote; não havia vaga para as outras " +
                   std::to_string(out.found - kept) + ".";
    else if (!remembered.empty())
        out.note = remembered;
    else if (!unsupported.empty())
        out.note =
            std::string(out.models.size() == 1 ? "Só o .glb entrou; " : "Só os .glb entraram; ") +
            unsupported.front() + " ficou de fora.";
    return true;
}

// With a limit of 1 only the largest candidate is tried; if it cannot be used, no smaller one
// takes its place and the note says why.
bool ImportPlantModel(const std::vector<std::filesystem::path>& paths,
                      const std::filesystem::path& folder, PlantModelImport& out,
                      std::string& error) {
    out = PlantModelImport{};
    PlantModelSet set;
    if (!ImportPlantModels(paths, folder, 1, set, error)) return false;
    if (set.models.empty()) {
        out.note = set.note;
        return true;
    }
    out = set.models.front();
    // `found` still counts every candidate in the group, so the user learns that a choice was
    // made; this message takes the place of the set's own note.
    if (set.found > 1)
        out.note = "Escolhi " + out.source + " entre " + std::to_string(set.found) +
                   " malhas do pacote; \"+ Criar planta\" cria uma para cada.";
    else
        out.note = set.note;
    return true;
}

}  // namespace quorin::core
