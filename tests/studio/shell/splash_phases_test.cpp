// An interactive start-up of the editor in this process: the splash shows the
// five phases with their texts and progress in order, then the working window
// runs until a termination request ends it with exit code 0. The map rains,
// so the rain ambience opens the audio output, and shut-down closes it in turn.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/platform/audio_output.h"
#include "core/scene/scene_file.h"
#include "studio/shell/editor_main.h"
#include "tests/support/test_support.h"

namespace {

[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

TEST(StudioSplashPhases, TheFivePhasesInOrderThenTheWindowUntilClosed) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
    quorin::test::TempDir project;
    std::filesystem::create_directories(project.Path() / "maps");
    std::filesystem::create_directories(project.Path() / "assets");
    // Settings of an older version: an absolute scale, the frame off, a wider
    // left column and a word this version does not know.
    const std::string dock =
        "dock 4 333 320 240 300 0 0 8 ferramentas 0 1 hierarquia 1 1 detalhes 2 1 conteudo 3 1 "
        "log 3 1 scripts 3 1 replays 3 1 historico 3 1 ferramentas hierarquia detalhes conteudo";
    ASSERT_TRUE(quorin::test::WriteFileBytes(project.Path() / "maps" / "editor.settings",
                                             "1.25\r\n0\r\n" + dock + "\r\ncor 3\r\n"));
    quorin::test::WorkingFolder inside(project.Path());
    // The launcher's thumbnail written at exit lands in this project's folder.
    quorin::test::ScopedEnv noLocal("LOCALAPPDATA", nullptr);
    quorin::test::ScopedEnv cache("XDG_CACHE_HOME", (project.Path() / "cache").string());
    std::vector<std::pair<std::string, float>> shown;
    std::atomic<bool> last{false};
    quorin::editor::splashObserver = [&](const std::string& text, float progress) {
        shown.emplace_back(text, progress);
        if (text == "Preparando a cena") last = true;
    };
    // Once the last phase is on screen, a termination request closes the window.
    std::thread closer([&last] {
        for (int i = 0; i < 1200 && !last; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));
        std::raise(SIGTERM);
    });
    std::vector<std::string> words = {"quorin_studio", "--sem-mcp"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> steps;
    std::vector<bool> audioOpen;
    quorin::editor::shutdownObserver = [&](const std::string& step) {
        steps.push_back(step);
        audioOpen.push_back(quorin::core::platform::AudioReady());
    };
    quorin::test::ScopedEnv silentAudio("SDL_AUDIODRIVER", "dummy");
    ASSERT_FALSE(quorin::core::platform::AudioReady());
    quorin::core::Scene rainy = quorin::core::BlankScene("Novo mundo", 128.0f, 128.0f, false);
    rainy.environment.rain = 0.6f;
    const int code = quorin::editor::RunEditor(static_cast<int>(words.size()), argv.data(),
                                               quorin::editor::GameHook(), "maps/mundo.scene",
                                               rainy);
    closer.join();
    quorin::editor::splashObserver = nullptr;
    quorin::editor::shutdownObserver = nullptr;
    EXPECT_EQ(code, 0);
    // Shut-down in its fixed order: the game and the bridge before the
    // person's settings and picture, the targets, then the rain's sound,
    // before the editor and the interface, the world before the renderer, the window before the
    // scheduler, and the owned objects last.
    EXPECT_EQ(steps, (std::vector<std::string>{"relatorios", "jogo", "ponte", "preferencias",
                                               "miniatura", "alvos", "chuva", "editor",
                                               "interface", "mundo", "renderizador", "janela",
                                               "tarefas", "objetos"}));
    // The rain opened the output and only its own step closes it again.
    ASSERT_EQ(audioOpen.size(), steps.size());
    EXPECT_TRUE(audioOpen[5]) << "the rainy map opened the audio output";
    EXPECT_FALSE(audioOpen[6]) << "the rain ambience closed what it opened";
    EXPECT_FALSE(quorin::core::platform::AudioReady());
    const std::vector<std::pair<std::string, float>> expected = {
        {"Carregando o mundo", 0.04f},    {"Compilando os shaders", 0.30f},
        {"Gerando as miniaturas", 0.42f}, {"Abrindo o mapa", 0.84f},
        {"Preparando a cena", 0.92f},
    };
    // The world's own progress texts may come between the first two.
    std::vector<std::pair<std::string, float>> phases;
    for (const auto& entry : shown) {
        for (const auto& e : expected) {
            if (entry.first == e.first) phases.push_back(entry);
        }
    }
    ASSERT_EQ(phases.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(phases[i].first, expected[i].first);
        EXPECT_FLOAT_EQ(phases[i].second, expected[i].second) << expected[i].first;
    }
    // The exit writes the settings back, the scale now relative to the
    // monitor (scale 1 here), and leaves the project's thumbnail for the launcher.
    const std::string settings =
        quorin::test::ReadFileBytes(project.Path() / "maps" / "editor.settings");
    EXPECT_EQ(settings, "1.25\r\n1\r\n" + dock + "\r\nescala-relativa 1\r\nabertura 0\r\n");
    const std::filesystem::path pictures =
        project.Path() / "cache" / "QUORIN" / "cache" / "projetos";
    std::error_code error;
    ASSERT_TRUE(std::filesystem::is_directory(pictures, error)) << pictures;
    EXPECT_FALSE(std::filesystem::is_empty(pictures, error));
}

}  // namespace
