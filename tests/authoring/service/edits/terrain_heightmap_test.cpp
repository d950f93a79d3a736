// Heightmap import and export, their areas and file paths, the folders a
// client may read from, and the cells a partitioned world leaves for later.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "authoring/service/ingest/ingest_paths.h"
#include "core/foundation/durable_write.h"
#include "core/foundation/path_text.h"
#include "core/rhi/heightmap_png.h"
#include "tests/authoring/service/edits_fixture.h"
#include "tests/support/test_support.h"

namespace quorin::authoring {
namespace {

namespace fs = std::filesystem;
using core::Json;
using test::Parse;

// A 16-bit image with the same value in each pixel. 0 is black and stands for the lowest height of
// an import or export, 65535 is white and stands for the highest.
std::string Png(int width, int height, std::uint16_t value) {
    return core::EncodeHeightPng16(
        std::vector<std::uint16_t>(static_cast<std::size_t>(width * height), value), width, height);
}

// A 256 m square terrain with 257 samples a side (1 m apart), heights from
// the function.
template <class Height>
core::Scene SquareScene(Height height, float originX = 0.0f, float originZ = 0.0f) {
    // With one sample per metre from -128 to 128, a whole coordinate falls exactly on a sample,
    // and the tests can count samples and pixels by hand. The size and origin are set before Fill,
    // which makes the heights for the grid as it stands.
    core::Scene scene;
    core::Terrain& t = scene.terrain;
    t.legacyField = false;
    t.width = t.depth = 256.0f;
    t.samples = 257;
    t.originX = originX;
    t.originZ = originZ;
    t.Fill(height);
    return scene;
}

// Gives both the world and the host the same temporary folder as project root, so a relative file
// name, the project descriptor and the default export folder all lead to one place.
class HeightmapTest : public test::EditsTest {
protected:
    HeightmapTest() {
        world.paths.root = folder.Path();
        host.root = folder.Path();
    }
    // Returns the name so that a call can be nested, as in folder / Write(...). Because it returns
    // a value it uses EXPECT_TRUE; the ASSERT macros need a function that returns void.
    std::string Write(const std::string& name, const std::string& bytes) {
        EXPECT_TRUE(quorin::test::WriteFileBytes(folder / name, bytes));
        return name;
    }
    std::string Text(const fs::path& path) const { return core::Utf8Of(path); }
    quorin::test::TempDir folder;
};

TEST_F(HeightmapTest, ImportChecksTheFileBeforeAnythingElse) {
    UseScene(FlatScene());
    // a.png does not exist, yet the missing base_revision is what gets reported: that check comes
    // before the file is looked for.
    EXPECT_EQ(Message(Run("terrain.heightmap_import", R"({"file":"a.png"})")),
              "base_revision e obrigatoria para importar um heightmap.");
    Write("vazio.png", "");
    Write("texto.png", "nao e imagem");
    fs::create_directories(folder / "pasta");
    // One byte over 64 MB is refused for its size. The next file has exactly 64 MB, passes that
    // check and fails later, because its content is not an image.
    quorin::test::ResizeFile(folder / Write("grande.png", ""), 64ull * 1024 * 1024 + 1);
    quorin::test::ResizeFile(folder / Write("limite.png", ""), 64ull * 1024 * 1024);
    // A second temporary folder next to the project holds a good image, so the refusal can only
    // come from where the file lies.
    quorin::test::TempDir outside;
    ASSERT_TRUE(quorin::test::WriteFileBytes(outside / "fora.png", Png(2, 2, 0)));
    const std::string fora = Text(outside / "fora.png");
    // The file texts as JSON, so paths keep their separators and escapes stay.
    auto quoted = [](const std::string& text) { return core::WriteJson(Json::Text(text)); };
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {quoted("falta.png"), "O caminho " + Text(folder / "falta.png") + " nao existe."},
        {quoted("vazio.png"), "A imagem " + Text(folder / "vazio.png") + " nao pode ser lida."},
        {quoted("pasta"), "A imagem " + Text(folder / "pasta") + " nao pode ser lida."},
        {quoted("grande.png"), "A imagem passa de 64 MB."},
        {quoted("limite.png"),
         "A imagem nao le como alturas: Escolha uma imagem PNG, JPG, BMP ou TGA de 2 a 4096 px "
         "por lado."},
        {quoted("texto.png"),
         "A imagem nao le como alturas: Escolha uma imagem PNG, JPG, BMP ou TGA de 2 a 4096 px "
         "por lado."},
        {R"("a.png\u0000b")",
         "file nao e um caminho: o texto precisa ser UTF-8 valido e sem o byte nulo."},
        {R"("\udc00.png")",
         "file nao e um caminho: o texto precisa ser UTF-8 valido e sem o byte nulo."},
        {quoted(fora), "O caminho " + fora + " fica fora das pastas permitidas (o projeto e "},
    };
    for (const auto& c : cases) {
        const Outcome o = Based("terrain.heightmap_import", R"({"file":)" + c.file + "}");
        // Only as much of the message as the table gives is compared, because the text for a file
        // outside goes on with a list of folders that depends on the machine.
        EXPECT_EQ(Message(o).substr(0, c.message.size()), c.message) << c.file;
        EXPECT_EQ(Field(o), "file") << c.file;
    }
#ifdef _WIN32
    // A drive with its root folder stays as written; anything else joins the root.
    EXPECT_EQ(Message(Based("terrain.heightmap_import", R"({"file":"Q:\\falta\\a.png"})")),
              "O caminho Q:\\falta\\a.png nao existe.");
#endif
    // A folder listed in the project descriptor lets the file in.
    Write("projeto.quorin", "nome Teste\n  mcp_permitidos   ;" + Text(outside.Path()) + " ; \r\n");
    // The same file was refused in the table above. The descriptor line has spaces around the key
    // and the folder, an empty end and a carriage return, and the folder still has to be
    // recognised.
    EXPECT_TRUE(Based("terrain.heightmap_import", R"({"file":)" + quoted(fora) + "}").ok);
}

// Goes from the plain case, one image over the whole map, to added heights, a soft border and a
// rectangle that holds no sample.
TEST_F(HeightmapTest, ImportWritesTheImageOverItsRectangle) {
    // A map that never had relief is filled flat first.
    UseScene(core::Scene());
    // Single-colour images make the result independent of how pixels are blended: wherever a
    // sample falls, it reads the same value.
    Write("branco.png", Png(2, 2, 65535));
    Write("preto.png", Png(4, 3, 0));
    const Outcome white = Based("terrain.heightmap_import", R"({"file":"branco.png"})");
    ASSERT_TRUE(white.ok) << core::WriteJson(white.error);
    // 31329 is 177 x 177, all samples of the default grid. Without areas or heights in the call
    // the image covers the whole map and runs from -12 to 30, the map's full range. The label
    // names the parameters too, since filling the relief was part of the same transaction.
    EXPECT_EQ(core::WriteJson(white.result),
              R"({"samples":31329,"image":{"width":2,"height":2},)"
              R"("image_bounds":{"min_x":-44,"min_z":-44,"max_x":44,"max_z":44},)"
              R"("region":{"min_x":-44,"min_z":-44,"max_x":44,"max_z":44},)"
              R"("written":{"min_x":-44,"min_z":-44,"max_x":44,"max_z":44},)"
              R"("heights":{"min":-12,"max":30,"mode":"replace"},"changed":true,"transaction":1,)"
              R"("label":"Parametros do relevo e relevo"})");
    for (float h : Scene().terrain.heights) ASSERT_EQ(h, 30.0f);

    UseScene(SquareScene([](float, float) { return 1.0f; }));
    // In add mode the image gives an offset instead of a height: black stands for min_height, so 1
    // + 2 = 3 everywhere. White would have added 3.
    const Outcome added =
        Based("terrain.heightmap_import",
              R"({"file":"preto.png","mode":"add","min_height":2,"max_height":3})");
    ASSERT_TRUE(added.ok) << core::WriteJson(added.error);
    for (float h : Scene().terrain.heights) ASSERT_EQ(h, 3.0f);

    // falloff 10: a sample on the side of bounds keeps its height and is not
    // counted; one 5 m inside moves half way.
    UseScene(SquareScene([](float, float) { return 0.0f; }));
    const Outcome blended =
        Based("terrain.heightmap_import",
              R"({"file":"branco.png","falloff":10,"min_height":0,"max_height":10,)"
              R"("bounds":{"min_x":-20,"min_z":-20,"max_x":20,"max_z":20}})");
    ASSERT_TRUE(blended.ok) << core::WriteJson(blended.error);
    // The bounds hold 41 samples a side, from -20 to 20. Those on the border have a weight of 0
    // and are not written, which leaves 39 a side.
    EXPECT_EQ(blended.result.At("samples").IntOr(0), 39 * 39);
    const core::Terrain& t = Scene().terrain;
    // Reads the sample at a whole metre: 128 is added because the grid starts at -128, and a row
    // has 257 samples. Valid for x and z from -128 to 128.
    auto height = [&](int x, int z) {
        return t
            .heights[static_cast<std::size_t>(z + 128) * 257 + static_cast<std::size_t>(x + 128)];
    };
    EXPECT_EQ(height(-20, 0), 0.0f);
    // 5 m from the border with a falloff of 10 gives a weight of 0.5, so the height goes half of
    // the way from 0 to 10. At the centre the distance is past the falloff and the image counts in
    // full.
    EXPECT_EQ(height(-15, 0), 5.0f);
    EXPECT_EQ(height(0, 0), 10.0f);
    EXPECT_EQ(height(-21, 0), 0.0f);

    // A written rectangle between two samples writes none.
    const Outcome between = Based(
        "terrain.heightmap_import",
        R"({"file":"branco.png","bounds":{"min_x":0.2,"min_z":0.2,"max_x":0.8,"max_z":0.8}})");
    ASSERT_TRUE(between.ok) << core::WriteJson(between.error);
    // The samples lie on whole metres and there is none between 0.2 and 0.8. The fallback of -1
    // tells a reported 0 from a missing member. Writing nothing is a success here, unlike an area
    // outside the map.
    EXPECT_EQ(between.result.At("samples").IntOr(-1), 0);
}

TEST_F(HeightmapTest, ImportRefusesAreasAndHeightsItCannotWrite) {
    Write("a.png", Png(2, 2, 0));
    UseScene(FlatScene());
    // The area is checked against itself, then against the image, then against the open map. The
    // message rounds to one decimal, so 112.26 reads 112.3 and -0.04 reads -0.0, and the field is
    // bounds even though image_bounds was the argument sent. Equal heights are refused, since they
    // would leave no range to spread the grey values over.
    const struct {
        const char* args;
        const char* field;
        const char* message;
        const char* hint;
    } cases[] = {
        {R"("image_bounds":{"min_x":0,"min_z":0,"max_x":0,"max_z":1})", "image_bounds",
         "image_bounds precisa de minimo menor que maximo nos dois eixos.", ""},
        // A corner beyond single precision is no rectangle.
        {R"("image_bounds":{"min_x":-1e39,"min_z":0,"max_x":10,"max_z":10})", "image_bounds",
         "image_bounds precisa de minimo menor que maximo nos dois eixos.", ""},
        {R"("image_bounds":{"min_x":0,"min_z":0,"max_x":10,"max_z":10},"bounds":{"min_x":20,"min_z":0,"max_x":30,"max_z":10})",
         "bounds", "bounds nao cruza image_bounds: nada a escrever.", ""},
        {R"("image_bounds":{"min_x":100,"min_z":-0.04,"max_x":112.26,"max_z":5})", "bounds",
         "A area (x 100.0 a 112.3, z -0.0 a 5.0) nao cruza o que esta aberto (x -44.0 a 44.0, z "
         "-44.0 a 44.0).",
         ""},
        {R"("mode":"add","min_height":1)", "min_height",
         "mode add precisa de min_height e max_height: o deslocamento do preto e o do branco, em "
         "metros.",
         ""},
        {R"("min_height":5,"max_height":5)", "max_height",
         "max_height precisa ser maior que min_height.", ""},
        {R"("min_height":-13)", "min_height",
         "min_height e max_height ficam dentro da faixa de altura do mapa (-12.0 a 30.0 m).",
         "world_configure muda a faixa do mapa."},
    };
    for (const auto& c : cases) {
        const Outcome o =
            Based("terrain.heightmap_import", std::string(R"({"file":"a.png",)") + c.args + "}");
        EXPECT_EQ(Field(o), c.field) << c.args;
        EXPECT_EQ(Message(o), c.message) << c.args;
        EXPECT_EQ(Hint(o), c.hint) << c.args;
    }
    // -12 is the lower limit itself and is accepted; the -13 in the table was below it.
    EXPECT_TRUE(Based("terrain.heightmap_import", R"({"file":"a.png","min_height":-12})").ok);

    // In a window of a partitioned world the hints speak of the window and
    // of the manifest's range.
    core::Scene window = FlatScene();
    // The world reaches 384 m each way while the open window keeps its 88 m. The area from 100 to
    // 200 lies in the world but outside the window, so moving the window helps; in the plain map
    // above the same error came without a hint.
    window.terrain.bounded = true;
    window.terrain.boundsMinX = window.terrain.boundsMinZ = -384.0f;
    window.terrain.boundsMaxX = window.terrain.boundsMaxZ = 384.0f;
    UseScene(window);
    EXPECT_EQ(
        Hint(Based(
            "terrain.heightmap_import",
            R"({"file":"a.png","bounds":{"min_x":100,"min_z":100,"max_x":200,"max_z":200}})")),
        "Leve a janela ate la com world_focus e chame de novo.");
    EXPECT_EQ(Hint(Based("terrain.heightmap_import", R"({"file":"a.png","max_height":31})")),
              "A faixa de um mundo particionado e a do manifesto, escolhida ao criar o mundo.");
}

// Exports a slope, checks the reply and the file, then imports the file over a flat map with the
// values from the reply and expects the slope back.
TEST_F(HeightmapTest, ExportWritesWhatTheImportPutsBack) {
    UseScene(core::Scene());
    EXPECT_EQ(core::WriteJson(Run("terrain.heightmap_export", "{}").error),
              R"({"code":"unsupported","message":"Este mapa ainda nao tem relevo preenchido."})");
    // The height rises with x and falls with z, so the lowest and highest samples sit in opposite
    // corners. That makes a swapped axis or a mirrored image visible.
    UseScene(SquareScene([](float x, float z) { return 0.05f * x - 0.02f * z + 3.0f; }));
    const Outcome whole = Run("terrain.heightmap_export", "{}");
    ASSERT_TRUE(whole.ok) << core::WriteJson(whole.error);
    // Without a file argument the image goes into the project's export folder under the current
    // revision, so exports of different revisions do not overwrite each other.
    const fs::path file =
        folder / ".quorin" / "exportacoes" / ("heightmap-" + std::to_string(Revision()) + ".png");
    // The lowest corner is x = -128, z = 128, about -5.96 m; the highest is x = 128, z = -128,
    // about 11.96 m. Both repeat the scene's float expression, so they can be compared exactly as
    // text.
    const float lowest = 0.05f * -128.0f - 0.02f * 128.0f + 3.0f;
    const float highest = 0.05f * 128.0f - 0.02f * -128.0f + 3.0f;
    Json expected =
        Parse(R"({"file":"","width":257,"height":257,"step":1,)"
              R"("image_bounds":{"min_x":-128,"min_z":-128,"max_x":128,"max_z":128},)"
              R"("min_height":0,"max_height":0,"hint":"terrain_heightmap_import com este )"
              R"(file, image_bounds, min_height e max_height devolve estas alturas."})");
    // Replaces the empty file name and the two zeros with values known only at run time. The keys
    // keep their places from the literal, which the comparison as text depends on.
    expected.Set("file", Json::Text(Text(file)));
    expected.Set("min_height", Json::Number(lowest));
    expected.Set("max_height", Json::Number(highest));
    EXPECT_EQ(core::WriteJson(whole.result), core::WriteJson(expected));
    std::vector<std::uint16_t> samples;
    int width = 0, height = 0;
    std::string error;
    const std::string bytes = quorin::test::ReadFileBytes(file);
    ASSERT_TRUE(core::DecodeHeightSamples(reinterpret_cast<const unsigned char*>(bytes.data()),
                                          static_cast<int>(bytes.size()), samples, width, height,
                                          error));
    // Index 256 is the end of the first row, x = 128 and z = -128, the highest point and so white.
    // Index 256 * 257 starts the last row, the lowest point and so black. The image's first row is
    // therefore the smallest z.
    EXPECT_EQ(samples[256], 65535);
    EXPECT_EQ(samples[256 * 257], 0);

    // Import the file back over a flat map: every sample within one step.
    const core::Scene before = Scene();
    // The scene was copied first, so the original heights remain for the comparison after the map
    // is replaced by a flat one.
    UseScene(SquareScene([](float, float) { return 0.0f; }));
    const Outcome back =
        Based("terrain.heightmap_import",
              R"({"file":".quorin/exportacoes/)" + file.filename().string() +
                  R"(","image_bounds":)" + core::WriteJson(whole.result.At("image_bounds")) +
                  R"(,"min_height":)" + core::WriteJson(whole.result.At("min_height")) +
                  R"(,"max_height":)" + core::WriteJson(whole.result.At("max_height")) + "}");
    ASSERT_TRUE(back.ok) << core::WriteJson(back.error);
    // One grey step is the height range over 65535, about 0.00027 m for these 17.9 m. That is the
    // precision a 16-bit image can keep, and the tolerance allowed for a sample.
    const float quantum = (highest - lowest) / 65535.0f;
    for (std::size_t i = 0; i < before.terrain.heights.size(); ++i) {
        ASSERT_NEAR(Scene().terrain.heights[i], before.terrain.heights[i], quantum) << i;
    }
}

// A flat map at 2 m, so heights taken from the map are equal. The checks cover areas, sizes,
// heights and file names, then what happens to a file that already exists.
TEST_F(HeightmapTest, ExportRefusesAreasStepsHeightsAndFiles) {
    UseScene(SquareScene([](float, float) { return 2.0f; }));
    fs::create_directories(folder / "mapas");
    // An area that merely touches the edge at 128 does not cross the map. 256 m at a step of 300
    // gives less than 2 pixels, and at 0.0625 it gives 4096 steps and so 4097 pixels. With
    // min_height 2 the highest point, also 2, is not above it. The ending .PNG is refused for its
    // capitals although the folder exists.
    const struct {
        const char* args;
        const char* code;
        std::string message;
        const char* hint;
    } cases[] = {
        {R"({"bounds":{"min_x":5,"min_z":0,"max_x":5,"max_z":9}})", "invalid_argument",
         "bounds precisa de minimo menor que maximo nos dois eixos.", ""},
        {R"({"bounds":{"min_x":-1e39,"min_z":0,"max_x":5,"max_z":9}})", "invalid_argument",
         "bounds precisa de minimo menor que maximo nos dois eixos.", ""},
        {R"({"bounds":{"min_x":128,"min_z":0,"max_x":140,"max_z":9}})", "invalid_argument",
         "A area (x 128.0 a 140.0, z 0.0 a 9.0) nao cruza o que esta aberto (x -128.0 a 128.0, z "
         "-128.0 a 128.0).",
         ""},
        {R"({"step":300})", "invalid_argument",
         "A area tem menos de 2 x 2 pixels com step 300.0 m.", ""},
        {R"({"step":0.0625})", "limit_exceeded",
         "A imagem teria 4097 x 4097 pixels; o maximo e 4096 de lado.",
         "Use um step maior ou uma area menor."},
        {R"({"min_height":2})", "invalid_argument", "max_height precisa ser maior que min_height.",
         ""},
        {R"({"file":"mapas/a.PNG"})", "invalid_argument",
         "file precisa terminar em .png (16 bits).", ""},
        {R"({"file":"falta/a.png"})", "invalid_argument",
         "A pasta de file nao serve: O caminho " + core::Utf8Of(folder / "falta") + " nao existe.",
         ""},
    };
    for (const auto& c : cases) {
        const Outcome o = Run("terrain.heightmap_export", c.args);
        EXPECT_EQ(Code(o), c.code) << c.args;
        EXPECT_EQ(Message(o), c.message) << c.args;
        EXPECT_EQ(Hint(o), c.hint) << c.args;
        // Unlike the import, these refusals carry no details, so the message has to name the
        // argument by itself.
        EXPECT_FALSE(o.error.Has("details")) << c.args;
    }
    core::Scene draft;
    // A NUL byte is refused in the import as well, where the error does name the field. In the
    // export the text after the NUL could hide the real ending, so ".png" before it does not help.
    EXPECT_EQ(Field(Direct("terrain.heightmap_import", "{\"file\":\"a\\u0000.png\"}", draft)),
              "file");
    EXPECT_EQ(Message(Run("terrain.heightmap_export", "{\"file\":\"a.png\\u0000.scene\"}")),
              "file nao e um caminho: o texto precisa ser UTF-8 valido e sem o byte nulo.");

    // A flat map without heights given: white is one metre above black.
    const Outcome flat = Run(
        "terrain.heightmap_export",
        R"({"file":"mapas/a.png","bounds":{"min_x":0,"min_z":0,"max_x":2.9999998,"max_z":3},"step":1})");
    ASSERT_TRUE(flat.ok) << core::WriteJson(flat.error);
    // A width of 3 steps means 4 pixels, because both ends are included.
    EXPECT_EQ(flat.result.At("width").IntOr(0), 4);  // 2.9999998 steps count as 3
    // The range of a flat area would be empty, so the upper value is 2 + 1 = 3. All samples are
    // then at the lower end, which is why the file expected next is all black.
    EXPECT_EQ(flat.result.At("max_height").number, 3.0);
    const std::string first = quorin::test::ReadFileBytes(folder / "mapas" / "a.png");
    EXPECT_EQ(first, core::EncodeHeightPng16(std::vector<std::uint16_t>(16, 0), 4, 4));

    // A failed write keeps the file that was there.
    core::InjectWriteFailure(core::WriteStep::ReplaceTarget);
    const Outcome failed =
        Run("terrain.heightmap_export", R"({"file":"mapas/a.png","min_height":0,"max_height":4})");
    EXPECT_EQ(Code(failed), "io_failed");
    EXPECT_EQ(Message(failed).rfind("O PNG nao foi gravado: ", 0), 0u);
    EXPECT_EQ(quorin::test::ReadFileBytes(folder / "mapas" / "a.png"), first);
    // Exports at one revision share the default file; the second replaces it.
    ASSERT_TRUE(Run("terrain.heightmap_export", "{}").ok);
    // At this range the 2 m plain lies in the middle: 2 / 4 of 65535 is 32767.5, which rounds to
    // 32768. The export just before used other heights for the same revision, so this value shows
    // that its file was replaced.
    const Outcome again = Run("terrain.heightmap_export", R"({"min_height":0,"max_height":4})");
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(quorin::test::ReadFileBytes(again.result.At("file").TextOr("")),
              Png(257, 257, 32768));
}

// CellsLeft gives the cells of a partitioned world that an area touches but the open window does
// not hold. They are checked directly first and then in the replies of import and export.
TEST_F(HeightmapTest, CellsLeftNamesTheWorldsCellsOutsideTheWindow) {
    // Without a partition there are no cells, so even an area far beyond the map leaves none.
    EXPECT_EQ(core::WriteJson(service->CellsLeft(-1000, -1000, 1000, 1000)), "[]");
    // Installs a world layout: extent holds the first and last cell as min x, min z, max x, max z,
    // and window says which cells are open.
    auto partition = [&](std::array<std::int32_t, 4> extent, core::partition::WindowSpec window) {
        service->cell_check = [](const core::SceneDocument&, const core::Scene&) {
            return std::string();
        };
        // Captures by value, because extent and window are parameters that end with this call
        // while the function stays in the service and runs later.
        service->cell_layout = [=] { return AuthoringService::CellLayout{extent, window}; };
    };
    // Two cells along x with 0_0 open. A cell is 256 m wide around its centre, so 1_0 runs from
    // 128 to 384 and an area up to 256 reaches into it.
    partition({0, 0, 1, 0}, {0, 0, 1});
    EXPECT_EQ(core::WriteJson(service->CellsLeft(0, -100, 256, 100)),
              R"([{"cell":"1_0","center_x":256,"center_z":0}])");
    // The area ends at 128, the border shared by both cells. Touching the border does not count as
    // reaching the next cell.
    EXPECT_EQ(core::WriteJson(service->CellsLeft(0, -100, 128, 100)), "[]");
    // Row by row, only the world's cells, however far the area reaches.
    partition({-1, -1, 1, 1}, {0, 0, 1});
    // Nine cells in the world less the open one makes eight, however large the area. They go along
    // x first and then to the next z, so 0_0 is missing between index 3, which is -1_0, and index
    // 4, which is 1_0.
    const Json all = service->CellsLeft(-3e38f, -3e38f, 3e38f, 3e38f);
    ASSERT_EQ(all.items.size(), 8u);
    EXPECT_EQ(all[0].At("cell").TextOr(""), "-1_-1");
    EXPECT_EQ(all[3].At("cell").TextOr(""), "-1_0");
    EXPECT_EQ(all[4].At("cell").TextOr(""), "1_0");
    EXPECT_EQ(all[7].At("center_x").number, 256.0);

    // The import's reply lists them for its region; the export for its bounds.
    core::Scene window = SquareScene([](float, float) { return 0.0f; });
    // The limits of three cells of 256 m, from -384 to 384, with the 256 m scene as the open cell
    // in the middle.
    window.terrain.bounded = true;
    window.terrain.boundsMinX = window.terrain.boundsMinZ = -384.0f;
    window.terrain.boundsMaxX = window.terrain.boundsMaxZ = 384.0f;
    UseScene(window);
    partition({-1, -1, 1, 1}, {0, 0, 1});
    Write("a.png", Png(3, 3, 0));
    const Outcome imported = Based("terrain.heightmap_import", R"({"file":"a.png"})");
    ASSERT_TRUE(imported.ok) << core::WriteJson(imported.error);
    // Without image_bounds the image is spread over the whole world, so eight cells still wait for
    // their part. What was written is the open cell alone, and the client repeats the import after
    // moving the window.
    EXPECT_EQ(imported.result.At("remaining_cells").items.size(), 8u);
    EXPECT_EQ(core::WriteJson(imported.result.At("written")),
              R"({"min_x":-128,"min_z":-128,"max_x":128,"max_z":128})");
    const Outcome exported = Run("terrain.heightmap_export",
                                 R"({"bounds":{"min_x":-10,"min_z":-10,"max_x":300,"max_z":10}})");
    ASSERT_TRUE(exported.ok) << core::WriteJson(exported.error);
    // The area is 20 m deep around z = 0, so beyond the window it meets 1_0 and no other cell.
    EXPECT_EQ(core::WriteJson(exported.result.At("remaining_cells")),
              R"([{"cell":"1_0","center_x":256,"center_z":0}])");
    // The image stops at the window: from -10 to 128 is 138 m, at one pixel per metre plus one for
    // the end.
    EXPECT_EQ(exported.result.At("width").IntOr(0), 139);
    EXPECT_EQ(Hint(Run("terrain.heightmap_export",
                       R"({"bounds":{"min_x":200,"min_z":0,"max_x":300,"max_z":10}})")),
              "Leve a janela ate la com world_focus e chame de novo.");
}

// Sets up the project, an allowed folder and one that is not allowed side by side, then asks for
// the same files by direct paths, by paths with ".." and, where the system has them, through a
// link.
TEST(IngestPaths, ReadableOnlyInsideTheProjectAndTheAllowedFolders) {
    quorin::test::TempDir project, beside, other;
    ASSERT_TRUE(quorin::test::WriteFileBytes(project / "a.png", "x"));
    ASSERT_TRUE(quorin::test::WriteFileBytes(beside / "b.png", "x"));
    ASSERT_TRUE(quorin::test::WriteFileBytes(other / "c.png", "x"));
    // Has the project's path plus one character. A comparison of the plain text would take it for
    // a place inside the project, so folders have to be compared part by part.
    const fs::path twin = project.Path().string() + "2";
    ASSERT_TRUE(quorin::test::WriteFileBytes(twin / "d.png", "x"));
    // Just the first line counts. Its empty entry between the two semicolons is dropped, while the
    // key in capitals and the key with an equals sign are not recognised; if either were, the
    // other folder would be allowed.
    ASSERT_TRUE(quorin::test::WriteFileBytes(
        project / "projeto.quorin", "mcp_permitidos " + core::Utf8Of(beside.Path()) +
                                        ";;falta\nMCP_PERMITIDOS " + core::Utf8Of(other.Path()) +
                                        "\nmcp_permitidos=" + core::Utf8Of(other.Path()) + "\n"));
    const IngestPaths paths = IngestPathsFor(project.Path());
    ASSERT_EQ(paths.allowed.size(), 3u);  // the temporary folder, beside, falta
    // A relative entry is taken from the project folder, and it stays in the list although no such
    // folder exists.
    EXPECT_EQ(paths.allowed[2], paths.project / "falta");
    EXPECT_EQ(paths.library, paths.project / "assets" / "biblioteca");
    EXPECT_EQ(CheckReadable(paths, project / "a.png"), "");
    // The project folder itself counts as inside.
    EXPECT_EQ(CheckReadable(paths, project.Path()), "");
    EXPECT_EQ(CheckReadable(paths, beside / "b.png"), "");
    // The path starts in the project and leaves it again, but ends in the allowed folder. What
    // decides is where a path leads, not how it begins.
    EXPECT_EQ(CheckReadable(paths, project / ".." / fs::path(beside.Path()).filename() / "b.png"),
              "");
    // The file would be in an allowed place, so the refusal speaks of its absence. An empty text
    // is the answer for a path that may be read.
    EXPECT_EQ(CheckReadable(paths, project / "falta.png"),
              "O caminho " + core::Utf8Of(project / "falta.png") + " nao existe.");
    // The forbidden folder directly, the twin with the similar name, and the forbidden folder once
    // more by way of the project and "..".
    for (const fs::path& outside : {other / "c.png", twin / "d.png",
                                    project / ".." / fs::path(other.Path()).filename() / "c.png"}) {
        // The message starts with the path as it was asked for and then lists the allowed folders
        // in order. The comparison stops after the second of them.
        const std::string refusal = CheckReadable(paths, outside);
        EXPECT_EQ(refusal.rfind("O caminho " + core::Utf8Of(outside) +
                                    " fica fora das pastas permitidas (o projeto e " +
                                    core::Utf8Of(paths.allowed[0]) + ", " +
                                    core::Utf8Of(paths.allowed[1]) + ", ",
                                0),
                  0u)
            << refusal;
    }
#ifndef _WIN32
    // A link in the project that leads outside reads as outside.
    fs::create_symlink(other / "c.png", project / "link.png");
    EXPECT_NE(CheckReadable(paths, project / "link.png"), "");
#endif
    // The twin was made next to the temporary folders and not in one of them, so it has to be
    // removed by hand.
    fs::remove_all(twin);

    fs::path out;
    // Valid UTF-8 beyond ASCII has to come through unchanged, whatever encoding the system uses
    // for its paths.
    EXPECT_TRUE(PathFromClientText("mapas/\xc3\xa1gua.png", out));
    EXPECT_EQ(core::Utf8Of(out), "mapas/\xc3\xa1gua.png");
    // Text that std::filesystem might still take: a NUL in the middle, which needs the explicit
    // length of 3 to survive in the string, a sequence cut short, an overlong form, a surrogate
    // and a code point past the end of Unicode.
    for (const std::string& bad :
         {std::string("a\0b", 3), std::string("\xc3"), std::string("\xc0\xaf"),
          std::string("\xed\xa0\x80"), std::string("\xf4\x90\x80\x80")}) {
        EXPECT_FALSE(PathFromClientText(bad, out)) << bad;
    }
}

}  // namespace
}  // namespace quorin::authoring
