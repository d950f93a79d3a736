// The editor's menus: each menu's rows for a given editor state (labels,
// shortcuts, commands, enable and tick), the parent picker, the popup layout,
// the submenu anchor and the row probe.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/platform/project_paths.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/assets/environment.h"
#include "studio/map_editor.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// One row as "label|shortcut|command|argument|flags", flags E enabled, T ticked.
std::string Row(const MenuItem& item) {
    // A separator prints as a bare "---", so its other fields never show in a row list;
    // EveryRowIsOneOfTheFourKinds checks them instead.
    if (item.separator) return "---";
    std::string flags;
    // E is added ahead of T, so a row that is both reads "ET", and a disabled, unticked row ends
    // with its last bar.
    if (item.enabled) flags += "E";
    if (item.ticked) flags += "T";
    // The command goes in as its number, so renumbering Command changes what the literal rows in
    // these tests must say. Salvar, for example, is expected as 4.
    return item.label + "|" + item.shortcut + "|" + std::to_string(static_cast<int>(item.command)) +
           "|" + std::to_string(item.argument) + "|" + flags;
}

std::vector<std::string> Rows(const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    for (const MenuItem& item : items) out.push_back(Row(item));
    return out;
}

// The whole label must match, and the first match wins. The pointer leads into the vector passed
// in, so a call on a temporary such as Find(Menu(17), ...) is good only until the end of that
// statement; keep the rows in a variable to use it longer. No match gives null.
const MenuItem* Find(const std::vector<MenuItem>& items, const std::string& label) {
    for (const MenuItem& item : items) {
        if (item.label == label) return &item;
    }
    return nullptr;
}

// Parent 0 means the object stands loose on the map. With an empty name the menus show the asset
// instead, which is why unnamed objects turn up as "caixa" in the expected rows.
qc::SceneObject Object(int id, float x, float z, int parent = 0, std::string name = "") {
    qc::SceneObject o;
    o.id = id;
    o.asset = "caixa";
    o.name = std::move(name);
    o.x = x;
    o.z = z;
    o.parent = parent;
    return o;
}

// Googletest builds a new fixture for each test, so every test starts with a blank map and an
// editor in its default state.
class MenusTest : public ::testing::Test {
protected:
    MenusTest() : world(Paths()) {
        world.document.Reset(qc::BlankScene("Novo mundo", 128.0f, 128.0f, false));
    }
    qc::ProjectPaths Paths() {
        qc::ProjectPaths paths;
        paths.root = dir.Path();
        return paths;
    }
    // Swaps only the object list and keeps the rest of the scene. Editor state is not touched, so
    // a selection made earlier may name ids that the new list lacks.
    void Objects(std::vector<qc::SceneObject> objects) {
        qc::Scene scene = world.document.scene;
        scene.objects = std::move(objects);
        world.document.Reset(scene);
    }
    // The rows are worked out from the state at the time of the call. A list held from before a
    // change does not follow it, so the tests ask again after each change.
    std::vector<MenuItem> Menu(int number) { return editor.MenuItems(world, number); }
    // Must stay declared ahead of world: members are built in declaration order, and world's
    // initialiser calls Paths(), which reads dir. It is also destroyed after world for the same
    // reason.
    quorin::test::TempDir dir;
    qc::World world;
    MapEditor editor;
};

TEST_F(MenusTest, EveryRowIsOneOfTheFourKinds) {
    // Object 2 is a child of 1 and is the one selected, so rows that depend on a selection or on a
    // parent are among those checked.
    Objects({Object(1, 0, 0), Object(2, 4, 0, 1)});
    editor.selection.ids = {2};
    // Without this the window menu has no panel rows, and the loop would pass them by.
    editor.InitDock();
    for (int menu = 0; menu <= 30; ++menu) {
        for (const MenuItem& item : Menu(menu)) {
            if (item.separator) {
                EXPECT_TRUE(item.label.empty() && item.shortcut.empty()) << menu;
                EXPECT_EQ(item.command, Command::None);
                EXPECT_FALSE(item.enabled || item.ticked);
            } else if (item.command == Command::None) {
                // A row with no command is plain text, such as a note or a heading: it can be
                // neither chosen nor ticked, and its argument stays 0.
                EXPECT_FALSE(item.enabled || item.ticked) << menu << " " << item.label;
                EXPECT_EQ(item.argument, 0);
            } else {
                // This holds for the state set up here, which has no recent maps.
                // RecentMapsMarkTheOpenAndTheMissing expects a row that is ticked while disabled,
                // for the map already open.
                EXPECT_FALSE(item.ticked && !item.enabled) << menu << " " << item.label;
            }
        }
    }
    // Menu numbers run from 0 to 30; one past the end, a negative and a far larger number each
    // give an empty list rather than an error.
    EXPECT_TRUE(Menu(31).empty());
    EXPECT_TRUE(Menu(-1).empty());
    EXPECT_TRUE(Menu(1000).empty());
}

TEST_F(MenusTest, FileMenuRowsAndRules) {
    // Comparing the full list pins the order of the rows and the place of the separators as well
    // as their text.
    const std::vector<std::string> plain = {
        "Novo mapa...||1|0|E",
        "Novo mundo particionado||115|0|",
        "Abrir mapa...||2|0|E",
        "Mapas recentes||3|0|",
        "---",
        "Salvar|Ctrl S|4|0|E",
        "Salvar como...|Ctrl Shift S|5|0|E",
        "Converter em mundo particionado||116|0|",
        "Cópias de segurança||6|0|E",
        "---",
        "Configurações do mapa...||32|0|E",
        "---",
        "Sair||7|0|E"};
    EXPECT_EQ(Rows(Menu(0)), plain);
    // Each case changes one piece of editor state and names the one row whose enabled flag is then
    // checked.
    struct Case {
        std::function<void(MapEditor&)> state;
        std::string label;
        bool enabled;
    };
    const Case cases[] = {
        {[](MapEditor& e) { e.recentMaps = {"maps/a.scene"}; }, "Mapas recentes", true},
        {[](MapEditor& e) { e.session.enabled = false; }, "Cópias de segurança", false},
        {[](MapEditor& e) { e.mapWritable = false; }, "Salvar como...", false},
    };
    for (const Case& c : cases) {
        // A new editor for each case keeps one case's change from leaking into the next.
        MapEditor editor2;
        c.state(editor2);
        const std::vector<MenuItem> rows = editor2.MenuItems(world, 0);
        const MenuItem* row = Find(rows, c.label);
        // Stops the test here on a missing label, since the next line dereferences the pointer.
        ASSERT_NE(row, nullptr) << c.label;
        EXPECT_EQ(row->enabled, c.enabled) << c.label;
    }
}

TEST_F(MenusTest, EditMenuFollowsTheSelection) {
    Objects({Object(1, 0, 0), Object(2, 4, 0)});
    // Nothing is selected and the clipboard is empty, so the rows that need either are disabled.
    // Undo and redo stay enabled although no step has been applied, and the frame row speaks of
    // the whole map.
    const std::vector<std::string> empty = {
        "Desfazer|Ctrl Z|8|0|E",
        "Refazer|Ctrl Y|9|0|E",
        "Histórico de autoria...||114|0|",
        "---",
        "Copiar|Ctrl C|10|0|",
        "Colar|Ctrl V|11|0|",
        "Colar no lugar|Ctrl Shift V|12|0|",
        "---",
        "Pegar e mover|G|14|0|",
        "Girar 15°|E|16|1|",
        "Duplicar|Ctrl D|15|0|",
        "Excluir|Delete|17|0|",
        "Renomear||23|0|",
        "Ocultar|H|24|0|",
        "Travar||25|0|",
        "Enquadrar mapa|F|19|0|E",
        "---",
        "Encaixe||31|0|ET",
        "---",
        "Selecionar tudo|Ctrl A|27|0|E",
        "Limpar seleção|Tab|28|0|",
        "Buscar na hierarquia|Ctrl F|20|0|E",
        "Buscar em tudo...|Ctrl K|91|0|E"};
    EXPECT_EQ(Rows(Menu(1)), empty);

    // One hidden, locked object selected; a snap angle of 45 degrees.
    qc::Scene scene = world.document.scene;
    // Hidden and locked turn the labels of the toggle rows round, from Ocultar to Mostrar and from
    // Travar to Destravar, while their commands stay 24 and 25.
    scene.objects[1].visible = false;
    scene.objects[1].locked = true;
    world.document.Reset(scene);
    editor.selection.ids = {2};
    // The step is held in radians and shown in degrees: 0.7853982 is a quarter of pi, so the label
    // reads 45°. The row's argument stays 1, so the angle itself is not carried by the row.
    editor.steps.turn = 0.7853982f;
    editor.snapping = false;
    // One copied object is enough to enable pasting; its id 9 is not in the scene.
    editor.clipboard.objects = {Object(9, 0, 0)};
    std::vector<MenuItem> rows = Menu(1);
    EXPECT_EQ(Row(*Find(rows, "Mostrar")), "Mostrar|H|24|0|E");
    EXPECT_EQ(Row(*Find(rows, "Destravar")), "Destravar||25|0|E");
    EXPECT_EQ(Row(*Find(rows, "Girar 45°")), "Girar 45°|E|16|1|E");
    EXPECT_EQ(Row(*Find(rows, "Renomear")), "Renomear||23|0|E");
    EXPECT_EQ(Row(*Find(rows, "Enquadrar objeto")), "Enquadrar objeto|F|19|0|E");
    EXPECT_EQ(Row(*Find(rows, "Colar")), "Colar|Ctrl V|11|0|E");
    EXPECT_EQ(Row(*Find(rows, "Encaixe")), "Encaixe||31|0|E");

    // Two selected, the last one deleted: rows needing only a selection stay on.
    editor.selection.ids = {1, 77};
    rows = Menu(1);
    EXPECT_NE(Find(rows, "Enquadrar seleção"), nullptr);
    EXPECT_NE(Find(rows, "Ocultar"), nullptr);
    EXPECT_NE(Find(rows, "Travar"), nullptr);
    EXPECT_TRUE(Find(rows, "Copiar")->enabled);
    EXPECT_FALSE(Find(rows, "Renomear")->enabled);
    EXPECT_TRUE(Menu(19).empty());
    EXPECT_EQ(Find(Menu(17), "Pôr dentro de caixa"), nullptr);
}

TEST_F(MenusTest, EditMenuNamesTheLastStepOfAnAiClient) {
    qc::Scene next = world.document.scene;
    next.objects.push_back(Object(1, 0, 0));
    qc::HistoryMeta meta;
    meta.author = qc::HistoryMeta::Author::Agent;
    meta.client = "claude";
    meta.label = "colocar caixa";
    // Kept above both ids this test adds, 1 and 2.
    next.nextId = 3;
    ASSERT_TRUE(world.document.Apply(next, meta));
    std::vector<MenuItem> rows = Menu(1);
    // The step row sits at index 3, right after undo, redo and the authoring history. It is text
    // only: command 0 and disabled.
    ASSERT_EQ(Rows(rows)[3], "Último passo: colocar caixa (IA: claude)||0|0|");

    // next still holds object 1, so the second step only adds to the first.
    next.objects.push_back(Object(2, 1, 0));
    // With no client the name after "IA" is left out, and with no label the row falls back to the
    // word "alteração".
    meta.client.clear();
    meta.label.clear();
    ASSERT_TRUE(world.document.Apply(next, meta));
    EXPECT_EQ(Rows(Menu(1))[3], "Último passo: alteração (IA)||0|0|");

    // A session's hook answers instead of the document's own entries.
    qc::HistoryMeta person;
    world.document.hooks = qc::DocumentHooks{};
    world.document.hooks->stepMeta = [&person](bool) { return &person; };
    EXPECT_EQ(Find(Menu(1), "Último passo: alteração (IA)"), nullptr);
    // The step row is removed, not left blank, so the separator moves up to index 3.
    EXPECT_EQ(Rows(Menu(1))[3], "---");
}

TEST_F(MenusTest, WindowMenuPanelsScaleAndScreen) {
    // With no dock the eight panel rows are absent, which puts the pin row at index 1; once the
    // dock exists it is at index 9.
    EXPECT_EQ(Rows(Menu(2))[1], "Fixar a gaveta no layout||120|0|") << "no dock yet";
    editor.InitDock();
    std::vector<std::string> rows = Rows(Menu(2));
    const std::vector<std::string> panels = {
        "Ferramentas||118|0|ET", "Hierarquia||118|1|ET", "Detalhes||118|2|ET",
        "Conteúdo||118|3|ET",    "Log||118|4|ET",        "Scripts||118|5|ET",
        "Replays||118|6|ET",     "Histórico de autoria||118|7|ET"};
    // The drawer's panels are shown but the drawer is closed: the log does not show.
    ASSERT_GE(rows.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 8), panels);
    // At 100 % the interface cannot be made smaller, so that row is disabled, and the default
    // setting counts as the automatic scale, so that row is ticked.
    const std::vector<std::string> rest = {
        "---",
        "Fixar a gaveta no layout||120|0|E",
        "Modo foco||43|0|E",
        "Restaurar layout padrão||44|0|E",
        "---",
        "Escala da interface: 100 %||0|0|",
        "Aumentar interface||45|0|E",
        "Diminuir interface||46|0|",
        "Escala automática (DPI do monitor)||47|0|ET",
        "---",
        "Tela cheia|F11|48|0|E",
        "Renderização...|F8|49|0|E",
        "Desempenho|F3|50|0|E",
        "---",
        "Histórico de mensagens||92|0|E"};
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 8, rows.end()), rest);

    // The message history row is ticked once the log is shown and the drawer is pinned. The drawer
    // stays pinned after the Hide below, yet the tick goes, so pinning alone is not enough.
    editor.dock.Show("log");
    editor.dock.drawerPinned = true;
    EXPECT_TRUE(Find(Menu(2), "Histórico de mensagens")->ticked);
    editor.dock.Hide("log");
    editor.focusMode = true;
    // A scale set by hand unticks the automatic row. 2.5 shows as 250 %, where the increase row is
    // disabled and the decrease row enabled, the reverse of the state at 100 %.
    editor.uiScaleSetting = 2.5f;
    editor.windowFullscreen = true;
    const std::vector<MenuItem> items = Menu(2);
    EXPECT_EQ(Row(*Find(items, "Log")), "Log||118|4|E");
    EXPECT_EQ(Row(*Find(items, "Fixar a gaveta no layout")), "Fixar a gaveta no layout||120|0|ET");
    EXPECT_TRUE(Find(items, "Modo foco")->ticked);
    EXPECT_NE(Find(items, "Escala da interface: 250 %"), nullptr);
    EXPECT_FALSE(Find(items, "Aumentar interface")->enabled);
    EXPECT_TRUE(Find(items, "Diminuir interface")->enabled);
    EXPECT_FALSE(Find(items, "Escala automática (DPI do monitor)")->ticked);
    EXPECT_NE(Find(items, "Sair da tela cheia"), nullptr);
    EXPECT_FALSE(Find(items, "Histórico de mensagens")->ticked);
}

TEST_F(MenusTest, ToolsRunAndHelpMenus) {
    std::vector<std::string> tools = Rows(Menu(3));
    const std::vector<std::string> expected = {
        "Objetos||117|0|ET", "Terreno||117|1|E", "Materiais||117|2|E", "Vegetação||117|3|E",
        "Água||117|4|E", "Ambiente||117|5|E", "Física||117|6|E", "Personagens||117|7|E",
        "Traçado||117|8|E", "---", "Ambiente de dia||33|0|ET", "Ambiente de noite||34|0|E", "---",
        "Laboratório de física...||38|0|E", "Editor de assets...||42|0|E", "---",
        "Verificar scripts||61|0|", "Abrir os scripts no VS Code||62|0|E",
        "Console da última partida||63|0|"};
    EXPECT_EQ(tools, expected);
    // Menu 6 repeats the first nine rows of menu 3, so a tool added to one has to appear in the
    // other too.
    EXPECT_EQ(Rows(Menu(6)), std::vector<std::string>(expected.begin(), expected.begin() + 9));

    const std::vector<std::string> run = {
        "Executar teste|F2|57|0|E", "Parar teste|F2|58|0|", "---", "Gravar partida||64|0|E",
        "Replays gravados||65|0|E", "---", "Verificar scripts||61|0|",
        "Abrir os scripts no VS Code||62|0|E", "Console da última partida||63|0|", "---",
        "Salva o mapa antes de abrir o jogo||0|0|", "---", "Permitir IA||59|0|ET",
        "Parar IA||60|0|"};
    EXPECT_EQ(Rows(Menu(4)), run);
    // A running test swaps which of the run and stop rows is enabled and blocks recording. The
    // script check is enabled by having script files, and stopping the AI by having some activity
    // to stop.
    editor.playRunning = true;
    editor.aiActivity = "colocando caixas";
    editor.scriptFileCount = 2;
    std::vector<MenuItem> items = Menu(4);
    EXPECT_FALSE(Find(items, "Executar teste")->enabled);
    EXPECT_TRUE(Find(items, "Parar teste")->enabled);
    EXPECT_FALSE(Find(items, "Gravar partida")->enabled);
    EXPECT_TRUE(Find(items, "Verificar scripts")->enabled);
    EXPECT_TRUE(Find(items, "Parar IA")->enabled);
    // The activity text is still set here, so the stop row needs the permission as well as the
    // activity.
    editor.aiMayEdit = false;
    EXPECT_FALSE(Find(Menu(4), "Parar IA")->enabled);

    const std::vector<std::string> help = {
        "Atalhos do teclado|F1|52|0|E", "Documentação do editor||53|0|E", "---",
        "Ver a abertura||55|0|E", "Tocar a abertura ao abrir||56|0|E", "---",
        "Sobre a QUORIN||54|0|E"};
    EXPECT_EQ(Rows(Menu(5)), help);
    editor.introSetting = true;
    EXPECT_TRUE(Find(Menu(5), "Tocar a abertura ao abrir")->ticked);
}

TEST_F(MenusTest, ContextMenusOfObjectsGroundAndHierarchy) {
    Objects({Object(1, 0, 0, 0, "Casa"), Object(2, 4, 0, 1), Object(3, 9, 0)});
    // Object 1 comes last and is therefore the primary, so the others would go inside Casa. It has
    // no parent, so there is nothing to release it from.
    editor.selection.ids = {3, 1};
    std::vector<MenuItem> rows = Menu(17);
    EXPECT_EQ(Row(*Find(rows, "Duplicar 2 objetos")), "Duplicar 2 objetos|Ctrl D|15|0|E");
    EXPECT_EQ(Row(*Find(rows, "Excluir 2 objetos")), "Excluir 2 objetos|Delete|17|0|E");
    EXPECT_EQ(Row(*Find(rows, "Pôr dentro de Casa")), "Pôr dentro de Casa||26|0|E");
    EXPECT_FALSE(Find(rows, "Soltar do pai")->enabled);
    EXPECT_FALSE(Find(rows, "Juntar em asset composto")->enabled);
    EXPECT_FALSE(Find(rows, "Ver em 3D")->enabled);
    // Casa alone, with its child 2, can be joined into a composite asset. Its "Pôr dentro de" row
    // disappears because no other selected object is left to put inside it.
    editor.selection.ids = {1};
    rows = Menu(17);
    EXPECT_TRUE(Find(rows, "Juntar em asset composto")->enabled);
    EXPECT_EQ(Find(rows, "Pôr dentro de Casa"), nullptr);
    editor.selection.ids = {2};
    EXPECT_TRUE(Find(Menu(17), "Soltar do pai")->enabled);

    rows = Menu(18);
    EXPECT_FALSE(Find(rows, "Colar aqui")->enabled);
    // This menu says "seleção" even with one object selected, where the edit menu would say
    // "objeto".
    EXPECT_NE(Find(rows, "Enquadrar seleção"), nullptr);
    editor.clipboard.objects = {Object(5, 0, 0)};
    editor.contextGroundHit = true;
    EXPECT_TRUE(Find(Menu(18), "Colar aqui")->enabled);

    // Expanding needs at least one object with children. After the reset below only a single
    // object remains, and the row for collapsing is disabled.
    rows = Menu(20);
    EXPECT_TRUE(Find(rows, "Expandir tudo")->enabled);
    Objects({Object(1, 0, 0)});
    EXPECT_FALSE(Find(Menu(20), "Recolher tudo")->enabled);
}

TEST_F(MenusTest, ParentPickerListsTheTwelveNearest) {
    struct Case {
        int others;
        bool note;
    };
    for (const Case c : {Case{12, false}, Case{13, true}}) {
        std::vector<qc::SceneObject> objects = {Object(1, 0, 0, 0, "Eu"), Object(2, 0, 1, 1)};
        // Objects are added farthest first, so the expected order can only come from sorting by
        // distance. With 12 of them, id 10 lies at 18 m and id 21 at 1.5 m.
        for (int i = 0; i < c.others; ++i) {
            objects.push_back(Object(10 + i, static_cast<float>(c.others - i) * 1.5f, 0));
        }
        Objects(objects);
        editor.selection.ids = {1};
        const std::vector<std::string> rows = Rows(Menu(19));
        // Two fixed rows and twelve objects make 14. A thirteenth object is not listed itself but
        // adds two rows, the last being the note, for 16.
        ASSERT_EQ(rows.size(), 2u + 12u + (c.note ? 2u : 0u)) << c.others;
        // The row for no parent carries argument 0, the same value that marks a loose object, and
        // is ticked because object 1 has no parent.
        EXPECT_EQ(rows[0], "Nenhum: solto no mapa||79|0|ET");
        EXPECT_EQ(rows[1], "---");
        // The nearest other object first; the child of the primary is left out.
        const int nearest = 10 + c.others - 1;
        EXPECT_EQ(rows[2], "caixa  #" + std::to_string(nearest) + "  ·  1,5 m||79|" +
                               std::to_string(nearest) + "|E");
        EXPECT_EQ(rows.back() == "Mais longe: selecione e use Pôr dentro de||0|0|", c.note);
    }
    // A child's position counts through its parent, and its parent is ticked.
    Objects({Object(1, 10, 0), Object(2, 1, 0, 1, "Filho"), Object(3, 0, 0, 0, "Outro")});
    // Object 2 is at x 1 inside a parent at x 10, which puts it at 11 on the map. Seen from object
    // 3 at 0, the distances are 10 and 11.
    editor.selection.ids = {3};
    const std::vector<std::string> rows = Rows(Menu(19));
    EXPECT_EQ(rows[2], "caixa  #1  ·  10,0 m||79|1|E");
    EXPECT_EQ(rows[3], "Filho  #2  ·  11,0 m||79|2|E");
    editor.selection.ids = {2};
    EXPECT_EQ(Rows(Menu(19))[0], "Nenhum: solto no mapa||79|0|E");
    // Both ends are measured on the map: 11 for the child less 10 for its parent gives 1,0 m.
    EXPECT_EQ(Rows(Menu(19))[2], "caixa  #1  ·  1,0 m||79|1|ET");
}

TEST_F(MenusTest, RecentMapsMarkTheOpenAndTheMissing) {
    const std::filesystem::path maps = dir.Path() / "maps";
    std::filesystem::create_directories(maps);
    // One character of content is enough, as these rows ask only whether the file exists. The
    // temporary stream closes at the end of the statement, so the file is on disk before the menu
    // is built.
    std::ofstream(maps / "ilha.scene") << "x";
    std::ofstream(maps / "vale.scene") << "x";
    editor.mapPath = maps / "ilha.scene";
    editor.recentMaps = {(maps / "ilha.scene").string(), (maps / "vale.scene").string(),
                         (maps / "sumiu.scene").string()};
    // The argument is the index in recentMaps. The open map is ticked but cannot be opened again,
    // and the file never created is marked as not found and disabled.
    EXPECT_EQ(Rows(Menu(24)), (std::vector<std::string>{
                                  "ilha  ·  maps||90|0|T", "vale  ·  maps||90|1|E",
                                  "sumiu  ·  maps (não encontrado)||90|2|"}));
}

TEST_F(MenusTest, ToolbarAndViewDropDowns) {
    EXPECT_EQ(Rows(Menu(7)), (std::vector<std::string>{
                                 "Asset da biblioteca...||119|3|E", "Colar|Ctrl V|11|0|", "---",
                                 "Personagem...||117|7|E", "Lago, rio ou cachoeira...||117|4|E",
                                 "Estrada, região, distribuição ou construção...||117|8|E",
                                 "Planta (pincel de vegetação)...||117|3|E",
                                 "Camada de material...||117|2|E",
                                 "Corpo ou junta de física...||117|6|E"}));
    // Move and scale steps travel as hundredths, so 0,25 m is argument 25 and 2 m is 200; turn
    // steps travel as whole degrees. The ticks show the default steps: 0,5 m, 15° and 0,1.
    EXPECT_EQ(Rows(Menu(8)), (std::vector<std::string>{"0,25 m||70|25|E", "0,5 m||70|50|ET",
                                                       "1 m||70|100|E", "2 m||70|200|E"}));
    EXPECT_EQ(Rows(Menu(15)), (std::vector<std::string>{"5°||71|5|E", "15°||71|15|ET",
                                                        "45°||71|45|E", "90°||71|90|E"}));
    EXPECT_EQ(Rows(Menu(16)), (std::vector<std::string>{"0,05||72|5|E", "0,1||72|10|ET",
                                                        "0,25||72|25|E", "0,5||72|50|E"}));
    // A fresh editor's brush falls off smoothly.
    EXPECT_EQ(Rows(Menu(9)), (std::vector<std::string>{"Suave||73|0|ET", "Linear||73|1|E",
                                                       "Firme||73|2|E", "Constante||73|3|E"}));
    // Speeds use hundredths as well, so 0.5 ticks the row with argument 50.
    editor.camera.speedFactor = 0.5f;
    editor.camera.orthographic = true;
    const std::vector<std::string> camera = Rows(Menu(10));
    EXPECT_EQ(camera, (std::vector<std::string>{
                          "Órbita livre||74|0|ET", "Vista de topo|Num 7|74|1|E",
                          "Isométrica||74|2|E", "Vista frontal|Num 1|74|3|E",
                          "Vista lateral|Num 3|74|4|E", "---",
                          "Projeção ortográfica|Num 5|86|0|ET",
                          "Câmera livre (voo)|Shift F|84|0|E", "Andar no mapa|F4|93|0|E",
                          "Ver o mapa inteiro||51|0|E", "---", "Velocidade 0,25×||85|25|E",
                          "Velocidade 0,50×||85|50|ET", "Velocidade 1×||85|100|E",
                          "Velocidade 2×||85|200|E", "Velocidade 4×||85|400|E"}));

    // Shading: the shore channel rows, and the colouring only with the terrain tools open.
    editor.shadingView = ShadingView::Shore;
    editor.shoreChannel = 8;
    std::vector<std::string> shading = Rows(Menu(22));
    // The nine shore rows start after 4 + 1 + 2 = 7 others, so channel 8, the last of them, is at
    // index 15.
    ASSERT_EQ(shading.size(), 4u + 1u + 2u + 9u + 2u);
    EXPECT_EQ(shading[15], "Beira do mar: profundidade da água||87|14|ET");
    EXPECT_EQ(shading.back(), "Mostrar colisão||94|0|E");
    editor.terrainMode = true;
    editor.terrainColoring = 2;
    shading = Rows(Menu(22));
    // The terrain tools add five rows to the 18 above.
    ASSERT_EQ(shading.size(), 23u);
    EXPECT_EQ(shading[22 - 1], "Colorir por inclinação||83|2|ET");

    // Bookmarks count from 0 in the array and from 1 in the menu, so index 2 is "Vista 3" with
    // argument 3. An empty slot is listed but disabled.
    editor.bookmarks[2].filled = true;
    const std::vector<std::string> views = Rows(Menu(23));
    EXPECT_EQ(views[0], "Guardar esta vista|Ctrl 1-9|88|0|E");
    EXPECT_EQ(views[2], "Vista 1 (vazia)|Shift 1|89|1|");
    EXPECT_EQ(views[4], "Vista 3|Shift 3|89|3|E");

    EXPECT_FALSE(Find(Menu(25), "Limpar filtros")->enabled);
    editor.libraryFilters.size = 2;
    EXPECT_TRUE(Find(Menu(25), "Limpar filtros")->enabled);
    EXPECT_TRUE(Find(Menu(25), "Médios (2 a 8 m)")->ticked);
}

TEST_F(MenusTest, SkyPresetsTickTheOneTheMapMatches) {
    for (int preset = 0; preset < 4; ++preset) {
        qc::Scene scene = world.document.scene;
        // The whole environment is replaced, so nothing from the previous preset carries over.
        scene.environment = SkyPresetValues()[static_cast<std::size_t>(preset)];
        // The sun's direction is the map's own and does not decide the match.
        scene.environment.sunDirection = 137.0f;
        world.document.Reset(scene);
        std::vector<std::string> expected;
        for (int i = 0; i < 4; ++i) {
            expected.push_back(std::string(SkyPresetNames[i]) + "||77|" + std::to_string(i) +
                               (i == preset ? "|ET" : "|E"));
        }
        EXPECT_EQ(Rows(Menu(13)), expected) << preset;
    }
    // A sky moved off the preset by hand matches none.
    qc::Scene scene = world.document.scene;
    // The loop above leaves the last preset in the document, and a change of 0.01 in the fog alone
    // is enough to break the match.
    scene.environment.fog += 0.01f;
    world.document.Reset(scene);
    for (const MenuItem& row : Menu(13)) EXPECT_FALSE(row.ticked) << row.label;
}

TEST_F(MenusTest, BackupsAndReplays) {
    EXPECT_EQ(Rows(Menu(14)), (std::vector<std::string>{
                                  "Nenhuma cópia ainda: cada save guarda a anterior.||0|0|", "---",
                                  "Abre no editor; Ctrl Z volta e Ctrl S grava.||0|0|"}));
    // Each copy by its date and time; a shelved checkpoint says so.
    editor.backupList = {"copias/ilha/20261218-050000-00.scene",
                         "copias/ilha/20261218-045959-01-recuperacao.scene",
                         "copias/ilha/20261218-045959-00.scene"};
    EXPECT_EQ(Rows(Menu(14)),
              (std::vector<std::string>{"Antes do save de 18/12/2026 05:00:00||78|0|E",
                                        "Recuperação guardada em 18/12/2026 04:59:59 (2)||78|1|E",
                                        "Antes do save de 18/12/2026 04:59:59||78|2|E", "---",
                                        "Abre no editor; Ctrl Z volta e Ctrl S grava.||0|0|"}));

    EXPECT_EQ(Rows(Menu(26)), (std::vector<std::string>{
                                  "Nenhum replay ainda: use Executar > Gravar partida.||0|0|", "---",
                                  "Ficam em replays, na pasta do projeto.||0|0|"}));
    // Sizes are read from disk and rounded up to whole kilobytes: 1025 bytes is one over 1024 and
    // shows as 2 KB, while an empty file shows as 0 KB.
    std::ofstream(dir / "a.qrp") << std::string(1025, 'x');
    std::ofstream(dir / "b.qrp") << "";
    editor.replaysPanel.list = {{dir / "a.qrp", "a.qrp"}, {dir / "b.qrp", "b.qrp"}};
    editor.replaysPanel.selection = 0;
    EXPECT_EQ(Rows(Menu(26))[0], "a.qrp  ·  2 KB||66|0|ET");
    EXPECT_EQ(Rows(Menu(26))[1], "b.qrp  ·  0 KB||66|1|E");
    EXPECT_EQ(Rows(Menu(27)), (std::vector<std::string>{"a.qrp||0|0|", "Assistir||67|0|E",
                                                        "Verificar||68|0|E", "---",
                                                        "Mandar para a Lixeira||69|0|E"}));
    editor.playRunning = true;
    EXPECT_FALSE(Find(Menu(27), "Mandar para a Lixeira")->enabled);
    // The list has two entries, so 2 is past its end. The heading with the file name is dropped,
    // which makes the watch row the first, and it is disabled.
    editor.replaysPanel.selection = 2;
    EXPECT_EQ(Rows(Menu(27))[0], "Assistir||67|0|");
}

TEST_F(MenusTest, RowsSubmenuAnchorAndProbe) {
    test::UiHarness harness(2.0f);
    const UI& ui = harness.ui;
    Objects({Object(1, 0, 0)});
    editor.selection.ids = {1};
    // Nothing open: no row anywhere.
    EXPECT_EQ(editor.TestMenuItem(world, ui, Command::Undo, 0).x, -1.0f);
    // The editor's own Menu opens a menu at a position with a minimum width, unlike the fixture's
    // Menu, which only lists rows.
    editor.Menu(1, 100.0f, 50.0f, 240.0f);
    EXPECT_EQ(editor.menus.openMenu, 1);
    EXPECT_TRUE(editor.menuPlace.justOpened);
    const std::vector<MenuItem> items = editor.MenuItems(world, 1);
    Rectangle outer;
    // Gives one rectangle for each item, separators included, and fills outer with the bounds of
    // the popup.
    const std::vector<Rectangle> rects = editor.MenuRows(ui, items, outer);
    ASSERT_EQ(rects.size(), items.size());
    EXPECT_FLOAT_EQ(outer.x, 100.0f);
    EXPECT_GE(outer.width, 240.0f);
    for (const Rectangle& r : rects) EXPECT_GE(r.y, outer.y);
    // The undo row's argument is 0, yet asking with 5 still finds it: for a command like this the
    // argument is ignored. Undo is the first row, hence rects[0] below.
    const Vector2 undo = editor.TestMenuItem(world, ui, Command::Undo, 5);
    const Vector2 centre = ui.P(rects[0].x + rects[0].width / 2, rects[0].y + rects[0].height / 2);
    EXPECT_FLOAT_EQ(undo.x, centre.x);
    EXPECT_FLOAT_EQ(undo.y, centre.y);
    // Rotate and the choice commands must match their argument too.
    EXPECT_GT(editor.TestMenuItem(world, ui, Command::Rotate, 1).x, 0.0f);
    EXPECT_EQ(editor.TestMenuItem(world, ui, Command::Rotate, -1).x, -1.0f);
    EXPECT_EQ(editor.TestMenuItem(world, ui, Command::SaveView, 0).x, -1.0f) << "not in menu 1";

    // Opening the same number again closes it.
    editor.Menu(1, 0, 0, 240.0f);
    EXPECT_EQ(editor.menus.openMenu, -1);
    editor.Menu(2, 0, 0, 0.0f);
    editor.MenuRows(ui, editor.MenuItems(world, 2), outer);
    // With no minimum asked for, the popup must still be at least 200 wide. Larger widths are cut
    // to 200 before comparing, so 260 passes and 180 fails.
    EXPECT_FLOAT_EQ(outer.width >= 200.0f ? 200.0f : outer.width, 200.0f);

    // With no row clicked yet, the submenu opens under the menu bar entry: x 8, and y 30 + 26 =
    // 56.
    editor.menuBarLayout = {Rectangle{8, 30, 60, 26}};
    EXPECT_EQ(editor.SubmenuAt().x, 8.0f);
    EXPECT_EQ(editor.SubmenuAt().y, 56.0f);
    // After a click it opens beside the clicked row: 2 past its right edge, 100 + 240 + 2 = 342,
    // and 4 above its top, 80 - 4 = 76.
    editor.menuPlace.lastClicked = Rectangle{100, 80, 240, 24};
    EXPECT_EQ(editor.SubmenuAt().x, 342.0f);
    EXPECT_EQ(editor.SubmenuAt().y, 76.0f);
}

}  // namespace
}  // namespace quorin::editor
