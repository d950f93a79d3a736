// The editor's search fields typed into frame by frame through the device, as
// a person types right after clicking: the content panel's search and the
// hierarchy's, in every mode, with keys that are also the view's shortcuts.
// The letters go to the field, and the map, the mode and the selection stay.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/scene/scene_file.h"
#include "studio/map_editor.h"
#include "tests/studio/library_fixture.h"
#include "tests/ui/ui_test_support.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;
using test_library::LibraryWorld;

constexpr int kEscape = 256;

class SearchFieldsTest : public ::testing::Test {
protected:
    SearchFieldsTest() {
        h.ui.shared->canvasSize = {1440.0f, 900.0f};
        qc::Scene scene = qc::BlankScene("Vale", 128.0f, 128.0f, false);
        qc::SceneObject box;
        box.id = scene.nextId++;
        box.name = "Caixa";
        box.asset = "caixa";
        scene.objects.push_back(box);
        w.world.document.Reset(std::move(scene));
        for (const char* id : {"pedra", "tronco"}) {
            w.Add({.id = id, .name = id, .folder = "Objetos"});
        }
        ctx = &w.context();
        w.editor.Enter(*ctx);
    }
    // One editor frame as the loop runs it: layout, update, drawing.
    void Frame() {
        w.editor.Resize(h.ui);
        w.editor.Update(*ctx, h.ui, 0.016f, nullptr);
        w.editor.Draw(*ctx, h.ui);
        h.input.NextFrame();
    }
    // The content panel's search field as last drawn, in pixels.
    Rectangle ContentSearch() const {
        for (const UIShared::ControlNote& n : h.notes) {
            if (n.name == "campo:Pesquisar assets...") return n.rect;
        }
        return Rectangle{};
    }
    // A click on the field with the text typed in the frame of the press:
    // key presses and their characters, as a quick typist's reach the device
    // before the editor's next frame. Everything is let go in the next one.
    void ClickAndType(Rectangle field, const std::string& text) {
        h.input.MoveMouse({field.x + field.width / 2.0f, field.y + field.height / 2.0f});
        Frame();
        h.Press();
        for (const char c : text) {
            h.input.PressKey(Key(c));
            h.input.TypeCharacter(c);
        }
        Frame();
        h.Release();
        for (const char c : text) h.input.ReleaseKey(Key(c));
        Frame();
    }
    static int Key(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

    test::UiHarness h{1.0f};
    LibraryWorld w;
    EditorContext* ctx = nullptr;
};

TEST_F(SearchFieldsTest, TypedLettersGoToTheFieldAndNeverToTheViewsShortcuts) {
    MapEditor& e = w.editor;
    struct Mode {
        const char* name;
        std::function<void()> enter;
    } modes[] = {
        {"objetos com selecao", [&] { e.SetMode(*ctx, MapEditor::Mode::Objects); }},
        {"relevo depois de um traco e das cores",
         [&] {
             e.ToggleTerrain(*ctx, 0);
             Frame();
             const Rectangle v = e.viewportPixels;
             h.input.MoveMouse({v.x + v.width / 2.0f, v.y + v.height / 2.0f});
             Frame();
             h.Press();
             Frame();
             h.Release();
             Frame();
             e.Execute(*ctx, Command::SetTerrainColoring, 1);
         }},
        {"materiais", [&] { e.ToggleTerrain(*ctx, 1); }},
        {"plantas", [&] { e.ToggleTerrain(*ctx, 2); }},
        {"agua", [&] { e.ToggleTerrain(*ctx, 3); }},
        {"tracado", [&] { e.ToggleTerrain(*ctx, 4); }},
        {"ambiente", [&] { e.SetMode(*ctx, MapEditor::Mode::Environment); }},
        {"fisica", [&] { e.SetMode(*ctx, MapEditor::Mode::Physics); }},
        {"personagens", [&] { e.SetMode(*ctx, MapEditor::Mode::Characters); }},
    };
    struct Field {
        const char* name;
        std::function<Rectangle()> rect;
        std::function<std::string&()> text;
    } fields[] = {
        {"conteudo", [&] { return ContentSearch(); },
         [&]() -> std::string& { return e.library.librarySearch; }},
        {"hierarquia", [&] { return e.outliner.searchRect; },
         [&]() -> std::string& { return e.outliner.search; }},
    };
    // Each a shortcut of the view in some mode: turns, grab, hide, terrain,
    // frame, tools and views, the brush radius.
    const std::string typed = "qerghvtf1[";
    for (const Field& f : fields) {
        for (const Mode& m : modes) {
            const std::string where = std::string(f.name) + " / " + m.name;
            m.enter();
            e.selection.ids = {1};
            e.ShowPanel("conteudo");
            e.ShowPanel("hierarquia");
            Frame();
            Frame();
            const Rectangle field = f.rect();
            ASSERT_GT(field.width, 0.0f) << where;
            const std::uint64_t revision = w.world.document.revision;
            const MapEditor::Mode mode = e.CurrentMode();
            const std::vector<int> selection = e.selection.ids;
            ClickAndType(field, typed);
            EXPECT_EQ(f.text(), typed) << where;
            EXPECT_EQ(w.world.document.revision, revision) << where;
            EXPECT_EQ(e.CurrentMode(), mode) << where;
            EXPECT_EQ(e.selection.ids, selection) << where;
            EXPECT_TRUE(e.OwnsKeyboard()) << where;
            // Esc leaves the field; the next case starts from nothing typed.
            h.input.PressKey(kEscape);
            Frame();
            h.input.ReleaseKey(kEscape);
            f.text().clear();
            Frame();
        }
    }
}

}  // namespace
}  // namespace quorin::editor
