// The world editor's library thumbnails through EditorPreviews::Pump, per
// asset, on a library of kAssets loaded packages (a relief of 4 608
// triangles each, its own colour and height), under a display (Xvfb with
// Mesa's software OpenGL when there is no screen).
//
// Cold: no photo in the cache. Pump shoots the photo (the model drawn into
// the 384 x 288 target, read back, flipped, reduced to 192 x 144), writes it
// into the photo cache as a PNG through the durable write (temporary file,
// fsync, rename, folder fsync) and creates the thumbnail's texture. Its peer
// does the same by hand: the same mesh drawn once with the same surface
// shader and camera into a 384 x 288 target, read back, flipped, reduced
// with stb_image_resize's same filter, encoded by stb_image_write and written
// to a file in a sibling folder of the cache with the same fsync, rename and
// folder fsync, then the same texture created. Target: within 1.5 times.
//
// Warm: the photos are in the cache. Pump reads and decodes the PNG and
// creates the texture; its peer reads the same file, decodes it with
// stb_image and creates the same texture. Target: within 1.2 times.
//
// Both sides start each round from the same state (no thumbnail textures, the
// cold side's files gone) outside the timing. The ratios come from paired
// rounds, the order of the two sides swapped each round, in wall time and in
// the process's CPU time (the GPU work runs on llvmpipe's threads under Xvfb,
// which the process clock sees too); each is printed as median and range. The
// Google Benchmark table beside them times one pass over every asset (its
// items per second are assets). Then the largest difference between the two
// sides' photos (0 when both drew the same picture), how many thumbnails one
// 4 ms budget of Pump fills, cold and warm, and the machine's load.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "bench/bench_support.h"
#include "core/foundation/asset_bundle_storage.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/log.h"
#include "core/platform/window.h"
#include "core/render/surface_preview.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/stb_image_config.h"
#include "studio/assets/editor_previews.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wshadow"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif
// The peer's own copy of the resizer (the engine keeps its copy private).
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

namespace fs = std::filesystem;
namespace qc = quorin::core;
using quorin::editor::EditorPreviews;

constexpr int kAssets = 40;
constexpr int kGrid = 48;  // quads per side: 4 608 triangles, 2 401 vertices
constexpr int kShotWidth = 384, kShotHeight = 288;
constexpr int kPhotoWidth = qc::AssetPhotos::kWidth, kPhotoHeight = qc::AssetPhotos::kHeight;

// A rounded relief of one colour on a square of `size` metres.
qc::AssetBundle Relief(float size, float height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    qc::BundleMesh mesh;
    const auto y = [&](int i, int j) {
        const float u = float(i) / kGrid - 0.5f, v = float(j) / kGrid - 0.5f;
        return height * std::exp(-6.0f * (u * u + v * v)) *
               (1.0f + 0.15f * std::sin(9.0f * u) * std::cos(7.0f * v));
    };
    const float step = size / kGrid;
    for (int j = 0; j <= kGrid; ++j) {
        for (int i = 0; i <= kGrid; ++i) {
            mesh.positions.insert(mesh.positions.end(),
                                  {i * step - size / 2, y(i, j), j * step - size / 2});
            const int i0 = std::max(i - 1, 0), i1 = std::min(i + 1, kGrid);
            const int j0 = std::max(j - 1, 0), j1 = std::min(j + 1, kGrid);
            const float dx = (y(i1, j) - y(i0, j)) / ((i1 - i0) * step);
            const float dz = (y(i, j1) - y(i, j0)) / ((j1 - j0) * step);
            const float n = std::sqrt(dx * dx + 1.0f + dz * dz);
            mesh.normals.insert(mesh.normals.end(), {-dx / n, 1.0f / n, -dz / n});
            mesh.colors.insert(mesh.colors.end(), {r, g, b, 255});
        }
    }
    for (int j = 0; j < kGrid; ++j) {
        for (int i = 0; i < kGrid; ++i) {
            const int a = j * (kGrid + 1) + i;
            const int c = a + kGrid + 1;
            for (const int k : {a, c, a + 1, a + 1, c, c + 1}) {
                mesh.indices.push_back(static_cast<std::uint16_t>(k));
            }
        }
    }
    qc::AssetBundle bundle;
    bundle.meshes.push_back(std::move(mesh));
    return bundle;
}

double ProcessCpuMillis() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// The library, the editor's previews and the peer's own objects, made once.
struct Bench {
    fs::path scratch;
    fs::path photoFolder;  // the editor's cache
    fs::path peerFolder;   // its sibling, for the peer's files
    std::unique_ptr<qc::AssetLibrary> library;
    std::unique_ptr<EditorPreviews> previews;
    qc::SurfacePreview surface;  // the peer's
    RenderTexture target{};      // the peer's 384 x 288 target
    std::vector<Texture> peerTextures;
    std::string problem;  // why it could not be set up, or empty

    bool Make() {
        char pattern[] = "/tmp/quorin-bench-miniaturas-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return Fail("Não foi possível criar a pasta de trabalho.");
        scratch = pattern;
        photoFolder = scratch / "cache" / "fotos";
        peerFolder = scratch / "cache" / "par";
        fs::create_directories(peerFolder);
        const fs::path lib = scratch / "projeto" / "biblioteca";
        std::vector<std::string> ids;
        for (int i = 0; i < kAssets; ++i) {
            char id[32];
            std::snprintf(id, sizeof id, "relevo_%02d", i);
            ids.push_back(id);
            const fs::path folder = lib / "objetos" / id;
            std::string error;
            const auto c = static_cast<std::uint8_t>(40 + 8 * i);
            if (!qc::SaveAssetBundle(folder / "modelo.qrnasset",
                                     Relief(2.0f + 0.1f * i, 0.6f + 0.05f * i, c, 200 - c / 2, 90),
                                     error)) {
                return Fail(error);
            }
            std::ofstream(folder / "asset.quorin", std::ios::binary)
                << "QUORIN_ASSET_1\ntipo = objeto\nid = " << id << "\nmodelo = modelo.qrnasset\n";
        }
        library = std::make_unique<qc::AssetLibrary>();
        library->SetFolders(lib, scratch / "projeto" / "arvores", scratch / "projeto");
        // As the editor has it: packages are listed and load on request.
        library->onDemand = true;
        library->listFromIndex = true;
        library->indexFile = scratch / "cache" / "indice.txt";
        library->Refresh();
        if (library->entries.size() != static_cast<std::size_t>(kAssets)) {
            return Fail("A biblioteca não listou todos os pacotes.");
        }
        if (library->LoadPackages(ids) != kAssets) return Fail("Nem todo pacote carregou.");
        previews = std::make_unique<EditorPreviews>();
        previews->photos.folder = photoFolder;
        previews->Init(qc::FileLocator{scratch / "nada", {}});
        surface.Init();
        target = qc::rhi::CreateRenderTarget(kShotWidth, kShotHeight);
        qc::rhi::SetFilter(target.texture, qc::rhi::Filter::Bilinear);
        peerTextures.assign(kAssets, Texture{});
        // Keys are worked out by the panel's first frame; both sides start after it.
        for (int i = 0; i < kAssets; ++i) {
            if (previews->photos.Key(*library, i) == 0) return Fail("Um pacote ficou sem chave.");
        }
        return true;
    }
    bool Fail(std::string why) {
        problem = std::move(why);
        return false;
    }

    // --- the editor's side

    // No thumbnail textures; the cold side also loses every cached photo.
    void ResetPreviews(bool dropPhotos) {
        EditorPreviews& p = *previews;
        for (EditorPreviews::Thumb& thumb : p.thumbs) qc::ReleaseTexture(thumb.texture, 0);
        p.thumbs.clear();
        p.queue.clear();
        if (dropPhotos) {
            std::error_code ec;
            fs::remove_all(photoFolder, ec);
            p.photos.onDisk.clear();
        }
    }
    // One frame's requests for every asset, and Pump with no limit. True
    // when every thumbnail got its picture.
    bool PumpAll() {
        EditorPreviews& p = *previews;
        for (int i = 0; i < kAssets; ++i) p.Thumbnail(*library, i);
        p.Pump(*library, 1.0e9);
        qc::rhi::FlushBatch();
        for (int i = 0; i < kAssets; ++i) {
            const EditorPreviews::Thumb& t = p.thumbs[static_cast<std::size_t>(i)];
            if (!t.stored || t.texture.id == 0) return false;
        }
        return true;
    }

    // --- the peer

    void ResetPeer(bool dropFiles) {
        for (Texture& t : peerTextures) qc::ReleaseTexture(t, 0);
        if (dropFiles) {
            for (const fs::directory_entry& e : fs::directory_iterator(peerFolder)) {
                std::error_code ec;
                fs::remove(e.path(), ec);
            }
        }
    }
    // Draws, reads back, reduces, encodes, writes and uploads asset i.
    bool PeerShot(int i) {
        qc::SceneAsset& entry = library->entries[static_cast<std::size_t>(i)];
        // A mesh kept on the CPU only gets buffers for the picture, as the photo's.
        std::vector<std::pair<Mesh*, unsigned*>> made;
        for (int m = 0; m < entry.model.meshCount; ++m) {
            Mesh& mesh = entry.model.meshes[m];
            if (mesh.vertices == nullptr || mesh.vaoId != 0) continue;
            made.emplace_back(&mesh, mesh.vboId);
            qc::rhi::CreateMeshBuffers(mesh, false);
        }
        const BoundingBox& box = entry.bounds;
        const float cx = (box.min.x + box.max.x) / 2, cz = (box.min.z + box.max.z) / 2;
        const float ty = box.min.y + 0.48f * (box.max.y - box.min.y);
        const float e =
            std::max({0.05f, box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
        Camera3D camera;
        camera.position = Vector3{cx + 1.05f * e, ty + 0.68f * e, cz + 1.28f * e};
        camera.target = Vector3{cx, ty, cz};
        camera.up = Vector3{0.0f, 1.0f, 0.0f};
        camera.fovy = 42.0f;
        camera.projection = CAMERA_PERSPECTIVE;
        qc::rhi::BeginTarget(target);
        qc::rhi::ClearTarget(previews->photos.background);
        qc::rhi::BeginCamera(camera);
        surface.Draw(entry.model, entry.transform, camera.position);
        qc::rhi::EndCamera();
        qc::rhi::FlushBatch();
        qc::rhi::EndTarget();
        Image shot = qc::rhi::ReadTexture(target.texture);
        for (auto& [mesh, ids] : made) {
            if (mesh->vboId != nullptr) {
                for (int slot = 0; slot < kMeshBufferSlots; ++slot) {
                    if (mesh->vboId[slot] != 0) qc::rhi::DestroyVertexBuffer(mesh->vboId[slot]);
                }
                if (mesh->vboId != ids) std::free(mesh->vboId);
            }
            if (mesh->vaoId != 0) qc::rhi::DestroyVertexArray(mesh->vaoId);
            mesh->vboId = ids;
            mesh->vaoId = 0;
        }
        if (shot.data == nullptr || shot.width != kShotWidth || shot.height != kShotHeight) {
            qc::FreeImage(shot);
            return false;
        }
        // Rows come bottom first: flip in place.
        auto* rows = static_cast<unsigned char*>(shot.data);
        const int stride = kShotWidth * 4;
        std::vector<unsigned char> swap(static_cast<std::size_t>(stride));
        for (int y = 0; y < kShotHeight / 2; ++y) {
            unsigned char* a = rows + y * stride;
            unsigned char* b = rows + (kShotHeight - 1 - y) * stride;
            std::copy(a, a + stride, swap.data());
            std::copy(b, b + stride, a);
            std::copy(swap.data(), swap.data() + stride, b);
        }
        auto* small = static_cast<unsigned char*>(
            std::malloc(static_cast<std::size_t>(kPhotoWidth) * kPhotoHeight * 4));
        stbir_resize_uint8_generic(rows, kShotWidth, kShotHeight, 0, small, kPhotoWidth,
                                   kPhotoHeight, 0, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
                                   STBIR_COLORSPACE_LINEAR, nullptr);
        qc::FreeImage(shot);
        int length = 0;
        unsigned char* png =
            stbi_write_png_to_mem(small, kPhotoWidth * 4, kPhotoWidth, kPhotoHeight, 4, &length);
        const bool written = png != nullptr && WriteSynced(PeerFile(i), png, length);
        std::free(png);
        Image image{small, kPhotoWidth, kPhotoHeight, 1, qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
        Upload(i, image);
        std::free(small);
        return written;
    }
    fs::path PeerFile(int i) const {
        char name[32];
        std::snprintf(name, sizeof name, "%016llx.png", 0x9e3779b97f4a7c15ull + unsigned(i));
        return peerFolder / name;
    }
    // The largest difference of a channel between the two sides' photos of
    // every asset (both drew the same picture when it is small); -1 when a
    // file is missing or does not decode.
    int LargestDifference() const {
        int largest = 0;
        for (int i = 0; i < kAssets; ++i) {
            Image a =
                qc::LoadImageFile(previews->photos.File(previews->photos.Key(*library, i)).c_str());
            Image b = qc::LoadImageFile(PeerFile(i).c_str());
            const bool same = a.data != nullptr && b.data != nullptr && a.width == b.width &&
                              a.height == b.height && a.format == b.format;
            if (same) {
                const auto* p = static_cast<const unsigned char*>(a.data);
                const auto* q = static_cast<const unsigned char*>(b.data);
                for (int k = 0; k < a.width * a.height * 4; ++k) {
                    largest = std::max(largest, std::abs(int(p[k]) - int(q[k])));
                }
            }
            qc::FreeImage(a);
            qc::FreeImage(b);
            if (!same) return -1;
        }
        return largest;
    }
    // The file beside its temporary, flushed to the disk, renamed over it,
    // and the folder flushed: what the photo cache's write does.
    static bool WriteSynced(const fs::path& file, const unsigned char* bytes, int length) {
        const std::string temporary = file.string() + ".tmp";
        FILE* out = std::fopen(temporary.c_str(), "wb");
        if (out == nullptr) return false;
        bool ok = std::fwrite(bytes, 1, static_cast<std::size_t>(length), out) ==
                  static_cast<std::size_t>(length);
        ok = std::fflush(out) == 0 && ok;
        ok = ::fsync(::fileno(out)) == 0 && ok;
        ok = std::fclose(out) == 0 && ok;
        ok = ok && std::rename(temporary.c_str(), file.c_str()) == 0;
        const int folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
        if (folder >= 0) {
            ok = ::fsync(folder) == 0 && ok;
            ::close(folder);
        }
        return ok;
    }
    void Upload(int i, const Image& image) {
        Texture& t = peerTextures[static_cast<std::size_t>(i)];
        t = qc::rhi::CreateTexture(image);
        if (t.id != 0) qc::rhi::SetFilter(t, qc::rhi::Filter::Bilinear);
    }
    bool PeerShots() {
        bool ok = true;
        for (int i = 0; i < kAssets; ++i) ok = PeerShot(i) && ok;
        qc::rhi::FlushBatch();
        return ok;
    }
    // Reads the cached photo of asset i, decodes it with stb_image and uploads it.
    bool PeerDecode(int i) {
        const fs::path file = previews->photos.File(previews->photos.Key(*library, i));
        FILE* in = std::fopen(file.c_str(), "rb");
        if (in == nullptr) return false;
        std::vector<unsigned char> bytes;
        unsigned char chunk[16384];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) {
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        std::fclose(in);
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()),
                                                      &w, &h, &channels, 0);
        if (pixels == nullptr || channels != 4) {
            stbi_image_free(pixels);
            return false;
        }
        Upload(i, Image{pixels, w, h, 1, qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8});
        stbi_image_free(pixels);
        return peerTextures[static_cast<std::size_t>(i)].id != 0;
    }
    bool PeerDecodes() {
        bool ok = true;
        for (int i = 0; i < kAssets; ++i) ok = PeerDecode(i) && ok;
        qc::rhi::FlushBatch();
        return ok;
    }

    void Release() {
        ResetPeer(false);
        qc::ReleaseRenderTexture(target, 0);
        surface.Release();
        previews.reset();
        library.reset();
        std::error_code ec;
        fs::remove_all(scratch, ec);
    }
};

Bench* bench = nullptr;

// Cached photos for the warm sides: one cold pump leaves them.
bool EnsurePhotos() {
    std::error_code ec;
    int files = 0;
    if (fs::is_directory(bench->photoFolder, ec)) {
        for (const auto& e : fs::directory_iterator(bench->photoFolder)) {
            files += e.path().extension() == ".png" ? 1 : 0;
        }
    }
    if (files == kAssets) return true;
    bench->ResetPreviews(true);
    return bench->PumpAll();
}

void BM_PumpCold(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        bench->ResetPreviews(true);
        const int shots = bench->previews->photos.shots;
        state.ResumeTiming();
        if (!bench->PumpAll() || bench->previews->photos.shots != shots + kAssets) {
            state.SkipWithError("nem toda miniatura foi fotografada");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kAssets);
}

void BM_DrawReadBackWritePng(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        bench->ResetPeer(true);
        state.ResumeTiming();
        if (!bench->PeerShots()) {
            state.SkipWithError("o par não gravou todas as fotos");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kAssets);
}

void BM_PumpWarm(benchmark::State& state) {
    if (!EnsurePhotos()) {
        state.SkipWithError("as fotos do cache não foram feitas");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        bench->ResetPreviews(false);
        const int shots = bench->previews->photos.shots;
        state.ResumeTiming();
        if (!bench->PumpAll() || bench->previews->photos.shots != shots) {
            state.SkipWithError("nem toda miniatura veio do cache");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kAssets);
}

void BM_StbDecodeAndCreate(benchmark::State& state) {
    if (!EnsurePhotos()) {
        state.SkipWithError("as fotos do cache não foram feitas");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        bench->ResetPeer(false);
        state.ResumeTiming();
        if (!bench->PeerDecodes()) {
            state.SkipWithError("o par não decodificou todas as fotos");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kAssets);
}

BENCHMARK(BM_PumpCold)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_DrawReadBackWritePng)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_PumpWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_StbDecodeAndCreate)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// One side's round: the reset outside the timing, then the work; wall and
// process CPU milliseconds per asset, or a negative wall time on failure.
struct Timed {
    double wall = -1.0, cpu = 0.0;
};
template <typename Reset, typename Work>
Timed TimeRound(Reset reset, Work work) {
    reset();
    const double c0 = ProcessCpuMillis();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = work();
    Timed t;
    t.cpu = (ProcessCpuMillis() - c0) / kAssets;
    t.wall = ok ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                          .count() /
                      kAssets
                : -1.0;
    return t;
}

struct Paired {
    std::vector<double> wallRatio, cpuRatio, ownWall, peerWall;
};

// Rounds of both sides, the first side swapped each round; the first round
// warms both and is not kept.
template <typename OwnReset, typename Own, typename PeerReset, typename Peer>
Paired PairedRounds(int rounds, OwnReset ownReset, Own own, PeerReset peerReset, Peer peer) {
    Paired out;
    for (int round = 0; round <= rounds; ++round) {
        Timed mine, theirs;
        if (round % 2 == 0) {
            mine = TimeRound(ownReset, own);
            theirs = TimeRound(peerReset, peer);
        } else {
            theirs = TimeRound(peerReset, peer);
            mine = TimeRound(ownReset, own);
        }
        if (mine.wall <= 0.0 || theirs.wall <= 0.0) {
            std::printf("uma rodada pareada falhou\n");
            return {};
        }
        if (round == 0) continue;
        out.wallRatio.push_back(mine.wall / theirs.wall);
        if (theirs.cpu > 0.0) out.cpuRatio.push_back(mine.cpu / theirs.cpu);
        out.ownWall.push_back(mine.wall);
        out.peerWall.push_back(theirs.wall);
    }
    return out;
}

void PrintRange(const char* what, const std::vector<double>& values, const char* unit = "") {
    if (values.empty()) return;
    std::printf("%s: mediana %.2f%s, de %.2f a %.2f (%zu rodadas)\n", what,
                quorin::bench::Median(values), unit,
                *std::min_element(values.begin(), values.end()),
                *std::max_element(values.begin(), values.end()), values.size());
}

// Thumbnails filled by one Pump with the editor's 4 ms budget, every asset
// asked for in that frame; once per round.
std::vector<double> PerBudget(bool cold, int rounds) {
    std::vector<double> counts;
    for (int round = 0; round < rounds; ++round) {
        if (!cold && !EnsurePhotos()) return {};
        bench->ResetPreviews(cold);
        EditorPreviews& p = *bench->previews;
        for (int i = 0; i < kAssets; ++i) p.Thumbnail(*bench->library, i);
        p.Pump(*bench->library, 4.0);
        int stored = 0;
        for (const EditorPreviews::Thumb& t : p.thumbs) stored += t.stored ? 1 : 0;
        counts.push_back(stored);
    }
    return counts;
}

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    qc::platform::SetLogThreshold(qc::platform::LogLevel::Error);
    namespace platform = qc::platform;
    platform::RequestWindowFlags(platform::window_flag::Hidden);
    if (!platform::OpenAppWindow(320, 240, "quorin-bench-miniaturas")) {
        std::printf("sem janela: as miniaturas não foram medidas\n");
        return 0;
    }
    qc::rhi::PrepareDefaults();
    std::printf("renderizador: %s\n", qc::rhi::DriverVersion().c_str());
    int status = 0;
    {
        qc::DeviceScope scope(qc::Device::Graphics);
        Bench made;
        bench = &made;
        if (!made.Make()) {
            std::printf("A preparação falhou: %s\n", made.problem.c_str());
            status = 1;
        } else {
            const qc::SceneAsset& first = made.library->entries[0];
            std::printf(
                "%d pacotes de %d triângulos; malhas já na placa ao carregar: %s\n", kAssets,
                2 * kGrid * kGrid,
                first.model.meshCount > 0 && first.model.meshes[0].vaoId != 0 ? "sim" : "não");
            quorin::bench::TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
            benchmark::RunSpecifiedBenchmarks(&reporter);
            using quorin::bench::Clock;
            using quorin::bench::PrintRatioOf;
            PrintRatioOf(reporter, "miniatura_fria", "Pump/desenho+leitura+stb_write",
                         "BM_PumpCold", "BM_DrawReadBackWritePng");
            PrintRatioOf(reporter, "miniatura_fria_cpu", "Pump/desenho+leitura+stb_write",
                         "BM_PumpCold", "BM_DrawReadBackWritePng", Clock::Cpu);
            PrintRatioOf(reporter, "miniatura_do_cache", "Pump/stb_image+textura", "BM_PumpWarm",
                         "BM_StbDecodeAndCreate");
            PrintRatioOf(reporter, "miniatura_do_cache_cpu", "Pump/stb_image+textura",
                         "BM_PumpWarm", "BM_StbDecodeAndCreate", Clock::Cpu);

            constexpr int kRounds = 9;
            const Paired cold = PairedRounds(
                kRounds, [&] { made.ResetPreviews(true); }, [&] { return made.PumpAll(); },
                [&] { made.ResetPeer(true); }, [&] { return made.PeerShots(); });
            PrintRange("razao miniatura_fria pareada (tempo de relogio, alvo 1,5)", cold.wallRatio);
            PrintRange("razao miniatura_fria pareada (CPU do processo)", cold.cpuRatio);
            PrintRange("  fria pelo Pump, ms por asset", cold.ownWall);
            PrintRange("  fria pelo par, ms por asset", cold.peerWall);
            std::printf("fotos do Pump e do par: maior diferença de um canal %d em 255\n",
                        made.LargestDifference());
            EnsurePhotos();
            const Paired warm = PairedRounds(
                kRounds, [&] { made.ResetPreviews(false); }, [&] { return made.PumpAll(); },
                [&] { made.ResetPeer(false); }, [&] { return made.PeerDecodes(); });
            PrintRange("razao miniatura_do_cache pareada (tempo de relogio, alvo 1,2)",
                       warm.wallRatio);
            PrintRange("razao miniatura_do_cache pareada (CPU do processo)", warm.cpuRatio);
            PrintRange("  do cache pelo Pump, ms por asset", warm.ownWall);
            PrintRange("  do cache pelo par, ms por asset", warm.peerWall);

            PrintRange("miniaturas frias por Pump de 4 ms", PerBudget(true, kRounds));
            PrintRange("miniaturas do cache por Pump de 4 ms", PerBudget(false, kRounds));
            std::printf("carga da maquina (1, 5 e 15 min): %s em %u nucleos\n",
                        quorin::bench::MachineLoad().c_str(), std::thread::hardware_concurrency());
        }
        made.Release();
        bench = nullptr;
        benchmark::Shutdown();
        scope.Close();
    }
    platform::CloseAppWindow();
    return status;
}
