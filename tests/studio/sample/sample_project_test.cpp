/*
 * Runs the sample generator and compares what it leaves on disk with what the tree's description
 * calls for. The project tests each start from a fresh temporary folder. Some run the built
 * program and judge its exit code and output; the remake test calls the generator in this process,
 * so that it can alter the description in memory between runs into one folder. The remaining tests
 * need no project: they feed altered text to the description reader and measure generated
 * triangles and file bytes directly.
 */
#include "studio/sample/sample_project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "core/platform/program_launch.h"
#include "core/scene/scene_file.h"
#include "studio/sample/sample_description.h"
#include "studio/sample/sample_meshes.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
namespace qc = quorin::core;
using namespace quorin::editor::sample;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file of the folder with its bytes and modification time.
std::map<std::string, std::pair<std::string, fs::file_time_type>> Snapshot(const fs::path& root) {
    // Keyed by path relative to the root. The modification time is kept beside the bytes because a
    // file rewritten with identical content would otherwise look untouched.
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        files[fs::relative(entry.path(), root).generic_string()] = {ReadAll(entry.path()),
                                                                    entry.last_write_time()};
    }
    return files;
}

SampleDescription TreeDescription() {
    SampleDescription d;
    std::string error;
    // EXPECT rather than ASSERT: the fatal form returns without a value, which this function
    // cannot do. After a failed read the caller carries on with whatever d holds.
    EXPECT_TRUE(ReadSampleDescription(ReadAll(QUORIN_SAMPLE_DESCRIPTION), d, error)) << error;
    return d;
}

qc::ProgramRun Generate(const fs::path& project) {
    return qc::RunProgram(QUORIN_SAMPLE_PROGRAM, {QUORIN_SAMPLE_DESCRIPTION, project.string()},
                          1 << 20);
}

TEST(SampleProject, TheProgramBuildsTheTreeSampleWhoseMapAndPackagesReadBack) {
    quorin::test::TempDir dir;
    const fs::path project = dir / "amostra";
    const qc::ProgramRun run = Generate(project);
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("amostra: Preparando o projeto em"), std::string::npos);
    EXPECT_NE(run.output.find("amostra: Pacote 1 de 8 (amostra_casa): compilado"),
              std::string::npos);
    EXPECT_NE(run.output.find("amostra: Pronto: 8 pacotes compilados"), std::string::npos);

    // The launcher's seeding made it a project.
    EXPECT_TRUE(fs::is_regular_file(project / "projeto.quorin"));
    EXPECT_TRUE(fs::is_regular_file(project / "scripts" / "principal.qsl"));

    qc::Scene scene;
    ASSERT_TRUE(qc::LoadScene(project / "maps" / "mundo.scene", scene));
    const qc::Terrain& t = scene.terrain;
    EXPECT_EQ(scene.name, "Vale da amostra");
    EXPECT_FLOAT_EQ(t.width, 256.0f);
    EXPECT_FLOAT_EQ(t.depth, 256.0f);
    ASSERT_EQ(t.samples, 257);

    // Relief: hills of several metres away from the lake.
    float low = 1e9f, high = -1e9f;
    // Samples 31 by 31 points, x from -120 to 0 and z from 0 to 120, the quarter of the map
    // opposite the lake tested at (50, -40).
    for (float x = -120.0f; x <= 0.0f; x += 4.0f) {
        for (float z = 0.0f; z <= 120.0f; z += 4.0f) {
            low = std::min(low, t.Height(x, z));
            high = std::max(high, t.Height(x, z));
        }
    }
    EXPECT_GT(high - low, 3.0f);
    EXPECT_GT(low, 0.5f);  // dry land above the lake's level

    // A lake whose water covers a basin below its level, and dry land beyond.
    ASSERT_EQ(t.bodies.size(), 1u);
    const qc::WaterBody& lake = t.bodies[0];
    EXPECT_EQ(lake.kind, qc::WaterBody::Lake);
    EXPECT_TRUE(t.ValidLakeOutline(lake));
    const qc::WaterHit middle = t.WaterAt(50.0f, -40.0f);
    ASSERT_NE(middle.body, nullptr);
    // Being inside the outline is not enough: the ground here must lie more than 3 units under the
    // water. The next point, (-60, 60), is among the hills sampled above.
    EXPECT_LT(t.Height(50.0f, -40.0f), lake.level - 3.0f);
    EXPECT_EQ(t.WaterAt(-60.0f, 60.0f).body, nullptr);

    // Plants: a card sheet and a model, both written, growing off the water.
    ASSERT_EQ(t.species.size(), 2u);
    for (const auto& species : t.species) {
        const std::string file = species.sheet.empty() ? species.model : species.sheet;
        EXPECT_TRUE(fs::is_regular_file(project / "assets" / "terrain" / file)) << file;
        // Fatal, because max_element on an empty grid returns end, which must not be dereferenced,
        // and a smaller grid would put the index below out of range. That index shifts each
        // coordinate by half the map, 50 + 128 = 178 and -40 + 128 = 88, giving 88 * 257 + 178 =
        // 22794.
        ASSERT_EQ(species.coverage.size(), 257u * 257u);
        const qc::SharedGrid<float>& c = species.coverage;
        EXPECT_GT(*std::max_element(c.begin(), c.end()), 0.0f);
        // The sample nearest the lake's middle: x 50 -> column 178, z -40 -> row 88.
        EXPECT_EQ(c[88u * 257u + 178u], 0.0f);
    }

    // About forty objects, each standing on a package that the library loads.
    EXPECT_EQ(scene.objects.size(), 40u);
    qc::AssetLibrary library;
    // Set before Refresh, which does the loading: this test opens no window, so there is no
    // graphics context to upload meshes to.
    library.uploadMeshes = false;
    library.SetFolders(project / "assets" / "biblioteca", project / "assets" / "models" / "arvores",
                       project);
    library.Refresh();
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(library.problems.empty()) << library.problems.front();
    EXPECT_TRUE(qc::MissingIds(library, scene).empty());
    // Collapses the forty objects to the distinct ids they name; eight of them means that no
    // generated package is left unplaced.
    std::set<std::string> used;
    for (const qc::SceneObject& o : scene.objects) used.insert(o.asset);
    EXPECT_EQ(used.size(), 8u);
    for (const std::string& id : used) {
        const qc::SceneAsset* entry = library.Find(id);
        ASSERT_NE(entry, nullptr) << id;
        EXPECT_TRUE(entry->loaded) << id;
        EXPECT_GT(entry->bounds.max.y - entry->bounds.min.y, 0.2f) << id;
    }
}

TEST(SampleProject, ASecondRunChangesNothing) {
    quorin::test::TempDir dir;
    const fs::path project = dir / "amostra";
    ASSERT_EQ(Generate(project).exitCode, 0);
    const auto before = Snapshot(project);
    const qc::ProgramRun again = Generate(project);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("Pronto: 0 pacotes compilados, 8 já em dia, 0 arquivos gravados."),
              std::string::npos)
        << again.output;
    const auto after = Snapshot(project);
    // Equal counts, together with every earlier name being found again, mean that no file was
    // added or removed.
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [name, file] : before) {
        ASSERT_EQ(after.count(name), 1u) << name;
        // Compared inside EXPECT_TRUE so that a failure prints the file's name and not the bytes
        // of two files.
        EXPECT_TRUE(after.at(name) == file) << name;
    }
}

TEST(SampleProject, AChangedDescriptionRemakesWhatChangedAndKeepsAnEditedMap) {
    quorin::test::TempDir dir;
    const fs::path project = dir / "amostra";
    SampleDescription d = TreeDescription();
    SampleReport first;
    std::string error;
    ASSERT_TRUE(MakeSampleProject(d, project, {}, {}, first, error)) << error;
    const fs::path stone = project / "assets/biblioteca/natureza/amostra_pedra/asset.quorin";
    const fs::path crate = project / "assets/biblioteca/objetos/amostra_caixote/asset.quorin";
    const std::string crateBefore = ReadAll(crate);
    const std::string stoneBefore = ReadAll(stone);

    // One package's shape and one object's place change: that package is
    // compiled again in its place and the map follows.
    d.packages.back().parts[0].roughness = 0.1f;
    d.objects[0].x += 3.0f;
    SampleReport second;
    std::vector<std::string> lines;
    ASSERT_TRUE(MakeSampleProject(
        d, project, {}, [&](const std::string& line) { lines.push_back(line); }, second, error))
        << error;
    EXPECT_EQ(second.packagesCompiled, 1);
    EXPECT_EQ(second.packagesKept, 7);
    EXPECT_TRUE(second.mapWritten);
    EXPECT_EQ(ReadAll(crate), crateBefore);
    EXPECT_NE(ReadAll(stone), stoneBefore);
    EXPECT_TRUE(fs::is_regular_file(stone.parent_path() / "amostra_pedra.qrnasset"));
    qc::Scene scene;
    ASSERT_TRUE(qc::LoadScene(project / "maps" / "mundo.scene", scene));
    EXPECT_FLOAT_EQ(scene.objects[0].x, d.objects[0].x);

    // Someone edits the map in the editor: a changed description leaves it be.
    scene.objects.pop_back();
    ASSERT_TRUE(qc::SaveScene(project / "maps" / "mundo.scene", scene));
    const std::string edited = ReadAll(project / "maps" / "mundo.scene");
    // Without a change here, an untouched map could simply mean there was nothing to update.
    // Moving an object gives the generator a reason to rewrite it, which the edit must outweigh.
    d.objects[1].z += 2.0f;
    SampleReport third;
    // The callback appends to this same vector, so it is emptied for lines.back() to come from the
    // third run.
    lines.clear();
    ASSERT_TRUE(MakeSampleProject(
        d, project, {}, [&](const std::string& line) { lines.push_back(line); }, third, error))
        << error;
    EXPECT_TRUE(third.mapKeptEdited);
    EXPECT_FALSE(third.mapWritten);
    EXPECT_EQ(ReadAll(project / "maps" / "mundo.scene"), edited);
    EXPECT_EQ(lines.back(),
              "O mapa maps/mundo.scene foi mudado depois de gerado e fica como está; apague-o "
              "para gerá-lo de novo.");

    // Once the edited map is gone, the described one comes back.
    fs::remove(project / "maps" / "mundo.scene");
    SampleReport fourth;
    ASSERT_TRUE(MakeSampleProject(d, project, {}, {}, fourth, error)) << error;
    EXPECT_TRUE(fourth.mapWritten);
    ASSERT_TRUE(qc::LoadScene(project / "maps" / "mundo.scene", scene));
    EXPECT_EQ(scene.objects.size(), 40u);
}

TEST(SampleProject, TheProgramRefusesABrokenDescriptionAndWritesNothing) {
    quorin::test::TempDir dir;
    const fs::path description = dir / "quebrada.json";
    // Valid JSON with a number where the map's fields belong, so the refusal comes after parsing.
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the program reads it.
    std::ofstream(description) << "{\"mapa\": 3}";
    const fs::path project = dir / "amostra";
    const qc::ProgramRun run =
        qc::RunProgram(QUORIN_SAMPLE_PROGRAM, {description.string(), project.string()}, 1 << 16);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(fs::exists(project));
    EXPECT_EQ(qc::RunProgram(QUORIN_SAMPLE_PROGRAM, {description.string()}, 1 << 16).exitCode, 2);
}

TEST(SampleDescription, FaultsAreNamedInOneSentence) {
    const std::string tree = ReadAll(QUORIN_SAMPLE_DESCRIPTION);
    struct Case {
        const char* find;
        const char* replace;
        const char* error;
    };
    // Each case makes one edit to the valid description. The lake's limit is the least obvious:
    // its middle is near x 50 and the map ends at 128, so a radius of 30 reaches 80 and fits,
    // while 100 reaches 150 and does not.
    const Case cases[] = {
        {"\"tamanho\": 256", "\"tamanho\": 4",
         "O campo \"tamanho\" de \"mapa\" deve ser um número de 16 a 2048."},
        {"\"amostras\": 257", "\"amostras\": 2.5",
         "O campo \"amostras\" de \"mapa\" deve ser um número inteiro de 2 a 2048."},
        {"\"raio\": 30", "\"raio\": 100", "O lago com sua margem precisa caber dentro do mapa."},
        {"\"folha\": \"capim.png\"", "\"folha\": \"../capim.png\"",
         "A folha da planta \"capim\" deve ser um nome de arquivo .png simples."},
        {"\"pasta\": \"natureza\"", "\"pasta\": \"../../fora\"",
         "A pasta do pacote \"amostra_arvore\" deve ser um nome simples, sem barras."},
        {"\"id\": \"amostra_torre\"", "\"id\": \"Torre Alta\"",
         "O id \"Torre Alta\" do pacote 2 não é válido: use de 1 a 64 letras minúsculas, "
         "algarismos e _."},
        {"\"id\": \"amostra_torre\"", "\"id\": \"amostra_casa\"",
         "O id \"amostra_casa\" aparece em mais de um pacote."},
        {"\"forma\": \"telhado\"", "\"forma\": \"piramide\"",
         "A forma \"piramide\" de a parte 2 do pacote \"amostra_casa\" não existe: use caixa, "
         "cilindro, cone, esfera ou telhado."},
        {"{\"pacote\": \"amostra_torre\"", "{\"pacote\": \"amostra_ponte\"",
         "O objeto 6 usa o pacote \"amostra_ponte\", que a descrição não tem."},
        {"\"colisao\": \"convexo\"", "\"colisao\": \"bola\"",
         "A colisão do pacote \"amostra_pedra\" deve ser caixa, circulo, tronco, malha, convexo ou "
         "passagem."},
    };
    for (const Case& c : cases) {
        std::string text = tree;
        // Takes the first match, so the object case depends on the sixth object being the first to
        // use amostra_torre. A miss is fatal because replace would throw on npos.
        const std::size_t at = text.find(c.find);
        ASSERT_NE(at, std::string::npos) << c.find;
        text.replace(at, std::string(c.find).size(), c.replace);
        SampleDescription d;
        // A marker: a reader that filled the description as it went would have overwritten it
        // before meeting a later fault.
        d.mapName = "antes";
        std::string error;
        EXPECT_FALSE(ReadSampleDescription(text, d, error)) << c.replace;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(d.mapName, "antes");  // nothing half read
    }
    SampleDescription d;
    std::string error;
    EXPECT_FALSE(ReadSampleDescription("{\"mapa\":", d, error));
    EXPECT_EQ(error.rfind("A descrição não é um JSON válido: ", 0), 0u) << error;
    EXPECT_EQ(error.back(), '.');
}

// Closed solids wound outwards: the signed volume of each shape's triangles
// is the solid's own volume.
TEST(SampleMeshes, EveryShapeIsAClosedSolidWoundOutwards) {
    // With extents 2 x 3 x 2 the box holds 12, the roof half of that, the cylinder pi * 1 * 1 * 3,
    // the cone a third of the cylinder, and the ellipsoid 4/3 * pi * 1 * 1.5 * 1. The tolerance is
    // a fraction of the volume; round shapes need more, as a 64-sided polygon inscribed in a
    // circle covers about 0.16% less.
    struct Case {
        const char* shape;
        int sides;
        double volume;  // of the part with extents 2 x 3 x 2
        double tolerance;
    };
    const double pi = 3.14159265358979;
    const Case cases[] = {
        {"caixa", 4, 12.0, 1e-4},
        {"telhado", 4, 6.0, 1e-4},
        {"cilindro", 64, pi * 3.0, 0.02},
        {"cone", 64, pi * 1.0, 0.01},
        {"esfera", 64, 4.0 / 3.0 * pi * 1.5, 0.05},
    };
    for (const Case& c : cases) {
        SamplePart part;
        part.shape = c.shape;
        part.sides = c.sides;
        part.centre = {5.0f, 1.5f, -2.0f};
        part.size = {2.0f, 3.0f, 2.0f};
        const std::vector<float> p = PartTriangles(part);
        ASSERT_FALSE(p.empty()) << c.shape;
        ASSERT_EQ(p.size() % 9, 0u);
        double volume = 0.0;
        for (std::size_t i = 0; i < p.size(); i += 9) {
            // Corners are taken relative to the part's centre, (5, 1.5, -2), hence the + 2.0 for
            // z. Measured from there, each face of the box accounts for 2 of its 12, so a missing
            // face gives 10 and a reversed one 8.
            const double ax = p[i] - 5.0, ay = p[i + 1] - 1.5, az = p[i + 2] + 2.0;
            const double bx = p[i + 3] - 5.0, by = p[i + 4] - 1.5, bz = p[i + 5] + 2.0;
            const double cx = p[i + 6] - 5.0, cy = p[i + 7] - 1.5, cz = p[i + 8] + 2.0;
            // A sixth of the determinant is the signed volume of the tetrahedron between the
            // centre and this triangle. A solid wound inwards would total a negative volume.
            volume +=
                (ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx)) /
                6.0;
        }
        EXPECT_NEAR(volume, c.volume, c.volume * c.tolerance) << c.shape;
    }
    // A rough stone stays closed and differs from a smooth one; the bytes repeat.
    SamplePackage stone;
    stone.parts.resize(1);
    stone.parts[0].shape = "esfera";
    stone.parts[0].roughness = 0.3f;
    const std::string rough = PackageGlb(stone);
    EXPECT_EQ(rough, PackageGlb(stone));
    stone.parts[0].roughness = 0.0f;
    EXPECT_NE(rough, PackageGlb(stone));
    // A binary glTF begins with its magic, while a PNG has one byte before its letters, hence the
    // offset of 1 below.
    EXPECT_EQ(rough.compare(0, 4, "glTF"), 0);
    EXPECT_EQ(PlantSheetPng().compare(1, 3, "PNG"), 0);
}

}  // namespace
