// The authoring host's capture through a real renderer under the display:
// one draw without waiting, the renderer's view and channel put back, the
// file name with the process and the counter, and the newest 32 captures of
// this process kept while another editor's stay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "authoring/process_utilities.h"
#include "core/foundation/jobs.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/application_input.h"
#include "core/platform/project.h"
#include "core/platform/window.h"
#include "core/render/renderer.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"
#include "studio/shell/host.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

// Takes two captures through a real renderer in a hidden window, one without waiting and one that
// may wait, and compares each reply with the renderer's state, the host's counter and, for the
// first, the files on disk. The static below is initialised before the test body runs, so the
// display is settled before DISPLAY is read. Nested scopes fix the teardown order: host, renderer
// and runtime go first, then the device scope closes, and the window closes last.
[[maybe_unused]] const bool kOwnDisplay = test::UsePrivateDisplay();

namespace qc = quorin::core;
namespace fs = std::filesystem;

TEST(EditorCapture, DrawsMeasuresWritesAndKeepsTheNewest) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
    test::TempDir dir;
    // Sends the host's output to mcp/captures inside the temporary directory, the folder the test
    // fills and counts below.
    test::ScopedEnv home("QUORIN_MCP_HOME", (dir / "mcp").string());
    qc::platform::RequestWindowFlags(qc::platform::window_flag::Hidden);
    ASSERT_TRUE(qc::platform::OpenAppWindow(64, 64, "captura"));
    {
        qc::DeviceScope scope(qc::Device::Graphics);
        qc::jobs::Scheduler scheduler(qc::jobs::SchedulerLimits{1, 2, 256, 1024});
        qc::ProjectPaths paths;
        paths.root = dir.Path();
        qc::World world(paths);
        world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
        {
            qc::WorldRuntime runtime(world, scheduler);
            qc::Renderer renderer;
            renderer.Init();
            ASSERT_TRUE(renderer.ready);
            renderer.asyncCook = false;
            MapEditor editor;
            qc::ProjectContext project;
            project.paths = paths;
            EditorAuthoringHost host(editor, world, project, {}, {}, {}, {});

            authoring::AuthoringHost::CaptureRequest request;
            request.position = {20, 20, 20};
            request.target = {0, 0, 0};
            request.width = 160;
            request.height = 90;
            request.wait_ms = 0;
            // Shading 9 and channel -1 differ from the 1 and 3 given to the renderer below, so a
            // capture that failed to restore them would be noticed.
            request.shading = 9;
            request.shore_channel = -1;
            // The host has no renderer yet, so it must refuse with a message. The refusal uses up
            // no number: the first successful capture is still 000001.
            const auto notReady = host.Capture(request);
            EXPECT_FALSE(notReady.ok);
            EXPECT_EQ(notReady.message, "O renderizador do editor nao esta pronto.");

            // The host is only lent the addresses of the renderer and the clock; both belong to
            // this test and must be alive during each capture.
            host.renderer = &renderer;
            float clock = 2.5f;
            host.sceneClock = &clock;
            renderer.shadingView = 1;
            renderer.shoreChannel = 3;
            const fs::path captures = dir / "mcp" / "captures";
            fs::create_directories(captures);
            // The process id in the prefix is what tells this editor's captures from those of
            // another one sharing the folder.
            const std::string mine = "captura-" + std::to_string(qc::CurrentProcessId()) + "-";
            // Earlier captures of this process (counter 000000 sorts first) and another's.
            for (int i = 0; i < 32; ++i) {
                char name[64];
                // Two digits after four zeros give six-digit counters, 000000 to 000031, so the
                // folder already holds this process's full 32 before the real capture.
                std::snprintf(name, sizeof name, "%s0000%02d-r0.png", mine.c_str(), i);
                test::WriteFileBytes(captures / name, "x");
            }
            test::WriteFileBytes(captures / "captura-1-000001-r0.png", "outro editor");

            // This writes the 33rd file with this process's prefix, so exactly one old file has to
            // go.
            const auto shot = host.Capture(request);
            ASSERT_TRUE(shot.ok) << shot.message;
            EXPECT_EQ(shot.draws, 1u);
            EXPECT_EQ(renderer.shadingView, 1);
            EXPECT_EQ(renderer.shoreChannel, 3);
            const fs::path file = fs::path(shot.file);
            EXPECT_EQ(file.filename().string(),
                      mine + "000001-r" + std::to_string(world.document.revision) + ".png");
            // The reply carries the same bytes as the file, so a caller can use either one.
            EXPECT_EQ(test::ReadFileBytes(file), shot.png);
            // A PNG file starts with a non-text byte, and the letters follow at offset 1.
            EXPECT_EQ(shot.png.substr(1, 3), "PNG");
            EXPECT_TRUE(shot.stats.Has("luminance"));
            EXPECT_TRUE(shot.pending.Has("geometry_pages"));
            EXPECT_TRUE(shot.profile.Has("graphics_preset"));
            int kept = 0;
            for (const auto& entry : fs::directory_iterator(captures)) {
                if (entry.path().filename().string().rfind(mine, 0) == 0) ++kept;
            }
            // 32 planted files plus the new one, less the one removed. The count alone would not
            // show which file went, so the next checks name the oldest as gone and the other
            // process's file as kept.
            EXPECT_EQ(kept, 32);
            EXPECT_FALSE(fs::exists(captures / (mine + "000000-r0.png")));
            EXPECT_TRUE(fs::exists(captures / "captura-1-000001-r0.png"));
            EXPECT_EQ(host.captures, 1u);

            // Waiting: at most 120 draws, and complete only when nothing is pending.
            request.wait_ms = 60000;
            const auto waited = host.Capture(request);
            ASSERT_TRUE(waited.ok) << waited.message;
            EXPECT_LE(waited.draws, 120u);
            // The defaults count a missing field as still pending: true for the flags, and -1 for
            // the page count, which is not 0. A reply that lacks one of these fields therefore
            // cannot be expected to be complete.
            const bool nothingPending = !waited.pending.At("derived_state_stale").BoolOr(true) &&
                                        !waited.pending.At("terrain_rebuild").BoolOr(true) &&
                                        waited.pending.At("geometry_pages").IntOr(-1) == 0 &&
                                        !waited.pending.At("water_surface").BoolOr(true);
            // Compared both ways: a capture that runs out of time or draws may still succeed, but
            // it must then report itself as incomplete.
            EXPECT_EQ(waited.complete, nothingPending);
            EXPECT_EQ(host.captures, 2u);
            // The renderer and the runtime let go of their resources here, while the device scope
            // is still open; it closes just after this block.
            renderer.ReleaseWater();
            renderer.Release();
            runtime.Release();
        }
        scope.Close();
    }
    qc::platform::CloseAppWindow();
}

}  // namespace
}  // namespace quorin::editor
