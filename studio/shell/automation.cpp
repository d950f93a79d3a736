// The automation modes: the editor capture with its HDR comparison, the
// interface and idle measurements and the library report.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "asset_pipeline/asset_library.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/frame_pacing.h"
#include "core/platform/monitors.h"
#include "core/platform/paths.h"
#include "core/platform/wall_clock.h"
#include "core/platform/window.h"
#include "core/render/bundle_upload.h"
#include "core/render/overlay.h"
#include "core/render/render_pass.h"
#include "core/render/renderer.h"
#include "core/rhi/api.h"
#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"
#include "studio/shell/editor_run.h"

namespace quorin::editor {

namespace platform = core::platform;
namespace rhi = core::rhi;

namespace {

constexpr int kMeasureFrom = 300;  // drawn frames before the samples count

// The target's pixels with rows from the top.
Image ReadTarget(const RenderTexture& target) {
    Image image = rhi::ReadTexture(target.texture);
    if (image.data != nullptr) core::FlipImageVertically(&image);
    return image;
}

// Whether the file's folder exists: a capture never makes folders of its own.
bool FolderThere(const std::string& path) {
    const std::filesystem::path folder = core::PathFromNarrow(path).parent_path();
    std::error_code error;
    return folder.empty() || std::filesystem::is_directory(folder, error);
}

// Encodes and writes the image; the folder was checked by FolderThere.
bool WriteImage(const Image& image, const std::string& path) {
    const std::string narrow = core::NarrowFilePath(core::PathFromNarrow(path));
    return image.data != nullptr && !narrow.empty() && core::SaveImageFile(image, narrow.c_str());
}

// Into an existing folder only.
bool SaveImage(const Image& image, const std::string& path) {
    return FolderThere(path) && WriteImage(image, path);
}

// A PNG's encoding costs about as much as the frames before it; the capture's
// own is written on a thread of its own while the HDR pair renders, and so is
// the pair's first while the second renders. Waited for before the lines
// that follow.
class ImageWrite {
public:
    // Writes the image, and frees it once written when `release` is set (else
    // the caller frees it after Wait, and may read it meanwhile);
    // `folderThere` is decided by the caller when the file would have been
    // written.
    ImageWrite(Image image, std::string path, bool folderThere, bool release)
        : thread_([this, image, path = std::move(path), folderThere, release] {
              ok_ = folderThere && WriteImage(image, path);
              if (release) core::FreeImage(image);
          }) {}
    ImageWrite(const ImageWrite&) = delete;
    ImageWrite& operator=(const ImageWrite&) = delete;
    ~ImageWrite() { Wait(); }

    // Whether the file was written; waits for it.
    bool Wait() {
        if (thread_.joinable()) thread_.join();
        return ok_;
    }

private:
    bool ok_ = false;
    std::thread thread_;
};

// Mean absolute difference of the grey levels of two RGBA images of one size.
double GreyDifference(const Image& a, const Image& b) {
    if (a.data == nullptr || b.data == nullptr || a.width != b.width || a.height != b.height) {
        return 255.0;
    }
    const auto* pa = static_cast<const unsigned char*>(a.data);
    const auto* pb = static_cast<const unsigned char*>(b.data);
    const std::size_t count =
        static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height);
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double ga = 0.299 * pa[i * 4] + 0.587 * pa[i * 4 + 1] + 0.114 * pa[i * 4 + 2];
        const double gb = 0.299 * pb[i * 4] + 0.587 * pb[i * 4 + 1] + 0.114 * pb[i * 4 + 2];
        sum += std::fabs(ga - gb);
    }
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

}  // namespace

void EditorRun::Capture() {
    if (options_.waitForLibrary) {
        const double start = platform::WallSeconds();
        core::AssetLibrary& library = world_.Assets();
        while (!editor_->LibrarySettled(world_) && platform::WallSeconds() - start < 120.0) {
            library.Pump(6.0);
            editor_->PumpThumbnails(world_, 4.0);
            platform::WaitFor(0.01);
        }
        const std::size_t missing = library.requests.size() + library.inFlight.size();
        std::cout << "BIBLIOTECA_COMPLETA " << platform::WallSeconds() - loopStart_ << " s, "
                  << library.entries.size() << " no catalogo, faltam " << missing << "\n";
        PrintLibraryReport();
    }
    Image image;
    if (captureTarget_.id != 0) {
        image = ReadTarget(captureTarget_);
    } else {
        image = rhi::ReadScreen(platform::ScreenPixelWidth(), platform::ScreenPixelHeight());
    }
    // The folder is looked at now: the HDR comparison below makes its own.
    ImageWrite saved(image, options_.output, FolderThere(options_.output), true);
    HdrComparison();
    if (!saved.Wait()) automationOk_ = false;
    const int monitor = platform::CurrentMonitor();
    const int width =
        captureTarget_.id != 0 ? captureTarget_.texture.width : platform::ScreenWidth();
    const int height =
        captureTarget_.id != 0 ? captureTarget_.texture.height : platform::ScreenHeight();
    std::cout << "WORKSPACE " << width << "x" << height << " scale=" << editor_->effectiveScale
              << " monitor=" << platform::MonitorWidth(monitor) << "x"
              << platform::MonitorHeight(monitor) << "\n"
              << std::flush;
}

void EditorRun::HdrComparison() {
    const int w = std::max(1, static_cast<int>(editor_->viewportPixels.width));
    const int h = std::max(1, static_cast<int>(editor_->viewportPixels.height));
    const bool wanted = renderer_->hdrWanted;
    RenderTexture target = rhi::CreateRenderTarget(w, h);
    Image shots[2];
    bool floatTarget = false;
    std::error_code ignored;
    std::filesystem::create_directories("build/hdr", ignored);
    const std::string ldrPath = "build/hdr/editor-captura-ldr.png";
    std::unique_ptr<ImageWrite> ldr;
    for (int pass = 0; pass < 2; ++pass) {
        // One draw each: a second one of the same view at the same time gave
        // the same pixels and cost as much as the capture's whole PNG.
        renderer_->hdrWanted = pass == 1;
        renderer_->Draw(world_.runtime->RenderView(), editor_->Camera(), previewTime_, &target, {});
        if (pass == 1) floatTarget = renderer_->hdr;
        shots[pass] = ReadTarget(target);
        if (pass == 0) {
            ldr = std::make_unique<ImageWrite>(shots[0], ldrPath, FolderThere(ldrPath), false);
        }
    }
    renderer_->hdrWanted = wanted;
    // With its depth renderbuffer, whose id is no texture's to delete.
    core::ReleaseRenderTexture(target, 0);
    const double difference = GreyDifference(shots[0], shots[1]);
    SaveImage(shots[1], "build/hdr/editor-captura-hdr.png");
    ldr->Wait();
    core::FreeImage(shots[0]);
    core::FreeImage(shots[1]);
    const bool pass = difference <= 2.0;
    if (!pass) automationOk_ = false;
    std::cout << "HDR editor-captura: diferenca media " << difference
              << " niveis de cinza, alvo float " << (floatTarget ? "sim" : "nao")
              << (pass ? " PASS" : " FAIL") << "\n"
              << std::flush;
}

void EditorRun::InterfaceSample(double iterationMs, double updateMs, double uiCpuMs) {
    if (options_.interfaceFrames <= 0) return;
    if (drawnFrames_ < static_cast<std::uint64_t>(kMeasureFrom)) return;
    if (static_cast<int>(samples_.size()) >= options_.interfaceFrames) return;
    std::array<double, 20> s{};
    s[0] = updateMs;
    s[1] = uiCpuMs;
    s[2] = gpuTimer_.Milliseconds(static_cast<core::RenderPass>(3));
    double rendererMs = 0.0;
    for (int p = 0; p < core::kRenderPassCount; ++p) rendererMs += renderer_->passMetrics[p].cpuMs;
    s[3] = rendererMs;
    s[4] = iterationMs;
    s[5] = static_cast<double>(renderer_->overlaySegments);
    for (int p = 0; p < core::kRenderPassCount; ++p) s[6 + p] = renderer_->passMetrics[p].cpuMs;
    samples_.push_back(s);
}

void EditorRun::PrintInterfaceReport() {
    auto column = [&](int index) {
        std::vector<double> values;
        for (const auto& s : samples_) values.push_back(s[static_cast<std::size_t>(index)]);
        return values;
    };
    auto mean = [&](int index) {
        double sum = 0.0;
        int count = 0;
        for (const auto& s : samples_) {
            if (s[static_cast<std::size_t>(index)] < 0.0) continue;
            sum += s[static_cast<std::size_t>(index)];
            ++count;
        }
        return count > 0 ? sum / count : 0.0;
    };
    char number[64];
    std::string passes = "{";
    for (int p = 0; p < core::kRenderPassCount; ++p) {
        std::snprintf(number, sizeof number, "%.3f", mean(6 + p));
        passes += std::string(p == 0 ? "" : ",") + "\"" + core::RenderPassNames[p] + "\":" + number;
    }
    std::snprintf(number, sizeof number, "%.0f", mean(5));
    passes += std::string(",\"overlay_segmentos\":") + number + "}";
    int above[3] = {0, 0, 0};
    for (const auto& s : samples_) {
        above[0] += s[4] > 16.7 ? 1 : 0;
        above[1] += s[4] > 33.3 ? 1 : 0;
        above[2] += s[4] > 50.0 ? 1 : 0;
    }
    const FontCache& fonts = ui_.shared->fonts;
    std::snprintf(number, sizeof number, "%g", static_cast<double>(editor_->effectiveScale));
    std::cout << "MEDIDA_INTERFACE {\"janela\":[" << platform::ScreenWidth() << ","
              << platform::ScreenHeight() << "],\"vista\":["
              << static_cast<int>(editor_->viewportPixels.width) << ","
              << static_cast<int>(editor_->viewportPixels.height) << "],\"escala\":" << number
              << ",\"quadros\":" << samples_.size() << ",\"update_ms\":" << StatisticText(column(0))
              << ",\"ui_cpu_ms\":" << StatisticText(column(1))
              << ",\"ui_gpu_ms\":" << StatisticText(column(2))
              << ",\"renderer_cpu_ms\":" << StatisticText(column(3))
              << ",\"passes_cpu_ms_media\":" << passes
              << ",\"quadro_ms\":" << StatisticText(column(4)) << ",\"acima_16_7\":" << above[0]
              << ",\"acima_33_3\":" << above[1] << ",\"acima_50\":" << above[2]
              << ",\"atlas_rasterizados\":" << fonts.built - atlasBuiltAtStart_
              << ",\"atlas_residentes\":" << fonts.atlases.size()
              << ",\"atlas_bytes\":" << fonts.TextureBytes()
              << ",\"vista_recriada\":" << viewportRecreated_ << "}\n"
              << std::flush;
}

void EditorRun::PrintIdleReport() {
    std::cout << "MEDIDA_OCIOSO {\"segundos\":" << platform::WallSeconds() - loopStart_
              << ",\"ciclos\":" << iterations_ << ",\"quadros_desenhados\":" << drawnFrames_
              << "}\n"
              << std::flush;
}

// Once, on an automation frame of an on-demand library, when the photo work
// has settled.
void EditorRun::ReportPhotos() {
    if (photosReported_) return;
    const EditorPreviews& p = editor_->previews;
    if (!world_.Assets().onDemand) return;
    if (!p.photos.wanted.empty() || !p.photos.pending.empty()) return;
    if (p.photos.sweep && !p.photos.sweepDone) return;
    photosReported_ = true;
    std::cout << "FOTOS_COMPLETAS " << platform::WallSeconds() - loopStart_ << " s, "
              << p.photos.shots << " tiradas, " << p.photos.reads << " lidas, "
              << p.photos.packageLoads << " pacotes carregados para a foto\n"
              << std::flush;
}

void EditorRun::PrintLibraryReport() {
    const core::AssetLibrary::Residency r = world_.Assets().MeasureResidency();
    const core::SharedTextureCounts textures = core::SharedTextures();
    const EditorPreviews& p = editor_->previews;
    const core::AssetPhotos& photos = p.photos;
    const bool queued = !photos.wanted.empty() || !photos.pending.empty();
    const int pending = queued || (photos.sweep && !photos.sweepDone) ? 1 : 0;
    char text[512];
    std::snprintf(
        text, sizeof text,
        "MEDIDA_BIBLIOTECA {\"entradas\":%d,\"carregados\":%d,\"fora_da_memoria\":%d,"
        "\"pacotes_carregados_mib\":%.1f,\"malhas_cpu_mib\":%.1f,\"malhas_gpu_mib\":%.1f,"
        "\"texturas_gpu\":%d,\"texturas_gpu_mib\":%.1f,\"fotos_tiradas\":%d,\"fotos_lidas\":%d,"
        "\"fotos_carregadas\":%d,\"fotos_falhas\":%d,\"fotos_grandes_puladas\":%d,"
        "\"fotos_pendentes\":%d}",
        static_cast<int>(r.entries), static_cast<int>(r.loaded), static_cast<int>(r.listedOnly),
        static_cast<double>(r.residentBytes) / 1048576.0,
        static_cast<double>(r.cpuMeshBytes) / 1048576.0,
        static_cast<double>(r.gpuMeshBytes) / 1048576.0, static_cast<int>(textures.count),
        static_cast<double>(textures.bytes) / 1048576.0, photos.shots, photos.reads,
        photos.packageLoads, photos.failures, photos.oversizedSkips, pending);
    std::cout << text << "\n" << std::flush;
}

}  // namespace quorin::editor
