// The asset ingest against the pipeline it wraps, in one run:
// - assets_import of a 200 000-triangle glTF with four textures, from the
//   request to the package registered in the catalogue (inspection, plan,
//   staged compile on a job, publish by rename, catalogue add), against
//   CompileAsset alone on the same files. Target: at most 1.5 times.
// - assets_inspect of a ZIP of 50 small models, against the ZIP reader
//   listing and extracting every entry and ImportModel of each model.
//   Target: at most 1.1 times.
// - The editor's import of 20 models: the worst main-thread frame while it
//   runs, against 8 ms plus one package's move (publish by rename and
//   catalogue add of a prepared package), measured alike. Target: within.
// The stages of one import are printed too, and the machine's load average.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "asset_pipeline/asset_manifest.h"
#include "asset_pipeline/compile_asset.h"
#include "asset_pipeline/import_model.h"
#include "authoring/service/core/authoring_service.h"
#include "bench/bench_support.h"
#include "core/foundation/path_text.h"
#include "core/foundation/zip_reader.h"
#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "core/world/runtime_host.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "tests/asset_pipeline/import_fixtures.h"
#include "tests/authoring/service/fixed_host.h"

namespace {

namespace fs = std::filesystem;
using quorin::core::Json;

// Measures asset import and inspection end to end through the authoring service, beside the bare
// pipeline calls that do the same work. One Fixture writes the source files to a temporary folder
// and owns the world and service; the benchmarks reach it through a global pointer that main sets
// before running them. A shared counter supplies new package ids, so repeated runs do not collide.
// After the benchmarks, the same fixture serves two hand-timed reports, on the stages of one
// import and on the editor's frame times. Jobs are followed by calling Frame on the service until
// the job reports that it has finished.
constexpr int kQuads = 317;  // 316 x 316 quads: 199 712 triangles

// Creates the parent folders first, so callers can name a nested path directly. Binary mode
// matters because the same function writes PNG and buffer bytes, which newline translation would
// corrupt on some platforms.
void WriteFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The seed shifts the three colour channels, so each texture of the model has different content.
// The result is a string that owns its bytes, after both the encoder's buffer and the image are
// released.
std::string PatternPng(int side, int seed) {
    Image image = quorin::core::SolidImage(side, side, Color{0, 0, 0, 255});
    auto* pixels = static_cast<unsigned char*>(image.data);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Rows are packed with four bytes per pixel: in a 512-pixel image, pixel (2, 1) starts
            // at byte (512 + 2) * 4 = 2056. The fourth byte is left at the 255 set by the solid
            // image.
            unsigned char* p = pixels + (static_cast<std::size_t>(y) * side + x) * 4;
            // The mask wraps the value into a byte: with seed 0, x = 40 gives 280 and is stored as
            // 24.
            p[0] = static_cast<unsigned char>((x * 7 + seed * 40) & 255);
            p[1] = static_cast<unsigned char>((y * 5 + seed * 13) & 255);
            p[2] = static_cast<unsigned char>(((x ^ y) + seed) & 255);
        }
    }
    int size = 0;
    unsigned char* png = quorin::core::EncodeImage(image, ".png", &size);
    // The bytes have to be copied before the encoder's buffer is freed on the next line.
    std::string out(reinterpret_cast<const char*>(png), static_cast<std::size_t>(size));
    std::free(png);
    quorin::core::FreeImage(image);
    return out;
}

// A bumpy grid with normals and texture coordinates in one buffer, and a
// material with base colour, normal, metal-roughness and emissive textures.
void WriteGltf(const fs::path& folder) {
    // One entry per grid point, with the points shared through the indices. The grid has 317 * 317
    // = 100 489 vertices, too many for 16-bit indices, hence the 32-bit type.
    std::vector<float> positions, normals, uvs;
    std::vector<std::uint32_t> indices;
    for (int z = 0; z < kQuads; ++z) {
        for (int x = 0; x < kQuads; ++x) {
            const float h = 0.3f * std::sin(x * 0.07f) * std::cos(z * 0.05f);
            positions.insert(positions.end(), {x * 0.05f, h, z * 0.05f});
            normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
            uvs.insert(uvs.end(), {static_cast<float>(x) / kQuads, static_cast<float>(z) / kQuads});
        }
    }
    for (int z = 0; z + 1 < kQuads; ++z) {
        for (int x = 0; x + 1 < kQuads; ++x) {
            // The letters are the corners of a quad, with c and d one row further on. For the
            // first quad they are 0, 1, 317 and 318, giving the triangles 0, 317, 1 and 1, 317,
            // 318.
            const std::uint32_t a = z * kQuads + x, b = a + 1, c = a + kQuads, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    }
    std::string bin;
    auto append = [&bin](const void* data, std::size_t size) {
        bin.append(static_cast<const char*>(data), size);
    };
    // The order of these four blocks is fixed by the byte offsets written in the JSON below:
    // positions, normals, texture coordinates, indices. Swapping two of them here alone would make
    // the accessors read the wrong data.
    append(positions.data(), positions.size() * 4);
    append(normals.data(), normals.size() * 4);
    append(uvs.data(), uvs.size() * 4);
    append(indices.data(), indices.size() * 4);
    WriteFile(folder / "modelo.bin", bin);
    const std::size_t vertices = positions.size() / 3;
    // Elements are 4 bytes in each array. Positions and normals take 1 205 868 bytes each and
    // texture coordinates 803 912, so the indices start at 3 215 648.
    const std::size_t pBytes = positions.size() * 4, nBytes = normals.size() * 4,
                      uBytes = uvs.size() * 4, iBytes = indices.size() * 4;
    const char* names[4] = {"cor.png", "normal.png", "metal.png", "brilho.png"};
    // The position in the list is also the image index used by the material: 0 base colour, 1
    // normal, 2 metal-roughness, 3 emissive. It doubles as the seed that makes the images differ.
    for (int i = 0; i < 4; ++i) WriteFile(folder / names[i], PatternPng(512, i));
    char json[4096];
    // The arguments follow the placeholders strictly: the buffer length, then an offset and a
    // length per view (the first offset is a literal 0), then the counts, with the position bounds
    // after the first one. glTF requires those bounds for positions; here they reach 316 * 0.05 =
    // 15.8 in x and z, and the height stays within the wave's amplitude of 0.3. Component type
    // 5126 is a float and 5125 an unsigned 32-bit integer.
    std::snprintf(
        json, sizeof json,
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},"indices":3,"material":0}]}],)"
        R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0},"metallicRoughnessTexture":{"index":2}},)"
        R"("normalTexture":{"index":1},"emissiveTexture":{"index":3},"emissiveFactor":[1,1,1]}],)"
        R"("textures":[{"source":0},{"source":1},{"source":2},{"source":3}],)"
        R"("images":[{"uri":"cor.png"},{"uri":"normal.png"},{"uri":"metal.png"},{"uri":"brilho.png"}],)"
        R"("buffers":[{"uri":"modelo.bin","byteLength":%zu}],)"
        R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":%zu},{"buffer":0,"byteOffset":%zu,"byteLength":%zu},)"
        R"({"buffer":0,"byteOffset":%zu,"byteLength":%zu},{"buffer":0,"byteOffset":%zu,"byteLength":%zu}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":%zu,"type":"VEC3","min":[0,-0.3,0],"max":[%f,0.3,%f]},)"
        R"({"bufferView":1,"componentType":5126,"count":%zu,"type":"VEC3"},)"
        R"({"bufferView":2,"componentType":5126,"count":%zu,"type":"VEC2"},)"
        R"({"bufferView":3,"componentType":5125,"count":%zu,"type":"SCALAR"}]})",
        bin.size(), pBytes, pBytes, nBytes, pBytes + nBytes, uBytes, pBytes + nBytes + uBytes,
        iBytes, vertices, (kQuads - 1) * 0.05, (kQuads - 1) * 0.05, vertices, vertices,
        indices.size());
    WriteFile(folder / "modelo.gltf", json);
}

// Writes 64 separate pieces, spaced 2 units apart in x, each with four vertices and two triangles
// that share an edge. The argument changes the size of the pieces slightly, so different arguments
// give files with different content.
std::string SmallObj(int i) {
    const std::string s = std::to_string(1.0 + i * 0.01);
    std::string text;
    for (int k = 0; k < 64; ++k) {
        const std::string o = std::to_string(k * 2.0);
        text += "v " + o + " 0 0\nv " + o + " " + s + " 0\nv " + o + " 0 " + s + "\nv " + o + " " +
                s + " " + s + "\n";
        // OBJ counts vertices from 1 and each piece adds four, so piece 2 starts at vertex 9 and
        // its faces are 9 10 11 and 10 12 11.
        const int b = k * 4 + 1;
        text += "f " + std::to_string(b) + " " + std::to_string(b + 1) + " " +
                std::to_string(b + 2) + "\nf " + std::to_string(b + 1) + " " +
                std::to_string(b + 3) + " " + std::to_string(b + 2) + "\n";
    }
    return text;
}

// Owns the files and the running service for the whole program. The member order matters: the
// runtime and the service are built on the world and the host, so they are declared after them and
// destroyed before them.
struct Fixture {
    fs::path project;
    quorin::core::World world{quorin::core::ProjectPaths{}};
    std::unique_ptr<quorin::core::RuntimeHost> runtime;
    quorin::authoring::test::FixedHost host;
    std::unique_ptr<quorin::authoring::AuthoringService> service;
    // Shared by the import and compile benchmarks. It is never reset, because a benchmark function
    // may be entered more than once and a repeated id would meet earlier results.
    int next = 0;

    Fixture() {
        // The process id keeps simultaneous runs apart. Removing the folder first clears what an
        // interrupted run with the same id may have left.
        project = fs::temp_directory_path() / ("quorin-bench-ingest-" + std::to_string(::getpid()));
        fs::remove_all(project);
        fs::create_directories(project);
        WriteGltf(project / "fontes");
        std::vector<quorin::test::ZipItem> items;
        for (int i = 0; i < 50; ++i) {
            // The 50 entries match the count that the inspection benchmark expects in its result.
            items.push_back({"modelos/m" + std::to_string(i) + ".obj", SmallObj(i), 0});
        }
        WriteFile(project / "modelos.zip", quorin::test::BuildZip(items));
        for (int i = 0; i < 20; ++i) {
            std::string text;
            for (int k = 0; k < 40; ++k) text += SmallObj(i * 40 + k);
            WriteFile(project / "vinte" / ("peca" + std::to_string(i) + ".obj"), text);
        }
        // The root is set before the service is built on this host, and it is what lets the
        // requests name their files relative to the project folder.
        host.root = project;
        world.document.Reset(quorin::core::Scene());
        runtime = std::make_unique<quorin::core::RuntimeHost>(world);
        service = std::make_unique<quorin::authoring::AuthoringService>(world, host);
    }
    ~Fixture() {
        // The service is destroyed before its folder is deleted, so it is no longer there to use
        // the files. The deletion takes an error code because an exception leaving a destructor
        // would end the program.
        service.reset();
        std::error_code ec;
        fs::remove_all(project, ec);
    }

    // One assets.import to the end of its job; false when it failed.
    bool Import(const std::string& id) {
        Json args = Json::Object();
        Json files = Json::Array();
        files.Add(Json::Text("fontes/modelo.gltf"));
        args.Set("files", std::move(files));
        Json select = Json::Array();
        Json choice = Json::Object();
        // Names the model inside the inspected sources and gives it the id chosen by the caller.
        // That id is also the folder name the benchmark deletes afterwards.
        choice.Set("source", Json::Text("modelo.gltf"));
        choice.Set("id", Json::Text(id));
        select.Add(std::move(choice));
        args.Set("select", std::move(select));
        const auto started =
            service->Execute("assets.import", args, quorin::authoring::CallContext{"ia", ""});
        // A successful start means the job was accepted, not that the import worked; that is known
        // from the outcome in the final view.
        if (!started.ok) return false;
        quorin::authoring::AuthoringJobs::View view;
        // The service is driven from this thread, one Frame per round, and the view is read only
        // after Get succeeds. The pause of 200 microseconds avoids a busy loop on a core that the
        // job could use. It is part of the measured time, but small beside an import that takes
        // milliseconds or more.
        for (;;) {
            service->Frame();
            if (service->jobs.Get(started.job, view) && view.finished) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return view.outcome.ok;
    }
};

// Benchmark functions receive nothing but their state, so the fixture reaches them through this
// pointer. It is null until main sets it and does not own the object.
Fixture* g = nullptr;

void BM_AssetsImport(benchmark::State& state) {
    for (auto _ : state) {
        // A new id in each iteration makes every import a first import rather than a replacement.
        const std::string id = "m" + std::to_string(++g->next);
        if (!g->Import(id)) {
            state.SkipWithError("assets.import falhou");
            return;
        }
        // The clock stops while the package folder is deleted. Cleanup is not part of an import,
        // and without it the packages would pile up on disk from one iteration to the next.
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(g->project / "assets" / "biblioteca" / "importados" / id, ec);
        state.ResumeTiming();
    }
}

void BM_CompileAsset(benchmark::State& state) {
    // A folder apart from the project's library, so the packages compiled here do not mix with
    // those the service imports.
    const fs::path library = g->project / "compilados";
    for (auto _ : state) {
        quorin::core::CompileRequest request;
        request.sources = {g->project / "fontes" / "modelo.gltf"};
        request.name = "modelo";
        // The prefix differs from the one used for imports, while the number comes from the same
        // counter.
        request.id = "c" + std::to_string(++g->next);
        request.libraryFolder = library;
        quorin::core::CompileResult result;
        std::string error;
        if (!quorin::core::CompileAsset(request, result, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        // Untimed cleanup, as in the import benchmark, so the two sides of the ratio leave out the
        // same kind of work.
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(library, ec);
        state.ResumeTiming();
    }
}

void BM_AssetsInspectZip(benchmark::State& state) {
    // The request is the same in each iteration, so it is built once outside the timed loop.
    Json args = Json::Object();
    Json files = Json::Array();
    files.Add(Json::Text("modelos.zip"));
    args.Set("files", std::move(files));
    for (auto _ : state) {
        const auto o =
            g->service->Execute("assets.inspect", args, quorin::authoring::CallContext{"ia", ""});
        // The count is checked as well as the status, since an inspection that found fewer models
        // would look faster than it is.
        if (!o.ok || o.result.At("models").items.size() != 50) {
            state.SkipWithError("assets.inspect falhou");
            return;
        }
    }
}

// The peer: what any inspection of a ZIP must do, with the same reader and
// importer: list, extract every entry to disk, import each model.
void BM_ZipReaderAndImport(benchmark::State& state) {
    const fs::path out = g->project / "extraido";
    for (auto _ : state) {
        std::vector<quorin::core::ZipEntry> entries;
        std::string error;
        if (!quorin::core::ListZipEntries(g->project / "modelos.zip", entries, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        // Extraction finishes for the whole archive before the first model is imported, so the
        // importer reads from files on disk.
        for (const auto& entry : entries) {
            std::vector<std::uint8_t> bytes;
            quorin::core::ExtractZipEntry(g->project / "modelos.zip", entry, bytes, error);
            WriteFile(out / entry.name, std::string(bytes.begin(), bytes.end()));
        }
        for (const auto& entry : entries) {
            quorin::core::ImportedModel model;
            quorin::core::ImportModel({out / entry.name}, model, error);
            benchmark::DoNotOptimize(model.meshes.data());
        }
        // Inside the timed loop, so the deletion of the extracted files counts towards this side
        // of the ratio.
        std::error_code ec;
        fs::remove_all(out, ec);
    }
}

// Real time is needed because the import runs on a job: the CPU time of the calling thread would
// miss that work. Two iterations are fixed for the slow pair, while the ZIP pair below repeats for
// at least 0.3 seconds.
BENCHMARK(BM_AssetsImport)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CompileAsset)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_AssetsInspectZip)->Unit(benchmark::kMillisecond)->MinTime(0.3)->UseRealTime();
BENCHMARK(BM_ZipReaderAndImport)->Unit(benchmark::kMillisecond)->MinTime(0.3)->UseRealTime();

// One import's stages, each timed alone on the same files.
void PrintStages(Fixture& f) {
    using namespace quorin;
    const authoring::IngestPaths paths = authoring::IngestPathsFor(f.project);
    const fs::path work = f.project / "etapas";
    authoring::InspectReport report;
    std::string error;
    // The stages depend on each other: this call fills the report that the plan reads, and the
    // plan supplies the packages to compile. Each of the first two is run three times and its
    // median kept.
    const double inspect = bench::MedianMicroseconds(
        [&] {
            authoring::InspectSources(paths, {f.project / "fontes" / "modelo.gltf"}, work, report,
                                      error, {}, true);
        },
        3);
    authoring::ImportRequest request;
    std::vector<authoring::StagedPackage> plan;
    const double planning = bench::MedianMicroseconds(
        [&] {
            authoring::PlanImport(paths, request, report, f.service->KnownForIngest(), plan, error);
        },
        3);
    int round = 0;
    double compile = 0.0, publish = 0.0;
    std::vector<double> compiles, publishes;
    for (int i = 0; i < 3; ++i) {
        // Each round works on a copy of the plan with its own id and destination, so a later round
        // does not publish over an earlier one. The plan is expected to hold the single model at
        // position 0.
        std::vector<authoring::StagedPackage> staged = plan;
        staged[0].id = "etapa" + std::to_string(++round);
        staged[0].destination = paths.library / "etapas" / staged[0].id;
        auto t0 = std::chrono::steady_clock::now();
        authoring::CompileStaged(request, staged, work / "pacotes", {}, {}, error, false, nullptr);
        auto t1 = std::chrono::steady_clock::now();
        // Publishing has two steps: PublishCommit returns a callable, and calling it with a
        // successful outcome finishes the work. Both lie between t1 and t2 and count as
        // publication.
        auto finish = f.service->PublishCommit(
            std::make_shared<std::vector<authoring::StagedPackage>>(staged), nullptr, false, 0.0);
        finish(authoring::Outcome::Success());
        auto t2 = std::chrono::steady_clock::now();
        compiles.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        publishes.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    compile = bench::Median(compiles);
    publish = bench::Median(publishes);
    std::printf(
        "etapas de assets_import (mediana, ms): inspecao %.1f; plano %.2f; compilacao no estagio "
        "%.1f; publicacao e catalogo %.1f\n",
        inspect / 1000.0, planning / 1000.0, compile, publish);
}

// The editor's import of 20 models, frame by frame as the editor runs it:
// the worst frame of each run beside 8 ms plus one package's move.
void PrintEditorImport(Fixture& f) {
    using namespace quorin;
    std::vector<fs::path> files;
    for (int i = 0; i < 20; ++i)
        files.push_back(f.project / "vinte" / ("peca" + std::to_string(i) + ".obj"));
    std::vector<double> worst, moves, ratios;
    for (int run = 0; run < 5; ++run) {
        authoring::Outcome out;
        // A job number of 0 means the import was refused at once, with the reason in the outcome.
        const std::uint64_t job = f.service->ImportFromEditor(files, out);
        if (job == 0) {
            std::printf("importacao do editor recusada: %s\n", core::WriteJson(out.error).c_str());
            return;
        }
        // Keeps the longest Frame call of the run. The clock covers that call alone, so neither
        // the 2 ms pause nor the status query counts as frame time.
        double slowest = 0.0;
        authoring::AuthoringJobs::View view;
        for (;;) {
            const auto t0 = std::chrono::steady_clock::now();
            f.service->Frame();
            slowest = std::max(slowest, std::chrono::duration<double, std::milli>(
                                            std::chrono::steady_clock::now() - t0)
                                            .count());
            if (f.service->jobs.Get(job, view) && view.finished) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Requires all 20 packages, because a partial import would have done less work and could
        // show a better worst frame.
        if (!view.outcome.ok || view.outcome.result.At("packages").items.size() != 20) {
            std::printf("importacao do editor falhou: %s\n",
                        core::WriteJson(view.outcome.error).c_str());
            return;
        }
        // One package's move, alike: a compiled package renamed in and added
        // to the catalogue from its prepared form.
        authoring::StagedPackage p;
        p.id = "movido" + std::to_string(run);
        p.name = p.id;
        p.sourceFile = files[0];
        p.destination = f.project / "assets" / "biblioteca" / "movidos" / p.id;
        std::vector<authoring::StagedPackage> one = {p};
        std::string error;
        // Compilation and preparation come before the clock starts, which leaves only the rename
        // and the catalogue step in the measured move.
        authoring::CompileStaged(authoring::ImportRequest{}, one, f.project / "mover", {}, {},
                                 error, false, nullptr);
        // Read from the staged folder, where the manifest still is; after publication it is found
        // under the destination, which is the path given to the catalogue.
        auto prepared =
            core::PreparePackage(one[0].stagedFolder / core::PackageManifestName, false);
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<std::int32_t> versions;
        authoring::PublishStaged(one, versions, error);
        f.world.Assets().AddPackage(p.destination / core::PackageManifestName, error,
                                    prepared.get());
        const double move =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        worst.push_back(slowest);
        moves.push_back(move);
        // At most 1 means the worst frame stayed within the allowance. A worst frame of 9 ms with
        // a move of 2 ms gives 9 / 10 = 0.9.
        ratios.push_back(slowest / (8.0 + move));
        std::error_code ec;
        // Clears the imported packages so that the next run does not find them on disk. The moved
        // packages stay, and their ids differ by run number.
        fs::remove_all(f.project / "assets" / "biblioteca" / "importados", ec);
    }
    bench::PrintSpread("importacao do editor de 20 pacotes, pior quadro (ms)", worst);
    bench::PrintSpread("movimento de um pacote (ms)", moves, 3);
    bench::PrintSpread("razao pior quadro/(8 ms + um movimento)", ratios);
    const double median = bench::Median(ratios);
    std::printf("importacao do editor %.2f vezes 8 ms mais um movimento (alvo <= 1): %s\n", median,
                median <= 1.0 ? "dentro" : "FORA");
}

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    double load[3] = {0, 0, 0};
    // The call returns how many averages it could supply, so the line is printed only when all
    // three are there.
    if (getloadavg(load, 3) == 3) {
        std::printf("carga da maquina: %.2f %.2f %.2f (%u nucleos)\n", load[0], load[1], load[2],
                    std::thread::hardware_concurrency());
    }
    // Built after the arguments are accepted, so a rejected command line creates no temporary
    // folder. As a local of main it outlives the benchmarks and both reports, and its destructor
    // deletes the files at the end.
    Fixture fixture;
    g = &fixture;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // These reports time themselves and run once the benchmarks are over, so they do not disturb
    // the figures kept by the reporter.
    PrintStages(fixture);
    PrintEditorImport(fixture);
    quorin::bench::PrintRatioOf(reporter, "assets_import", "importacao/CompileAsset",
                                "BM_AssetsImport", "BM_CompileAsset");
    quorin::bench::PrintRatioOf(reporter, "assets_inspect", "inspecao/leitor ZIP e ImportModel",
                                "BM_AssetsInspectZip", "BM_ZipReaderAndImport");
    // Computed again from the medians to compare with the target. Medians of 900 ms and 600 ms
    // give 1.5, which still counts as within.
    const double import = quorin::bench::MedianRealTime(reporter, "BM_AssetsImport") /
                          quorin::bench::MedianRealTime(reporter, "BM_CompileAsset");
    const double inspect = quorin::bench::MedianRealTime(reporter, "BM_AssetsInspectZip") /
                           quorin::bench::MedianRealTime(reporter, "BM_ZipReaderAndImport");
    std::printf("assets_import %.2f vezes CompileAsset (alvo <= 1.5): %s\n", import,
                import <= 1.5 ? "dentro" : "FORA");
    std::printf("assets_inspect %.2f vezes o leitor ZIP com ImportModel (alvo <= 1.1): %s\n",
                inspect, inspect <= 1.1 ? "dentro" : "FORA");
    return 0;
}
