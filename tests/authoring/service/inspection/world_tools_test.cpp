// The partitioned-world operations through the service: the partition block,
// cells.list, cells.diagnostics, world.focus, world.create,
// world.convert_legacy, quality.get and quality.set.

#include "authoring/service/inspection/world_tools.h"

#include <gtest/gtest.h>

#include <memory>

#include "authoring/service/core/authoring_service.h"
#include "authoring/service/inspection/world_session.h"
#include "core/foundation/json.h"
#include "core/world/world.h"
#include "tests/authoring/service/inspection/world_session_fixture.h"
#include "tests/authoring/service/service_fixture.h"

namespace quorin::authoring::test {
namespace {

namespace fs = std::filesystem;
using core::Json;
using core::partition::CellKey;

class ToolsHost : public FixedHost {
public:
    // When false, Quality reports itself unavailable and SetQuality falls through to the base
    // class, which covers both refusals of an editor without a renderer.
    bool renderer = true;
    // When false, Open still records the call and then refuses it, so a refusal by the host can be
    // told from a request that never reached it.
    bool opens = true;
    // Grows in step with saved_first: the same index in both describes the same Open call.
    std::vector<fs::path> opened;
    std::vector<bool> saved_first;
    std::vector<std::pair<float, float>> focused;
    core::QualityProfile profile = core::QualityProfile::For(core::QualityLevel::equilibrado);
    // A fixed path outside the temporary folder. No test reads a file there; it serves as text,
    // for instance in the details of the unsaved_changes error. The conversion test replaces it.
    fs::path map = "/projeto/maps/mundo.scene";

    std::filesystem::path MapPath() const override { return map; }
    void Focus(float x, float z) override { focused.emplace_back(x, z); }
    // The level comes from profile, so a change made by SetQuality shows up in the next
    // quality.get. The frame figures are constants, which lets the test expect exactly 60 fps.
    QualityState Quality() override {
        QualityState state;
        state.available = renderer;
        state.profile = profile;
        state.frame_ms = 16.5;
        state.fps = 60;
        state.file = "/projeto/maps/editor.graphics.settings";
        return state;
    }
    bool SetQuality(core::QualityLevel level, bool save, std::string& message) override {
        (void)save;
        // The base class fills message with its own refusal, and profile stays untouched.
        if (!renderer) return AuthoringHost::SetQuality(level, save, message);
        profile = core::QualityProfile::For(level);
        return true;
    }
    OpenResult Open(const std::filesystem::path& path, bool save_first) override {
        opened.push_back(path);
        // Recorded before opens is looked at, so refused calls count in the size of both vectors
        // too.
        saved_first.push_back(save_first);
        OpenResult result;
        result.ok = opens;
        if (!opens) result.message = "O mapa aberto tem mudancas nao salvas.";
        return result;
    }
};

// A service over a real document, a real world session and the recording host, with a temporary
// folder as the project root. The session is handed to the service from the start but has no world
// attached, so each test begins on a single map until it calls OpenWorld.
class ToolsTest : public ::testing::Test {
protected:
    ToolsTest() {
        world.document.Reset(core::Scene());  // an open map with nothing unsaved
        host.root = dir.Path();
        fs::create_directories(dir.Path() / "maps");
        service = std::make_unique<AuthoringService>(world, host);
        // The service gets a plain pointer: the fixture keeps ownership, and a test may pass
        // nullptr later to play an editor without partitioned worlds.
        UseWorldSession(*service, &session);
    }
    // Runs before any member is destroyed, while session and document both still exist. Tests that
    // never attached a world go through here as well.
    ~ToolsTest() override { session.Detach(world.document); }

    // A world of cells -r .. r in the maps folder, attached at (0, 0).
    void OpenWorld(int r) {
        // The folder name is fixed, so it takes the name teste in maps; tests that create or
        // convert worlds use other names.
        const fs::path folder = dir.Path() / "maps" / "teste.qrnworld";
        MakeWorld(folder, r);
        std::string notes, error;
        ASSERT_TRUE(session.Open(folder, notes).Ok());
        // Attaching at (0, 0) centres the window on cell 0_0. With r = 2 that gives cells -1 to 1
        // on each axis, out of -2 to 2.
        ASSERT_TRUE(session.Attach(world.document, 0, 0, error)) << error;
    }
    // Takes the same path as an outside caller: operation name and JSON text through Execute. A
    // few tests call the service method directly instead, to hand it arguments such as a limit of
    // 0.
    Outcome Run(const std::string& op, const std::string& args) {
        return service->Execute(op, Parse(args), CallContext{"ia", ""});
    }
    // Gives empty text when there is no code, so comparing with an expected code also fails if the
    // call succeeded.
    static std::string Code(const Outcome& o) { return o.error.At("code").TextOr(""); }
    static std::string Message(const Outcome& o) { return o.error.At("message").TextOr(""); }
    static std::string Hint(const Outcome& o) { return o.error.At("hint").TextOr(""); }

    // Order matters here: members are destroyed in reverse, so the service goes before the
    // session, host and world it refers to, and the session goes before its scheduler.
    quorin::test::TempDir dir;
    core::World world{core::ProjectPaths{}};
    ToolsHost host;
    core::jobs::Scheduler scheduler;
    WorldSession session{scheduler};
    std::unique_ptr<AuthoringService> service;
};

TEST_F(ToolsTest, ASingleMapHasNoCellsNoStreamingAndNoWindow) {
    // The service already holds a session at this point; what is missing is an attached world, and
    // that is what decides the answer.
    EXPECT_FALSE(service->Partitioned());
    const struct {
        const char* op;
        const char* args;
        const char* message;
        const char* hint;
    } cases[] = {
        {"cells.list", "{}", "O aberto e um mapa monolitico: nao ha celulas.",
         "Abra um mundo .qrnworld (world_open) ou converta o mapa (world_convert_legacy)."},
        {"cells.diagnostics", "{}", "O aberto e um mapa monolitico: nao ha streaming de celulas.",
         ""},
        {"world.focus", R"({"x":0,"z":0})",
         "O aberto e um mapa monolitico: a janela e o mapa inteiro.", ""},
    };
    // The hint is compared even where it is empty, so an operation with no advice to give must not
    // gain one unnoticed.
    for (const auto& c : cases) {
        const Outcome o = Run(c.op, c.args);
        EXPECT_EQ(Code(o), "unsupported") << c.op;
        EXPECT_EQ(Message(o), c.message);
        EXPECT_EQ(Hint(o), c.hint);
    }
}

TEST_F(ToolsTest, CellsListPagesTheWorldRowByRow) {
    OpenWorld(2);
    ASSERT_TRUE(service->Partitioned());
    const Json block = service->PartitionJson();
    // The default of -1 keeps a missing field from passing as the expected 0.
    EXPECT_EQ(block.At("cells_on_disk").IntOr(-1), 0);
    EXPECT_EQ(block.At("dirty_cells").items.size(), 0u);
    // Cells are 256 m wide and cell 0 is centred on the origin: five of them, -2 to 2, give 5 x
    // 256 = 1280 m, from -640 to 640.
    EXPECT_EQ(block.At("extent").At("metres").TextOr(""), "1280 x 1280");
    // Comparing the written text pins field names and their order as well as values. Three cells
    // from -1 start at -1.5 x 256 = -384 and span 768 m.
    EXPECT_EQ(core::WriteJson(block.At("window")),
              R"({"x0":-1,"z0":-1,"cells":3,"min_x":-384,"min_z":-384,"extent":768})");

    Outcome first = Run("cells.list", R"({"limit":10})");
    ASSERT_TRUE(first.ok) << core::WriteJson(first.error);
    EXPECT_EQ(first.result.At("cells").items.size(), 10u);
    // The cursor is the index of the next cell, so a page of 10 starting at 0 hands back 10.
    EXPECT_EQ(first.result.At("next_cursor").IntOr(-1), 10);
    const Json& corner = first.result.At("cells")[0];
    EXPECT_EQ(core::WriteJson(corner),
              R"({"cell":"-2_-2","ix":-2,"iz":-2,"center_x":-512,"center_z":-512,)"
              R"("on_disk":false,"in_window":false,"dirty":false,"state":"absent"})");
    // The world has 25 cells, so a page from 20 holds the last 5, and a null cursor tells the
    // caller to stop.
    const Outcome third = Run("cells.list", R"({"limit":10,"cursor":20})");
    EXPECT_EQ(third.result.At("cells").items.size(), 5u);
    EXPECT_EQ(third.result.At("next_cursor").type, Json::TypeNull);
    const Outcome past = service->CellsList(Parse(R"({"cursor":-3,"limit":0})"));
    EXPECT_EQ(past.result.At("cells").items.size(), 1u);  // clamped to cursor 0, limit 1

    // An edit observed by the listing itself; a cell moved to a recovery copy.
    core::Scene copy = world.document.scene;
    // A box at (3, 3) falls in cell 0_0, which spans -128 to 128 on both axes.
    core::SceneObject o = Box(3, 3);
    // The id is taken from the scene's counter, which moves on so the next object cannot get the
    // same one.
    o.id = copy.nextId++;
    copy.objects.push_back(o);
    ASSERT_TRUE(world.document.Apply(copy));
    // Cell 2_2 lies outside the window -1 to 1, so it can be dirty through this set alone and not
    // through an edit in the document.
    session.in_recovery.insert(CellKey{2, 2});
    const Outcome window = Run("cells.list", R"({"window_only":true})");
    const auto& cells = window.result.At("cells").items;
    ASSERT_EQ(cells.size(), 9u);
    for (const Json& cell : cells) EXPECT_TRUE(cell.At("in_window").BoolOr(false));
    // In a 3 x 3 window listed row by row, index 4 is the middle cell.
    EXPECT_EQ(cells[4].At("cell").TextOr(""), "0_0");
    EXPECT_TRUE(cells[4].At("dirty").BoolOr(false));
    EXPECT_EQ(cells[4].At("state").TextOr(""), "dirty");
    const Outcome all = Run("cells.list", "{}");
    const Json& last = all.result.At("cells").items.back();
    EXPECT_EQ(last.At("cell").TextOr(""), "2_2");
    EXPECT_TRUE(last.At("dirty").BoolOr(false));
    // Dirty and state are separate answers: this cell has unsaved content in recovery, yet it is
    // outside the window and has no file on disk.
    EXPECT_EQ(last.At("state").TextOr(""), "absent");
    // The partition block joins both sources, the edited cell in the window and the one in
    // recovery.
    EXPECT_EQ(core::WriteJson(service->PartitionJson().At("dirty_cells")), R"(["0_0","2_2"])");
}

TEST_F(ToolsTest, DiagnosticsReportBudgetsNowTotalsAndWindow) {
    OpenWorld(2);
    const Outcome o = Run("cells.diagnostics", "{}");
    ASSERT_TRUE(o.ok);
    std::vector<std::string> keys;
    // Collected in the order the result holds them, so an added key or a changed order fails the
    // comparison.
    for (const auto& [key, value] : o.result.members) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"budgets", "now", "totals", "window"}));
    EXPECT_EQ(o.result.At("budgets").At("window_cells").IntOr(0), 3);
    EXPECT_EQ(o.result.At("budgets").At("resident_mib").IntOr(0), 768);
    EXPECT_EQ(o.result.At("budgets").At("dirty_cells_in_memory").IntOr(0), 48);
    // Attaching the world has already composed the window once; a lower bound leaves room for
    // further composes.
    EXPECT_GE(o.result.At("totals").At("composes").IntOr(0), 1);
    EXPECT_EQ(o.result.At("window").At("cells").IntOr(0), 3);
}

TEST_F(ToolsTest, WorldFocusMovesTheWindowWithinTheWorld) {
    OpenWorld(2);
    // 640 is the very edge and still counts as inside. The window is held within the world, so it
    // becomes cells 0 to 2 instead of being centred on cell 2, which would need a cell 3.
    const Outcome edge = Run("world.focus", R"({"x":640,"z":0})");
    ASSERT_TRUE(edge.ok) << core::WriteJson(edge.error);
    EXPECT_TRUE(edge.result.At("moved").BoolOr(false));
    EXPECT_EQ(edge.result.At("window").At("x0").IntOr(0), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(edge.result.At("revision").IntOr(0)),
              world.document.revision);
    ASSERT_EQ(host.focused.size(), 1u);
    // The host receives the requested point, not the centre of the window it led to.
    EXPECT_FLOAT_EQ(host.focused[0].first, 640.0f);

    const std::uint64_t revision = world.document.revision;
    // x = 600 is in cell 2, already covered by the window 0 to 2, so nothing is recomposed and the
    // document revision must stay the same.
    const Outcome keep = Run("world.focus", R"({"x":600,"z":20})");
    EXPECT_FALSE(keep.result.At("moved").BoolOr(true));
    EXPECT_TRUE(keep.result.At("ready").BoolOr(false));
    EXPECT_EQ(world.document.revision, revision);

    const Outcome beyond = Run("world.focus", R"({"x":641,"z":0})");
    EXPECT_EQ(Code(beyond), "invalid_argument");
    EXPECT_EQ(Message(beyond), "(x, z) fica fora do mundo.");
    EXPECT_EQ(Hint(beyond), "O mundo vai de x -640 a 640 e de z -640 a 640.");
}

TEST_F(ToolsTest, WorldCreateNamesAFreeFolderAndOpensIt) {
    const Outcome plain = Run("world.create", "{}");
    ASSERT_TRUE(plain.ok) << core::WriteJson(plain.error);
    // The path is given relative to the maps folder, while the host receives the full path.
    EXPECT_EQ(plain.result.At("path").TextOr(""), "mundo.qrnworld");
    EXPECT_EQ(plain.result.At("extent").At("metres").TextOr(""), "1280 x 1280");
    EXPECT_EQ(plain.result.At("world_id").TextOr("").size(), 16u);
    EXPECT_TRUE(plain.result.At("opened").BoolOr(false));
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0], dir.Path() / "maps" / "mundo.qrnworld");

    // Names are lowercased and other bytes become underscores; those at the end are dropped and
    // those at the start stay. Each accented letter is two bytes in UTF-8, so "Ção" gives four
    // underscores and an o, and "Pé" shrinks to p. "?!" leaves nothing and falls back to mundo,
    // where the first two names are already taken.
    const struct {
        const char* args;
        const char* path;
    } names[] = {
        {R"({"open":false})", "mundo_2.qrnworld"},
        {R"({"name":"Vale do Rio","open":false})", "vale_do_rio.qrnworld"},
        {R"({"name":"?!","open":false})", "mundo_3.qrnworld"},
        {R"({"name":"Pé","open":false})", "p.qrnworld"},
        {R"({"name":"Ção","open":false})", "____o.qrnworld"},
    };
    for (const auto& c : names) {
        const Outcome o = Run("world.create", c.args);
        ASSERT_TRUE(o.ok) << c.args << core::WriteJson(o.error);
        EXPECT_EQ(o.result.At("path").TextOr(""), c.path);
        EXPECT_FALSE(o.result.At("opened").BoolOr(true));
        // Not asking to open is different from failing to open: open_error appears in the second
        // case.
        EXPECT_FALSE(o.result.Has("open_error"));
    }
    EXPECT_EQ(host.opened.size(), 1u);

    // min_x 2 is above max_x 1, so the extent holds no cells.
    const Outcome empty =
        Run("world.create", R"({"extent":{"min_x":2,"min_z":0,"max_x":1,"max_z":0}})");
    EXPECT_EQ(Code(empty), "invalid_argument");
    EXPECT_EQ(Message(empty).rfind("O mundo nao foi criado: ", 0), 0u) << Message(empty);

    // Opening goes through world.open: its refusals come back whole, and the
    // world stays on disk.
    core::Scene renamed = world.document.scene;
    // A changed scene name is enough to make the document dirty, which the next call needs.
    renamed.name = "Mudado";
    ASSERT_TRUE(world.document.Apply(renamed));
    ASSERT_TRUE(world.document.Dirty());
    const Outcome unsaved = Run("world.create", R"({"name":"Serra"})");
    // The call succeeds because the world was created; the failed opening is reported inside the
    // result.
    ASSERT_TRUE(unsaved.ok);
    EXPECT_FALSE(unsaved.result.At("opened").BoolOr(true));
    const Json& guard = unsaved.result.At("open_error");
    EXPECT_EQ(guard.At("code").TextOr(""), "unsaved_changes");
    EXPECT_EQ(guard.At("message").TextOr(""),
              "O mapa aberto tem alteracoes nao salvas; world_open nao as descarta.");
    EXPECT_EQ(guard.At("details").At("file").TextOr(""), host.map.string());
    // Still 1: the service refused by itself, before asking the host.
    EXPECT_EQ(host.opened.size(), 1u);
    EXPECT_TRUE(fs::exists(dir.Path() / "maps" / "serra.qrnworld" / "world.qrnworld"));

    // serra is already on disk from the refused opening, so this one becomes serra_2. save_first
    // gets past the unsaved check and is passed on to the host.
    const Outcome saving = Run("world.create", R"({"name":"Serra","save_first":true})");
    ASSERT_TRUE(saving.ok);
    EXPECT_TRUE(saving.result.At("opened").BoolOr(false));
    ASSERT_EQ(host.opened.size(), 2u);
    EXPECT_EQ(host.opened[1], dir.Path() / "maps" / "serra_2.qrnworld");
    EXPECT_TRUE(host.saved_first[1]);

    host.opens = false;
    // The recording host saved nothing, so the document is still dirty and save_first is needed
    // again for the call to reach the host's own refusal.
    const Outcome refused = Run("world.create", R"({"name":"Serra","save_first":true})");
    ASSERT_TRUE(refused.ok);
    EXPECT_FALSE(refused.result.At("opened").BoolOr(true));
    EXPECT_EQ(refused.result.At("open_error").At("code").TextOr(""), "io_failed");
    EXPECT_EQ(refused.result.At("open_error").At("message").TextOr(""),
              "O mapa nao abriu: O mapa aberto tem mudancas nao salvas.");
    EXPECT_EQ(refused.result.At("open_error").At("hint").TextOr(""),
              "O mapa que estava aberto continua como estava.");

    // The fixture still owns the session and detaches it at the end; only the service loses it.
    UseWorldSession(*service, nullptr);
    const Outcome none = Run("world.create", "{}");
    EXPECT_EQ(Code(none), "unsupported");
    EXPECT_EQ(Message(none), "Este editor nao tem sessao de mundo particionado.");
}

TEST_F(ToolsTest, WorldConvertWritesTheMapsWorldBesideItAndLeavesTheMap) {
    // The map sits in a subfolder, but the world is written directly under maps and takes just the
    // file's stem. No such map file is created here: the conversion works from the open document.
    host.map = dir.Path() / "maps" / "sub" / "campos.scene";
    world.document.Reset(core::Scene());
    const Outcome o = Run("world.convert_legacy", R"({"open":false})");
    ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
    EXPECT_EQ(o.result.At("path").TextOr(""), "campos.qrnworld");
    EXPECT_GE(o.result.At("cells").IntOr(0), 1);
    EXPECT_EQ(o.result.At("original").TextOr(""), host.map.string() + " (intacto)");
    EXPECT_TRUE(fs::exists(dir.Path() / "maps" / "campos.qrnworld" / "world.qrnworld"));
    EXPECT_TRUE(host.opened.empty());

    // Opened by default, through world.open, at the path it reports.
    const Outcome opened = Run("world.convert_legacy", "{}");
    ASSERT_TRUE(opened.ok) << core::WriteJson(opened.error);
    // campos is taken by the first conversion, so the second gets the suffix _2. The document is
    // still a single map, since the first call did not open its result.
    EXPECT_EQ(opened.result.At("path").TextOr(""), "campos_2.qrnworld");
    EXPECT_TRUE(opened.result.At("opened").BoolOr(false));
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0], dir.Path() / "maps" / "campos_2.qrnworld");
    EXPECT_FALSE(host.saved_first[0]);

    OpenWorld(2);
    const Outcome twice = Run("world.convert_legacy", "{}");
    EXPECT_EQ(Code(twice), "invalid_argument");
    EXPECT_EQ(Message(twice), "O aberto ja e um mundo particionado.");
    EXPECT_EQ(Hint(twice), "Abra um mapa .scene (world_open) para converter.");
}

TEST_F(ToolsTest, QualityIsReadAndSwitchedThroughTheHost) {
    const Outcome read = Run("quality.get", "{}");
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.result.At("profile").TextOr(""), "equilibrado");
    EXPECT_EQ(read.result.At("matches").TextOr(""), "equilibrado");
    EXPECT_GT(read.result.At("settings").items.size(), 0u);
    // With no partitioned world open there is no window to measure, so the field is left out
    // instead of being zero.
    EXPECT_FALSE(read.result.At("measured").Has("window_cells"));
    EXPECT_EQ(read.result.At("measured").At("fps").IntOr(0), 60);

    Outcome set = Run("quality.set", R"({"profile":"desempenho"})");
    ASSERT_TRUE(set.ok) << core::WriteJson(set.error);
    EXPECT_EQ(set.result.At("profile").TextOr(""), "desempenho");
    EXPECT_TRUE(set.result.At("applied").BoolOr(false));
    // A quality change belongs to the editor and not to the map, so it must not leave the document
    // with something to save.
    EXPECT_FALSE(set.result.At("document_changed").BoolOr(true));
    EXPECT_FALSE(set.result.Has("window_cells"));

    OpenWorld(1);  // 3 x 3 cells
    set = Run("quality.set", R"({"profile":"qualidade"})");
    ASSERT_TRUE(set.ok);
    // A window of 3 covers this whole 3 x 3 world. The field appears now because a world is
    // attached, unlike in the call before.
    EXPECT_EQ(set.result.At("window_cells").IntOr(0), 3);
    EXPECT_TRUE(set.result.At("window_recomposes").BoolOr(false));
    EXPECT_EQ(Run("quality.get", "{}").result.At("measured").At("window_cells").IntOr(0), 3);

    // Called on the service directly. personalizado is refused because a caller can only switch to
    // one of the three named levels.
    const Outcome custom = service->QualitySet(Parse(R"({"profile":"personalizado"})"));
    EXPECT_EQ(Code(custom), "invalid_argument");
    EXPECT_EQ(Message(custom), "profile precisa ser desempenho, equilibrado ou qualidade.");

    // Reading and switching refuse with different texts: the first depends on the available flag,
    // the second goes through the base class's SetQuality.
    host.renderer = false;
    EXPECT_EQ(Message(Run("quality.get", "{}")),
              "Este editor nao tem renderizador: nao ha perfil de qualidade para ler.");
    EXPECT_EQ(Message(Run("quality.set", R"({"profile":"qualidade"})")),
              "Sem editor com renderizador.");
}

}  // namespace
}  // namespace quorin::authoring::test
