// A studio killed in the middle of a settings or manifest write leaves the
// old text or the new one, never a mix: a child process writes in a loop and
// is killed with SIGKILL at varying moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "asset_pipeline/asset_library.h"
#include "asset_pipeline/compile_asset.h"
#include "asset_studio/asset_library_controller.h"
#include "core/foundation/manifest.h"
#include "tests/asset_studio/studio_fixtures.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;

// Runs `write(i)` for i = 0, 1, 2... in a child until it is killed after
// `micros`; returns when the child is gone.
template <typename Write>
void KillWhileWriting(int micros, Write write) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (int i = 0;; ++i) write(i);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

TEST(InterruptedWrites, TheSettingsFileIsOldOrNew) {
    test::TempDir dir;
    const fs::path project = test::MakeProject(dir.Path());
    core::AssetLibrary library;
    AssetLibraryController controller(library);
    controller.paths.root = project;
    std::string error;
    ASSERT_TRUE(controller.SetPreference("escala", "escala 1.00", error)) << error;
    // Long lines make each write take a while, so kills land inside writes.
    const std::string padding(20000, 'x');
    const std::set<std::string> whole = {"\nescala 1.00\n",
                                         "\nescala 1.50\ndock " + padding + "a\n",
                                         "\nescala 2.00\ndock " + padding + "b\n"};
    for (int round = 0; round < 24; ++round) {
        KillWhileWriting(300 + round * 450, [&](int i) {
            std::string e;
            const char tag = i % 2 == 0 ? 'a' : 'b';
            controller.preferences = {{"escala", tag == 'a' ? "escala 1.50" : "escala 2.00"},
                                      {"dock", "dock " + padding + tag}};
            controller.WriteSettings(e);
        });
        const std::string text = test::ReadFileBytes(controller.SettingsPath());
        EXPECT_EQ(whole.count(text), 1u) << "round " << round << ": " << text.size() << " bytes";
        controller.LoadSettings();
        EXPECT_EQ(controller.preferences.size(), text == "\nescala 1.00\n" ? 1u : 2u);
    }
}

TEST(InterruptedWrites, APackageManifestIsOldOrNew) {
    test::TempDir dir;
    core::CompileRequest request;
    request.sources = {test::WriteBox(dir.Path() / "fonte", "caixa")};
    request.name = "Caixa";
    request.libraryFolder = dir.Path() / "biblioteca";
    core::CompileResult result;
    std::string error;
    ASSERT_TRUE(core::CompileAsset(request, result, error)) << error;
    core::AssetLibrary library;
    library.SetFolders(dir.Path() / "biblioteca", dir.Path() / "arvores", dir.Path());
    ASSERT_EQ(library.AddPackage(result.manifestPath, error, nullptr), 0) << error;
    for (int round = 0; round < 16; ++round) {
        KillWhileWriting(200 + round * 300,
                         [&](int i) { library.SetObjectSize(0, i % 2 == 0 ? 2.5f : 4.0f); });
        core::Manifest manifest;
        ASSERT_TRUE(core::LoadManifest(result.manifestPath, manifest)) << "round " << round;
        const float size = manifest.Number("tamanho", 0.0f);
        EXPECT_TRUE(size == 0.0f || size == 2.5f || size == 4.0f) << size;
        EXPECT_EQ(manifest.Text("id", ""), "caixa");
    }
}

}  // namespace
}  // namespace quorin::editor
