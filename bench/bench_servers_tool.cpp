// Cost of a frame of the servers tool: Update and Draw of the instances page
// with 8 stand-in servers running and 2,000 output lines on the chosen one,
// drawn to a hidden window and waited for with glFinish, on a snapshot frame
// (every instance's state file read) and on a plain one, against the named
// peer: an empty frame (the frame bracket, the clear and glFinish alone).
// Target: at most 1.5 times the empty frame. Also prints what a snapshot
// frame costs on top of a plain one. Needs a display (Xvfb is fine).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "core/foundation/jobs.h"
#include "core/platform/application_input.h"
#include "core/platform/paths.h"
#include "core/platform/virtual_input_device.h"
#include "core/platform/window.h"
#include "core/render/render2d.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/opengl/gl_loader.h"
#include "servers/starter_profiles.h"
#include "servers/tool/servers_tool.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace {

namespace platform = quorin::core::platform;
namespace rhi = quorin::core::rhi;
namespace gl = quorin::core::gl;
namespace tk = quorin::editor::tk;
using quorin::server_tools::ServersTool;

constexpr int kServers = 8;
constexpr int kLines = 2000;

// The benchmark functions receive nothing but their State, so the objects they draw with reach
// them through these globals. They own nothing: main points them at its locals before the first
// frame and clears them before those locals die.
quorin::editor::UI* gui = nullptr;
ServersTool* gtool = nullptr;
PFNGLFINISHPROC finish = nullptr;

// Shares its opening, clear, batch flush and final wait with ToolFrame, so dividing the two times
// shows how much the tool's own Update and Draw weigh.
void EmptyFrame() {
    platform::BeginFrame();
    quorin::core::render2d::ClearScreen(tk::Canvas);
    tk::BeginFrame(*gui);
    tk::EndFrame(*gui);
    rhi::FlushBatch();
    // glFinish blocks until the GL has completed the submitted work, so the measured time covers
    // the rendering and not just the queuing of commands.
    finish();
}

// One frame of the tool; the snapshot frames are 1, 2 and every 15th.
void ToolFrame(bool snapshot) {
    // Set again before each Update, so that all iterations of a benchmark time the same kind of
    // frame. Update moves the count on before testing it: 14 becomes 15, a snapshot frame, while
    // 15 becomes 16, a plain one.
    gtool->frameCount = snapshot ? 14 : 15;
    gtool->Update(*gui, nullptr);
    platform::BeginFrame();
    quorin::core::render2d::ClearScreen(tk::Canvas);
    gtool->Draw(*gui);
    rhi::FlushBatch();
    finish();
}

void BM_EmptyFrame(benchmark::State& state) {
    for (auto _ : state) EmptyFrame();
}

void BM_InstancesPlainFrame(benchmark::State& state) {
    for (auto _ : state) ToolFrame(false);
}

void BM_InstancesSnapshotFrame(benchmark::State& state) {
    for (auto _ : state) ToolFrame(true);
}

// main looks the results up by these function names, so a renamed benchmark must be renamed there
// too.
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InstancesPlainFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InstancesSnapshotFrame)->Unit(benchmark::kMicrosecond);

// The first number in /proc/loadavg is the average over the last minute. If the file can't be read
// the result is 0.
double LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = 0.0;
    in >> load;
    return load;
}

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        std::printf("bench_servers_tool: sem tela disponivel; nada foi medido.\n");
        return 0;
    }
    namespace fs = std::filesystem;
    // The process id in the name keeps two runs at the same time out of each other's project.
    const fs::path root =
        fs::temp_directory_path() / ("quorin_bench_servidores_" + std::to_string(::getpid()));
    // Creates root along with assets, and must come first because an ofstream doesn't create
    // missing folders.
    fs::create_directories(root / "assets");
    std::ofstream(root / "projeto.quorin") << "nome Bancada\n";
    fs::path profile;
    if (!quorin::server_tools::CreateProfile(root, "bancada", quorin::server::ServerProfile::Lan,
                                             profile)
             .Ok()) {
        std::printf("bench_servers_tool: o perfil nao foi criado; nada foi medido.\n");
        return 1;
    }

    platform::RequestWindowFlags(platform::window_flag::Hidden);
    if (!platform::OpenAppWindow(1280, 800, "bench_servers_tool")) {
        std::printf("bench_servers_tool: a janela nao abriu; nada foi medido.\n");
        return 0;
    }
    // Looked up once the window is open, since GL functions are resolved against a live context.
    finish = reinterpret_cast<PFNGLFINISHPROC>(gl::Address("glFinish"));
    // Declared outside the block below, so it outlives the interface and the tool and is
    // uninstalled before it is destroyed.
    platform::VirtualInputDevice input;
    platform::InstallApplicationInput(&input);
    // Carries the outcome out of the block, so that a failed start still goes through the same
    // clean-up as a full run.
    int status = 0;
    {
        quorin::editor::UI ui;
        ui.locator = quorin::core::LocatorBesideExecutable();
        ui.Init(true);
        gui = &ui;
        auto tool = std::make_unique<ServersTool>();
        ServersTool::Setup setup;
        setup.root = root;
        setup.serverProgram = QUORIN_STAND_IN_SERVER;
        tool->Init(setup);
        tool->tab = 1;
        for (int i = 0; i < kServers; ++i) tool->StartInstance(0, false);
        // Every server is ready before anything is timed.
        for (int round = 0; round < 400; ++round) {
            // Makes each round a snapshot frame, which reads the state files; otherwise a server's
            // change to Ready would show only on every 15th round.
            tool->frameCount = 14;
            tool->Update(ui, nullptr);
            int ready = 0;
            for (const auto& instance : tool->instances)
                ready += instance->status.state == quorin::server_tools::InstanceState::Ready;
            if (ready == kServers) break;
            // 400 rounds of 10 ms bound the wait at about 4 s plus the time of the updates.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // StartInstance's outcome is judged here, by the number of instances that exist; on a
        // shortfall the tool's own message is printed.
        if (static_cast<int>(tool->instances.size()) != kServers) {
            std::printf("bench_servers_tool: %s\n", tool->message.c_str());
            status = 1;
        } else {
            // Taken after the count check, so there are instances to index.
            auto& log =
                tool->instances[static_cast<std::size_t>(tool->selectedInstance)]->server.log;
            for (int i = 0; i < kLines; ++i)
                log.push_back("linha " + std::to_string(i) + " da saida do servidor de bancada");
            gtool = tool.get();
            ToolFrame(true);  // atlases and measures built once, as in a running program

            quorin::bench::TimingReporter reporter;
            benchmark::RunSpecifiedBenchmarks(&reporter);
            benchmark::Shutdown();
            quorin::bench::PrintRatioOf(reporter, "servidores_quadro", "instancias/quadro_vazio",
                                        "BM_InstancesPlainFrame", "BM_EmptyFrame");
            quorin::bench::PrintRatioOf(reporter, "servidores_quadro_snapshot",
                                        "instancias_snapshot/quadro_vazio",
                                        "BM_InstancesSnapshotFrame", "BM_EmptyFrame");
            const double plain = quorin::bench::MedianRealTime(reporter, "BM_InstancesPlainFrame");
            const double snap =
                quorin::bench::MedianRealTime(reporter, "BM_InstancesSnapshotFrame");
            const double plainCpu =
                quorin::bench::MedianCpuTime(reporter, "BM_InstancesPlainFrame");
            const double snapCpu =
                quorin::bench::MedianCpuTime(reporter, "BM_InstancesSnapshotFrame");
            // A median that isn't positive means no usable time for that benchmark, as when a
            // filter leaves it out. With 900 us plain and 1000 us snapshot, the line reports 100
            // us extra.
            if (plain > 0.0 && snap > 0.0)
                std::printf(
                    "custo a mais do quadro com snapshot: %.1f us de relogio, %.1f us de CPU da "
                    "thread principal (%d servidores)\n",
                    snap - plain, snapCpu - plainCpu, kServers);
            std::printf("alvo: no maximo 1.5; carga da maquina: %.2f\n", LoadAverage());
        }
        // Runs after success and failure alike, while the interface, the scheduler and the window
        // still exist.
        tool->Release();
        quorin::core::jobs::SharedScheduler().Shutdown();
        gtool = nullptr;
        gui = nullptr;
    }
    platform::InstallApplicationInput(nullptr);
    // Comes after the block has destroyed the tool and then the interface, so both go while the
    // window is still open.
    platform::CloseAppWindow();
    std::error_code ec;
    // The error_code form doesn't throw, so a folder that can't be removed leaves the exit status
    // as it was.
    fs::remove_all(root, ec);
    return status;
}
