// The world editor's command line: every option, the numbers, the two error
// lines and what the automation flag and the bridge policy derive from them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "studio/shell/editor_options.h"

namespace quorin::editor {
namespace {

using Words = std::vector<std::string>;

// An empty word list has to parse successfully and leave the defaults in place. Width and height
// are read through their accessors, because the stored width may be 0 while WindowWidth() answers
// 1440.
TEST(EditorOptions, DefaultsWithoutWords) {
    EditorOptions o;
    std::string error;
    ASSERT_TRUE(ParseEditorOptions({}, o, error));
    EXPECT_EQ(o.output, "build/editor-workspace.png");
    EXPECT_FALSE(o.Automation());
    EXPECT_EQ(o.WindowWidth(), 1440);
    EXPECT_EQ(o.WindowHeight(), 900);
    // -1 is the value uiScale keeps when no --ui-scale word sets one.
    EXPECT_FLOAT_EQ(o.uiScale, -1.0f);
    EXPECT_TRUE(o.BridgeWanted());
}

// Each row must parse without error and then satisfy its own check. The width rows fix an order of
// rules: 0 gives the default 1440, while 100 is raised to 960, so zero has to be told apart before
// the minimum applies. An option that lacks its value at the end of the words is accepted and
// changes nothing.
TEST(EditorOptions, EachOptionAndItsEdges) {
    struct Case {
        // The words start at the first option; no program name precedes them.
        Words words;
        std::function<bool(const EditorOptions&)> check;
        const char* what;
    };
    const Case cases[] = {
        {{"--width", "100"},
         [](const EditorOptions& o) { return o.WindowWidth() == 960; },
         "a narrow width becomes 960"},
        {{"--width", "0"},
         [](const EditorOptions& o) { return o.WindowWidth() == 1440; },
         "width 0 is the default"},
        {{"--width", "1700px"},
         [](const EditorOptions& o) { return o.WindowWidth() == 1700; },
         "digits then letters"},
        {{"--height", " +700"},
         [](const EditorOptions& o) { return o.WindowHeight() == 700; },
         "blanks and a sign"},
        {{"--height", "10"},
         [](const EditorOptions& o) { return o.WindowHeight() == 600; },
         "a short height becomes 600"},
        {{"--width"}, [](const EditorOptions& o) { return o.width == 0; }, "width as last word"},
        {{"--medir-interface", "0"},
         [](const EditorOptions& o) { return o.interfaceFrames == 1 && o.Automation(); },
         "measures at least one frame"},
        {{"--medir-ocioso", "0.2"},
         [](const EditorOptions& o) { return o.idleSeconds == 1.0 && o.Automation(); },
         "measures at least one second"},
        {{"--centro", "100"},
         [](const EditorOptions& o) { return !o.hasCentre; },
         "one value is not a centre"},
        {{"--centro", "10.5", "-4"},
         [](const EditorOptions& o) {
             // 10.5 and -4 are exact in binary floating point, so plain equality holds. The
             // leading dash of "-4" must not make it pass for an option.
             return o.hasCentre && o.centreX == 10.5f && o.centreY == -4.0f;
         },
         "two values"},
        {{"--executar", "mapas", "--executar", "sobre"},
         [](const EditorOptions& o) {
             // A repeated --executar appends to the list; replacing the earlier command would
             // leave only "sobre".
             return o.commands == Words{"mapas", "sobre"};
         },
         "commands in order"},
        {{"--api"}, [](const EditorOptions& o) { return o.api.empty(); }, "api as last word"},
        {{"--api", "dx12"}, [](const EditorOptions& o) { return o.api == "dx12"; }, "dx12"},
        {{"--ui-scale", "1.5"}, [](const EditorOptions& o) { return o.uiScale == 1.5f; }, "scale"},
        {{"--qualquer", "--output", "x.png", "--outra"},
         [](const EditorOptions& o) { return o.output == "x.png"; },
         "unknown words skipped"},
        {{"--editor-capture", "--editor-capture", "--esperar-biblioteca", "--grade-completa",
          "--graficos", "--fisica", "--desempenho", "--sem-supersampling"},
         [](const EditorOptions& o) {
             // --editor-capture stands twice in the words, so a flag that toggled would end up
             // false here.
             return o.editorCapture && o.waitForLibrary && o.fullGrid && o.graphics &&
                    o.physicsLab && o.performance && o.noSupersampling;
         },
         "flags, repeated"},
        {{"--sem-mcp"},
         [](const EditorOptions& o) { return !o.BridgeWanted(); },
         "interactive without the bridge"},
        {{"--sem-mcp", "--mcp"},
         [](const EditorOptions& o) { return o.BridgeWanted(); },
         "--mcp wins"},
        {{"--editor-capture"},
         [](const EditorOptions& o) { return !o.BridgeWanted(); },
         "automation has no bridge"},
        {{"--editor-capture", "--mcp"},
         [](const EditorOptions& o) { return o.BridgeWanted(); },
         "automation with --mcp"},
    };
    for (const Case& c : cases) {
        // Fresh options for each row, so that a flag or command from one row can't satisfy the
        // next.
        EditorOptions o;
        std::string error;
        // A row that fails to parse ends the whole test, whereas a failed check below lets the
        // later rows run.
        ASSERT_TRUE(ParseEditorOptions(c.words, o, error)) << c.what << ": " << error;
        EXPECT_TRUE(c.check(o)) << c.what;
    }
}

// Numbers fail when no digits lead ("largo", the empty word) or when the value is too large: the
// twenty nines exceed even 64 bits. "--centro 100" alone parses, but with a word after it that
// word is taken as the second value, so "--editor-capture" fails as a number.
TEST(EditorOptions, ErrorLines) {
    const std::pair<Words, const char*> cases[] = {
        {{"--width", "largo"}, "Argumento de janela inválido."},
        {{"--height", ""}, "Argumento de janela inválido."},
        {{"--width", "99999999999999999999"}, "Argumento de janela inválido."},
        {{"--medir-interface", "x"}, "Argumento de janela inválido."},
        {{"--medir-ocioso", "nada"}, "Argumento de janela inválido."},
        {{"--ui-scale", "grande"}, "Argumento de janela inválido."},
        {{"--centro", "1", "y"}, "Argumento de janela inválido."},
        {{"--centro", "100", "--editor-capture"}, "Argumento de janela inválido."},
        {{"--api", "vulkan"}, "--api pede gl ou dx12."},
    };
    for (const auto& [words, line] : cases) {
        EditorOptions o;
        std::string error;
        EXPECT_FALSE(ParseEditorOptions(words, o, error)) << words[0];
        // The whole line must match, without a line break at its end.
        EXPECT_EQ(error, line) << words[0];
    }
}

}  // namespace
}  // namespace quorin::editor
