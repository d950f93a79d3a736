// Texture cooking against libsquish, one thread, block by block on the same
// pixels:
// - BC7 (our encoder, colour parameters) against libsquish's BC3 with cluster
//   fit (the same 16 bytes a block) on photographs of the mate-backgrounds
//   package: time per image and RGB PSNR side by side;
// - BC5 on normal maps made from the same photographs (their luminance taken
//   as height) against libsquish's kBc5: PSNR of red and green;
// - ReadCookedTexture of a warm 2048 x 2048 file against one read of the
//   same bytes.
// Prints "razao bc7/squish_bc3", the PSNR lines and "razao ler_textura".

#include <benchmark/benchmark.h>
#include <squish.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/gpu_assets/bc5.h"
#include "core/gpu_assets/bc7.h"
#include "core/gpu_assets/texture_cook.h"
#include "core/rhi/image.h"
#include "core/rhi/material_maps.h"

namespace {

namespace fs = std::filesystem;
using Block = std::array<unsigned char, 64>;

// Files that cannot be read or decoded are skipped, so benchmark indices refer to the list built
// by Photos(), not to positions in this array.
const char* const kPhotos[] = {"LadyBird.jpg", "Wood.jpg", "YellowFlower.jpg", "Garden.jpg",
                               "Storm.jpg"};
constexpr int kMaximumSide = 1024;

// Entry n of both vectors covers the same 4 x 4 pixels, and both have the same length.
// PrintQuality relies on this when it walks them with one index.
struct Photo {
    std::string name;
    std::vector<Block> blocks;   // colour, row of blocks by row of blocks
    std::vector<Block> normals;  // the normal map made from it
};

// Copies 16 RGBA pixels, row by row, from block column bx and block row by. The block must lie
// wholly inside the image, which Photos() ensures by trimming both sides to multiples of 4. With
// width 1024, bx 2, by 1, j 1 and i 3, the source pixel is 5 * 1024 + 8 + 3 = 5131, and its red
// byte lands in b[28].
Block BlockAt(const std::vector<unsigned char>& rgba, int width, int bx, int by) {
    Block b{};
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            for (int c = 0; c < 4; ++c) {
                b[(j * 4 + i) * 4 + c] =
                    rgba[((static_cast<std::size_t>(by) * 4 + j) * width + bx * 4 + i) * 4 + c];
            }
        }
    }
    return b;
}

const std::vector<Photo>& Photos() {
    // Built on the first call and kept until exit, so decoding and normal generation stay out of
    // the timed loops and the references held by the benchmarks remain valid.
    static const std::vector<Photo> photos = [] {
        std::vector<Photo> out;
        const fs::path folder = "/usr/share/backgrounds/mate/nature";
        for (const char* name : kPhotos) {
            std::vector<unsigned char> bytes;
            std::string error;
            if (!quorin::core::ReadFileBytes(folder / name, bytes, error)) continue;
            Image image = quorin::core::DecodeMaterialImage(
                name, bytes.data(), static_cast<int>(bytes.size()), error, kMaximumSide);
            // The copy below reads four bytes per pixel, so an image that is still in another
            // format after conversion is freed and left out.
            if (image.data != nullptr && image.format != 7) quorin::core::ConvertImage(&image, 7);
            if (image.data == nullptr || image.format != 7) {
                quorin::core::FreeImage(image);
                continue;
            }
            // Only whole blocks are kept: a width of 1023 becomes 1020, and the last three columns
            // are dropped.
            const int w = image.width / 4 * 4, h = image.height / 4 * 4;
            const auto* p = static_cast<const unsigned char*>(image.data);
            std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4);
            for (int y = 0; y < h; ++y) {
                // Copied a row at a time because the source rows are image.width pixels long while
                // the packed ones are w. The image can be freed once this is done.
                std::copy(p + static_cast<std::size_t>(y) * image.width * 4,
                          p + static_cast<std::size_t>(y) * image.width * 4 + w * 4,
                          rgba.begin() + static_cast<long>(static_cast<std::size_t>(y) * w * 4));
            }
            quorin::core::FreeImage(image);
            // Normal map: luminance as height, central differences.
            std::vector<float> height(static_cast<std::size_t>(w) * h);
            for (std::size_t i = 0; i < height.size(); ++i) {
                // Rec. 709 luma weights applied to the stored values without linearising them. The
                // weights add up to 1, so heights lie between 0 and 1.
                height[i] = (0.2126f * rgba[i * 4] + 0.7152f * rgba[i * 4 + 1] +
                             0.0722f * rgba[i * 4 + 2]) /
                            255.0f;
            }
            std::vector<unsigned char> normal(rgba.size());
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    // Coordinates are clamped at the border, so there the difference uses the edge
                    // pixel itself: at x = 0 it is height(1) - height(0).
                    const auto at = [&](int xx, int yy) {
                        return height[static_cast<std::size_t>(std::clamp(yy, 0, h - 1)) * w +
                                      std::clamp(xx, 0, w - 1)];
                    };
                    // The factor 4 sets how steep the relief is. A jump from 0 to 1 between the
                    // two neighbours gives a slope of 4.
                    const float dx = (at(x + 1, y) - at(x - 1, y)) * 4.0f;
                    const float dy = (at(x, y + 1) - at(x, y - 1)) * 4.0f;
                    // The normal is (-dx, -dy, 1) scaled to unit length. The added 1 keeps the
                    // root away from zero on flat areas.
                    const float inv = 1.0f / std::sqrt(dx * dx + dy * dy + 1.0f);
                    unsigned char* q = &normal[(static_cast<std::size_t>(y) * w + x) * 4];
                    // Maps -1..1 to 0..255, dropping the fraction. Flat ground gives 127, 127,
                    // 255; a dx of 4 with dy 0 gives inv 0.2425, so red is 3 and blue is 158.
                    q[0] = static_cast<unsigned char>((-dx * inv + 1.0f) * 127.5f);
                    q[1] = static_cast<unsigned char>((-dy * inv + 1.0f) * 127.5f);
                    q[2] = static_cast<unsigned char>((inv + 1.0f) * 127.5f);
                    q[3] = 255;
                }
            }
            Photo photo;
            photo.name = name;
            for (int by = 0; by < h / 4; ++by) {
                for (int bx = 0; bx < w / 4; ++bx) {
                    photo.blocks.push_back(BlockAt(rgba, w, bx, by));
                    photo.normals.push_back(BlockAt(normal, w, bx, by));
                }
            }
            out.push_back(std::move(photo));
        }
        return out;
    }();
    return photos;
}

// Takes the summed squared error and the number of samples, which is pixels times channels. Zero
// error would divide by zero, so a perfect match reports 99 dB. A mean squared error of 1 gives
// about 48.13 dB.
double Psnr(double squared, double count) {
    if (squared <= 0.0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * count / squared);
}

// Squared error over the given channels of a decoded block.
double Squared(const Block& a, const unsigned char* b, int firstChannel, int channels) {
    double sum = 0.0;
    for (int i = 0; i < 16; ++i) {
        // Callers pass 0, 3 for colour, which leaves alpha out, and 0, 2 for normal maps, since
        // BC5 stores two channels. Each channel weighs the same.
        for (int c = firstChannel; c < firstChannel + channels; ++c) {
            const double d = static_cast<double>(a[i * 4 + c]) - b[i * 4 + c];
            sum += d * d;
        }
    }
    return sum;
}

void BM_Bc7(benchmark::State& state) {
    const Photo& photo = Photos()[static_cast<std::size_t>(state.range(0))];
    const quorin::core::Bc7Params params = quorin::core::Bc7ParamsFor(true);
    // BC7 uses 16 bytes per block. The buffer and the parameters are made before the loop, so the
    // timing covers encoding alone.
    std::vector<unsigned char> out(photo.blocks.size() * 16);
    for (auto _ : state) {
        // One iteration encodes the whole photograph on the calling thread, so the reported time
        // is per image, not per block.
        for (std::size_t b = 0; b < photo.blocks.size(); ++b) {
            quorin::core::Bc7EncodeBlock(photo.blocks[b].data(), &out[b * 16], params);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(photo.name);
}

void BM_SquishBc3(benchmark::State& state) {
    const Photo& photo = Photos()[static_cast<std::size_t>(state.range(0))];
    std::vector<unsigned char> out(photo.blocks.size() * 16);
    for (auto _ : state) {
        for (std::size_t b = 0; b < photo.blocks.size(); ++b) {
            // kDxt5 is libsquish's name for BC3, also 16 bytes a block. Cluster fit is its slower,
            // higher-quality search for colour endpoints.
            squish::Compress(photo.blocks[b].data(), &out[b * 16],
                             squish::kDxt5 | squish::kColourClusterFit);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(photo.name);
}

// Encodes each block, decodes it again and sums the error over the photograph, all outside any
// timed loop. It is an ordinary call, so a benchmark filter does not turn it off.
void PrintQuality() {
    const quorin::core::Bc7Params colour = quorin::core::Bc7ParamsFor(true);
    // The second BC7 pass runs without the perceptual weighting. The PSNR here treats channels
    // equally, so the two figures show what that weighting costs by this measure.
    const quorin::core::Bc7Params plain = quorin::core::Bc7ParamsFor(false);
    for (const Photo& photo : Photos()) {
        double bc7 = 0.0, bc7Plain = 0.0, bc3 = 0.0, bc5 = 0.0, squishBc5 = 0.0;
        for (std::size_t b = 0; b < photo.blocks.size(); ++b) {
            // Every codec reuses these two buffers, so each result has to be decoded and added to
            // its sum before the next encoder overwrites it.
            unsigned char block[16], decoded[64];
            quorin::core::Bc7EncodeBlock(photo.blocks[b].data(), block, colour);
            quorin::core::Bc7DecodeBlock(block, decoded);
            bc7 += Squared(photo.blocks[b], decoded, 0, 3);
            quorin::core::Bc7EncodeBlock(photo.blocks[b].data(), block, plain);
            quorin::core::Bc7DecodeBlock(block, decoded);
            bc7Plain += Squared(photo.blocks[b], decoded, 0, 3);
            squish::Compress(photo.blocks[b].data(), block,
                             squish::kDxt5 | squish::kColourClusterFit);
            squish::Decompress(decoded, block, squish::kDxt5);
            bc3 += Squared(photo.blocks[b], decoded, 0, 3);

            quorin::core::Bc5EncodeBlock(photo.normals[b].data(), block);
            quorin::core::Bc5DecodeBlock(block, decoded);
            bc5 += Squared(photo.normals[b], decoded, 0, 2);
            // Both BC5 blocks go through the same decoder (ours, which agrees
            // with the driver's within 1), so only the encoders differ.
            squish::Compress(photo.normals[b].data(), block, squish::kBc5);
            quorin::core::Bc5DecodeBlock(block, decoded);
            squishBc5 += Squared(photo.normals[b], decoded, 0, 2);
        }
        // Every block holds 16 pixels; the calls below multiply by 3 colour channels or 2 normal
        // channels to get the sample count.
        const double pixels = static_cast<double>(photo.blocks.size()) * 16.0;
        // The difference is ours minus libsquish's, so a positive number means our encoder lost
        // less.
        std::printf(
            "psnr %s (%zu blocos): bc7 %.2f dB (sem peso perceptual %.2f dB), squish bc3 %.2f dB, "
            "diferenca %.2f dB\n",
            photo.name.c_str(), photo.blocks.size(), Psnr(bc7, pixels * 3),
            Psnr(bc7Plain, pixels * 3), Psnr(bc3, pixels * 3),
            Psnr(bc7, pixels * 3) - Psnr(bc3, pixels * 3));
        std::printf("psnr normal %s: bc5 %.2f dB, squish bc5 %.2f dB, diferenca %.2f dB\n",
                    photo.name.c_str(), Psnr(bc5, pixels * 2), Psnr(squishBc5, pixels * 2),
                    Psnr(bc5, pixels * 2) - Psnr(squishBc5, pixels * 2));
    }
}

// ----------------------------------------------------------------- reading

const fs::path& CookedFile() {
    // The file is written on the first call, and later calls only return its path. The process id
    // in the name keeps simultaneous runs from sharing a file.
    static const fs::path path = [] {
        const fs::path made = fs::temp_directory_path() /
                              ("quorin_bench_textura_" + std::to_string(::getpid()) + ".qrntex");
        quorin::core::CookedTexture t;
        t.width = 2048;
        t.height = 2048;
        t.format = quorin::core::kFormatBc7;
        // A generator with a fixed seed fills the levels, so the contents are the same on every
        // run. Unsigned arithmetic wraps by definition, and the cast keeps the low byte: the first
        // one is 166.
        unsigned value = 1;
        // Halving from 2048 down to 1 gives a full chain of 12 levels.
        for (int side = 2048; side >= 1; side >>= 1) {
            // Sides are rounded up to whole blocks, so the 2 and 1 pixel levels still take one
            // 16-byte block each. The top level is 512 * 512 * 16 = 4194304 bytes, and the chain
            // adds up to 5592432.
            std::vector<unsigned char> level(static_cast<std::size_t>((side + 3) / 4) *
                                             ((side + 3) / 4) * 16);
            for (auto& b : level)
                b = static_cast<unsigned char>(value = value * 1103515245u + 12345u);
            t.levels.push_back(std::move(level));
        }
        quorin::core::WriteCookedTexture(made, t);
        return made;
    }();
    return path;
}

void BM_ReadCookedTexture(benchmark::State& state) {
    const fs::path& path = CookedFile();
    for (auto _ : state) {
        // A fresh object each time, so the allocations of a first load are part of the cost, as
        // they are in BM_PlainRead.
        quorin::core::CookedTexture t;
        if (!quorin::core::ReadCookedTexture(path, quorin::core::kFormatBc7, t)) {
            // The benchmark library requires leaving the loop after SkipWithError.
            state.SkipWithError("the cooked file did not read");
            break;
        }
        benchmark::DoNotOptimize(t.levels.data());
    }
}
BENCHMARK(BM_ReadCookedTexture)->Unit(benchmark::kMicrosecond);

// The baseline for the cooked reader: open, ask for the size, allocate and read everything in one
// call. The vector zeroes its memory first, and that is timed too.
void BM_PlainRead(benchmark::State& state) {
    const fs::path& path = CookedFile();
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(fs::file_size(path)));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    // Having no photographs is not fatal: the loops over them do nothing, and the two file-reading
    // benchmarks still run.
    if (Photos().empty()) {
        std::printf(
            "sem fotografias em /usr/share/backgrounds/mate/nature (pacote mate-backgrounds)\n");
    }
    for (std::size_t i = 0; i < Photos().size(); ++i) {
        const auto index = static_cast<std::int64_t>(i);
        const std::string suffix = "_" + std::to_string(i);
        // Registered at run time because the number of photographs is known only after loading.
        // The suffix keeps names apart and must match the one built for the ratios after the run,
        // while the argument selects the photograph.
        benchmark::RegisterBenchmark(("BM_Bc7" + suffix).c_str(), BM_Bc7)
            ->Arg(index)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_SquishBc3" + suffix).c_str(), BM_SquishBc3)
            ->Arg(index)
            ->Unit(benchmark::kMillisecond);
    }
    PrintQuality();
    // Creates the file before any benchmark starts, so writing it is not mixed with the runs.
    CookedFile();
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (std::size_t i = 0; i < Photos().size(); ++i) {
        const std::string arg = "_" + std::to_string(i);
        quorin::bench::PrintRatioOf(reporter, "bc7/squish_bc3 " + Photos()[i].name,
                                    "tempo quorin/squish", "BM_Bc7" + arg, "BM_SquishBc3" + arg,
                                    quorin::bench::Clock::Cpu);
    }
    quorin::bench::PrintRatioOf(reporter, "ler_textura", "quorin/leitura", "BM_ReadCookedTexture",
                                "BM_PlainRead");
    // The error_code overload does not throw, so failing to delete the temporary file does not
    // change the exit status.
    std::error_code ignored;
    fs::remove(CookedFile(), ignored);
    return 0;
}
