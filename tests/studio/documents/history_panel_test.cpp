// The authoring-history panel over a real authoring service: the rows newest
// first with their authors, the revert button's rules, a revert by position
// and its messages, and the panel without a service.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "authoring/service/core/authoring_service.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/authoring/service/fixed_host.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/ui/ui_test_support.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Drives the authoring history panel against a real authoring service that follows the fixture's
// world. Attach builds the service and gives the editor a raw pointer to it; Step applies a whole
// new scene to the document and then runs the service's Frame, so Attach has to come before the
// first Step. Draw renders one frame of the panel, whose texts and fills the tests read back from
// the harness. Clicks aim at the point TestAuthoringRevert gives for a transaction id, and their
// effect is checked in the status line, the scene and the transactions.
class HistoryPanelTest : public ::testing::Test {
protected:
    HistoryPanelTest() : world(quorin::test::ScratchPaths(dir)) {
        world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
        ctx = &editor.Context(world);
        h.ui.shared->canvasSize = {1440.0f, 900.0f};
    }
    // One step adding an object, by the person or by an agent.
    void Step(const std::string& name, bool agent, const std::string& client) {
        // The change is made on a copy and handed over whole. Taking the id from nextId and
        // raising it keeps the objects of successive steps apart.
        qc::Scene next = world.document.scene;
        qc::SceneObject object;
        object.id = next.nextId++;
        object.name = name;
        object.asset = "pedra";
        next.objects.push_back(object);
        qc::HistoryMeta meta;
        meta.author = agent ? qc::HistoryMeta::Author::Agent : qc::HistoryMeta::Author::User;
        meta.client = client;
        meta.label = "Adicionar " + name;
        // A failed ASSERT leaves only this helper, not the test that called it, and the service's
        // Frame is then skipped.
        ASSERT_TRUE(world.document.Apply(next, meta));
        // The tests read the new transaction straight after Step, so the service has to take up
        // the change here.
        service->Frame();
    }
    // The expected button positions below are computed from this default width of 900.
    void Draw(Rectangle area = {0, 0, 900, 300}) {
        h.Frame([&](UI& ui) { editor.DrawHistoryPanel(*ctx, ui, area); });
    }
    // Matches a whole drawn text, not a part of one.
    bool Drawn(const std::string& text) const {
        return std::find(h.texts.begin(), h.texts.end(), text) != h.texts.end();
    }
    void Attach() {
        service = std::make_unique<authoring::AuthoringService>(world, host);
        service->Frame();
        editor.authoring = service.get();
    }

    // The order of these members matters: world takes its paths from dir, and service is built on
    // world and host. Destruction runs backwards, so the editor goes before the service it points
    // to, and the service before its world.
    quorin::test::TempDir dir;
    qc::World world;
    authoring::test::FixedHost host;
    std::unique_ptr<authoring::AuthoringService> service;
    MapEditor editor;
    EditorContext* ctx = nullptr;
    test::UiHarness h;
};

TEST_F(HistoryPanelTest, WithoutAServiceOrStepsItSaysSo) {
    Draw();
    EXPECT_TRUE(
        Drawn("Quem fez cada passo. Reverter desfaz um passo escolhido sem apagar o que "
              "veio depois."));
    // An attached service with no steps is a different case from no service at all, and has its
    // own text.
    Attach();
    Draw();
    EXPECT_TRUE(Drawn("Nenhum passo desde que o mapa abriu."));
}

TEST_F(HistoryPanelTest, AuthorsAndStepTexts) {
    // The client name counts only for an agent: a user with a client is still "Você", and an agent
    // without one is plain "IA".
    const struct {
        qc::HistoryMeta::Author author;
        const char* client;
        const char* text;
    } authors[] = {
        {qc::HistoryMeta::Author::User, "", "Você"},
        {qc::HistoryMeta::Author::User, "ignorado", "Você"},
        {qc::HistoryMeta::Author::Agent, "", "IA"},
        {qc::HistoryMeta::Author::Agent, "claude", "IA · claude"},
    };
    for (const auto& a : authors) {
        qc::HistoryMeta meta;
        meta.author = a.author;
        meta.client = a.client;
        EXPECT_EQ(MapEditor::HistoryAuthor(meta), a.text);
    }
    authoring::Transaction step;
    step.label = "Mover pedra";
    step.reverted_by = 12;
    EXPECT_EQ(MapEditor::HistoryStepText(step), "Mover pedra  (revertido pelo #12)");
}

TEST_F(HistoryPanelTest, RowsNewestFirstWithButtonsByTheRules) {
    Attach();
    Step("a", false, "");
    Step("b", true, "claude");
    // Stops the test here if a step was not recorded, since steps[1] is read below.
    ASSERT_EQ(service->history.transactions.size(), 2u);
    Draw();
    EXPECT_TRUE(Drawn("IA · claude"));
    EXPECT_TRUE(Drawn("Você"));
    const auto& steps = service->history.transactions;
    // Both are changes with deltas: both have buttons, the newest on top.
    const Vector2 newest = editor.TestAuthoringRevert(steps[1].id);
    const Vector2 oldest = editor.TestAuthoringRevert(steps[0].id);
    ASSERT_GT(newest.x, 0.0f);
    ASSERT_GT(oldest.x, 0.0f);
    EXPECT_LT(newest.y, oldest.y);
    // The rows start at 30 and are 28 high, so 30 + 3 + 11 = 44 is the middle of the first one.
    // The x counts from the right edge: 900 - 104 + 46 = 842.
    EXPECT_FLOAT_EQ(newest.y, 30.0f + 3.0f + 11.0f);
    EXPECT_FLOAT_EQ(newest.x, 900.0f - 104.0f + 46.0f);
    // The band is on the second row only.
    const auto bands = h.painter.Fills(Color{38, 38, 38, 255});
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_FLOAT_EQ(bands[0].y, 30.0f + 28.0f);

    // Reverting the AI's step by position.
    const std::uint64_t aiStep = steps[1].id;
    // The id was copied out first because the revert adds to the same transactions that steps
    // refers to. No frame is drawn between Release and the checks, so the revert has to happen in
    // the pressed frame.
    h.input.MoveMouse(newest);
    h.Press();
    Draw();
    h.Release();
    EXPECT_EQ(editor.status, "Passo #" + std::to_string(aiStep) + " revertido. Ctrl Z desfaz.");
    EXPECT_EQ(world.document.scene.objects.size(), 1u);
    Draw();
    // The reverted step and the revert itself have no button any more.
    const auto& after = service->history.transactions;
    // A revert is a transaction of its own, added last: index 2 is the revert, and index 1 points
    // to it through reverted_by.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1].reverted_by, after[2].id);
    // An x of -1 stands for a row without a button.
    EXPECT_EQ(editor.TestAuthoringRevert(after[1].id).x, -1.0f);
    EXPECT_EQ(editor.TestAuthoringRevert(after[2].id).x, -1.0f);
    EXPECT_GT(editor.TestAuthoringRevert(after[0].id).x, 0.0f);
    EXPECT_TRUE(Drawn("Adicionar b  (revertido pelo #" + std::to_string(after[2].id) + ")"));
    EXPECT_EQ(after[2].meta.label, "Reverter: Adicionar b");
}

TEST_F(HistoryPanelTest, ARefusedRevertShowsTheReason) {
    Attach();
    Step("a", true, "claude");
    const std::uint64_t first = service->history.transactions[0].id;
    // The person then changes the same object.
    qc::Scene next = world.document.scene;
    // The object added by the first step now differs from what that step left, so undoing the
    // addition would also lose this move.
    next.objects[0].x = 5.0f;
    qc::HistoryMeta meta;
    meta.label = "Mover a";
    ASSERT_TRUE(world.document.Apply(next, meta));
    service->Frame();
    Draw();
    const Vector2 button = editor.TestAuthoringRevert(first);
    // The button is there although the revert will be refused: the conflict shows only on the
    // click.
    ASSERT_GT(button.x, 0.0f);
    h.input.MoveMouse(button);
    h.Press();
    Draw();
    h.Release();
    EXPECT_FALSE(editor.status.empty());
    // A successful revert writes "revertido." in the status, so its absence tells a refusal from a
    // success without fixing the wording of the reason.
    EXPECT_EQ(editor.status.find("revertido."), std::string::npos) << editor.status;
    // A revert that went through would have removed the only object.
    EXPECT_EQ(world.document.scene.objects.size(), 1u);
    Draw();
    EXPECT_GT(editor.TestAuthoringRevert(first).x, 0.0f);  // still offered
}

}  // namespace
}  // namespace quorin::editor
