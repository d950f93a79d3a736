/*
 * Checks how the paths of a world are built and when the text of one cell is accepted or refused.
 * GridCell makes a cell, CellText turns it into text, and EntryOf describes that text the way a
 * manifest would. The tests write the text to a temporary folder and read it through ReadCellFile,
 * or hand it straight to ParseCell, with the file, the entry or the cell altered. Refusals are
 * compared with the full message, so new wording in the reader must be matched here.
 */
#include "core/partition/world_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"

using namespace quorin::core;
using namespace quorin::core::partition;
namespace fs = std::filesystem;

namespace {

// The defaults are the grid ParseCell accepts. The heights follow samples, 129 giving 129 * 129 =
// 16641 of them, so a cell with another grid still agrees with itself and is refused for the grid
// alone.
CellData GridCell(int samples = 257, float width = 256.0f) {
    CellData cell;
    cell.key = {0, 0};
    auto& t = cell.scene.terrain;
    t.legacyField = false;
    t.width = width;
    t.depth = 256.0f;
    t.samples = samples;
    std::vector<float> h(static_cast<std::size_t>(samples) * samples, 1.5f);
    // One sample differs from the rest, so a reader that filled the grid with a single value would
    // not give the same text back.
    h[7] = 2.25f;
    t.heights.assign(std::move(h));
    cell.scene.name = "Celula 0_0";
    return cell;
}

// Size and hash come from the same text, so the entry matches a file holding exactly that text.
// Tests that need a mismatch copy the entry and spoil one field.
CellEntry EntryOf(const std::string& text) {
    return CellEntry{{0, 0}, 1, Sha256Hex(text), text.size()};
}

}  // namespace

TEST(WorldFiles, PathsAreJoinedAsComponents) {
    const WorldPaths p{fs::path("mundos") / "ilha"};
    EXPECT_EQ(p.Manifest(), fs::path("mundos") / "ilha" / "world.qrnworld");
    EXPECT_EQ(p.Shell(), p.root / "world.scene");
    EXPECT_EQ(p.Features(), p.root / "world.features");
    EXPECT_EQ(p.RecoveryDir(), p.root / "recovery");
    EXPECT_EQ(p.Cell({-32, 31}), p.root / "cells" / "-32_31.scene");
    EXPECT_EQ(p.Recovery({-32, 31}), p.root / "recovery" / "-32_31.scene");
}

TEST(WorldFiles, CellTextRoundTripsThroughTheFileChecks) {
    quorin::test::TempDir dir;
    const CellData cell = GridCell();
    const std::string text = CellText(cell);
    // rfind from position 0 is a prefix test; the version that follows is left open.
    ASSERT_EQ(text.rfind("QUORIN_SCENE_", 0), 0u);
    const fs::path file = dir.Path() / "0_0.scene";
    ASSERT_TRUE(quorin::test::WriteFileBytes(file, text));

    CellData out;
    // A marker: a successful read must leave error as it was.
    std::string error = "antes";
    const CellEntry entry = EntryOf(text);
    // The key asked for differs from the entry's {0, 0} and from the file name, and the cell still
    // loads under {3, -4}: the key comes from the argument.
    ASSERT_EQ(ReadCellFile(file, {3, -4}, &entry, out, error), CellRead::Loaded) << error;
    EXPECT_EQ(error, "antes");
    EXPECT_EQ(out.key, (CellKey{3, -4}));
    EXPECT_EQ(CellText(out), text);
    ASSERT_EQ(ReadCellFile(file, {0, 0}, nullptr, out, error), CellRead::Loaded) << error;
}

TEST(WorldFiles, CellFileRefusals) {
    quorin::test::TempDir dir;
    const std::string text = CellText(GridCell());
    const fs::path file = dir.Path() / "0_0.scene";
    ASSERT_TRUE(quorin::test::WriteFileBytes(file, text));
    CellData out;
    // A marker checked once at the end, after every refusal has had its chance to overwrite out.
    out.scene.name = "intocada";
    std::string error;

    // No file: absent without an entry, a failure with one; a folder counts as no file.
    const CellEntry entry = EntryOf(text);
    EXPECT_EQ(ReadCellFile(dir.Path() / "nada", {0, 0}, nullptr, out, error), CellRead::Absent);
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadCellFile(dir.Path(), {0, 0}, nullptr, out, error), CellRead::Absent);
    EXPECT_EQ(ReadCellFile(dir.Path(), {0, 0}, &entry, out, error), CellRead::Failed);
    EXPECT_EQ(error, "a celula 0_0 esta no manifesto mas o arquivo nao existe");

    // The hash still matches the file, so the byte count alone must cause this refusal.
    CellEntry wrongSize = entry;
    wrongSize.bytes = text.size() - 34;
    EXPECT_EQ(ReadCellFile(file, {0, 0}, &wrongSize, out, error), CellRead::Failed);
    EXPECT_EQ(error, "a celula 0_0 tem " + std::to_string(text.size()) +
                         " bytes; o manifesto diz " + std::to_string(text.size() - 34));

    // Same digest in capitals: the hashes are compared as characters, not as hex values.
    CellEntry upper = entry;
    for (char& c : upper.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ReadCellFile(file, {0, 0}, &upper, out, error), CellRead::Failed);
    EXPECT_EQ(error, "a celula 0_0 nao confere com o SHA-256 do manifesto");

    const fs::path empty = dir.Path() / "vazia.scene";
    // An empty file is not a missing one: it fails even without an entry.
    ASSERT_TRUE(quorin::test::WriteFileBytes(empty, ""));
    EXPECT_EQ(ReadCellFile(empty, {0, 0}, nullptr, out, error), CellRead::Failed);
    EXPECT_EQ(error, "a celula 0_0 tem tamanho invalido");
    quorin::test::ResizeFile(empty, MaxCellFileBytes + 1);
    EXPECT_EQ(ReadCellFile(empty, {0, 0}, nullptr, out, error), CellRead::Failed);
    EXPECT_EQ(error, "a celula 0_0 tem tamanho invalido");
    quorin::test::ResizeFile(empty, MaxCellFileBytes);  // passes the size check, then fails as text
    EXPECT_EQ(ReadCellFile(empty, {0, 0}, nullptr, out, error), CellRead::Failed);
    EXPECT_EQ(error, "a celula 0_0 nao e um QUORIN_SCENE valido");
    EXPECT_EQ(out.scene.name, "intocada");
}

TEST(WorldFiles, ParseCellChecksGridAndFeatures) {
    struct Case {
        std::string text;
        const char* want;  // null: accepted
    };
    CellData classic;  // an ordinary 88 m map with the classic field
    CellData withRoad = GridCell();
    withRoad.scene.roads.emplace_back();
    // The road gets a fresh id, nextId moves past it, and it has two nodes, so what is refused is
    // a road inside a cell, not a malformed road.
    withRoad.scene.roads.back().id = withRoad.scene.nextId++;
    withRoad.scene.roads.back().name = "Estrada";
    withRoad.scene.roads.back().nodes = {RoadNode{0.0f, 0.0f}, RoadNode{10.0f, 0.0f}};
    const Case cases[] = {
        {"nada disso", "a celula 0_0 nao e um QUORIN_SCENE valido"},
        {CellText(GridCell(129)), "a celula 0_0 nao tem a grade de celula (256 m, 257 amostras)"},
        {CellText(GridCell(257, 255.5f)),
         "a celula 0_0 nao tem a grade de celula (256 m, 257 amostras)"},
        {CellText(classic), "a celula 0_0 nao tem a grade de celula (256 m, 257 amostras)"},
        {CellText(withRoad), "a celula 0_0 tem agua ou features do mundo"},
        {CellText(GridCell()), nullptr},
    };
    for (const Case& c : cases) {
        CellData out;
        std::string error;
        EXPECT_EQ(ParseCell(c.text, {0, 0}, out, error), c.want == nullptr) << error;
        // Skipped for accepted text, since comparing a std::string with a null pointer is
        // undefined.
        if (c.want) {
            EXPECT_EQ(error, c.want);
        }
    }
}
