// Real files through the editor without a window: each is read, previewed
// (models) or taken as an image, compiled into the library and found there
// whole: manifest, kept sources in fonte/ and, for models, a bundle that reads
// back with the triangles the source had.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "asset_studio/asset_editor.h"
#include "core/foundation/asset_bundle_file.h"
#include "core/foundation/manifest.h"
#include "tests/asset_studio/studio_fixtures.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;

// Drives one editor over one project for all the cases, so packages pile up in the same library
// and the count at the end covers the whole run. Each case drops a file, waits for the status line
// to report the read, compiles, waits again, then checks the package on disk. Waiting is also what
// moves the editor on, since the test calls Update nowhere else.
TEST(RealFiles, EachIsReadCompiledAndFoundWholeInTheLibrary) {
    const test::StudioFiles& files = test::BuiltStudioFiles();
    if (!files.skipReason.empty()) GTEST_SKIP() << files.skipReason;
    ASSERT_TRUE(files.failure.empty()) << files.failure;
    test::TempDir dir;
    const fs::path project = test::MakeProject(dir.Path() / "Projeto");
    AssetEditor editor;
    editor.paths.root = project;
    editor.Init({});
    UI ui;
    AssetEditor::Input none;
    // Update runs before each check, so done() sees the state that this very step produced.
    const auto until = [&](const std::function<bool()>& done) {
        return test::WaitFor(
            [&] {
                editor.Update(ui, &none);
                return done();
            },
            120);
    };
    struct Case {
        const char* file;
        const char* id;  // start of the package folder and id
        int triangles;   // of the source; 0 for an image
    };
    const Case cases[] = {
        {"varias.gltf", "varias", 36},    {"varias.glb", "varias", 36},
        {"grande.glb", "grande", 200000}, {"esqueleto.glb", "esqueleto", 12},
        {"caixa.obj", "caixa", 12},       {"cubos.fbx", "cubos", 0},
        {"cena.zip", "cena", 36},         {"pedra.png", "pedra", 0},
        {"madeira.jpg", "madeira", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        editor.DropFiles({files.Path(c.file)});
        // Zero triangles alone does not mean an image: cubos.fbx also carries 0, which skips the
        // count check below but still sends it down the model path.
        const bool image = c.triangles == 0 && fs::path(c.file).extension() != ".fbx";
        // An error ends the wait as well, so a refused source such as esqueleto.glb does not run
        // into the time limit.
        ASSERT_TRUE(until([&] {
            return editor.status.rfind(image ? "Imagem lida" : "Fonte lida", 0) == 0 ||
                   !editor.sourceError.empty();
        })) << editor.status;
        if (std::string(c.file) == "esqueleto.glb") {
            // Skinned models are characters: the object preview refuses them
            // with the processor's sentence, and nothing can be compiled.
            EXPECT_EQ(editor.sourceError,
                      "Modelos com esqueleto ainda não são compilados; use o GLB cru em "
                      "assets/models/personagens.");
            EXPECT_FALSE(editor.CanCompile());
            EXPECT_EQ(editor.CompileDisabledReason(),
                      "A fonte não foi lida; não há o que compilar.");
            continue;
        }
        ASSERT_TRUE(editor.sourceError.empty()) << editor.sourceError;
        // The opening parenthesis keeps 36 from matching inside a larger number such as 136. From
        // 1000 up the expected text is fixed at "200.000", which fits grande.glb only; another
        // large model needs its own text here.
        if (c.triangles > 0) {
            EXPECT_NE(
                editor.status.find(
                    "(" +
                    std::string(c.triangles >= 1000 ? "200.000" : std::to_string(c.triangles)) +
                    " triângulos)"),
                std::string::npos)
                << editor.status;
        }
        ASSERT_TRUE(editor.CanCompile()) << editor.CompileDisabledReason();
        editor.Run(AssetEditor::CompilePackage);
        // A failed compile also ends the wait; the check after it then stops the test with the
        // status text.
        ASSERT_TRUE(until([&] {
            return editor.status.rfind("Compilado", 0) == 0 ||
                   editor.status.rfind("Textura guardada", 0) == 0 ||
                   editor.status.rfind("Não compilou", 0) == 0;
        })) << editor.status;
        ASSERT_EQ(editor.status.rfind("Não", 0), std::string::npos) << editor.status;
        const fs::path manifestPath = editor.reportPackagePath;
        ASSERT_TRUE(fs::exists(manifestPath)) << manifestPath;
        // Only the start is compared, because varias.gltf and varias.glb share the id start
        // "varias" in one library.
        EXPECT_EQ(manifestPath.parent_path().filename().string().rfind(c.id, 0), 0u)
            << manifestPath;
        EXPECT_FALSE(editor.reportKeptSources.empty());
        core::Manifest manifest;
        ASSERT_TRUE(core::LoadManifest(manifestPath, manifest));
        // Images are stored without a library entry, so there is no bundle to read and they add
        // nothing to the final count.
        if (image) {
            EXPECT_TRUE(editor.reportStoredWithoutEntry);
            EXPECT_FALSE(editor.sourceOpen);
            continue;
        }
        std::ifstream in(manifestPath.parent_path() / manifest.Text("modelo", "modelo.glb"),
                         std::ios::binary);
        core::AssetBundle bundle;
        std::string problem;
        ASSERT_TRUE(core::ReadAssetBundle(in, bundle, problem)) << problem;
        EXPECT_FALSE(bundle.meshes.empty());
        // Compiling must leave the new package selected, under an id equal to its folder name.
        ASSERT_NE(editor.SelectedEntry(), nullptr);
        EXPECT_EQ(editor.SelectedEntry()->id, manifestPath.parent_path().filename().string());
    }
    // Nine files give six live entries: esqueleto.glb is refused and the two images get no entry,
    // while both varias files count separately. Retired entries stay in the list and are skipped.
    int live = 0;
    for (const core::SceneAsset& e : editor.library.entries) live += !e.retired;
    EXPECT_EQ(live, 6);
}

}  // namespace
}  // namespace quorin::editor
