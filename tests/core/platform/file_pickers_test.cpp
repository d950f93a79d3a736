/*
 * Checks the file pickers' requests, results and messages along two routes. With a ScriptedPicker
 * installed through SetFilePicker, no program is started: a test reads the captured request or
 * feeds in a canned answer. With none installed, the pickers look for zenity or kdialog on PATH,
 * which the tests point at a temporary folder holding fake shell scripts that record their
 * arguments. The installed picker outlives a single call, so the fixture takes it out after each
 * test. The message passed by reference carries the outcome: empty after a choice or a cancel,
 * text after a failure.
 */
#include "core/platform/file_pickers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace quorin::core;
using quorin::test::ReadFileBytes;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;
using quorin::test::ScopedEnv;

namespace {

using Status = PickerAnswer::Status;

// A picker that records the request and answers as told.
struct ScriptedPicker {
    // Overwritten by each call, so a test has to check a request before it makes the next pick.
    PickerRequest seen;
    int calls = 0;
    PickerAnswer answer;

    // The installed function keeps a pointer to this object, so the object must stay where it is,
    // and alive, for as long as picks are made through it.
    void Install() {
        SetFilePicker([this](NativeWindow, const PickerRequest& r) {
            seen = r;
            ++calls;
            return answer;
        });
    }
};

// A fake dialog program: records its arguments (one per line) and prints
// `output`, then exits with `code`.
void FakeDialog(const fs::path& folder, const std::string& name, const std::string& output,
                int code) {
    // The output is pasted into a single-quoted printf format: a backslash and n become a line
    // break, while a quote or percent sign in it would change the script. The arguments go to a
    // file named after the script plus ".args", rewritten on each run, so it shows the last call
    // only. The script uses an absolute /bin/sh and the shell's own for and printf, because PATH
    // no longer leads to the system's tools.
    const fs::path script = folder / name;
    WriteFileBytes(script,
                   "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n"
                   "printf '" +
                       output + "'\nexit " + std::to_string(code) + "\n");
    // Without the execute permission the script could not be started as a program.
    fs::permissions(script, fs::perms::owner_all);
}

class PickerTest : public ::testing::Test {
protected:
    // Null brings back the search for dialog programs, which the tests with fake scripts depend
    // on.
    void TearDown() override { SetFilePicker(nullptr); }
};

}  // namespace

TEST_F(PickerTest, RequestsCarryTitlesAndFilters) {
    ScriptedPicker picker;
    picker.Install();
    // Starts with old text so that the empty message below proves the pick cleared it.
    std::string message = "antiga";

    PickHeightmap(nullptr, message);
    EXPECT_EQ(message, "");
    EXPECT_EQ(picker.seen.kind, PickerRequest::Kind::Open);
    EXPECT_EQ(picker.seen.title, "Escolha o heightmap (PNG 8 ou 16 bits)");
    // ASSERT stops the test here if the list is empty, since the next line indexes into it.
    ASSERT_EQ(picker.seen.filters.size(), 1u);
    EXPECT_EQ(picker.seen.filters[0].patterns, "*.png;*.jpg;*.jpeg;*.bmp;*.tga");
    EXPECT_FALSE(picker.seen.multiple);

    PickSkybox(nullptr, message);
    EXPECT_EQ(picker.seen.title, "Escolha o panorama equiretangular do ceu");
    ASSERT_EQ(picker.seen.filters.size(), 2u);
    EXPECT_EQ(picker.seen.filters[1].label, "Todos os arquivos");

    PickMaterialFiles(nullptr, false, message);
    EXPECT_EQ(picker.seen.title, "Escolha uma textura ou o ZIP do material");
    EXPECT_FALSE(picker.seen.multiple);
    EXPECT_EQ(picker.seen.filters.size(), 4u);
    PickMaterialFiles(nullptr, true, message);
    EXPECT_EQ(picker.seen.title, "Escolha o ZIP do material ou os mapas (Ctrl seleciona varios)");
    EXPECT_TRUE(picker.seen.multiple);

    PickPlantFiles(nullptr, message);
    EXPECT_EQ(picker.seen.title, "Escolha o modelo .glb da planta, ou a folha de recortes");
    ASSERT_EQ(picker.seen.filters.size(), 5u);
    EXPECT_EQ(picker.seen.filters[2].label, "Imagens com recorte (PNG, JPG, BMP, TGA)");

    PickModelFiles(nullptr, message);
    EXPECT_EQ(picker.seen.title, "Escolha os modelos para importar na biblioteca");
    EXPECT_EQ(picker.seen.filters[0].patterns, "*.glb;*.gltf;*.obj;*.fbx;*.zip");

    PickFolder(nullptr, "Pasta de trabalho", message);
    EXPECT_EQ(picker.seen.kind, PickerRequest::Kind::Folder);
    EXPECT_EQ(picker.seen.title, "Pasta de trabalho");

    // The suggested path is split: its last part becomes the suggested name and the rest the start
    // folder.
    PickSceneDestination(nullptr, "/jogo/maps/vale.scene", message);
    EXPECT_EQ(picker.seen.kind, PickerRequest::Kind::Save);
    EXPECT_EQ(picker.seen.title, "Salvar o mapa como");
    EXPECT_EQ(picker.seen.suggestedName, "vale.scene");
    EXPECT_EQ(picker.seen.startFolder, "/jogo/maps");

    PickHeightmapDestination(nullptr, "/jogo/relevo.png", message);
    EXPECT_EQ(picker.seen.title, "Exportar o relevo como heightmap");
    EXPECT_EQ(picker.seen.suggestedName, "relevo.png");
    EXPECT_TRUE(picker.seen.startFolder.empty());
    // An overlong suggestion is cut to 32767 characters, not refused.
    PickHeightmapDestination(nullptr, std::string(40000, 'a'), message);
    EXPECT_EQ(picker.seen.suggestedName.size(), 32767u);
    // One call for each pick above, the material and heightmap destination picks counting twice,
    // so no pick asked more than once or skipped the picker.
    EXPECT_EQ(picker.calls, 10);
}

TEST_F(PickerTest, AnswersBecomeResultsAndMessages) {
    ScriptedPicker picker;
    picker.Install();
    std::string message;

    picker.answer = {Status::Chosen, {"/a/um.glb", "/a/dois.glb", "/a/tres.glb"}};
    EXPECT_EQ(PickModelFiles(nullptr, message).size(), 3u);
    // A single-file picker never returns more than one path.
    EXPECT_EQ(PickMaterialFiles(nullptr, false, message), std::vector<fs::path>{"/a/um.glb"});

    // A destination typed without an extension gets the one of its kind: "novo" becomes
    // "novo.scene" for a scene and "novo.png" for a heightmap.
    picker.answer = {Status::Chosen, {"/jogo/maps/novo"}};
    EXPECT_EQ(PickSceneDestination(nullptr, "/jogo/maps/vale.scene", message),
              "/jogo/maps/novo.scene");
    EXPECT_EQ(PickHeightmapDestination(nullptr, "r.png", message), "/jogo/maps/novo.png");
    // An extension that is already there stays, even an unrelated one such as ".v2".
    picker.answer = {Status::Chosen, {"/jogo/maps/novo.v2"}};
    EXPECT_EQ(PickSceneDestination(nullptr, "vale.scene", message), "/jogo/maps/novo.v2");

    // Cancelling is not an error: the result is empty and the old message is wiped, not kept.
    picker.answer = {Status::Cancelled, {}};
    message = "antiga";
    EXPECT_TRUE(PickHeightmap(nullptr, message).empty());
    EXPECT_EQ(message, "");

    // The failure text depends on the pick: a general wording here, then one for files and one for
    // folders.
    picker.answer = {Status::Failed, {}};
    EXPECT_TRUE(PickSkybox(nullptr, message).empty());
    EXPECT_EQ(message, "Não foi possível abrir o seletor.");
    EXPECT_TRUE(PickPlantFiles(nullptr, message).empty());
    EXPECT_EQ(message, "Não foi possível abrir o seletor de arquivos.");
    EXPECT_TRUE(PickFolder(nullptr, "t", message).empty());
    EXPECT_EQ(message, "Não foi possível abrir o seletor de pastas.");

    picker.answer = {Status::Unavailable, {}};
    EXPECT_TRUE(PickFolder(nullptr, "t", message).empty());
    EXPECT_EQ(message,
              "Nenhum seletor de arquivos está disponível; instale o zenity ou o kdialog.");
}

// The folder on PATH is empty, so neither program is found and the message is the one a picker
// answering Unavailable produces.
TEST_F(PickerTest, WithoutAnyPickerProgram) {
    TempDir dir;
    ScopedEnv path("PATH", dir.Path().string());
    std::string message;
    EXPECT_TRUE(PickModelFiles(nullptr, message).empty());
    EXPECT_EQ(message,
              "Nenhum seletor de arquivos está disponível; instale o zenity ou o kdialog.");
}

TEST_F(PickerTest, ZenityIsAskedWithArgumentsNotAShell) {
    TempDir dir;
    // A space in one path and a semicolon in the other would split or cut them if a shell read
    // them or if the output were not split at line breaks alone.
    FakeDialog(dir.Path(), "zenity", "/f/a b.glb\\n/f/c;d.obj\\n", 0);
    ScopedEnv path("PATH", dir.Path().string());
    std::string message;
    EXPECT_EQ(PickModelFiles(nullptr, message),
              (std::vector<fs::path>{"/f/a b.glb", "/f/c;d.obj"}));
    EXPECT_EQ(message, "");
    // The separator argument is itself a line break, so the recording shows an empty line after
    // it: one break from the argument, one from the script.
    const std::string args = ReadFileBytes(dir / "zenity.args");
    EXPECT_EQ(args,
              "--file-selection\n--title=Escolha os modelos para importar na biblioteca\n"
              "--multiple\n--separator=\n\n"
              "--file-filter=Modelos 3D (GLB, glTF, OBJ, FBX, ZIP) | *.glb *.gltf *.obj *.fbx "
              "*.zip\n--file-filter=Todos os arquivos | *.*\n");

    // The fake still prints two paths, but a save takes the first one. Its ".glb" is kept rather
    // than replaced by ".scene".
    EXPECT_EQ(PickSceneDestination(nullptr, "/jogo/maps/vale.scene", message), "/f/a b.glb");
    EXPECT_EQ(ReadFileBytes(dir / "zenity.args"),
              "--file-selection\n--title=Salvar o mapa como\n--save\n--confirm-overwrite\n"
              "--filename=/jogo/maps/vale.scene\n--file-filter=Mapa do QUORIN (*.scene) | "
              "*.scene\n");

    // Exit code 1 with no output counts as a cancel and leaves no message, while code 5 below
    // counts as a failure.
    FakeDialog(dir.Path(), "zenity", "", 1);
    EXPECT_TRUE(PickFolder(nullptr, "t", message).empty());
    EXPECT_EQ(message, "");
    FakeDialog(dir.Path(), "zenity", "", 5);
    EXPECT_TRUE(PickFolder(nullptr, "t", message).empty());
    EXPECT_EQ(message, "Não foi possível abrir o seletor de pastas.");
}

// A map path relative to the working folder (a project found there) still
// starts the dialog in the map's folder with its name: the dialog programs
// get the folder as an absolute path, which zenity needs to honour it.
TEST_F(PickerTest, ARelativeMapPathStartsTheDialogInItsAbsoluteFolder) {
    TempDir dir;
    fs::create_directories(dir / "jogo" / "maps");
    fs::create_directories(dir / "bin");
    quorin::test::WorkingFolder here(dir / "jogo");
    // Read back after the change of folder, because the system may spell the temporary folder
    // differently, for example with symbolic links resolved.
    const fs::path maps = fs::current_path() / "maps";
    std::string message;

    ScriptedPicker picker;
    picker.Install();
    PickSceneDestination(nullptr, fs::path("maps") / "mundo.scene", message);
    EXPECT_EQ(picker.seen.startFolder, maps);
    EXPECT_EQ(picker.seen.suggestedName, "mundo.scene");
    // With the scripted picker still installed, the fake programs below would never be run.
    SetFilePicker(nullptr);

    ScopedEnv path("PATH", (dir / "bin").string());
    struct Case {
        const char* program;
        std::string argument;  // the line that names the folder and the file
    };
    // zenity takes the folder and name inside one option, kdialog as an argument of its own.
    const Case cases[] = {
        {"zenity", "--filename=" + (maps / "mundo.scene").string()},
        {"kdialog", (maps / "mundo.scene").string()},
    };
    for (const Case& c : cases) {
        // This output has no line break at its end, and the path must still come back whole.
        FakeDialog(dir / "bin", c.program, (maps / "mundo.scene").string(), 0);
        EXPECT_EQ(PickSceneDestination(nullptr, fs::path("maps") / "mundo.scene", message),
                  maps / "mundo.scene")
            << c.program;
        const std::string args = ReadFileBytes(dir / "bin" / (std::string(c.program) + ".args"));
        // The line breaks on both sides make this match a whole argument, not part of a longer
        // one.
        EXPECT_NE(args.find("\n" + c.argument + "\n"), std::string::npos) << c.program << "\n"
                                                                          << args;
        // zenity is preferred when both exist, so it has to be gone before the kdialog round.
        fs::remove(dir / "bin" / c.program);
    }
}

TEST_F(PickerTest, KdialogWhenZenityIsMissing) {
    TempDir dir;
    FakeDialog(dir.Path(), "kdialog", "/escolhida\\n", 0);
    ScopedEnv path("PATH", dir.Path().string());
    std::string message;
    EXPECT_EQ(PickFolder(nullptr, "Onde?", message), "/escolhida");
    // With no start folder in the request, kdialog is given "." in its place.
    EXPECT_EQ(ReadFileBytes(dir / "kdialog.args"), "--title\nOnde?\n--getexistingdirectory\n.\n");
    // kdialog wants the patterns before the bar and the label after it, the reverse of zenity's
    // order.
    PickMaterialFiles(nullptr, true, message);
    EXPECT_EQ(ReadFileBytes(dir / "kdialog.args"),
              "--title\nEscolha o ZIP do material ou os mapas (Ctrl seleciona varios)\n"
              "--getopenfilename\n.\n"
              "*.zip *.png *.jpg *.jpeg *.bmp *.tga|Material (ZIP ou imagens)\n*.zip|Pacote "
              "ZIP\n*.png *.jpg *.jpeg *.bmp *.tga|Imagens (PNG, JPG, BMP, TGA)\n*.*|Todos os "
              "arquivos\n--multiple\n--separate-output\n");
}
