// The launcher program itself under a display: every page word captured at
// two scales into the gallery (build tree, tests/launcher/gallery), the
// refusals of the capture mode, and the idle and creation measurements.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "core/platform/program_launch.h"
#include "core/platform/project_thumbnail.h"
#include "core/rhi/image.h"
#include "tests/support/no_display.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using quorin::core::ProgramRun;
using quorin::core::RunProgram;

namespace {

// Keys, clicks and frame counts go to windows of this suite alone.
[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

bool HaveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

void WriteFile(const fs::path& p, const std::string& text) {
    ASSERT_TRUE(quorin::test::WriteFileBytes(p, text)) << p;
}

// A 320 x 180 picture with a diagonal band of colours, as the world editor
// would leave in the per-user cache.
void WritePicture(const fs::path& file) {
    fs::create_directories(file.parent_path());
    const int w = 320, h = 180;
    Image image;
    image.width = w;
    image.height = h;
    image.mipmaps = 1;
    image.format = 7;
    image.data = std::malloc(static_cast<std::size_t>(w) * h * 4);
    auto* p = static_cast<unsigned char*>(image.data);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char* px = p + (static_cast<std::size_t>(y) * w + x) * 4;
            px[0] = static_cast<unsigned char>(40 + x / 2);
            px[1] = static_cast<unsigned char>(90 + y / 2);
            px[2] = static_cast<unsigned char>(160 + (x + y) % 90);
            px[3] = 255;
        }
    }
    ASSERT_TRUE(quorin::core::SaveImageFile(image, file.string().c_str()));
    std::free(image.data);
}

class LauncherCaptureTest : public ::testing::Test {
protected:
    quorin::test::TempDir dir;
    quorin::test::ScopedEnv cache{"LOCALAPPDATA", (dir / "cache").string()};
    quorin::test::ScopedEnv home{"HOME", (dir / "usuario").string()};
    fs::path casa = dir / "casa";
    fs::path copy = dir / "copia";
    fs::path gallery = fs::path(QUORIN_LAUNCHER_GALLERY);

    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no display";
        fs::create_directories(gallery);
        fs::create_directories(dir / "usuario");
        const fs::path jogo = dir / "projetos" / "Jogo das Águas";
        WriteFile(jogo / "projeto.quorin", "nome Jogo das Águas\nruntime quorin_play.exe\n");
        const fs::path ilha = dir / "projetos" / "Ilha";
        fs::create_directories(ilha / "assets");
        fs::create_directories(ilha / "maps");
        WritePicture(quorin::core::ProjectThumbnailFile(jogo));
        WriteFile(casa / "maps" / "launcher.settings",
                  "modulo editor\nlembrar 0\nprojeto " + jogo.string() + "\nuso 1765000000\n" +
                      "projeto " + ilha.string() + "\nuso 1764800000\nprojeto " +
                      (dir / "projetos" / "Sumiu").string() + "\nuso 1700000000\n");
        WriteFile(copy / "docs" / "novidades" / "0.20.0.json",
                  "{\"usuarios\":[\"O launcher abre a sua janela.\",\"Capturas de cada "
                  "página.\"]}");
        WriteFile(copy / "docs" / "novidades" / "0.19.0.json",
                  "{\"usuarios\":[\"Servidores dedicados.\"]}");
        WriteFile(copy / "docs" / "LINGUAGEM.md", "# QuorinScript\n");
        fs::create_directories(copy / "licencas");
        // A working folder with assets/ is the copy the launcher runs from.
        fs::create_directories(copy / "assets");
    }

    ProgramRun Launcher(const std::vector<std::string>& arguments) {
        quorin::test::WorkingFolder here(copy);
        return RunProgram(QUORIN_LAUNCHER_PROGRAM, arguments, 1 << 16);
    }
};

TEST_F(LauncherCaptureTest, EveryPageWordIsCapturedAtTwoScales) {
    const char* const words[] = {"inicio",    "ferramentas",  "projetos",      "novo",
                                 "novidades", "documentacao", "configuracoes", "atualizacao",
                                 "criando",   "novo-invalido"};
    struct Shot {
        std::vector<std::string> args;
        fs::path out;
        ProgramRun run;
    };
    std::vector<Shot> shots;
    for (const char* scale : {"1", "1.5"}) {
        for (const char* word : words) {
            Shot shot;
            shot.out =
                gallery / (std::string(word) + (std::strcmp(scale, "1") ? "_1_5" : "") + ".png");
            fs::remove(shot.out);
            shot.args = {"--launcher-capture", "--casa",          casa.string(), "--pagina", word,
                         "--output",           shot.out.string(), "--ui-scale",  scale};
            if (std::strcmp(scale, "1.5") == 0)
                shot.args.insert(shot.args.end(), {"--width", "1920", "--height", "1080"});
            shots.push_back(std::move(shot));
        }
    }
    // The update page's captures end, in whole runs of the test command, with
    // LeakSanitizer's own tracer crashing at exit ("Tracer caught signal 11",
    // the same address every time), after the capture has passed; run alone or
    // under a loaded processor they end cleanly. They run last, by themselves,
    // without the exit-time leak check; every other page keeps it.
    const auto leakCheckedAtExit = [](const Shot& shot) {
        return std::find(shot.args.begin(), shot.args.end(), "atualizacao") == shot.args.end();
    };
    std::vector<std::size_t> checked, unchecked;
    for (std::size_t i = 0; i < shots.size(); ++i)
        (leakCheckedAtExit(shots[i]) ? checked : unchecked).push_back(i);
    // Each capture is a process of its own; four at a time keep the run short.
    const auto capture = [&](const std::vector<std::size_t>& which) {
        quorin::test::WorkingFolder here(copy);
        for (std::size_t first = 0; first < which.size(); first += 4) {
            std::vector<std::thread> running;
            for (std::size_t k = first; k < std::min(first + 4, which.size()); ++k)
                running.emplace_back([&shots, i = which[k]] {
                    shots[i].run = RunProgram(QUORIN_LAUNCHER_PROGRAM, shots[i].args, 1 << 16);
                });
            for (std::thread& t : running) t.join();
        }
    };
    capture(checked);
    {
        const char* options = std::getenv("ASAN_OPTIONS");
        const std::string without =
            std::string(options != nullptr ? options : "") + ":detect_leaks=0";
        quorin::test::ScopedEnv noExitCheck("ASAN_OPTIONS", without);
        capture(unchecked);
    }
    for (const Shot& shot : shots) {
        EXPECT_EQ(shot.run.exitCode, 0) << shot.out << "\n" << shot.run.output;
        EXPECT_NE(shot.run.output.find("LAUNCHER CAPTURE PASS: " + shot.out.string()),
                  std::string::npos)
            << shot.run.output;
        EXPECT_TRUE(fs::is_regular_file(shot.out)) << shot.out;
    }
    // Capture never writes the settings, whatever the pages asked.
    const std::string settings = quorin::test::ReadFileBytes(casa / "maps" / "launcher.settings");
    EXPECT_EQ(settings.find("centro"), std::string::npos);
}

// The build puts the brand's marks beside the program: the tools page shows
// each module's picture and the emblem, where a copy of the program without
// them draws plain boxes and the brand word.
TEST_F(LauncherCaptureTest, TheToolsPageShowsThePicturesBesideTheProgram) {
    const fs::path bare = dir / "sem-imagens" / "quorin_launcher";
    fs::create_directories(bare.parent_path());
    fs::copy_file(QUORIN_LAUNCHER_PROGRAM, bare);
    ASSERT_FALSE(fs::exists(bare.parent_path() / "assets"));
    const fs::path shipped = dir / "com-imagens.png", plain = dir / "sem-imagens.png";
    const std::vector<std::string> page = {"--launcher-capture", "--casa",      casa.string(),
                                           "--pagina",           "ferramentas", "--output"};
    std::vector<std::string> args = page;
    args.push_back(shipped.string());
    const ProgramRun withPictures = Launcher(args);
    ASSERT_EQ(withPictures.exitCode, 0) << withPictures.output;
    args = page;
    args.push_back(plain.string());
    ProgramRun withoutPictures;
    {
        quorin::test::WorkingFolder here(copy);
        withoutPictures = RunProgram(bare.string(), args, 1 << 16);
    }
    ASSERT_EQ(withoutPictures.exitCode, 0) << withoutPictures.output;
    Image a = quorin::core::LoadImageFile(shipped.string().c_str());
    Image b = quorin::core::LoadImageFile(plain.string().c_str());
    ASSERT_NE(a.data, nullptr);
    ASSERT_NE(b.data, nullptr);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    ASSERT_EQ(a.format, b.format);
    const int channels = a.format == quorin::core::PIXELFORMAT_UNCOMPRESSED_R8G8B8 ? 3 : 4;
    const auto* pa = static_cast<const unsigned char*>(a.data);
    const auto* pb = static_cast<const unsigned char*>(b.data);
    int changed = 0;
    for (int i = 0; i < a.width * a.height; ++i) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(pa[channels * i + c] - pb[channels * i + c]) > 24) {
                ++changed;
                break;
            }
        }
    }
    quorin::core::FreeImage(a);
    quorin::core::FreeImage(b);
    // Six 128 x 80 module pictures alone are over 60000 pixels.
    EXPECT_GT(changed, 30000) << "pixels that the pictures changed";
}

TEST_F(LauncherCaptureTest, WithoutADisplayItEndsWithOne) {
    quorin::test::WorkingFolder here(copy);
    const ProgramRun run =
        quorin::test::RunWithoutDisplay(QUORIN_LAUNCHER_PROGRAM, {"--casa", casa.string()});
    EXPECT_EQ(run.exitCode, 1) << run.output;
}

TEST_F(LauncherCaptureTest, UnknownPagesAndUnwritableOutputsExitWithOne) {
    const ProgramRun unknown = Launcher({"--launcher-capture", "--casa", casa.string(), "--pagina",
                                         "Inicio", "--output", (dir / "x.png").string()});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_FALSE(fs::exists(dir / "x.png"));
    WriteFile(dir / "arquivo", "não é pasta");
    const std::string blocked = (dir / "arquivo" / "saida.png").string();
    const ProgramRun unwritable =
        Launcher({"--launcher-capture", "--casa", casa.string(), "--output", blocked});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_NE(unwritable.output.find("LAUNCHER CAPTURE FAIL: " + blocked), std::string::npos)
        << unwritable.output;
    const ProgramRun bad = Launcher({"--launcher-capture", "--width", "largo"});
    EXPECT_EQ(bad.exitCode, 1);
}

TEST_F(LauncherCaptureTest, AnIdleLauncherDrawsItsTwoStartFrames) {
    // Long enough for the two start frames of a sanitised build on a loaded
    // machine; an idle launcher draws nothing after them however long it waits.
    const ProgramRun run = Launcher({"--medir-ocioso", "15"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("LAUNCHER OCIOSO: 2 quadros desenhados em"), std::string::npos)
        << run.output;
    const std::string settings = quorin::test::ReadFileBytes(casa / "maps" / "launcher.settings");
    EXPECT_EQ(settings.find("centro"), std::string::npos);
}

TEST_F(LauncherCaptureTest, CreationMeasuringCreatesTwoProjects) {
    const fs::path folder = dir / "medida";
    const fs::path out = gallery / "criacao_medida.png";
    const ProgramRun run = Launcher({"--launcher-capture", "--casa", casa.string(),
                                     "--medir-criacao", folder.string(), "--output", out.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("CRIACAO sincrona (antes): "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("com a janela parada (ok)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("CRIACAO em job (depois): "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("entre quadros"), std::string::npos);
    int oks = 0;
    for (std::size_t at = run.output.find("(ok)"); at != std::string::npos;
         at = run.output.find("(ok)", at + 1))
        ++oks;
    EXPECT_EQ(oks, 2) << run.output;
    int made = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (fs::exists(entry.path() / "projeto.quorin")) ++made;
    EXPECT_EQ(made, 2);
}

}  // namespace
