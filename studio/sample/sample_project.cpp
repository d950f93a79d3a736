/*
 * Builds the sample project on disk from a description: the launcher's seeding first, then plant
 * files, pictures, compiled packages and last the map. The stages share one report and one error
 * text, and the first failure ends the run, leaving what earlier stages wrote. Repeated runs are
 * cheap because files are compared before writing and packages carry a key of what they were
 * compiled from. The map is guarded by a stamp holding the digest of the text last generated, so a
 * map edited by hand is recognised and kept. SampleScene builds the scene in memory and touches no
 * files.
 */
#include "studio/sample/sample_project.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "asset_pipeline/compile_asset.h"
#include "asset_pipeline/pictures/pictures.h"
#include "core/foundation/durable_write.h"
#include "core/foundation/fnv.h"
#include "core/foundation/libm.h"
#include "core/foundation/manifest.h"
#include "core/foundation/path_text.h"
#include "core/platform/project_paths.h"
#include "core/scene/scene_file.h"
#include "core/scene/scene_format.h"
#include "core/scene/scene_validation.h"
#include "launcher/project_service.h"
#include "studio/sample/sample_meshes.h"

namespace quorin::editor::sample {

namespace fs = std::filesystem;

namespace {

// Both written to the stamp and demanded when reading it. Changing it makes existing stamps
// unreadable, and a differing map is then treated as edited and kept.
constexpr const char* kStampHeader = "QUORIN_AMOSTRA_1";

std::string Hex(std::uint64_t value) {
    // Sixteen digits and the closing zero. The padding gives digests a fixed width, so they can be
    // compared as text.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// False when the file is missing or unreadable.
bool ReadBytes(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes the bytes unless the file already holds exactly them; `written`
// tells which happened.
bool WriteIfChanged(const fs::path& path, const std::string& bytes, bool& written,
                    std::string& error) {
    written = false;
    std::string old;
    // A file that can't be read counts as different and goes on to the write, where a lasting
    // problem shows up as an error.
    if (ReadBytes(path, old) && old == bytes) return true;
    const core::WriteResult result =
        core::WriteFileDurably(path, bytes, core::FileEncoding::Binary);
    if (result.code != 0) {
        error = result.message;
        return false;
    }
    written = true;
    return true;
}

// The fractal value noise of the relief, in [0, 1).
float Relief(const SampleDescription& d, float x, float z) {
    // Each octave halves the height and the cell width of the one before and takes its own seed,
    // so the layers don't repeat one another. Dividing by the summed weights (1.875 for four
    // octaves) keeps the result in range whatever the count. Needs at least one octave and a
    // non-zero scale, or the divisions break down.
    float sum = 0.0f, weight = 0.0f, amplitude = 1.0f, frequency = 1.0f / d.reliefScale;
    for (int k = 0; k < d.octaves; ++k) {
        sum += amplitude * core::TerrainHeightfield::Noise(x * frequency, z * frequency,
                                                           d.seed + static_cast<std::uint32_t>(k));
        weight += amplitude;
        amplitude *= 0.5f;
        frequency *= 2.0f;
    }
    return sum / weight;
}

float Distance(float ax, float az, float bx, float bz) {
    const float dx = ax - bx, dz = az - bz;
    return quorin_libm_sqrtf(dx * dx + dz * dz);
}

float SmoothStep(float t) {
    // The clamp lets callers pass a raw distance ratio: below 0 gives 0, above 1 gives 1.
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The ground: hills above the lake's level, and a bowl that meets the level
// at the lake's radius and rises back to the hills over 0.6 radius.
float Ground(const SampleDescription& d, float x, float z) {
    const SampleLake& lake = d.lake;
    // The 0.8 keeps even the lowest hill above the water's level once the shore has risen fully.
    const float hills = lake.level + 0.8f + d.reliefHeight * Relief(d, x, z);
    // Distance in lake radii, so the radius must be greater than zero.
    const float r = Distance(x, z, lake.x, lake.z) / lake.radius;
    // A parabola: with level 0 and depth 4 the bottom is at -4, half way out it is -4 * (1 - 0.25)
    // = -3, and at the radius it reaches 0.
    if (r <= 1.0f) return lake.level - lake.depth * (1.0f - r * r);
    // Starts from the level at r = 1, so there is no step at the rim. At r = 1.3 the ground is
    // half way up to the hills, and from r = 1.6 it is the hills alone.
    return lake.level + SmoothStep((r - 1.0f) / 0.6f) * (hills - lake.level);
}

std::vector<core::WaterPoint> LakeOutline(const SampleLake& lake) {
    std::vector<core::WaterPoint> outline;
    // A little wider than the bowl, so the water meets the shore's slope.
    const float radius = 1.1f * lake.radius;
    for (int i = 0; i < lake.points; ++i) {
        const float a = 6.28318530718f * static_cast<float>(i) / static_cast<float>(lake.points);
        outline.push_back(
            {lake.x + radius * quorin_libm_cosf(a), lake.z + radius * quorin_libm_sinf(a)});
    }
    return outline;
}

std::string PackageKey(const SamplePackage& p, const std::string& glb) {
    // The mesh's digest seeds the digest of the texts, so a change in either gives a new key. The
    // line breaks keep the fields apart: \"ab\" with \"c\" doesn't hash like \"a\" with \"bc\".
    // What matters to the compiled package but isn't in the key would not cause a recompile.
    const std::uint64_t source = core::Fnv1a64(glb, core::FnvSeed);
    return Hex(core::Fnv1a64(p.name + "\n" + p.folder + "\n" + p.collision, source));
}

// The key the package at `folder` was compiled from; empty without one.
std::string KeyOf(const fs::path& manifestFile) {
    core::Manifest manifest;
    if (!core::LoadManifest(manifestFile, manifest)) return {};
    return manifest.Text(kPackageKey, "");
}

bool CompilePackages(const SampleDescription& d, const fs::path& root,
                     const SampleProgress& progress, SampleReport& report, std::string& error) {
    const core::ProjectPaths paths{root, {}};
    const fs::path sources = root / ".quorin" / "amostra-fontes";
    const int total = static_cast<int>(d.packages.size());
    // Failures inside the loop set this and break instead of returning, so that the temporary
    // sources are removed below in either case.
    bool ok = true;
    for (int i = 0; ok && i < total; ++i) {
        const SamplePackage& p = d.packages[static_cast<std::size_t>(i)];
        const std::string counter =
            "Pacote " + std::to_string(i + 1) + " de " + std::to_string(total) + " (" + p.id + ")";
        const std::string glb = PackageGlb(p);
        const std::string key = PackageKey(p, glb);
        const fs::path folder = paths.Library() / p.folder;
        const fs::path manifest = folder / p.id / "asset.quorin";
        std::error_code ec;
        const bool exists = fs::exists(manifest, ec);
        // A manifest that won't load or has no key yields an empty text, which never equals a
        // 16-digit key, so such a package is compiled again.
        if (exists && KeyOf(manifest) == key) {
            ++report.packagesKept;
            if (progress) progress(counter + ": já está compilado.");
            continue;
        }
        const fs::path source = sources / (p.id + ".glb");
        bool written = false;
        if (!WriteIfChanged(source, glb, written, error)) {
            error = "Não foi possível gravar a malha gerada do pacote \"" + p.id + "\": " + error;
            ok = false;
            break;
        }
        core::CompileRequest request;
        request.sources = {source};
        request.name = p.name;
        request.id = p.id;
        request.libraryFolder = folder;
        request.collision = p.collision;
        request.keepSources = true;
        // Replacing is asked for only when a manifest already lies at this package's own place.
        request.replace = exists;
        // The key travels with the package, for KeyOf to find on the next run.
        request.extraKeys = {{kPackageKey, key}};
        core::CompileResult result;
        std::string problem;
        if (!core::CompileAsset(request, result, problem)) {
            error = "O pacote \"" + p.id + "\" não foi compilado: " + problem;
            ok = false;
            break;
        }
        // Objects in the map refer to packages by the described id, so a package compiled under
        // another one would leave them pointing at the wrong thing. This counts as a failure even
        // though the compile succeeded.
        if (result.id != p.id) {
            error = "O pacote \"" + p.id + "\" foi compilado com outro id (\"" + result.id +
                    "\"); outro pacote já ocupa esse id na biblioteca.";
            ok = false;
            break;
        }
        ++report.packagesCompiled;
        if (progress)
            progress(counter + ": compilado, " + std::to_string(result.report.triangles) +
                     " triângulos.");
    }
    std::error_code ec;
    // Errors are ignored here: leftover sources don't make the compiled packages wrong.
    fs::remove_all(sources, ec);
    return ok;
}

bool WriteTerrainFiles(const SampleDescription& d, const fs::path& root,
                       const SampleProgress& progress, SampleReport& report, std::string& error) {
    const core::ProjectPaths paths{root, {}};
    // Kept across the loop so that each kind is generated at most once; plants of the same kind
    // get the same bytes under their own file names.
    std::string sheet, model;
    for (const SamplePlant& plant : d.plants) {
        // The sheet wins when a plant names both.
        const bool isSheet = !plant.sheet.empty();
        const std::string name = isSheet ? plant.sheet : plant.model;
        std::string& bytes = isSheet ? sheet : model;
        if (bytes.empty()) bytes = isSheet ? PlantSheetPng() : PlantModelGlb();
        // Still empty after generating means that the encoder failed.
        if (bytes.empty()) {
            error = "Não foi possível gerar a folha de plantas \"" + name + "\".";
            return false;
        }
        bool written = false;
        if (!WriteIfChanged(paths.Terrain() / name, bytes, written, error)) {
            error = "Não foi possível gravar \"" + name + "\" em assets/terrain: " + error;
            return false;
        }
        if (written) {
            ++report.filesWritten;
            if (progress) progress("Planta \"" + plant.name + "\": gravado " + name + ".");
        }
    }
    return true;
}

// The brand's marks and the water's textures, as the build put them beside
// the program; drawn here when they are not there.
bool WritePictures(const fs::path& root, const fs::path& programFolder,
                   const SampleProgress& progress, SampleReport& report, std::string& error) {
    // Counted apart and added to the report at the end, so a failure part of the way leaves the
    // report's count as it was.
    int written = 0;
    for (const core::ShippedPicture& picture : core::ShippedPictures()) {
        std::string bytes;
        std::error_code ec;
        const fs::path beside = programFolder / fs::path(picture.path);
        // The order matters: the file is read only if it is there, and its bytes are looked at
        // only after a good read. An empty file counts as missing and the picture is drawn
        // instead.
        if (programFolder.empty() || !fs::is_regular_file(beside, ec) ||
            !ReadBytes(beside, bytes) || bytes.empty()) {
            if (!core::EncodeShippedPicture(picture.path, bytes, error)) return false;
        }
        const fs::path target = root / fs::path(picture.path);
        // A failure here isn't checked, as the write that follows reports it.
        fs::create_directories(target.parent_path(), ec);
        bool changed = false;
        if (!WriteIfChanged(target, bytes, changed, error)) {
            error = std::string("Não foi possível gravar ") + picture.path + ": " + error;
            return false;
        }
        if (changed) ++written;
    }
    report.filesWritten += written;
    if (written > 0 && progress)
        progress("Imagens da marca e da água: " + std::to_string(written) + " gravadas.");
    return true;
}

// The stamp names the digest of the map text this generator wrote last.
std::string StampedDigest(const fs::path& root) {
    core::Manifest stamp;
    // A missing stamp, a foreign header and a missing entry give the same empty answer, which
    // WriteMap takes to mean that the map isn't known to be generated.
    if (!core::LoadManifest(root / ".quorin" / kStampFile, stamp)) return {};
    if (stamp.header != kStampHeader) return {};
    return stamp.Text("mapa", "");
}

bool Stamp(const fs::path& root, const std::string& digest, SampleReport& report,
           std::string& error) {
    core::Manifest stamp;
    stamp.header = kStampHeader;
    stamp.Set("mapa", digest);
    std::ostringstream text;
    core::WriteManifest(text, stamp);
    bool written = false;
    if (!WriteIfChanged(root / ".quorin" / kStampFile, text.str(), written, error)) {
        error = "Não foi possível gravar o registro da amostra: " + error;
        return false;
    }
    if (written) ++report.filesWritten;
    return true;
}

bool WriteMap(const SampleDescription& d, const fs::path& root, const SampleProgress& progress,
              SampleReport& report, std::string& error) {
    const core::Scene scene = SampleScene(d);
    // Checked before the disk is touched, so an invalid description leaves an existing map alone.
    // The loop looks for the first object with a problem to name; when the fault lies elsewhere
    // the message ends without a reason.
    if (!core::Valid(scene)) {
        std::string problem;
        for (const core::SceneObject& o : scene.objects) {
            problem = core::ObjectProblem(scene, o);
            if (!problem.empty()) break;
        }
        error = "O mapa descrito não é válido" + (problem.empty() ? "." : ": " + problem);
        return false;
    }
    const std::string text = core::SceneText(scene);
    const std::string digest = Hex(core::Fnv1a64(text, core::FnvSeed));
    const fs::path map = root / "maps" / "mundo.scene";
    std::string old;
    const bool exists = ReadBytes(map, old);
    if (exists && old == text) {
        if (progress) progress("O mapa maps/mundo.scene já está como a descrição pede.");
        // Stamped even though nothing changed: this restores a lost stamp, and also one left
        // behind when a run stopped between writing the map and stamping it.
        return Stamp(root, digest, report, error);
    }
    if (exists) {
        const std::string stamped = StampedDigest(root);
        // The old file is compared with the stamp, not with the new text. Say the generator wrote
        // A and stamped its digest: if the description now gives B, A still matches and is
        // replaced, but if someone turned A into C, the digests differ and C stays.
        if (stamped.empty() || stamped != Hex(core::Fnv1a64(old, core::FnvSeed))) {
            report.mapKeptEdited = true;
            if (progress)
                progress(
                    "O mapa maps/mundo.scene foi mudado depois de gerado e fica como está; "
                    "apague-o para gerá-lo de novo.");
            // Keeping an edited map is a success, and the stamp is left as it was; stamping here
            // would mark the edited text as generated and let a later run overwrite it.
            return true;
        }
    }
    bool written = false;
    if (!WriteIfChanged(map, text, written, error)) {
        error = "Não foi possível gravar o mapa: " + error;
        return false;
    }
    report.mapWritten = true;
    ++report.filesWritten;
    if (progress)
        progress("Mapa gravado em maps/mundo.scene: " + std::to_string(scene.objects.size()) +
                 " objetos, " + std::to_string(scene.terrain.samples) + " x " +
                 std::to_string(scene.terrain.samples) + " amostras de altura.");
    // Comes after the map, so the stamp doesn't name a text that failed to be written.
    return Stamp(root, digest, report, error);
}

}  // namespace

core::Scene SampleScene(const SampleDescription& d) {
    // Ids are handed out from the scene's counter, the lake first and then the objects in the
    // description's order. Reordering these steps would change the ids and so the map's text, and
    // WriteMap would see a different map.
    core::Scene scene = core::BlankScene(d.mapName, d.size, d.size, false);
    scene.environment.hour = d.hour;
    scene.environment.fog = d.fog;
    core::Terrain& t = scene.terrain;
    t.layers = core::TerrainSurface::ClassicLayers(true);
    t.seed = d.seed;
    t.samples = d.samples;
    t.Fill([&d](float x, float z) { return Ground(d, x, z); });

    core::WaterBody lake;
    lake.id = scene.nextId++;
    lake.name = d.lake.name;
    lake.kind = core::WaterBody::Lake;
    lake.level = d.lake.level;
    lake.outline = LakeOutline(d.lake);
    t.bodies.push_back(std::move(lake));

    // Plants keep off the lake and its shore.
    const int n = t.samples;
    // There is one interval fewer than samples: 256 metres with 257 samples gives 1 metre, and x
    // runs from -128 to 128. Needs at least two samples.
    const float step = d.size / static_cast<float>(n - 1);
    for (const SamplePlant& plant : d.plants) {
        core::TerrainVegetation::PlantSpecies species;
        species.name = plant.name;
        species.sheet = plant.sheet;
        species.model = plant.model;
        species.size = plant.size;
        core::GridVector<float> coverage(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j) {
            const float z = -0.5f * d.size + static_cast<float>(j) * step;
            for (int i = 0; i < n; ++i) {
                const float x = -0.5f * d.size + static_cast<float>(i) * step;
                const float r = Distance(x, z, d.lake.x, d.lake.z) / d.lake.radius;
                // Stored row by row, with z choosing the row and x the place in it.
                coverage[static_cast<std::size_t>(j) * static_cast<std::size_t>(n) +
                         static_cast<std::size_t>(i)] =
                    plant.coverage * SmoothStep((r - 1.25f) / 0.3f);
            }
        }
        species.coverage.assign(std::move(coverage));
        t.species.push_back(std::move(species));
    }

    // Objects are numbered per package, so two of one package end in 1 and 2 whatever stands
    // between them in the list. A package that isn't in the description lends its id as the name,
    // always with 1.
    std::vector<int> counts(d.packages.size(), 0);
    for (const SampleObject& o : d.objects) {
        std::size_t k = 0;
        while (k < d.packages.size() && d.packages[k].id != o.package) ++k;
        core::SceneObject object;
        object.id = scene.nextId++;
        object.asset = o.package;
        object.name = (k < d.packages.size() ? d.packages[k].name : o.package) + " " +
                      std::to_string(k < counts.size() ? ++counts[k] : 1);
        object.x = o.x;
        object.z = o.z;
        // The description turns in degrees and the scene in radians: 90 becomes about 1.571.
        object.yaw = o.turn * (3.14159265359f / 180.0f);
        object.scaleX = object.scaleY = object.scaleZ = o.scale;
        scene.objects.push_back(std::move(object));
    }
    return scene;
}

bool MakeSampleProject(const SampleDescription& d, const fs::path& folder,
                       const fs::path& programFolder, const SampleProgress& progress,
                       SampleReport& report, std::string& error) {
    if (progress) progress("Preparando o projeto em " + core::Utf8Of(folder) + ".");
    // The launcher's seeding: folders, descriptor, first script and the code
    // editor's files, each only where nothing lies yet. The first map is this
    // generator's, written below.
    std::string problem;
    if (!launcher::ProjectService::BuildProject(folder, {}, programFolder, problem, {})) {
        error = "O projeto não foi criado: " + problem;
        return false;
    }
    // The map goes last because it refers to the plant files and packages; if one of those stages
    // fails, an existing map stays untouched.
    if (!WriteTerrainFiles(d, folder, progress, report, error)) return false;
    if (!WritePictures(folder, programFolder, progress, report, error)) return false;
    if (!CompilePackages(d, folder, progress, report, error)) return false;
    return WriteMap(d, folder, progress, report, error);
}

}  // namespace quorin::editor::sample
