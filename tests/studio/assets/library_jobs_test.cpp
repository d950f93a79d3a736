// The sentences that end the library's import and grouping jobs, the places
// and figures of the import cards, and the refusals while the editor has no
// authoring service yet.

#include "studio/assets/library_jobs.h"

#include <gtest/gtest.h>

#include <string>

#include "authoring/service/core/outcome.h"
#include "core/foundation/json.h"
#include "studio/map_editor.h"
#include "tests/studio/library_fixture.h"

namespace quorin::editor {
namespace {

// Builds the success outcome that a finished job would hand over, from its result written as JSON
// text. The parse check is an EXPECT, so a malformed row is reported with the parser's error and
// the table still goes on to be compared.
authoring::Outcome Ended(const std::string& result) {
    core::Json parsed;
    std::string error;
    EXPECT_TRUE(core::ParseJson(result, parsed, error)) << error;
    return authoring::Outcome::Success(parsed);
}

// Shared by the import and grouping tables. The text in what is printed on a mismatch, because the
// sentences alone do not tell which condition a row stands for.
struct SentenceCase {
    const char* what;
    authoring::Outcome outcome;
    std::string sentence;
};

// One id takes the singular opening; zero, two or six take the counted one. Six ids show four and
// count the other two, and five reasons show three and count two. A result with no skipped key
// reads as nothing left out. The cancelled code picks its own sentence whatever the message, while
// other failures quote the message, with a fallback when it is empty.
TEST(LibraryJobs, ImportSentences) {
    // Starts with the full stop that ends the list of names, so a sentence about models left out
    // comes after it, with a leading space.
    const std::string closing = ". Para colocar, clique no asset em Conteúdo e depois no terreno.";
    const SentenceCase cases[] = {
        {"one package", Ended(R"({"packages":[{"id":"cadeira"}],"skipped":[]})"),
         "Importado na Biblioteca (pasta importados): cadeira" + closing},
        {"six packages",
         Ended(
             R"({"packages":[{"id":"a"},{"id":"b"},{"id":"c"},{"id":"d"},{"id":"e"},{"id":"f"}]})"),
         "6 assets importados na Biblioteca (pasta importados): a, b, c, d e mais 2" + closing},
        {"two packages, one left out",
         Ended(R"({"packages":[{"id":"a"},{"id":"b"}],"skipped":[{"reason":"sem malha"}]})"),
         "2 assets importados na Biblioteca (pasta importados): a, b" + closing +
             " 1 modelo ficou de fora: sem malha."},
        {"five left out",
         Ended(R"({"packages":[{"id":"a"}],"skipped":[{"reason":"r1"},{"reason":"r2"},)"
               R"({"reason":"r3"},{"reason":"r4"},{"reason":"r5"}]})"),
         "Importado na Biblioteca (pasta importados): a" + closing +
             " 5 modelos ficaram de fora: r1; r2; r3; e mais 2."},
        {"nothing published", Ended(R"({"packages":[],"skipped":[{"reason":"vazio"}]})"),
         "0 assets importados na Biblioteca (pasta importados): " + closing +
             " 1 modelo ficou de fora: vazio."},
        {"cancelled", authoring::Outcome::Failure("cancelled", "O pedido foi cancelado."),
         "Importação cancelada: a biblioteca não mudou."},
        {"failed", authoring::Outcome::Failure("io_error", "Disco cheio."),
         "A importação falhou: Disco cheio."},
        {"failed without a message", authoring::Outcome::Failure("io_error", ""),
         "A importação falhou: motivo desconhecido"},
    };
    // EXPECT rather than ASSERT lets the loop finish, so one run shows each sentence that changed.
    for (const SentenceCase& c : cases) EXPECT_EQ(DescribeImport(c.outcome), c.sentence) << c.what;
}

// Piece and mesh counts come from the package's report, and an empty report reads as 0 of both.
// The kept entry is counted by size whether it is an array or an object, so {"a":1,"b":2} gives 2
// objects. A result without the swapped key is told as a group left alone, with "sem troca" where
// swap_error would have given the reason.
TEST(LibraryJobs, GroupingSentences) {
    const SentenceCase cases[] = {
        {"swapped, nothing kept",
         Ended(R"({"package":{"id":"casa","report":{"meshes":3,"parts":7}},"swapped":true,)"
               R"("kept":[]})"),
         "Composto casa: 7 peças viraram um objeto (3 malhas), na Biblioteca em compostos."},
        {"swapped, one kept, one mesh",
         Ended(R"({"package":{"id":"casa","report":{"meshes":1,"parts":2}},"swapped":true,)"
               R"("kept":[5]})"),
         "Composto casa: 2 peças viraram um objeto (1 malha), na Biblioteca em compostos. 1 "
         "objeto continua separado (portas e o que tem comportamento), presos a ele."},
        {"swapped, kept as an object of two",
         Ended(R"({"package":{"id":"casa","report":{}},"swapped":true,"kept":{"a":1,"b":2}})"),
         "Composto casa: 0 peças viraram um objeto (0 malhas), na Biblioteca em compostos. 2 "
         "objetos continuam separados (portas e o que tem comportamento), presos a ele."},
        {"not swapped",
         Ended(R"({"package":{"id":"casa"},"swapped":false,"swap_error":"o mapa mudou"})"),
         "O composto casa entrou na Biblioteca, mas o grupo ficou como estava: o mapa mudou."},
        {"swap missing", Ended(R"({"package":{"id":"casa"}})"),
         "O composto casa entrou na Biblioteca, mas o grupo ficou como estava: sem troca."},
        {"cancelled", authoring::Outcome::Failure("cancelled", "x"),
         "Juntar foi cancelado: nada mudou."},
        {"failed", authoring::Outcome::Failure("invalid", "O grupo tem uma peça só."),
         "Não deu para juntar: O grupo tem uma peça só."},
    };
    for (const SentenceCase& c : cases) {
        EXPECT_EQ(DescribeComposition(c.outcome), c.sentence) << c.what;
    }
}

TEST(LibraryJobs, CardsStackUpFromTheViewBottomWhileTheyFit) {
    // The view is placed away from the origin so that a card position that forgets the view's x or
    // y fails.
    const Rectangle tall{100.0f, 50.0f, 800.0f, 600.0f};
    const std::vector<Rectangle> three = ImportCardPlaces(tall, 3);
    // Must stop the test on a wrong count, since the loop below indexes three elements.
    ASSERT_EQ(three.size(), 3u);
    const float bottom = tall.y + tall.height;
    // With the bottom at 650 the tops are 526, 432 and 338. The step of 94 is a card's 86 plus a
    // gap of 8, and the first card ends at 612, 38 above the bottom.
    const float tops[] = {bottom - 124.0f, bottom - 218.0f, bottom - 312.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(three[static_cast<std::size_t>(i)].y, tops[i]);
        // Cards hang from the right edge: 900 less a margin of 8 and a width of 320 puts x at 572.
        EXPECT_FLOAT_EQ(three[static_cast<std::size_t>(i)].x, 100.0f + 800.0f - 8.0f - 320.0f);
        EXPECT_FLOAT_EQ(three[static_cast<std::size_t>(i)].width, 320.0f);
        EXPECT_FLOAT_EQ(three[static_cast<std::size_t>(i)].height, 86.0f);
    }
    // At 300 high the tops would be 176, 82 and -12. The third would start above the view, so it
    // is left out instead of being squeezed in.
    EXPECT_EQ(ImportCardPlaces({0.0f, 0.0f, 800.0f, 300.0f}, 3).size(), 2u);
    // A card needs its 320 plus a margin of 8 on both sides, so 336 is the narrowest view that
    // shows one; a unit less gives no places however tall the view is.
    EXPECT_TRUE(ImportCardPlaces({0.0f, 0.0f, 335.0f, 600.0f}, 3).empty());
    EXPECT_EQ(ImportCardPlaces({0.0f, 0.0f, 336.0f, 600.0f}, 1).size(), 1u);
    EXPECT_TRUE(ImportCardPlaces(tall, 0).empty());
}

TEST(LibraryJobs, CardsStandAboveTheDrawerOpenOverTheView) {
    // The view ends at x 1280 and y 948. A drawer at y 706 covers its foot and leaves 706 - 106 =
    // 600. One at y 952 starts below the view and one at x 1290 starts to its right, so neither
    // shortens it. An empty rectangle stands for a closed drawer.
    const Rectangle view{272.0f, 106.0f, 1008.0f, 842.0f};
    const struct {
        const char* what;
        Rectangle drawer;
        float height;
    } cases[] = {
        {"drawer closed", {}, 842.0f},
        {"drawer open over the foot", {0.0f, 706.0f, 1600.0f, 240.0f}, 600.0f},
        {"drawer pinned below the view", {0.0f, 952.0f, 1600.0f, 240.0f}, 842.0f},
        {"drawer beside the view", {1290.0f, 706.0f, 300.0f, 240.0f}, 842.0f},
    };
    for (const auto& c : cases) {
        const Rectangle v = ImportCardView(view, c.drawer);
        EXPECT_FLOAT_EQ(v.height, c.height) << c.what;
        EXPECT_FLOAT_EQ(v.y, view.y) << c.what;
        EXPECT_FLOAT_EQ(v.width, view.width) << c.what;
    }
    // The first card's top is 124 above the drawer's top.
    const Rectangle drawer{0.0f, 706.0f, 1600.0f, 240.0f};
    EXPECT_FLOAT_EQ(ImportCardPlaces(ImportCardView(view, drawer), 1)[0].y, 706.0f - 124.0f);
}

// Zero and below read as waiting, while the smallest start already shows a percentage. Percentages
// are cut, not rounded, so 0.998 gives 99%. From somewhere between 0.998 and 0.9995 the text
// changes to publishing, and values above 1 stay there.
TEST(LibraryJobs, CardFigures) {
    const struct {
        float progress;
        const char* figure;
    } cases[] = {{-1.0f, "Na fila"},   {0.0f, "Na fila"},   {0.004f, "0%"},
                 {0.5f, "50%"},        {0.998f, "99%"},     {0.9995f, "Publicando"},
                 {1.0f, "Publicando"}, {2.0f, "Publicando"}};
    for (const auto& c : cases) EXPECT_EQ(ImportCardFigure(c.progress), c.figure) << c.progress;
}

TEST(LibraryJobs, WithoutTheServiceNothingStarts) {
    test_library::LibraryWorld w;
    // Each refusal below depends on this precondition; with a service present the calls would take
    // another path.
    ASSERT_EQ(w.editor.authoring, nullptr);
    w.editor.ImportModels(w.context(), {"a.glb", "b.glb"});
    EXPECT_EQ(w.editor.status,
              "A importação precisa do serviço de autoria do editor, que ainda não está pronto.");
    w.editor.ComposeGroup(w.context(), 4);
    EXPECT_EQ(w.editor.status,
              "Juntar precisa do serviço de autoria do editor, que ainda não está pronto.");
    // The command asks for the group's root, then hands it to the same call.
    w.editor.Execute(w.context(), Command::ComposeGroup, 0);
    // The selection is checked before the service, so this sentence appears even though the
    // service is absent too.
    EXPECT_EQ(w.editor.status, "Selecione a raiz do grupo para juntar num asset composto.");
    // The scene is edited as a copy and handed back through Reset, rather than changed in place
    // inside the document.
    core::Scene scene = w.world.document.scene;
    core::SceneObject root;
    root.id = 4;
    root.asset = "caixa";
    scene.objects.push_back(root);
    // Id 4 was given by hand, so the counter is moved past it to keep ids unique.
    scene.nextId = 5;
    w.world.document.Reset(std::move(scene));
    // With a root selected the command gets past the selection check and reaches the refusal for
    // the missing service.
    w.editor.selection.ids = {4};
    // Emptied so that the sentence checked next has to be written by this Execute.
    w.editor.status.clear();
    w.editor.Execute(w.context(), Command::ComposeGroup, 0);
    EXPECT_EQ(w.editor.status,
              "Juntar precisa do serviço de autoria do editor, que ainda não está pronto.");
    // A refusal must leave no job behind, neither from the direct calls nor from the command.
    EXPECT_TRUE(w.editor.importJobs.empty());
    EXPECT_TRUE(w.editor.composeJobs.empty());
    // A marker text: following imports with an empty job list must not overwrite what the status
    // already says.
    w.editor.status = "antes";
    w.editor.FollowImports(w.context());
    EXPECT_EQ(w.editor.status, "antes");
}

}  // namespace
}  // namespace quorin::editor
