// The brush presets: the strict reader's table of files, the writer's form,
// a fuzzed reader, and the map editor's load, save, match, apply and remove
// with their status lines and the file left alone when it cannot be read.

#include "studio/terrain/brush_presets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/support/fifo_files.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Runs the strict reader on a string instead of a file. The tool count is handed in by the caller,
// and it is what bounds the tool index: the table below shows tool 10 refused as out of range.
bool Read(const std::string& text, std::vector<BrushPreset>& out) {
    std::istringstream in(text);
    return ReadBrushPresets(in, kReliefToolCount, out);
}

// Builds a well-formed version 2 file of that many presets. The names p0, p1 and so on never
// repeat, so when a long file is refused the cause is its count and not a repeated name. After the
// name come tool, shape, falloff, radius, strength, terrace step, terrace sharpness, erosion and
// talus angle.
std::string Lines(int count) {
    std::string text = "QUORIN_BRUSHES_2\n";
    for (int i = 0; i < count; ++i) text += "p" + std::to_string(i) + " 0 0 0 4 0.5 2 0.7 0 35\n";
    return text;
}

// Each row pairs a whole file with whether it reads and how many presets come out. One bad line
// refuses the file entirely: two good lines followed by "x" give 0 presets, not 2. A carriage
// return is refused after the tag but accepted at the end of a preset line, and an empty line is
// skipped while a line of spaces is not.
TEST(BrushPresetsFileTest, ReaderTable) {
    struct Case {
        const char* name;
        std::string text;
        bool readable;
        std::size_t count;
    } cases[] = {
        {"tag only", "QUORIN_BRUSHES_2\n", true, 0},
        {"tag without line end", "QUORIN_BRUSHES_2", true, 0},
        {"empty file", "", false, 0},
        {"earlier product word", "TESKA_BRUSHES_2\n\"A\" 1 0 0 4 0.5 2 0.7 0 35\n", true, 1},
        {"version 1", "QUORIN_BRUSHES_1\nA 1 0 0 4 0.1 2 0.7 0 35\n", true, 1},
        {"older version 1", "TESKA_BRUSHES_1\nA 1 0 0 4 1 2 0.7 0 35\n", true, 1},
        {"version 1 strength too low", "QUORIN_BRUSHES_1\nA 1 0 0 4 0.05 2 0.7 0 35\n", false, 0},
        {"unknown version", "QUORIN_BRUSHES_3\n", false, 0},
        {"tag with carriage return", "QUORIN_BRUSHES_2\r\n", false, 0},
        {"sixteen", Lines(16), true, 16},
        {"seventeen", Lines(17), false, 0},
        {"repeated name", Lines(1) + "p0 1 0 0 4 0.5 2 0.7 0 35\n", false, 0},
        {"empty line skipped", "QUORIN_BRUSHES_2\n\nA 0 0 0 4 0.5 2 0.7 0 35\n\n", true, 1},
        {"line of spaces", "QUORIN_BRUSHES_2\n   \n", false, 0},
        {"eleventh item", "QUORIN_BRUSHES_2\nA 0 0 0 4 0.5 2 0.7 0 35 9\n", false, 0},
        {"missing item", "QUORIN_BRUSHES_2\nA 0 0 0 4 0.5 2 0.7 0\n", false, 0},
        {"tool 10", "QUORIN_BRUSHES_2\nA 10 0 0 4 0.5 2 0.7 0 35\n", false, 0},
        {"radius too big", "QUORIN_BRUSHES_2\nA 0 0 0 1025 0.5 2 0.7 0 35\n", false, 0},
        {"not a number", "QUORIN_BRUSHES_2\nA 0 0 0 nan 0.5 2 0.7 0 35\n", false, 0},
        {"integer as float", "QUORIN_BRUSHES_2\nA 0.5 0 0 4 0.5 2 0.7 0 35\n", false, 0},
        {"erosion 2", "QUORIN_BRUSHES_2\nA 8 0 0 4 0.5 2 0.7 2 35\n", false, 0},
        {"33-byte name", "QUORIN_BRUSHES_2\n" + std::string(33, 'n') + " 0 0 0 4 0.5 2 0.7 0 35\n",
         false, 0},
        {"unclosed quote", "QUORIN_BRUSHES_2\n\"A 0 0 0 4 0.5 2 0.7 0 35\n", false, 0},
        {"bad line after good", Lines(2) + "x\n", false, 0},
        {"carriage returns on preset lines", "QUORIN_BRUSHES_2\nA 0 0 0 4 0.5 2 0.7 0 35\r\n", true,
         1},
    };
    for (const Case& c : cases) {
        // Starts with one preset already in the list, so a refused or empty file passes only if
        // the reader clears what the caller had there.
        std::vector<BrushPreset> out{BrushPreset{}};
        EXPECT_EQ(Read(c.text, out), c.readable) << c.name;
        EXPECT_EQ(out.size(), c.count) << c.name;
    }
    std::vector<BrushPreset> out;
    // Version 1 strengths are converted on reading: 0.1 becomes 0.05 and 1 becomes 0.3. In the
    // table above, 0.05 in a version 1 file is refused, though the same number is a valid version
    // 2 strength. The tool index comes through unchanged.
    ASSERT_TRUE(Read("QUORIN_BRUSHES_1\nA 1 0 0 4 0.1 2 0.7 0 35\nB 1 0 0 4 1 2 0.7 0 35\n", out));
    EXPECT_FLOAT_EQ(out[0].strength, 0.05f);
    EXPECT_FLOAT_EQ(out[1].strength, 0.3f);
    EXPECT_EQ(out[1].tool, 1);
}

TEST(BrushPresetsFileTest, WriterFormAndRoundTrip) {
    BrushPreset morro;
    morro.name = "Morro";
    // A preset with just a name shows the default of each field. The name is quoted even when it
    // is a single word, although the reader would take it bare.
    EXPECT_EQ(WriteBrushPresets({morro}), "QUORIN_BRUSHES_2\n\"Morro\" 0 0 0 4 0.5 2 0.7 0 35\n");
    BrushPreset odd;
    // Holds the characters that need care inside quotes: the writer puts a backslash before each
    // quote and each backslash, while the spaces and the é go out as they are.
    odd.name = "a \"b\" \\c\\ é";
    odd.tool = 8;
    odd.shape = 3;
    odd.falloff = 2;
    // More digits than the file keeps: the writer puts out six significant ones, 123.457, so the
    // radius read back is compared with that value and a tolerance instead of with this one.
    odd.radius = 123.456789f;
    odd.strength = 0.05f;
    odd.terraceStep = 0.25f;
    odd.terraceSharpness = 0.95f;
    odd.erosion = 1;
    odd.talusAngle = 59.5f;
    const std::string text = WriteBrushPresets({morro, odd});
    EXPECT_NE(text.find("\"a \\\"b\\\" \\\\c\\\\ é\" 8 3 2 123.457 0.05 0.25 0.95 1 59.5\n"),
              std::string::npos)
        << text;
    std::vector<BrushPreset> back;
    ASSERT_TRUE(Read(text, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].name, odd.name);
    EXPECT_EQ(back[1].tool, 8);
    EXPECT_EQ(back[1].shape, 3);
    EXPECT_EQ(back[1].falloff, 2);
    EXPECT_NEAR(back[1].radius, 123.457f, 1e-3f);
    EXPECT_EQ(back[1].erosion, 1);
    // An unquoted one-word name reads too.
    ASSERT_TRUE(Read("QUORIN_BRUSHES_2\nMorro 0 0 0 4 0.5 2 0.7 0 35\n", back));
    EXPECT_EQ(back[0].name, "Morro");
}

// Damages a good file at random and checks two promises: a refusal leaves the list empty, and an
// accepted file holds at most 16 valid presets that survive being written and read again.
TEST(BrushPresetsFileTest, FuzzedFilesEitherReadWholeOrNotAtAll) {
    // A fixed seed makes the same edits on each run, so a failing round can be repeated.
    std::mt19937 random(56);
    // Four valid lines to damage. The last has an escaped quote in its name and non-default
    // numbers, so the edits also land on escapes, fractions and a different tool.
    const std::string seed = Lines(3) + "\"q\\\"x\" 7 1 2 9.5 0.25 1 0.5 0 20\n";
    for (int round = 0; round < 3000; ++round) {
        // Each round starts again from the intact text. With one to six edits since then, some
        // files stay readable, which piled-up damage would soon rule out.
        std::string text = seed;
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % text.size();
            switch (random() % 3) {
                case 0:
                    text[at] = static_cast<char>(random() % 256);
                    break;
                case 1:
                    text.erase(at, 1);
                    break;
                default:
                    text.insert(at, 1, static_cast<char>(random() % 256));
                    break;
            }
            // Erasing may take the last character, and the next edit picks its place modulo the
            // size, which must not be zero.
            if (text.empty()) text = "Q";
        }
        std::vector<BrushPreset> out;
        const bool ok = Read(text, out);
        if (!ok) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        EXPECT_LE(out.size(), 16u);
        for (const BrushPreset& p : out) EXPECT_TRUE(ValidBrushPreset(p, kReliefToolCount));
        // What was read writes back to a file that reads the same.
        std::vector<BrushPreset> again;
        ASSERT_TRUE(Read(WriteBrushPresets(out), again));
        ASSERT_EQ(again.size(), out.size());
        // Names must survive exactly. The numbers are not compared, since the writer rounds them
        // to six digits.
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(again[i].name, out[i].name);
    }
}

// An editor on an 88 m map with a presets path in a scratch folder. Nothing creates the file here,
// so each test decides what stands at that path before loading.
class PresetEditorTest : public ::testing::Test {
protected:
    PresetEditorTest() : world(test::ScratchPaths(dir)) {
        qc::Scene scene = qc::BlankScene("Mapa", 88.0f, 88.0f, false);
        scene.terrain.width = scene.terrain.depth = 88.0f;
        // 177 samples make 176 steps over 88 m, one height each 0.5 m.
        scene.terrain.samples = 177;
        world.document.Reset(scene);
        ctx = &editor.Context(world);
        file = dir / "brushes.settings";
    }
    // Reads in binary so the comparison sees the exact bytes, line ends included. A file that
    // cannot be opened gives an empty string.
    std::string FileText() const {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Declared before the world because members are built in this order, and the world's project
    // paths are taken from this folder.
    test::TempDir dir;
    qc::World world;
    MapEditor editor;
    EditorContext* ctx = nullptr;
    std::filesystem::path file;
};

TEST_F(PresetEditorTest, AMissingFileIsCreatedByTheFirstSave) {
    // A missing file counts as a successful load of an empty list, and loading does not create it.
    // The first save does.
    ASSERT_TRUE(editor.LoadBrushPresets(file));
    EXPECT_TRUE(editor.terrain.presets.empty());
    EXPECT_FALSE(std::filesystem::exists(file));
    // The spaces around the name are trimmed before it is stored, as both the status line and the
    // file show.
    editor.terrain.presetName = "  Morro ";
    editor.SaveBrushPreset();
    EXPECT_EQ(editor.status, "Preset salvo: Morro (Elevar, 4.00 m).");
    EXPECT_EQ(FileText(), "QUORIN_BRUSHES_2\n\"Morro\" 0 0 0 4 0.5 2 0.7 0 35\n");
    // The same name updates in place.
    editor.terrain.radius = 7.5f;
    editor.terrain.presetName = "Morro";
    editor.SaveBrushPreset();
    EXPECT_EQ(editor.status, "Preset atualizado: Morro (Elevar, 7.50 m).");
    EXPECT_EQ(editor.terrain.presets.size(), 1u);
    // Blank names and names over 32 bytes are refused.
    for (const std::string& name : {std::string("   "), std::string(), std::string(33, 'a')}) {
        editor.terrain.presetName = name;
        editor.SaveBrushPreset();
        // The last name has 33 bytes, one over the limit. The other two are empty once trimmed.
        EXPECT_EQ(editor.status, "Dê ao preset um nome de uma linha, até 32 bytes.");
    }
    // A restart reads the list back.
    MapEditor restarted;
    // A second editor starts with no presets of its own, so the 7.5 m radius it finds can have
    // come from nowhere but the file.
    ASSERT_TRUE(restarted.LoadBrushPresets(file));
    ASSERT_EQ(restarted.terrain.presets.size(), 1u);
    EXPECT_FLOAT_EQ(restarted.terrain.presets[0].radius, 7.5f);
    editor.RemoveBrushPreset(0);
    EXPECT_EQ(editor.status, "Preset removido: Morro.");
    // Removing the last preset leaves a file with the tag alone, which reads as an empty list.
    EXPECT_EQ(FileText(), "QUORIN_BRUSHES_2\n");
}

TEST_F(PresetEditorTest, AnUnreadableFileIsKeptAndNeverWritten) {
    // One preset over the limit of 16 is enough to make the whole file unreadable while every line
    // in it is well formed.
    const std::string bad = Lines(17);
    {
        std::ofstream out(file, std::ios::binary);
        out << bad;
    }
    // The warning is added after the text already on the status line, so the message about the
    // opened map is not lost.
    editor.status = "Mapa aberto.";
    EXPECT_FALSE(editor.LoadBrushPresets(file));
    EXPECT_EQ(editor.status,
              "Mapa aberto. Os presets de pincel em brushes.settings não puderam ser lidos; o "
              "arquivo ficou como estava e nada será gravado nele nesta sessão.");
    editor.terrain.presetName = "Novo";
    editor.SaveBrushPreset();
    EXPECT_EQ(editor.terrain.presets.size(), 1u);  // in memory only
    // The save was kept in memory, but the failed load bars writing, so the file's bytes are the
    // same as before.
    EXPECT_EQ(FileText(), bad);
    // A folder in its place is unreadable too.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    EXPECT_FALSE(editor.LoadBrushPresets(file));
}

#ifndef _WIN32
// Read at start: a FIFO in the presets' place does not hold the editor, is
// named on the status line and is never written over.
TEST_F(PresetEditorTest, AFifoInThePresetsPlaceIsNamedAndNeverWritten) {
    ASSERT_TRUE(::quorin::test::MakeFifo(file));
    editor.status = "Mapa aberto.";
    // Starts as true so that the false expected below has to come from the load itself.
    bool loaded = true;
    // The load runs inside a helper that tells whether it returned. Opening a FIFO for reading can
    // block until a writer appears, so a plain call could hang the whole suite.
    EXPECT_TRUE(::quorin::test::ReturnsBesideFifo(
        file, [&] { return editor.LoadBrushPresets(file); }, loaded))
        << "the start waited on the FIFO";
    EXPECT_FALSE(loaded);
    EXPECT_EQ(editor.status,
              "Mapa aberto. Os presets de pincel em brushes.settings não puderam ser lidos; o "
              "arquivo ficou como estava e nada será gravado nele nesta sessão. O "
              "brushes.settings não é um arquivo comum (é uma pasta, um canal ou um dispositivo) e "
              "não foi lido.");
    editor.terrain.presetName = "Novo";
    editor.SaveBrushPreset();
    // Asks for the type of the entry without opening it. Had the save replaced the FIFO with a
    // regular file, the type would have changed.
    EXPECT_EQ(std::filesystem::symlink_status(file).type(), std::filesystem::file_type::fifo);
}
#endif

TEST_F(PresetEditorTest, SixteenIsTheMostUnlessTheNameExists) {
    ASSERT_TRUE(editor.LoadBrushPresets(file));
    // Fills the list to its limit with p0 to p15. After that a new name is refused, but p3 is
    // updated because it adds no entry.
    for (int i = 0; i < 16; ++i) {
        editor.terrain.presetName = "p" + std::to_string(i);
        editor.SaveBrushPreset();
    }
    editor.terrain.presetName = "extra";
    editor.SaveBrushPreset();
    EXPECT_EQ(editor.status, "Já há 16 presets, o máximo: remova um antes.");
    editor.terrain.presetName = "p3";
    editor.SaveBrushPreset();
    EXPECT_EQ(editor.status, "Preset atualizado: p3 (Elevar, 4.00 m).");
}

TEST_F(PresetEditorTest, ApplyingFitsTheRadiusAndMatchingFollowsTheTool) {
    BrushPreset big;
    big.name = "Morro";
    big.radius = 80.0f;
    editor.terrain.presets = {big};
    // Set to another tool first, so that tool 0 afterwards shows that applying a preset also
    // selects its tool.
    editor.terrain.tool = 3;
    editor.ApplyBrushPreset(*ctx, 0);
    EXPECT_EQ(editor.status,
              "Preset Morro: Elevar, 44.00 m (o preset tem 80.00 m; ajustado à faixa deste mapa).");
    // The radius is limited to 44 m, half the side of this 88 m map. The preset keeps its 80 m,
    // which the status line reports next to the fitted value.
    EXPECT_FLOAT_EQ(editor.terrain.radius, 44.0f);
    EXPECT_EQ(editor.terrain.tool, 0);
    // The preset matches although it stores 80 m and the brush has 44 m, so matching has to allow
    // for the fit to the map.
    EXPECT_EQ(editor.MatchingPreset(world.document.scene.terrain), 0);
    editor.terrain.strength = 0.7f;
    EXPECT_EQ(editor.MatchingPreset(world.document.scene.terrain), -1);
    // The ramp compares only the radius and the falloff.
    editor.terrain.presets[0].tool = 6;
    // Shape 2 differs from the brush, as does the strength of 0.7 set above, yet the ramp still
    // matches because neither counts for it.
    editor.terrain.presets[0].shape = 2;
    editor.terrain.tool = 6;
    EXPECT_EQ(editor.MatchingPreset(world.document.scene.terrain), 0);
    editor.terrain.profile.falloff = 3;
    EXPECT_EQ(editor.MatchingPreset(world.document.scene.terrain), -1);
    // Terraces and thermal erosion compare their own values.
    BrushPreset terrace;
    terrace.name = "T";
    terrace.tool = 7;
    editor.terrain.presets = {terrace};
    editor.ApplyBrushPreset(*ctx, 0);
    EXPECT_EQ(editor.status, "Preset T: Terraços, 4.00 m.");
    EXPECT_EQ(editor.MatchingPreset(world.document.scene.terrain), 0);
    // The terrace preset has the default step of 2, so a step of 3 ends the match with the tool
    // and radius unchanged.
    editor.terrain.terraceStep = 3.0f;
    EXPECT_EQ(editor.MatchingPreset(world.document.scene.terrain), -1);
    // Out of range indices do nothing.
    editor.status = "x";
    editor.ApplyBrushPreset(*ctx, 5);
    editor.RemoveBrushPreset(-1);
    // The status is still the marker, so neither call got as far as reporting. The list holds one
    // preset, which puts both 5 and -1 out of range.
    EXPECT_EQ(editor.status, "x");
}

}  // namespace
}  // namespace quorin::editor
