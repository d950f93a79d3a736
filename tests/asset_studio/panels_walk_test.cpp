// The asset studio's panels as a person meets them, under the test display:
// a studio that writes each frame's control notes is driven with xdotool,
// every click lands where a note says the control is. The walk fills the
// properties of a source (name, folder, class, texture, budget, behaviour and
// a parameter), compiles, copies the destination from the last-compile block
// and reads it back from the clipboard with xclip, writes size and collision
// of the package into its manifest, copies the log, and reshapes an assembled
// tree. Each panel state is saved into the gallery, its colours probed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "asset_pipeline/asset_record.h"
#include "asset_pipeline/compile_asset.h"
#include "core/foundation/manifest.h"
#include "core/platform/program_launch.h"
#include "core/rhi/image.h"
#include "core/scene/tree_recipe.h"
#include "tests/asset_studio/studio_fixtures.h"
#include "tests/support/test_support.h"

namespace {

[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

namespace fs = std::filesystem;
using quorin::test::WaitFor;

const char* const kTitle = "QUORIN Engine | Editor de assets";

bool Tool(const char* program, const std::vector<std::string>& args, std::string* out = nullptr) {
    const quorin::core::ProgramRun run = quorin::core::RunProgram(program, args, 1 << 16);
    if (out != nullptr) *out = run.output;
    return run.started && run.exitCode == 0;
}

// A smooth UV sphere as OBJ text: `rings` x `segments` quads, two triangles each,
// with shared vertices so that the simplifier can take it apart.
std::string SphereObj(int rings, int segments) {
    std::string text;
    for (int r = 0; r <= rings; ++r) {
        const double v = 3.14159265358979 * r / rings;
        for (int s = 0; s <= segments; ++s) {
            const double u = 2.0 * 3.14159265358979 * s / segments;
            const double n[3] = {std::sin(v) * std::cos(u), std::cos(v), std::sin(v) * std::sin(u)};
            text += "v " + std::to_string(n[0]) + " " + std::to_string(n[1] + 1.0) + " " +
                    std::to_string(n[2]) + "\n";
            text += "vn " + std::to_string(n[0]) + " " + std::to_string(n[1]) + " " +
                    std::to_string(n[2]) + "\n";
        }
    }
    const auto at = [&](int r, int s) { return r * (segments + 1) + s + 1; };
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const auto corner = [&](int i) {
                return " " + std::to_string(i) + "//" + std::to_string(i);
            };
            text += "f" + corner(at(r, s)) + corner(at(r + 1, s)) + corner(at(r + 1, s + 1)) + "\n";
            text += "f" + corner(at(r, s)) + corner(at(r + 1, s + 1)) + corner(at(r, s + 1)) + "\n";
        }
    }
    return text;
}

struct Note {
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;
    bool enabled = true;
};

struct Pixel {
    int r = -1, g = -1, b = -1;
};

class PanelsWalk : public ::testing::Test {
protected:
    quorin::test::TempDir dir;
    fs::path project, notes, output, cache;
    pid_t pid = -1;
    std::string window;
    int step = 0;

    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0' || !Tool("xdotool", {"version"})) {
            GTEST_SKIP() << "no display or no xdotool";
        }
        if (!Tool("xclip", {"-version"})) GTEST_SKIP() << "no xclip (scripts/setup.sh installs it)";
        project = fs::canonical(quorin::test::MakeProject(dir.Path() / "Projeto"));
        notes = dir.Path() / "notas.txt";
        output = dir.Path() / "saida.txt";
        cache = dir.Path() / "cache";
        fs::create_directories(cache);
        // The studio and this suite find the per-user index (and the profiles
        // beside it) under the same cache folder.
        ::setenv("LOCALAPPDATA", cache.c_str(), 1);
    }

    void TearDown() override {
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    void Launch(const std::vector<std::string>& args) {
        const fs::path suppressions = dir.Path() / "lsan.txt";
        quorin::test::WriteFileBytes(suppressions,
                                     "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libfontconfig.so"
                                     "\nleak:libX11.so\nleak:libSDL2\n");
        pid = ::fork();
        if (pid == 0) {
            if (::chdir(project.c_str()) != 0) ::_exit(127);
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::setenv("LSAN_OPTIONS", ("suppressions=" + suppressions.string()).c_str(), 1);
            ::setenv("QUORIN_TEST_NOTES", notes.c_str(), 1);
            std::string program = QUORIN_ASSET_STUDIO_NOTED;
            std::vector<std::string> copies = args;
            std::vector<char*> argv{program.data()};
            for (std::string& a : copies) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ASSERT_TRUE(WaitFor(
            [&] {
                std::string found;
                Tool("xdotool",
                     {"search", "--onlyvisible", "--pid", std::to_string(pid), "--name", kTitle},
                     &found);
                std::istringstream ids(found);
                for (std::string id; std::getline(ids, id);) {
                    window = id;
                    std::string geometry;
                    Tool("xdotool", {"getwindowgeometry", "--shell", window}, &geometry);
                    const std::size_t at = geometry.find("WIDTH=");
                    if (at != std::string::npos && std::atoi(geometry.c_str() + at + 6) > 900) {
                        return true;
                    }
                }
                return false;
            },
            240))
            << quorin::test::ReadFileBytes(output) << quorin::test::DescribeProgram(pid);
    }

    std::vector<Note> Notes() const {
        std::vector<Note> all;
        std::istringstream lines(quorin::test::ReadFileBytes(notes));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            Note n;
            std::string enabled;
            std::getline(fields, n.name, '\t');
            fields >> n.x >> n.y >> n.w >> n.h >> enabled;
            n.enabled = enabled != "0";
            all.push_back(n);
        }
        return all;
    }

    // The named control once a frame shows it.
    bool Find(const std::string& name, Note& found, double seconds = 30.0) {
        if (HasFatalFailure()) return false;  // a step already failed: no more waiting
        return WaitFor(
            [&] {
                for (const Note& n : Notes()) {
                    if (n.name == name) {
                        found = n;
                        return true;
                    }
                }
                return false;
            },
            seconds);
    }

    // Waits until the frames stop changing what they note (a scroll or a list
    // that is still being drawn moves the controls), at most 10 s.
    void Settle() {
        std::string last = quorin::test::ReadFileBytes(notes);
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const std::string now = quorin::test::ReadFileBytes(notes);
            if (now == last) return;
            last = now;
        }
    }

    void MouseAt(int x, int y) {
        Tool("xdotool", {"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }

    // Clicks the named control at a fraction of its width.
    void Click(const std::string& name, double fx = 0.5) {
        Settle();
        Note n;
        ASSERT_TRUE(Find(name, n)) << name << "\n" << quorin::test::ReadFileBytes(notes);
        MouseAt(n.x + static_cast<int>(n.w * fx), n.y + n.h / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Held past one slow frame: a press and its release read in one
        // frame are no click.
        Tool("xdotool", {"mousedown", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        Tool("xdotool", {"mouseup", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }

    // One notch of the wheel up over the named number field: one step up.
    void WheelUp(const std::string& name) {
        Settle();
        Note n;
        ASSERT_TRUE(Find(name, n)) << name;
        MouseAt(n.x + n.w / 2, n.y + n.h / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Tool("xdotool", {"click", "4"});
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }

    // Picks an item of a drop-down list and waits for the list to close.
    void Choose(const std::string& list, const std::string& item) {
        Note choice;
        for (int attempt = 0; attempt < 3 && !Find("menu:" + item, choice, 1.0); ++attempt) {
            Click(list);
        }
        Click("menu:" + item);
        const bool closed = WaitFor(
            [&] {
                for (const Note& n : Notes()) {
                    if (n.name.rfind("menu:", 0) == 0) return false;
                }
                return true;
            },
            10);
        ASSERT_TRUE(closed) << list << " stayed open";
    }

    // Scrolls the panel under (x, y) down until the named control shows, 30
    // times or more until `seconds` have passed by the clock.
    void RevealAt(const std::string& name, int x, int y, double seconds = 0.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (int i = 0; i < 30 || std::chrono::steady_clock::now() < end; ++i) {
            Note n;
            if (Find(name, n, 1.0)) return;
            MouseAt(x, y);
            Tool("xdotool", {"click", "5"});
            // Let the scrolled frame be drawn before the notes are read again.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        // What the window showed instead, for the next time this fails.
        std::string shown;
        for (const Note& n : Notes()) shown += "\n  " + n.name;
        FAIL() << name << " never showed; the notes on screen:" << shown;
    }
    // The same in the properties panel.
    void Reveal(const std::string& name) {
        Note tab;
        ASSERT_TRUE(Find("aba:Propriedades", tab));
        RevealAt(name, tab.x + tab.w / 2, tab.y + 200);
    }

    void Keys(const std::string& chord) {
        Tool("xdotool", {"windowfocus", "--sync", window});
        Tool("xdotool", {"key", "--window", window, chord});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    // Types into the field clicked last, once its edit has opened (a field
    // opens its edit at the frame after the click, late on a loaded machine).
    void Type(const std::string& text) {
        Settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        Tool("xdotool", {"type", "--delay", "150", text});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    std::string Clipboard() {
        std::string text;
        Tool("xclip", {"-o", "-selection", "clipboard"}, &text);
        return text;
    }

    fs::path Picture(const std::string& name) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        const fs::path g = QUORIN_ASSET_STUDIO_PICTURES;
        fs::create_directories(g);
        const fs::path file = g / ("paineis_" + std::to_string(++step) + "_" + name + ".png");
        EXPECT_TRUE(Tool("import", {"-window", window, file.string()})) << file;
        return file;
    }

    static Pixel At(const fs::path& picture, int x, int y) {
        Pixel p;
        Image image = quorin::core::LoadImageFile(picture.string().c_str());
        if (image.data == nullptr) return p;
        // A screenshot of one flat colour comes back as a grey picture.
        int channels = 0;
        switch (image.format) {
            case quorin::core::PIXELFORMAT_UNCOMPRESSED_GRAYSCALE:
                channels = 1;
                break;
            case quorin::core::PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA:
                channels = 2;
                break;
            case quorin::core::PIXELFORMAT_UNCOMPRESSED_R8G8B8:
                channels = 3;
                break;
            case quorin::core::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8:
                channels = 4;
                break;
            default:
                break;
        }
        if (channels > 0 && x >= 0 && y >= 0 && x < image.width && y < image.height) {
            const auto* px = static_cast<const unsigned char*>(image.data) +
                             (static_cast<std::size_t>(y) * image.width + x) * channels;
            p = channels < 3 ? Pixel{px[0], px[0], px[0]} : Pixel{px[0], px[1], px[2]};
        }
        quorin::core::FreeImage(image);
        return p;
    }
    static void ExpectColour(const fs::path& picture, int x, int y, int r, int g, int b,
                             const char* what) {
        const Pixel p = At(picture, x, y);
        EXPECT_NEAR(p.r, r, 6) << what << " at " << x << "," << y;
        EXPECT_NEAR(p.g, g, 6) << what << " at " << x << "," << y;
        EXPECT_NEAR(p.b, b, 6) << what << " at " << x << "," << y;
    }

    int Close() {
        Click("Fechar");
        int status = 0;
        if (!WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 120)) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string Manifest(const fs::path& file, const char* key) {
        quorin::core::Manifest m;
        return quorin::core::LoadManifest(file, m) ? m.Text(key, "") : std::string("?");
    }
};

TEST_F(PanelsWalk, FormCompileLastCompileSizeCollisionAndLog) {
    // A folder of the library with a package in it, and a profile the world
    // editor published.
    {
        quorin::core::CompileRequest r;
        r.sources = {quorin::test::WriteBox(dir.Path() / "banco", "banco")};
        r.name = "Banco";
        r.libraryFolder = project / "assets" / "biblioteca" / "ruas";
        quorin::core::CompileResult result;
        std::string error;
        ASSERT_TRUE(quorin::core::CompileAsset(r, result, error)) << error;
    }
    const fs::path index =
        quorin::core::AssetLibrary::DefaultIndexFile(project / "assets" / "biblioteca");
    ASSERT_FALSE(index.empty());
    quorin::test::WriteFileBytes(quorin::core::AssetLibrary::BehavioursFileFor(index),
                                 "QUORIN_COMPORTAMENTOS_1\nperfil porta Porta 0 porta\n"
                                 "parametro velocidade 2\n");
    const fs::path source = dir.Path() / "fontes" / "poste.obj";
    fs::create_directories(source.parent_path());
    quorin::test::WriteFileBytes(source, SphereObj(60, 80));  // 9.600 triangles

    ASSERT_NO_FATAL_FAILURE(Launch({"--source", source.string()}));
    Note compile;
    ASSERT_TRUE(WaitFor(
        [&] { return Find("Compilar e enviar para a engine", compile, 1.0) && compile.enabled; },
        120))
        << quorin::test::ReadFileBytes(output);
    fs::path shot = Picture("fonte_lida");
    // The compile button is primary blue once the preview is ready.
    ExpectColour(shot, compile.x + 6, compile.y + 4, 0, 103, 184, "compile button");

    Click("campo:Nome do asset");
    Keys("ctrl+a");
    Type("Poste de luz");
    Keys("Return");
    Choose("lista:Classe", "Detalhe");
    Choose("lista:Pasta", "ruas");
    Reveal("lista:Textura");
    Choose("lista:Textura", "512 px");
    Reveal("numero:Triângulos");
    WheelUp("numero:Triângulos");  // one step up: 1.000
    Reveal("grupo:Resultado");
    // The preview is optimised again with the new budget.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Picture("resultado_reotimizado");

    Reveal("lista:Perfil");
    Choose("lista:Perfil", "porta");
    Reveal("parametro:velocidade");
    Click("parametro:velocidade");
    Type("5");
    Keys("Return");
    Picture("comportamento");

    Click("Compilar e enviar para a engine");
    // The compile panel over the stage while it runs (when the picture is
    // quicker than the compilation).
    {
        Note stage;
        ASSERT_TRUE(Find("Ampliar o palco", stage));
        const fs::path g = QUORIN_ASSET_STUDIO_PICTURES;
        const fs::path file = g / ("paineis_" + std::to_string(++step) + "_compilando.png");
        const bool running = !fs::exists(project / "assets" / "biblioteca" / "ruas" /
                                         "poste_de_luz" / "asset.quorin");
        ASSERT_TRUE(Tool("import", {"-window", window, file.string()}));
        const bool stillRunning = !fs::exists(project / "assets" / "biblioteca" / "ruas" /
                                              "poste_de_luz" / "asset.quorin");
        if (running && stillRunning) {
            // The panel's fill right of its title: it is centred on the stage
            // (between the camera button's bar and the enlarge button) and its top
            // lies 110 above the stage's bottom, the drawer strip.
            Note reset, drawer;
            ASSERT_TRUE(Find("Reiniciar a câmera · R", reset));
            ASSERT_TRUE(Find("aba:Tarefas", drawer));
            const int centre = (reset.x - 12 + stage.x + 36) / 2;
            ExpectColour(file, centre + 215, drawer.y - 85, 34, 34, 34, "compile panel");
        }
    }
    const fs::path package = project / "assets" / "biblioteca" / "ruas" / "poste_de_luz";
    const fs::path manifest = package / "asset.quorin";
    ASSERT_TRUE(WaitFor([&] { return fs::exists(manifest); }, 120))
        << quorin::test::ReadFileBytes(output);
    EXPECT_EQ(Manifest(manifest, "nome"), "Poste de luz");
    EXPECT_EQ(Manifest(manifest, "classe"), "detalhe");
    EXPECT_EQ(Manifest(manifest, "comportamento"), "porta");
    EXPECT_EQ(Manifest(manifest, "velocidade"), "5");
    // Simplified towards the budget as far as the class's error allows.
    const int triangles = std::atoi(Manifest(manifest, "triangulos").c_str());
    EXPECT_GT(triangles, 0);
    EXPECT_LT(triangles, 9600);

    // The last compile in Tasks: the destination goes to the clipboard.
    Click("estado:tarefas");
    Note close;
    ASSERT_TRUE(Find("Recolher a gaveta · Esc", close));
    // The drawer shows the destination once the compile's report has come,
    // after its last steps and the library's delivery, which follow the
    // manifest: on a loaded two-core machine that has taken longer than the
    // 30 scrolls alone.
    RevealAt("Copiar o destino", close.x - 300, close.y + 60, 180.0);
    Note copy;
    ASSERT_TRUE(Find("Copiar o destino", copy));
    shot = Picture("tarefas_ultima_compilacao");
    // A plain button, not hovered: the raised fill.
    ExpectColour(shot, copy.x + 4, copy.y + 4, 47, 47, 47, "copy button");
    Click("Copiar o destino");
    // The folder as the manifest path names it, relative to the project here.
    EXPECT_EQ(fs::weakly_canonical(project / Clipboard()), package);

    // The package is selected: size and collision go into its manifest.
    Reveal("numero:Tamanho");
    WheelUp("numero:Tamanho");
    ASSERT_TRUE(WaitFor([&] { return Manifest(manifest, "tamanho") != ""; }, 10));
    EXPECT_NEAR(std::atof(Manifest(manifest, "tamanho").c_str()), 0.1, 1e-4);
    Reveal("Tronco");
    Click("Tronco");
    ASSERT_TRUE(WaitFor([&] { return Manifest(manifest, "colisao") == "tronco"; }, 10));
    Note trunk;
    ASSERT_TRUE(Find("Tronco", trunk));
    shot = Picture("pacote_colisao");
    ExpectColour(shot, trunk.x + 4, trunk.y + 3, 0, 103, 184, "chosen collision");

    // The log copies every line as "[time] message".
    Click("estado:mensagem");
    Click("Copiar tudo");
    const std::string log = Clipboard();
    EXPECT_NE(log.find("] Colisão tronco gravada no pacote.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] Compilado e enviado para a engine: poste_de_luz"), std::string::npos)
        << log;
    EXPECT_EQ(log.front(), '[');
    Picture("log");
    Click("Limpar");
    Picture("log_vazio");
    EXPECT_EQ(Close(), 0) << quorin::test::ReadFileBytes(output);
}

TEST_F(PanelsWalk, EmptyStatesThenAnAssembledTreeReshapedLive) {
    ASSERT_NO_FATAL_FAILURE(Launch({}));
    Note import;
    ASSERT_TRUE(Find("Importar modelo…", import, 60));
    Note compile;
    ASSERT_TRUE(Find("Compilar e enviar para a engine", compile));
    EXPECT_FALSE(compile.enabled);
    fs::path shot = Picture("vazio");
    // Inside the "Nada no palco" card, left of its buttons: the panel fill.
    ExpectColour(shot, import.x - 30, import.y + 12, 34, 34, 34, "stage card");
    Click("estado:tarefas");
    Note close;
    ASSERT_TRUE(Find("Recolher a gaveta · Esc", close));
    shot = Picture("tarefas_vazias");
    Click("estado:mensagem");
    Note copy;
    ASSERT_TRUE(Find("Copiar tudo", copy));
    Picture("log_do_inicio");
    EXPECT_EQ(Close(), 0) << quorin::test::ReadFileBytes(output);

    // An assembled tree: a trunk and five leaf sheets, the fifth missing.
    const fs::path trees = project / "assets" / "models" / "arvores";
    fs::create_directories(trees / "ipe");
    quorin::test::WriteFileBytes(trees / "ipe" / "tronco.gltf", quorin::test::BoxGltf());
    quorin::core::TreeRecipe recipe;
    recipe.id = "ipe";
    recipe.name = "Ipê";
    recipe.trunk = "tronco.gltf";
    for (const char* sheet : {"a.png", "b.png", "c.png", "d.png", "e.png"}) {
        recipe.sheets.push_back({sheet, true});
        if (std::string(sheet) != "e.png") {
            quorin::test::WriteFileBytes(trees / "ipe" / sheet,
                                         quorin::test::SolidPng(8, 8, 40, 160, 60, 255));
        }
    }
    ASSERT_TRUE(quorin::core::SaveTreeRecipe(trees / "ipe.arvore", recipe));
    const std::string written = quorin::test::ReadFileBytes(trees / "ipe.arvore");

    ASSERT_NO_FATAL_FAILURE(Launch({"--asset", "ipe"}));
    Note assembly;
    ASSERT_TRUE(Find("grupo:Asset", assembly, 60)) << quorin::test::ReadFileBytes(output);
    Reveal("grupo:Montagem");
    Note group;
    ASSERT_TRUE(Find("grupo:Montagem", group));
    Reveal("folha:5");
    shot = Picture("arvore_montagem");
    Note leaf;
    ASSERT_TRUE(Find("folha:2", leaf));
    // A leaf that is on and loaded is drawn selected.
    ExpectColour(shot, leaf.x + 4, leaf.y + 4, 0, 103, 184, "leaf on");
    Click("folha:2");
    Reveal("numero:Semente");
    WheelUp("numero:Semente");  // one step up
    shot = Picture("arvore_folha_desligada");
    ExpectColour(shot, leaf.x + 4, leaf.y + 4, 47, 47, 47, "leaf off");
    Click("estado:mensagem");
    Picture("arvore_log");
    EXPECT_EQ(Close(), 0) << quorin::test::ReadFileBytes(output);
    // The session's changes are not written: the recipe on disk is as it was.
    EXPECT_EQ(quorin::test::ReadFileBytes(trees / "ipe.arvore"), written);
}

// The stage's cards as the capture mode saves them (1280 x 800): an image
// source and a source that could not be read each get their card, centred on
// the stage, filled with the panel colour.
TEST_F(PanelsWalk, StageCardsOfAnImageAndOfAnUnreadableSource) {
    const fs::path image = dir.Path() / "fontes" / "pedra.png";
    const fs::path broken = dir.Path() / "fontes" / "quebrado.glb";
    fs::create_directories(image.parent_path());
    quorin::test::WriteFileBytes(image, quorin::test::SolidPng(64, 32, 120, 110, 100, 255));
    quorin::test::WriteFileBytes(broken, "glTF isto não é um GLB");
    const fs::path g = QUORIN_ASSET_STUDIO_PICTURES;
    fs::create_directories(g);
    for (const auto& [source, name] :
         {std::pair{image, "cartao_imagem"}, std::pair{broken, "cartao_fonte_ilegivel"}}) {
        const fs::path picture = g / ("paineis_" + std::string(name) + ".png");
        fs::remove(picture);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::chdir(project.c_str()) != 0) ::_exit(127);
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            ::execl(QUORIN_ASSET_STUDIO_NOTED, QUORIN_ASSET_STUDIO_NOTED, "--assets-capture",
                    "--width", "1280", "--height", "800", "--source", source.c_str(), "--output",
                    picture.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ASSERT_TRUE(WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 180));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << quorin::test::ReadFileBytes(output);
        // The stage spans x 273..958 and y 96..748 at this size; the card's left
        // margin lies 10 right of its edge, halfway down.
        const int centre = (273 + 958) / 2;
        const int card = std::string(name) == "cartao_imagem" ? 440 : 480;
        for (int dy : {-8, 0, 8}) {
            ExpectColour(picture, centre - card / 2 + 10, (96 + 748) / 2 + dy, 34, 34, 34, name);
        }
    }
}

}  // namespace
