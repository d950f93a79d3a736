// The properties, tree, tasks, log and stage panels without a window: the
// sums they lay out and store by, and the panels drawn through a recording
// painter, read by their texts and control notes and clicked where the notes
// say.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "asset_studio/asset_editor.h"
#include "asset_studio/properties_panel.h"
#include "asset_studio/stage_panel.h"
#include "core/foundation/manifest.h"
#include "tests/asset_studio/studio_fixtures.h"
#include "tests/ui/ui_test_support.h"
#include "ui/menus.h"
#include "ui/number_field.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;

// Three digits after the sign must not gain a dot (-123, not -.123). The smallest value has no
// positive counterpart in 64 bits, so code that simply negates a negative count before grouping it
// would overflow there.
TEST(PanelSums, DotsGroupsEveryCountOfTheWholeRange) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0"},
        {999, "999"},
        {1000, "1.000"},
        {123456, "123.456"},
        {1234567, "1.234.567"},
        {-123, "-123"},
        {-1234, "-1.234"},
        {std::numeric_limits<std::int64_t>::max(), "9.223.372.036.854.775.807"},
        {std::numeric_limits<std::int64_t>::min(), "-9.223.372.036.854.775.808"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(Dots(n), text) << n;
}

// At width 300 the row is 300 - 34 = 266 wide, the label 0.38 x 266 = 101.08 and the field the
// 156.92 left after a gap of 8. At 500 the label would be 177.08 and stops at 140; at 200 it would
// be 63.08 and is raised to 84. At 120 only -6 would be left for the field, so it takes its least
// width of 60 and runs past the row.
TEST(PanelSums, ColumnsKeepTheirBoundsAndFootersTheirHeights) {
    struct Case {
        float width, labelW, fieldW;
    };
    // 0.38 x (inner - 28) within 84..140; the field column never under 60.
    const Case cases[] = {{500.0f, 140.0f, 500.0f - 6.0f - 12.0f - 16.0f - 140.0f - 8.0f},
                          {300.0f, 0.38f * 266.0f, 300.0f - 34.0f - 0.38f * 266.0f - 8.0f},
                          {200.0f, 84.0f, 200.0f - 34.0f - 84.0f - 8.0f},
                          {120.0f, 84.0f, 60.0f}};
    for (const Case& c : cases) {
        const PropertyColumns col = ColumnsFor(10.0f, c.width);
        EXPECT_FLOAT_EQ(col.labelX, 26.0f) << c.width;
        EXPECT_NEAR(col.labelW, c.labelW, 1e-3f) << c.width;
        EXPECT_NEAR(col.fieldX, 26.0f + col.labelW + 8.0f, 1e-3f) << c.width;
        EXPECT_NEAR(col.fieldW, c.fieldW, 1e-3f) << c.width;
        EXPECT_NEAR(col.rowW, c.width - 6.0f - 12.0f - 16.0f, 1e-3f) << c.width;
    }
    struct Footer {
        bool package, can, file;
        float height;
    };
    // The base is 52; a package or a file adds 32, and a footer with can false adds 18: 52 + 32 +
    // 18 = 102.
    const Footer footers[] = {{true, true, false, 84.0f},  {true, false, false, 102.0f},
                              {false, true, false, 52.0f}, {false, false, false, 70.0f},
                              {false, true, true, 84.0f},  {false, false, true, 102.0f}};
    for (const Footer& f : footers) {
        EXPECT_EQ(FooterHeight(f.package, f.can, f.file), f.height) << f.package << f.can << f.file;
    }
}

// The row's number is divided by its scale, clamped to the range, and compared with the stored
// value; the result tells whether anything was written. 95 over 100 is 0.95, cut to 0.9; 5 over
// 100 is 0.05, raised to 0.1.
TEST(PanelSums, TreeRowsStoreClampedRecipeValuesOnlyOnAChange) {
    float crown = 0.3f;
    EXPECT_TRUE(StoreTreeValue(95.0f, 100.0f, 0.0f, 0.9f, crown));
    EXPECT_FLOAT_EQ(crown, 0.9f);
    EXPECT_FALSE(StoreTreeValue(90.0f, 100.0f, 0.0f, 0.9f, crown));  // same after clamping
    float density = 1.0f;
    EXPECT_TRUE(StoreTreeValue(5.0f, 100.0f, 0.1f, 1.0f, density));
    EXPECT_FLOAT_EQ(density, 0.1f);
    // NaN makes every ordered comparison false, so a test such as "differs by more than a little"
    // would find no change and leave the NaN in the recipe for good.
    float notANumber = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(StoreTreeValue(9.0f, 1.0f, 1.0f, 40.0f, notANumber));
    EXPECT_FLOAT_EQ(notANumber, 9.0f);

    // Seeds are rounded: 2.6 gives 3, and 3.4 gives 3 again, which is no change. A negative number
    // has to become 0 before the conversion, since converting it straight to an unsigned integer
    // is undefined.
    std::uint32_t seed = 7;
    EXPECT_TRUE(StoreTreeSeed(2.6f, seed));
    EXPECT_EQ(seed, 3u);
    EXPECT_FALSE(StoreTreeSeed(3.4f, seed));
    EXPECT_TRUE(StoreTreeSeed(-5.0f, seed));
    EXPECT_EQ(seed, 0u);
}

TEST(PanelSums, TheLogFollowsTheNewestLineUnlessReadFurtherUp) {
    // View 100 high; the previous frame's content of 10 lines was 208 high.
    EXPECT_EQ(LogFollow(108.0f, 208.0f, 100.0f, 11), 128.0f);  // at the end: follows
    // Ten lines are 208 high, 20 a line and 8 over, so eleven are 228 and the new end is 228 - 100
    // = 128. The old end was 108: 68 lies exactly 40 above it, the last distance that still
    // follows, and 67 is one too far.
    EXPECT_EQ(LogFollow(68.0f, 208.0f, 100.0f, 11), 128.0f);   // 40 up: still follows
    EXPECT_EQ(LogFollow(67.0f, 208.0f, 100.0f, 11), 67.0f);    // further up: stays
    EXPECT_EQ(LogFollow(0.0f, 48.0f, 100.0f, 3), 0.0f);        // shorter than the view
}

// An editor on a small project, drawn panel by panel through the harness.
class PanelsTest : public ::testing::Test {
protected:
    // Runs the frames and keeps the texts and control notes of the last one, which the checks
    // read.
    test::UiHarness h;
    // Declared before editor, so it is destroyed after it: the editor is gone before its project
    // folder's owner is.
    quorin::test::TempDir dir;
    fs::path project;
    // Empty until Open; a test fills the library folder first and then opens the editor on it.
    std::unique_ptr<AssetEditor> editor;
    // The input handed to Update by tests that have nothing to type or click in that call.
    AssetEditor::Input none;
    // Tall enough that every group lies inside the scroll area.
    static constexpr Rectangle kPanel{900.0f, 100.0f, 320.0f, 2400.0f};

    // The canvas has to hold kPanel, which ends at 100 + 2400 = 2500; 2600 leaves room below it.
    void SetUp() override {
        h.ui.shared->canvasSize = {1280.0f, 2600.0f};
        project = quorin::test::MakeProject(dir.Path() / "Projeto");
    }

    // Writes a box as the source and compiles it into the project's library for real, so the
    // manifest the editor reads is one the compiler wrote. Call it before Open, so that the
    // package is there when Init runs. A failed ASSERT_TRUE leaves this helper but not the test
    // that called it.
    void Package(const std::string& name) {
        core::CompileRequest r;
        r.sources = {quorin::test::WriteBox(dir.Path() / ("fonte-" + name), name)};
        r.name = name;
        r.libraryFolder = project / "assets" / "biblioteca";
        core::CompileResult result;
        std::string error;
        ASSERT_TRUE(core::CompileAsset(r, result, error)) << error;
    }

    // The root is set before Init, so that Init works on the temporary project.
    void Open() {
        editor = std::make_unique<AssetEditor>();
        editor->paths.root = project;
        editor->Init({});
    }

    // Draws one whole frame around a single panel. The order matters: the widgets' frame is opened
    // before the panel and closed after it, and the popups come after the panel so that they lie
    // over it.
    void Draw(const std::function<void(const UI&)>& panel) {
        h.Frame([&](UI& ui) {
            tk::WidgetsFrameStart(ui, editor->widgets);
            panel(ui);
            tk::DrawPopups(ui);
            tk::WidgetsFrameEnd(ui, editor->widgets);
        });
    }
    // Draws the properties at kPanel. Click callers pass it on, so the control stays at the same
    // place from frame to frame.
    void Properties() {
        Draw([&](const UI& ui) { editor->DrawProperties(ui, kPanel); });
    }

    // Compares with whole runs, not parts of them: "Mensagem 0" is not found in "Mensagem 10", and
    // a sentence wrapped over several lines is not found at all.
    bool Drawn(const std::string& text) const {
        for (const std::string& t : h.texts) {
            if (t == text) return true;
        }
        return false;
    }
    // Gives the first control of that name in the last frame, or null when that frame noted none.
    // The pointer leads into h.notes, so read what is needed from it before the next frame is
    // drawn.
    const UIShared::ControlNote* Note(const std::string& name) const {
        for (const auto& n : h.notes) {
            if (n.name == name) return &n;
        }
        return nullptr;
    }
    // A press and release at a point of a noted control, one frame each.
    void Click(const std::string& name, const std::function<void()>& draw, float fx = 0.5f) {
        // The name is looked up in the last frame, so the panel holding the control must be the
        // one drawn just before.
        const UIShared::ControlNote* n = Note(name);
        ASSERT_NE(n, nullptr) << name;
        // The position is taken before draw() refills the notes. That first frame lets the
        // controls see the pointer resting there ahead of the press; fx picks the point across the
        // width, 0.95 for the raising side of a number field.
        h.input.MoveMouse({n->rect.x + n->rect.width * fx, n->rect.y + n->rect.height / 2.0f});
        draw();
        h.Press();
        draw();
        h.Release();
        draw();
    }
};

TEST_F(PanelsTest, PropertiesShowEachCaseWithItsFooter) {
    Open();
    // Clears whatever Init may have selected, so the panel shows its empty case.
    editor->selected = -1;
    Properties();
    EXPECT_TRUE(Drawn("Nada escolhido"));
    EXPECT_TRUE(Drawn("Escolha uma fonte ou um pacote."));  // under the disabled button
    EXPECT_EQ(Note("grupo:Fonte"), nullptr);
    EXPECT_EQ(Note("Apagar pacote · Delete"), nullptr);
    // Drawn disabled, the compile button still answers with the reason.
    Click("Compilar e enviar para a engine", [&] { Properties(); });
    EXPECT_EQ(editor->status, "Escolha uma fonte ou um pacote.");

    // A package folder outside the catalogue: "Fonte" only, and delete.
    core::LibraryPackage loose;
    // Put into the controller's list by hand; looseSelected is an index into that list, so the
    // list is set first.
    loose.folder = project / "assets" / "biblioteca" / "solta";
    loose.name = "Solta";
    loose.has_manifest = false;
    editor->controller.loose_packages = {loose};
    editor->looseSelected = 0;
    Properties();
    EXPECT_TRUE(Drawn("Fora do catálogo de objetos"));
    EXPECT_TRUE(Drawn("manifesto ilegível"));
    EXPECT_TRUE(Drawn("Pacote fora do catálogo: só pode ser apagado aqui."));
    EXPECT_NE(Note("grupo:Fonte"), nullptr);
    EXPECT_EQ(Note("grupo:Asset"), nullptr);
    ASSERT_NE(Note("Apagar pacote · Delete"), nullptr);
    // The first click only arms the removal and asks for a second one. From then on the button is
    // noted under its confirming name, so a search for the old name would no longer find it.
    Click("Apagar pacote · Delete", [&] { Properties(); });
    EXPECT_EQ(editor->status,
              "Clique de novo (ou Delete) em até 3 segundos para mandar o pacote Solta para a "
              "Lixeira.");
    Properties();
    EXPECT_NE(Note("Confirmar: mandar para a Lixeira"), nullptr);
}

// A package whose manifest this user may not read may be whole: it is told
// why, and no way to delete it is offered, by button, key or footer.
TEST_F(PanelsTest, APackageWhoseManifestCannotBeReadIsNotOfferedForDeletion) {
    Open();
    editor->selected = -1;
    core::LibraryPackage sealed;
    sealed.folder = project / "assets" / "biblioteca" / "selada";
    sealed.name = "selada";
    // This refusal is what sets the package apart from the unreadable one in the test above, which
    // does get a delete button.
    sealed.manifest_refusal = "O asset.quorin não pôde ser lido: sem permissão de leitura.";
    editor->controller.loose_packages = {sealed};
    editor->looseSelected = 0;
    Properties();
    // The notice wraps its sentence over lines of its own.
    std::string all;
    // The runs are joined with spaces so that a sentence can be found across its line breaks;
    // Drawn would miss it.
    for (const std::string& t : h.texts) all += t + " ";
    EXPECT_TRUE(Drawn("manifesto não lido"));
    EXPECT_NE(all.find("O asset.quorin não pôde ser lido: sem permissão de leitura. O pacote pode "
                       "estar inteiro e por isso não é apagado por aqui"),
              std::string::npos)
        << all;
    // The notice itself says "apagado", which does not contain "apague", so this finds only a text
    // telling the person to delete the package.
    EXPECT_EQ(all.find("apague"), std::string::npos);
    EXPECT_FALSE(Drawn("manifesto ilegível"));
    EXPECT_EQ(Note("Apagar pacote · Delete"), nullptr);
    EXPECT_TRUE(Drawn("Manifesto não lido: não há o que compilar."));
    // Called directly, past the missing button: the refusal must hold in the removal itself, not
    // just in what the panel draws.
    editor->ArmSelectedRemoval();
    EXPECT_EQ(editor->status,
              "O asset.quorin não pôde ser lido: sem permissão de leitura. O pacote selada pode "
              "estar inteiro e não é apagado por aqui.");
    // A time below zero means that no removal is armed, so a second request has nothing to
    // confirm.
    EXPECT_LT(editor->controller.removal_armed_at, 0.0);
}

TEST_F(PanelsTest, APackageTakesSizeAndCollisionIntoItsManifestAtOnce) {
    Package("Caixa");
    Open();
    ASSERT_NE(editor->SelectedEntry(), nullptr);
    // A copy, since the entry it comes from belongs to the library, which may change while the
    // clicks below write the manifest.
    const fs::path manifest = editor->SelectedEntry()->manifestPath;
    Properties();
    EXPECT_TRUE(Drawn("Pacote compilado · salvo na biblioteca"));
    EXPECT_TRUE(Drawn("Recompilar para a engine"));
    for (const char* group : {"grupo:Fonte", "grupo:Asset", "grupo:Colisão", "grupo:Orçamento",
                              "grupo:Comportamento", "grupo:Resultado", "grupo:Avançado"}) {
        EXPECT_NE(Note(group), nullptr) << group;
    }
    // "Montagem" belongs to assembled trees; a compiled package has no such group.
    EXPECT_EQ(Note("grupo:Montagem"), nullptr);
    EXPECT_TRUE(Drawn("caixa"));  // the id
    // A box has six faces of two triangles each.
    EXPECT_TRUE(Drawn("12"));     // "Triângulos" from the manifest

    // The right quarter of "Tamanho" raises it by a step; the manifest has it.
    Click(
        "numero:Tamanho", [&] { Properties(); }, 0.95f);
    EXPECT_FLOAT_EQ(editor->formSize, 0.1f);
    core::Manifest m;
    ASSERT_TRUE(core::LoadManifest(manifest, m));
    // Read back from the file, not from the form. The fallback is 0, so a missing key fails here
    // instead of passing for the new size.
    EXPECT_NEAR(m.Number("tamanho", 0.0f), 0.1f, 1e-4f);
    EXPECT_EQ(editor->status, "Tamanho gravado em " + editor->library.SourceLabel(manifest) + ".");

    // "Convexo" in the second row.
    Click("Convexo", [&] { Properties(); });
    EXPECT_EQ(editor->formCollision, core::kCollisionConvex);
    ASSERT_TRUE(core::LoadManifest(manifest, m));
    EXPECT_EQ(m.Text("colisao", ""), "convexo");
    EXPECT_EQ(editor->status, "Colisão convexo gravada no pacote.");
    // Size and collision were both written at once, so neither leaves the form waiting for a
    // recompile, unlike the name below.
    EXPECT_FALSE(editor->FormDirty());

    // A name change is pending until the recompile.
    editor->formName = "Caixa nova";
    Properties();
    EXPECT_TRUE(Drawn("Ajustes pendentes: valem ao recompilar"));
}

// The choices are numbered with 0 for no profile, then the library's behaviours from 1, then the
// unlisted profile. With porta at 1 and luz at 2, "antiga" is 3.
TEST_F(PanelsTest, ProfilesOfferTheUnlistedOneAndParametersTheirDefaults) {
    Package("Porta");
    Open();
    core::AssetBehaviour door;
    door.name = "porta";
    door.parameters = {{"velocidade", "2"}, {"som", ""}};
    core::AssetBehaviour light;
    light.name = "luz";
    // Replaces the list after Open, so the choices do not depend on what Init found in the
    // project.
    editor->library.behaviours = {door, light};
    editor->formUnlistedProfile = "antiga";
    editor->formProfile = 3;
    Properties();
    EXPECT_TRUE(Drawn("antiga (não registrado)"));
    EXPECT_TRUE(Drawn("Ao recompilar, ele e os parâmetros dele ficam como estão."));

    editor->ChooseProfile(1);
    // One empty text for each of the profile's two parameters: nothing typed yet, so the default
    // counts.
    ASSERT_EQ(editor->formParameters, (std::vector<std::string>{"", ""}));
    Properties();
    EXPECT_NE(Note("parametro:velocidade"), nullptr);
    // The default shows as a hint in the empty field: "2" for velocidade, and "(vazio)" for som,
    // whose default is itself empty.
    EXPECT_NE(Note("campo:2  (padrão)"), nullptr);
    EXPECT_NE(Note("campo:(vazio)"), nullptr);
    EXPECT_TRUE(Drawn("Vazio usa o padrão do perfil."));
    editor->ChooseProfile(9);  // clamped to the unlisted one
    EXPECT_EQ(editor->formProfile, 3);
    // The unlisted profile has no known parameters to offer, so the two fields of porta must go.
    EXPECT_TRUE(editor->formParameters.empty());

    // "Textura" class: no simplification error in "Avançado".
    editor->sectionsOpen[6] = true;
    editor->ChooseClass(3);
    Properties();
    EXPECT_TRUE(Drawn("0,000"));
    editor->ChooseClass(0);
    Properties();
    EXPECT_TRUE(Drawn("0,012"));
}

TEST_F(PanelsTest, TheTreeSectionSwitchesLeavesAndRebuildsOnlyOnAChange) {
    Open();
    core::AssembledTree tree;
    tree.recipe.name = "Ipê";
    tree.recipe.sheets = {
        {"a.png", true}, {"b.png", true}, {"c.png", false}, {"d.png", true}, {"e.png", true}};
    tree.sheetTextures.resize(5);
    // Four leaves get a texture id and the fifth does not, yet a control is expected below for the
    // fifth as well.
    for (int i = 0; i < 4; ++i) tree.sheetTextures[static_cast<std::size_t>(i)].id = 10 + i;
    tree.message = "O toco não carregou.";
    editor->library.trees.push_back(std::move(tree));
    core::SceneAsset entry;
    entry.id = "ipe";
    entry.name = "Ipê";
    // An index into library.trees, where the tree above is the first; this is what makes the entry
    // an assembled tree for the panels.
    entry.treeIndex = 0;
    entry.kind = 1;
    entry.loaded = true;
    entry.manifestPath = project / "assets" / "biblioteca" / "ipe" / "asset.quorin";
    editor->library.entries.push_back(entry);
    editor->Select(static_cast<int>(editor->library.entries.size()) - 1);
    editor->sectionsOpen[4] = true;

    // The height at which the section starts; DrawTreeAssembly moves it down past what it drew. It
    // is set back to 200 for each frame, so two equal frames must end at the same height.
    float y = 0.0f;
    const auto draw = [&] {
        Draw([&](const UI& ui) {
            y = 200.0f;
            editor->DrawTreeAssembly(ui, 0, 20.0f, 100.0f, 128.0f, 180.0f, y);
        });
    };
    draw();
    for (const char* name : {"numero:Altura", "numero:Início da copa", "numero:Semente",
                             "numero:Toco (× tronco)", "folha:1", "folha:5"}) {
        EXPECT_NE(Note(name), nullptr) << name;
    }
    // Five leaves: lines of four and one, 28 apart.
    EXPECT_EQ(Note("folha:5")->rect.y - Note("folha:1")->rect.y, 28.0f);
    EXPECT_TRUE(Drawn("O toco não carregou."));
    const float end = y;
    const std::uint64_t revision = editor->library.revision;
    draw();
    // The revision is the sign that the tree was rebuilt. Drawing alone must leave it as it is, or
    // an open section would rebuild the tree in every frame.
    EXPECT_EQ(editor->library.revision, revision);  // nothing changed, nothing rebuilt
    EXPECT_EQ(y, end);

    Click("folha:2", draw);
    // The controls count from 1 and the recipe from 0, so "folha:2" switches sheets[1], which
    // began visible.
    EXPECT_FALSE(editor->library.trees[0].recipe.sheets[1].visible);
    EXPECT_GT(editor->library.revision, revision);
    // The right quarter of "Início da copa" raises it by 5 %.
    Click("numero:Início da copa", draw, 0.95f);
    // The row shows per cent and the recipe keeps a fraction: a step of 5 adds 0.05, from 0.30 to
    // 0.35.
    EXPECT_FLOAT_EQ(editor->library.trees[0].recipe.crownStart, 0.35f);

    // Past the end of the list: nothing drawn, y unchanged.
    h.Frame([&](UI& ui) {
        float at = 50.0f;
        // The library holds one tree, so index 3 has nothing behind it.
        editor->DrawTreeAssembly(ui, 3, 20.0f, 100.0f, 128.0f, 180.0f, at);
        EXPECT_EQ(at, 50.0f);
    });
    // The properties panel shows "Montagem" for it, and refuses to recompile trees.
    Properties();
    EXPECT_NE(Note("grupo:Montagem"), nullptr);
    EXPECT_TRUE(Drawn("Árvore montada: o Editor de assets não recompila árvores."));
    // The made-up entry is taken out together with the selection, which is an index into entries
    // and would otherwise point past the end.
    editor->library.entries.pop_back();
    editor->selected = -1;
}

// The status line says what became of a source: read, with a preview the
// library does not have yet, or not read at all, with the reader's reason.
TEST_F(PanelsTest, TheStatusLineSaysWhetherTheSourceWasRead) {
    Open();
    // Drops a file as a person would and runs Update until the read has ended. Being idle is not
    // enough, as it says nothing of a result: a model or an error must be there too.
    const auto read = [&](const fs::path& file) {
        editor->DropFiles({file});
        return quorin::test::WaitFor([&] {
            editor->Update(h.ui, &none);
            return editor->session.SourceStage() == ImportSession::Stage::Idle &&
                   (editor->session.model != nullptr || !editor->sourceError.empty());
        });
    };
    const auto status = [&] { Draw([&](const UI& ui) { editor->DrawStatus(ui); }); };
    const std::string waiting = "Nova fonte: prévia ainda não está na biblioteca";

    const fs::path broken = dir.Path() / "fontes" / "ruim.glb";
    ASSERT_TRUE(quorin::test::WriteFileBytes(broken, "isto não é um glb"));
    ASSERT_TRUE(read(broken));
    ASSERT_FALSE(editor->sourceError.empty());
    status();
    // The reader's own reason is compared, whatever its wording, so the check holds when that
    // wording changes.
    EXPECT_TRUE(Drawn("Nova fonte não lida: " + editor->sourceError)) << editor->sourceError;
    EXPECT_FALSE(Drawn(waiting));

    ASSERT_TRUE(read(quorin::test::WriteBox(dir.Path() / "fontes", "caixa")));
    // The error of the broken file must be gone by now: left over, it would end the wait before
    // this read gave a result and keep the failure in the status line.
    ASSERT_TRUE(editor->sourceError.empty()) << editor->sourceError;
    status();
    EXPECT_TRUE(Drawn(waiting));
}

TEST_F(PanelsTest, LogAndTasksShowTheirStatesAndCopy) {
    Open();
    const Rectangle area{0.0f, 600.0f, 800.0f, 200.0f};
    // Takes out what Init may have logged, so that the counts start from 0.
    editor->log.clear();
    Draw([&](const UI& ui) { editor->DrawLog(ui, area); });
    EXPECT_TRUE(Drawn("0 mensagens"));
    EXPECT_TRUE(Drawn("Sem mensagens."));
    // A message goes through Say, then Update, then a drawn frame; the checks count on that order.
    editor->Say("Não apagou Casa: negado.");
    editor->Update(h.ui, &none);
    Draw([&](const UI& ui) { editor->DrawLog(ui, area); });
    // One message takes the singular, while 0 takes the plural.
    EXPECT_TRUE(Drawn("1 mensagem"));
    EXPECT_TRUE(Drawn("Não apagou Casa: negado."));
    // At the end the view follows: the newest of many lines shows in the frame
    // that logged it; read further up, the view stays.
    for (int i = 0; i < 30; ++i) {
        editor->Say("Mensagem " + std::to_string(i));
        editor->Update(h.ui, &none);
        Draw([&](const UI& ui) { editor->DrawLog(ui, area); });
    }
    EXPECT_TRUE(Drawn("Mensagem 29"));
    EXPECT_FALSE(Drawn("Mensagem 0"));
    // By the sums of LogFollow 31 lines are 31 x 20 + 8 = 628 high, so the top is much more than
    // 40 away from the end and the view must stay there when the next message comes.
    editor->scroll[3].scrollTop = 0.0f;
    editor->Say("Mensagem 30");
    editor->Update(h.ui, &none);
    Draw([&](const UI& ui) { editor->DrawLog(ui, area); });
    EXPECT_TRUE(Drawn("Mensagem 0"));
    EXPECT_FALSE(Drawn("Mensagem 30"));
    Click("Limpar", [&] { Draw([&](const UI& ui) { editor->DrawLog(ui, area); }); });
    EXPECT_TRUE(editor->log.empty());
    EXPECT_TRUE(Drawn("0 mensagens"));

    Draw([&](const UI& ui) { editor->DrawTasks(ui, area); });
    EXPECT_TRUE(Drawn("Sem tarefas em andamento."));
    // The report is filled in by hand, with no compilation run, so that the panel's wording can be
    // checked for one outcome after another.
    editor->reportReady = true;
    editor->reportSucceeded = false;
    editor->compileName = "Caixa";
    editor->reportTime = "10:11:12";
    editor->reportCatalogueError = "O disco encheu.";
    Draw([&](const UI& ui) { editor->DrawTasks(ui, area); });
    // The compilation left no error of its own here; the reason shown is the catalogue's.
    EXPECT_TRUE(Drawn("Não compilou Caixa às 10:11:12: O disco encheu."));
    Click("Copiar o erro", [&] { Draw([&](const UI& ui) { editor->DrawTasks(ui, area); }); });
    EXPECT_EQ(editor->status, "Erro copiado.");

    editor->reportSucceeded = true;
    // A texture stored without a catalogue entry gets a line of its own and no mesh figures, hence
    // no "Vértices" below.
    editor->reportStoredWithoutEntry = true;
    editor->reportPackageName = "Pedra";
    editor->reportPackagePath = project / "assets" / "biblioteca" / "pedra" / "asset.quorin";
    editor->reportKeptSources = {project / "x.png"};
    Draw([&](const UI& ui) { editor->DrawTasks(ui, area); });
    EXPECT_TRUE(Drawn("Textura guardada: Pedra às 10:11:12"));
    EXPECT_TRUE(Drawn("1 arquivo em fonte/"));
    EXPECT_FALSE(Drawn("Vértices"));
}

TEST_F(PanelsTest, TheStageShowsItsCardsAndItsBarBlocksTheOrbit) {
    Open();
    editor->selected = -1;
    const Rectangle stage{280.0f, 100.0f, 600.0f, 500.0f};
    Draw([&](const UI& ui) { editor->DrawStage(ui, stage); });
    EXPECT_TRUE(Drawn("Nada no palco"));
    EXPECT_TRUE(Drawn("Arraste para girar · Roda: aproximar · R: reiniciar"));
    ASSERT_NE(Note("Importar modelo…"), nullptr);
    ASSERT_NE(Note("Colisão"), nullptr);
    // Remembered first, so the check holds whichever way the switch stands at the start.
    const bool before = editor->showCollider;
    Click("Colisão", [&] { Draw([&](const UI& ui) { editor->DrawStage(ui, stage); }); });
    EXPECT_EQ(editor->showCollider, !before);
    Click("Ampliar o palco", [&] { Draw([&](const UI& ui) { editor->DrawStage(ui, stage); }); });
    EXPECT_TRUE(editor->dock.focusMode);
    // The bar blocks the stage under it for the layers below.
    const UIShared::ControlNote* bar = Note("Reiniciar a câmera · R");
    ASSERT_NE(bar, nullptr);
    h.input.MoveMouse({bar->rect.x + 2.0f, bar->rect.y + 2.0f});
    Draw([&](const UI& ui) { editor->DrawStage(ui, stage); });
    // The point lies inside the stage's rectangle, yet the stage must not count as under the
    // pointer, or a drag begun on the bar would also turn the camera.
    EXPECT_FALSE(h.ui.Hover(stage));

    // Low stages show no gesture hint; an empty rectangle draws nothing.
    Draw([&](const UI& ui) { editor->DrawStage(ui, Rectangle{280.0f, 100.0f, 600.0f, 140.0f}); });
    EXPECT_FALSE(Drawn("Arraste para girar · Roda: aproximar · R: reiniciar"));
    Draw([&](const UI& ui) { editor->DrawStage(ui, Rectangle{280.0f, 100.0f, 0.0f, 300.0f}); });
    // The texts are those of this one frame; nothing remains from the frames before.
    EXPECT_TRUE(h.texts.empty());
}

TEST_F(PanelsTest, WhileWorkRunsTasksListItAndOnlyTheReadCanBeCancelled) {
    Package("Caixa");
    Open();
    ASSERT_NE(editor->SelectedEntry(), nullptr);
    // A read of another source and a compilation at once, as the session's
    // jobs report them.
    editor->sourceOpen = true;
    // The label's file name, pedra.obj, comes from this path; the file itself is not needed, since
    // no read is started.
    editor->session.sources = {dir.Path() / "fontes" / "pedra.obj"};
    editor->compileName = "Caixa";
    {
        // The session's jobs write this state from other threads, so it is changed under its
        // mutex. The block ends before the panel is drawn, because a std::mutex may not be locked
        // twice by one thread and drawing reads the same state.
        std::lock_guard<std::mutex> lock(editor->session.shared->mutex);
        editor->session.shared->sourceStage = ImportSession::Stage::Reading;
        editor->session.shared->sourceLabel = "Lendo a fonte";
        editor->session.shared->compiling = true;
        editor->session.shared->compileLabel = "Gravando";
        editor->session.shared->compileFraction = 0.5f;
    }
    const Rectangle area{0.0f, 600.0f, 800.0f, 300.0f};
    const auto tasks = [&] { Draw([&](const UI& ui) { editor->DrawTasks(ui, area); }); };
    tasks();
    EXPECT_TRUE(Drawn("Lendo a fonte: pedra.obj"));
    EXPECT_TRUE(Drawn("Compilando Caixa: Gravando"));
    EXPECT_FALSE(Drawn("Sem tarefas em andamento."));
    // Counted instead of searched for, since Note would be content with the first and miss a
    // second button on the compilation.
    int cancels = 0;
    for (const auto& n : h.notes) cancels += n.name == "Cancelar a leitura · Esc";
    EXPECT_EQ(cancels, 1);  // the read's; the compilation has none

    // Over the stage, the compile panel, with no control of its own.
    const Rectangle stage{280.0f, 100.0f, 600.0f, 500.0f};
    Draw([&](const UI& ui) { editor->DrawStage(ui, stage); });
    EXPECT_TRUE(Drawn("Compilando Caixa: Gravando…"));
    EXPECT_TRUE(Drawn("A compilação não pode ser cancelada; ela termina e grava o pacote."));

    // The package's delete button is drawn disabled and only says why.
    editor->sourceOpen = false;
    Properties();
    const UIShared::ControlNote* remove = Note("Apagar pacote · Delete");
    ASSERT_NE(remove, nullptr);
    // Read before the click, whose frames refill the notes that remove points into.
    EXPECT_FALSE(remove->enabled);
    Click("Apagar pacote · Delete", [&] { Properties(); });
    EXPECT_EQ(editor->status, "Aguarde o fim da compilação para apagar.");

    // The cancel button ends the read; the compilation goes on.
    editor->sourceOpen = true;
    // The last frame drawn was the properties panel's; the cancel button has to be in the notes
    // again before Click can find it.
    tasks();
    Click("Cancelar a leitura · Esc", tasks);
    EXPECT_EQ(editor->status, "Leitura cancelada.");
    EXPECT_EQ(editor->session.SourceStage(), ImportSession::Stage::Idle);
    // With the read gone, Busy reports the compilation, which the cancel must not have touched.
    EXPECT_EQ(editor->session.Busy(), ImportSession::Stage::Compiling);
    {
        // The flag was set by hand and no job stands behind it to clear it, so the test does so
        // before the editor is destroyed.
        std::lock_guard<std::mutex> lock(editor->session.shared->mutex);
        editor->session.shared->compiling = false;
    }
}

TEST_F(PanelsTest, AnAssembledTreesCollisionChangesOnlyThePreview) {
    Open();
    // A recipe without sheets, which gives the panel its "Sem folhas" text.
    core::AssembledTree tree;
    tree.recipe.name = "Ipê";
    editor->library.trees.push_back(std::move(tree));
    core::SceneAsset entry;
    entry.id = "ipe";
    entry.name = "Ipê";
    entry.treeIndex = 0;
    entry.loaded = true;
    entry.manifestPath = project / "assets" / "biblioteca" / "ipe" / "asset.quorin";
    editor->library.entries.push_back(entry);
    editor->Select(static_cast<int>(editor->library.entries.size()) - 1);
    // A mark in the status line: if it is still there after the click, nothing was reported as
    // written.
    editor->Say("antes");
    Properties();
    EXPECT_TRUE(Drawn("Sem folhas no pacote."));
    Click("Malha", [&] { Properties(); });
    EXPECT_EQ(editor->formCollision, core::kCollisionMesh);
    EXPECT_EQ(editor->status, "antes");  // nothing was written
    // The folder was never made, so a collision written as for a compiled package would show as a
    // new file here.
    EXPECT_FALSE(fs::exists(entry.manifestPath));
    EXPECT_TRUE(Drawn("Árvore montada: a escolha só muda a prévia."));
    editor->library.entries.pop_back();
    editor->selected = -1;
}

// When a package's row goes, the next row moves up under the still pointer
// with its own trash button: the clicks that go on (a third of a quick
// triple click) are not taken by it; once the pointer moves they are.
TEST_F(PanelsTest, TheNextRowsTrashButtonTakesNoClickAimedAtTheRowThatWent) {
    Package("Alfa");
    Package("Beta");
    Open();
    std::vector<fs::path> removed;
    // Stands in for the Lixeira: it notes the path and deletes the folder inside the temporary
    // project, so the package really is gone. Returning true reports that the removal worked.
    editor->controller.remove_file = [&](const fs::path& path, std::string&) {
        removed.push_back(path);
        fs::remove_all(path);
        return true;
    };
    const Rectangle area{0.0f, 100.0f, 260.0f, 600.0f};
    const auto library = [&] { Draw([&](const UI& ui) { editor->DrawLibrary(ui, area); }); };
    const char* const trash = "Apagar (vai para a Lixeira) · Delete";
    library();
    const UIShared::ControlNote* row = Note("linha:alfa");
    ASSERT_NE(row, nullptr);
    // The pointer rests on the row first, since the trash button is looked for on the row under
    // it.
    h.input.MoveMouse({row->rect.x + 20.0f, row->rect.y + row->rect.height / 2.0f});
    library();
    ASSERT_NE(Note(trash), nullptr);
    // Copied, because the place is needed long after these notes have been replaced.
    const Rectangle button = Note(trash)->rect;
    // Unlike Click it neither looks up a name nor moves the pointer; a pointer that stays still is
    // what this test is about.
    const auto press = [&] {
        h.Press();
        library();
        h.Release();
        library();
    };
    h.input.MoveMouse({button.x + button.width / 2.0f, button.y + button.height / 2.0f});
    library();
    press();
    EXPECT_NE(Note("Clique de novo para mandar para a Lixeira"), nullptr);
    // The second press confirms the removal that the first one armed.
    press();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].filename(), "alfa");
    library();
    ASSERT_NE(Note("linha:beta"), nullptr);
    ASSERT_NE(Note(trash), nullptr) << "Beta's row and its trash button stand where Alfa's did";
    // Same height as before, so the still pointer is now over Beta's button.
    EXPECT_EQ(Note(trash)->rect.y, button.y);
    editor->Say("antes");
    // Two presses, as many as it takes to arm and confirm: if they were taken, Beta would be
    // removed as well.
    press();
    press();
    EXPECT_EQ(removed.size(), 1u);
    EXPECT_EQ(editor->status, "antes");
    EXPECT_EQ(Note("Clique de novo para mandar para a Lixeira"), nullptr);
    // Aimed anew, it arms Beta's removal.
    h.input.MoveMouse({button.x + 6.0f, button.y + button.height / 2.0f});
    library();
    press();
    EXPECT_EQ(editor->status,
              "Clique de novo (ou Delete) em até 3 segundos para mandar o pacote Beta para a "
              "Lixeira.");
}

TEST_F(PanelsTest, TheStageCardFollowsTheSituation) {
    Package("Caixa");
    Open();
    const Rectangle stage{280.0f, 100.0f, 600.0f, 500.0f};
    const auto draw = [&] { Draw([&](const UI& ui) { editor->DrawStage(ui, stage); }); };
    ASSERT_NE(editor->SelectedEntry(), nullptr);
    // A reference into the library's list; the test adds no entries while it is in use, as that
    // could move them.
    core::SceneAsset& entry = editor->library.entries[static_cast<std::size_t>(editor->selected)];
    entry.loaded = false;
    // With neither a request waiting nor one in flight, an entry that is not loaded counts as
    // unavailable; the request added below turns the same entry into one being loaded.
    editor->library.requests.clear();
    editor->library.inFlight.clear();
    draw();
    EXPECT_TRUE(Drawn("Pacote indisponível"));
    EXPECT_TRUE(Drawn("Pacote da biblioteca"));
    editor->library.requests.emplace_back(entry.id, entry.manifestPath);
    draw();
    EXPECT_TRUE(Drawn("Carregando Caixa…"));
    editor->library.requests.clear();
    entry.loaded = true;

    // A source being read, then one whose read failed on a skeleton.
    editor->sourceOpen = true;
    editor->session.sources = {dir.Path() / "fontes" / "boneco.glb"};
    {
        std::lock_guard<std::mutex> lock(editor->session.shared->mutex);
        editor->session.shared->sourceStage = ImportSession::Stage::Reading;
        editor->session.shared->sourceLabel = "Lendo a fonte";
    }
    draw();
    EXPECT_TRUE(Drawn("Lendo a fonte…"));
    EXPECT_TRUE(Drawn("Prévia da fonte · não salva"));
    {
        // The read ends with no model; the card that follows depends on the error text set next.
        std::lock_guard<std::mutex> lock(editor->session.shared->mutex);
        editor->session.shared->sourceStage = ImportSession::Stage::Idle;
    }
    // Between this frame and the next only the error text changes, so the text decides the card:
    // the one about a skeleton gets its own title, another reason the general one.
    editor->sourceError = "O modelo é todo esqueleto.";
    draw();
    EXPECT_TRUE(Drawn("Personagem com esqueleto"));
    editor->sourceError = "Não foi possível ler boneco.glb.";
    draw();
    EXPECT_TRUE(Drawn("A fonte não foi lida"));
    EXPECT_TRUE(Drawn("Não foi possível ler boneco.glb."));

    // A package outside the catalogue.
    editor->sourceOpen = false;
    // Neither a source nor an entry may be chosen here, so that the package outside the catalogue
    // is what the stage describes.
    editor->selected = -1;
    core::LibraryPackage loose;
    loose.folder = project / "assets" / "biblioteca" / "solta";
    loose.name = "Solta";
    editor->controller.loose_packages = {loose};
    editor->looseSelected = 0;
    draw();
    EXPECT_TRUE(Drawn("Fora do catálogo"));
    EXPECT_TRUE(Drawn("Pacote fora do catálogo"));
}

}  // namespace
}  // namespace quorin::editor
