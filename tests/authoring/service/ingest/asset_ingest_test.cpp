// The asset ingest below the service: inspection of files, folders and ZIPs,
// the references of glTF and OBJ models, planning, the staged compile and the
// publish with kept versions, on small models written at test time.

#include "authoring/service/ingest/asset_ingest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "asset_pipeline/asset_manifest.h"
#include "authoring/service/edits/element_views.h"
#include "authoring/service/ingest/ingest_internal.h"
#include "core/foundation/asset_bundle_storage.h"
#include "core/foundation/fnv.h"
#include "core/foundation/manifest.h"
#include "core/foundation/path_text.h"
#include "tests/asset_pipeline/import_fixtures.h"
#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

namespace quorin::authoring {
namespace {

namespace fs = std::filesystem;

// A closed solid of four corners and four triangles; tests compare triangle counts with that 4.
const std::string Tetra =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
    "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";

// A tetrahedron scaled to `side` units, naming `library` when not empty.
std::string TetraObj(float side, const std::string& library = "") {
    // std::to_string writes six decimals, so sides 1 and 2 give texts of equal length ("1.000000",
    // "2.000000") while side 10 gives a longer one. The test that rewrites an inspected model
    // depends on this.
    std::string text = library.empty() ? "" : "mtllib " + library + "\n";
    const std::string s = std::to_string(side);
    text += "v 0 0 0\nv " + s + " 0 0\nv 0 " + s + " 0\nv 0 0 " + s + "\n";
    text += "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
    return text;
}

// A path as messages show it: with the system's own separators.
std::string Native(fs::path path) { return core::Utf8Of(path.make_preferred()); }

// Gives each test a fresh project and a second folder that the ingest is not allowed to read. The
// work folder is only a path here and is not created, so that a test can tell by its absence that
// nothing was unpacked. It is built from project, so project has to be declared before it.
class AssetIngest : public ::testing::Test {
protected:
    test::TempDir project;
    test::TempDir outside;
    fs::path work = project / ".quorin" / "importacoes" / "t";
    IngestPaths paths;

    void SetUp() override { paths = IngestPathsFor(project.Path()); }

    // Writes a file and hands its path back, so that a source can be made and named in one
    // expression. A failed write is reported but does not stop the test.
    fs::path Put(const fs::path& file, const std::string& bytes) {
        EXPECT_TRUE(test::WriteFileBytes(file, bytes));
        return file;
    }

    // Inspects into the shared work folder. With read false the models are listed and their
    // references checked without opening the geometry, which lets tests use files that are not
    // real models. Note that read and w come in the opposite order to InspectSources.
    bool Inspect(const std::vector<fs::path>& sources, InspectReport& report, std::string& error,
                 bool read = true, const IngestWork& w = {}) {
        return InspectSources(paths, sources, work, report, error, w, read);
    }

    std::vector<std::string> Names(const InspectReport& report) {
        std::vector<std::string> names;
        for (const SourceModel& m : report.models) names.push_back(m.name);
        return names;
    }
};

// Where a folder does not exist, paths are compared as text: separators and
// a trailing one do not matter, a sibling whose name only begins the same is
// outside, and letter case matters only where the file system minds it.
TEST(IngestInside, MissingFoldersAreComparedAsText) {
    // The path is absolute but does not exist, so the answer can only come from comparing the text
    // of the paths.
    const fs::path gone = fs::absolute("pasta-que-nao-existe") / "Lib";
    struct Case {
        fs::path path;
        bool inside;
    } cases[] = {
        {gone / "a.glb", true},
        {fs::path(core::Utf8Of(gone) + "/") / "sub" / "a.glb", true},
        {gone, true},
        {fs::path(core::Utf8Of(gone) + "2") / "a.glb", false},
        {gone / ".." / "a.glb", false},
#ifdef _WIN32
        {gone.parent_path() / "LIB" / "a.glb", true},
#else
        {gone.parent_path() / "LIB" / "a.glb", false},
#endif
    };
    for (const Case& c : cases) {
        // The folder counts as inside itself, and ".." is worked out before comparing:
        // Lib/../a.glb is outside although its text begins with Lib.
        EXPECT_EQ(ingest_detail::Inside(c.path, gone), c.inside) << core::Utf8Of(c.path);
    }
    EXPECT_EQ(ingest_detail::KindOf("A.GLB"), "glb");
    EXPECT_EQ(ingest_detail::KindOf("x.JPEG"), "imagem");
    // A name that is only a dot and a word has no extension, so it has no kind, just like a name
    // without a dot.
    EXPECT_EQ(ingest_detail::KindOf(".obj"), "");
    EXPECT_EQ(ingest_detail::KindOf("leia"), "");
    EXPECT_EQ(ingest_detail::Trim(" \t a b \r\n"), "a b");
    // Only ASCII letters are lowered. The two bytes of the accented capital stay as they are, so
    // names that differ in the case of an accented letter remain different.
    EXPECT_EQ(ingest_detail::Lower("\xc3\x81gua ABC"), "\xc3\x81gua abc");
}

#ifdef _WIN32
// Windows reads a descriptor entry without both drive and root from the
// project: a root-relative entry takes the project's drive.
TEST(IngestInside, WindowsEntriesWithoutDriveAndRootJoinTheProject) {
    test::TempDir project;
    ASSERT_TRUE(
        test::WriteFileBytes(project / "projeto.quorin", "mcp_permitidos \\raiz;D:\\abs;rel\n"));
    const IngestPaths paths = IngestPathsFor(project.Path());
    // The descriptor's three entries, parted by semicolons, come after one entry that is there
    // without it.
    ASSERT_EQ(paths.allowed.size(), 4u);
    EXPECT_EQ(paths.allowed[1], paths.project.root_name() / "\\raiz");
    EXPECT_EQ(paths.allowed[2], fs::path("D:\\abs"));
    EXPECT_EQ(paths.allowed[3], paths.project / "rel");
}
#endif

TEST_F(AssetIngest, SourcesAreGatedBeforeAnythingIsUnpacked) {
    InspectReport report;
    std::string error;
    EXPECT_FALSE(Inspect({}, report, error));
    EXPECT_EQ(error, "Nenhum arquivo foi passado.");

    const fs::path zip = Put(project / "a.zip", test::BuildZip({{"a.obj", Tetra}}));
    const fs::path far = Put(outside / "b.obj", Tetra);
    // The first source is allowed and the second is not. The work folder still missing below shows
    // that the whole list is checked before the first archive is opened.
    EXPECT_FALSE(Inspect({zip, far}, report, error));
    // rfind with position 0 can only match at the start, so this is a "begins with" test. The
    // tests below use it wherever the rest of a message depends on the system.
    EXPECT_EQ(error.rfind("O caminho " + core::Utf8Of(far) + " fica fora das pastas permitidas", 0),
              0u);
    EXPECT_FALSE(fs::exists(work));
}

#ifndef _WIN32
// The texts the ingest reads itself (a model's names, the descriptor's
// allowed folders) are never waited on: a FIFO reads as an empty text, as an
// unreadable file does, and adds nothing.
TEST_F(AssetIngest, FifosReadAsEmptyTextsWithoutWaiting) {
    const fs::path fifo = project / "assets" / "canal.gltf";
    ASSERT_TRUE(test::MakeFifo(fifo));
    // The text starts as "x", so the empty value checked below must have come from the call and
    // not from a variable left untouched.
    std::string text = "x";
    EXPECT_TRUE(test::ReturnsBesideFifo(
        fifo, [&] { return ingest_detail::ReadText(fifo); }, text))
        << "the model text waited on the FIFO";
    EXPECT_EQ(text, "");

    const fs::path descriptor = project / "projeto.quorin";
    ASSERT_TRUE(test::MakeFifo(descriptor));
    IngestPaths read;
    EXPECT_TRUE(test::ReturnsBesideFifo(
        descriptor, [&] { return IngestPathsFor(project.Path()); }, read))
        << "the descriptor waited on the FIFO";
    // SetUp read the paths while there was no descriptor. The equal count shows that a FIFO in its
    // place adds no folder.
    EXPECT_EQ(read.allowed.size(), paths.allowed.size());
}
#endif

// One list mixes a folder, a folder named like an archive, loose files and an unknown format. It
// pins down the order of the models, the order of the ignored entries, and which of two formats of
// a model is kept.
TEST_F(AssetIngest, FoldersListTheirModelsInPathOrderAndDuplicatesKeepTheBestFormat) {
    Put(project / "m" / "B.obj", Tetra);
    Put(project / "m" / "a.obj", Tetra);
    Put(project / "m" / "casa.fbx", "nao e fbx");
    Put(project / "m" / "sub" / "c.obj", Tetra);
    // This creates a folder called imgs.zip. It is listed as a folder, not opened as an archive,
    // and image files in a folder do not count as models.
    Put(project / "imgs.zip" / "p.png", test::SolidPng(2, 2, 1, 2, 3, 255));
    Put(project / "Casa.glb", "nao e glb");
    Put(project / "casa.png", test::SolidPng(2, 2, 1, 2, 3, 255));
    Put(project / "notas.txt", "x");
    InspectReport report;
    std::string error;
    // Reading is off because the GLB and the FBX here hold plain text.
    ASSERT_TRUE(Inspect({project / "m", project / "imgs.zip", project / "Casa.glb",
                         project / "casa.png", project / "notas.txt"},
                        report, error, false))
        << error;
    // Within the folder, names sort by character code, so B.obj comes before a.obj. The file in
    // sub is absent because only the folder's own files are listed. casa.png stays beside
    // Casa.glb: an image is not another format of the model.
    EXPECT_EQ(Names(report), (std::vector<std::string>{"B.obj", "a.obj", "Casa.glb", "casa.png"}));
    // Sources that give nothing come first, in the order passed, and duplicates last, since they
    // are only known once everything has been gathered. casa.fbx and Casa.glb match although
    // letter case and folder differ.
    EXPECT_EQ(report.ignored,
              (std::vector<std::string>{
                  Native(project / "imgs.zip") + " (a pasta nao tem .glb, .gltf, .obj ou .fbx)",
                  Native(project / "notas.txt") + " (formato que a pipeline nao le)",
                  "casa.fbx (o mesmo modelo entrou em GLB)"}));
    EXPECT_EQ(report.models[3].kind, "imagem");
    EXPECT_TRUE(report.models[3].importable);
}

// A source outside the allowed folders fails the whole inspection when passed by itself. When it
// is reached through a link inside an allowed folder, only that member is left out, and the gate's
// message is put in brackets after its name.
TEST_F(AssetIngest, FolderMembersLinkingOutsideAreIgnoredWithTheGatesText) {
    Put(outside / "fora.obj", Tetra);
    Put(project / "m" / "dentro.obj", Tetra);
    std::error_code ec;
    fs::create_symlink(outside / "fora.obj", project / "m" / "ligado.obj", ec);
    // Creating links can need a special right, on Windows for one, so a refusal skips the test.
    if (ec) GTEST_SKIP() << "no symbolic links here";
    InspectReport report;
    std::string error;
    ASSERT_TRUE(Inspect({project / "m"}, report, error, false)) << error;
    EXPECT_EQ(Names(report), (std::vector<std::string>{"dentro.obj"}));
    ASSERT_EQ(report.ignored.size(), 1u);
    EXPECT_EQ(report.ignored[0].rfind("ligado.obj (O caminho ", 0), 0u);
    EXPECT_NE(report.ignored[0].find("fica fora das pastas permitidas"), std::string::npos);
}

TEST_F(AssetIngest, ArchivesUnpackSafeEntriesIntoTheirOwnNewFolders) {
    const std::string png = test::SolidPng(2, 2, 9, 9, 9, 255);
    // The archive mixes ordinary entries, the extra files macOS adds, and names that would leave
    // the folder or cannot be a file name. "a/./d.obj" and "a//d.obj" come down to the same path;
    // the first holds only "1", so what is read later tells which one was kept.
    const fs::path main =
        Put(project / "um" / "pecas.zip", test::BuildZip({{"__MACOSX/casa.obj", Tetra},
                                                          {"modelos/._casa.obj", Tetra},
                                                          {"modelos/casa.obj", Tetra},
                                                          {"modelos/tex/casa.png", png},
                                                          {"/abs.obj", Tetra},
                                                          {"\\abs.obj", Tetra},
                                                          {"C:x.obj", Tetra},
                                                          {"a/../b.obj", Tetra},
                                                          {"..\\b.obj", Tetra},
                                                          {"a/./d.obj", "1"},
                                                          {"a//d.obj", Tetra},
                                                          {std::string("n\0ul.obj", 7), Tetra},
                                                          {"bad\xff.obj", Tetra}}));
    // Same stem from another folder, and names of dots alone: each archive
    // gets a new folder, so none removes another's files or its parents.
    const fs::path twin =
        Put(project / "dois" / "pecas.zip", test::BuildZip({{"outra.obj", Tetra}}));
    // Without their extension these two names are "." and "..". A folder named after the archive
    // would be the work folder itself or its parent.
    const fs::path dots = Put(project / "..zip", test::BuildZip({{"ponto.obj", Tetra}}));
    const fs::path three = Put(project / "...zip", test::BuildZip({{"pontos.obj", Tetra}}));
    const fs::path empty = Put(project / "vazio.zip", test::BuildZip({{"leia.txt", "x"}}));
    // Written before the inspection, to show at the end that unpacking leaves other contents of
    // the work folder alone.
    Put(work / "antes.txt", "fica");
    InspectReport report;
    std::string error;
    ASSERT_TRUE(Inspect({main, twin, dots, three, empty}, report, error)) << error;
    // Models are sorted by name within an archive, and archives keep the order in which they were
    // passed. That is why a/d.obj comes before modelos/casa.obj although its entries come later in
    // the ZIP.
    EXPECT_EQ(Names(report), (std::vector<std::string>{"a/d.obj", "modelos/casa.obj", "outra.obj",
                                                       "ponto.obj", "pontos.obj"}));
    for (const SourceModel& m : report.models) {
        EXPECT_TRUE(m.importable) << m.name;
        // Four triangles also for a/d.obj proves that the later entry won, as the text "1" has no
        // geometry.
        EXPECT_EQ(m.triangles, 4) << m.name;
        EXPECT_TRUE(fs::is_regular_file(m.file)) << m.name;
    }
    // The folders of the archive are kept on disk, so relative texture paths in a model still lead
    // to their files.
    EXPECT_TRUE(fs::is_regular_file(report.models[1].file.parent_path() / "tex" / "casa.png"));
    // Refused entries are reported under the name written in the archive. The __MACOSX and "._"
    // entries appear neither here nor among the models: they are dropped without a word.
    EXPECT_EQ(report.ignored,
              (std::vector<std::string>{
                  "/abs.obj (nome inseguro no ZIP)", "\\abs.obj (nome inseguro no ZIP)",
                  "C:x.obj (nome inseguro no ZIP)", "a/../b.obj (nome inseguro no ZIP)",
                  "..\\b.obj (nome inseguro no ZIP)",
                  std::string("n\0ul.obj", 7) + " (nome inseguro no ZIP)",
                  "bad\xff.obj (nome inseguro no ZIP)", "vazio.zip (o ZIP nao tem modelo)"}));
    EXPECT_EQ(test::ReadFileBytes(work / "antes.txt"), "fica");
#ifdef _WIN32
    // Names Windows would change: ".. " climbs out, "nul" is a device.
    const fs::path altered = Put(project / "alterados.zip", test::BuildZip({{".. /fora.obj", Tetra},
                                                                            {"a./b.obj", Tetra},
                                                                            {"nul.obj", Tetra},
                                                                            {"Com1.txt", "x"},
                                                                            {"x?.obj", Tetra},
                                                                            {"ok.obj", Tetra}}));
    ASSERT_TRUE(Inspect({altered}, report, error)) << error;
    EXPECT_EQ(Names(report), (std::vector<std::string>{"ok.obj"}));
    EXPECT_EQ(report.ignored.size(), 5u);
    EXPECT_FALSE(fs::exists(work / "fora.obj"));
#endif
    // Folders are numbered in the order of the archives, so the fifth one is zip-5. Its text file
    // is unpacked even though the archive turns out to have no model.
    EXPECT_TRUE(fs::exists(work / "zip-5" / "leia.txt"));
}

TEST_F(AssetIngest, ArchivesPastTheUnpackLimitsAreRefusedBeforeUnpacking) {
    std::vector<test::ZipItem> many;
    // One entry over the limit of 10000; the entries are empty, so only their number can be the
    // cause.
    for (int i = 0; i < 10001; ++i) many.push_back({"f" + std::to_string(i) + ".png", ""});
    const fs::path crowded = Put(project / "cheio.zip", test::BuildZip(many));
    // Half a GiB and one byte. Two such entries declare 1073741826 bytes, two more than 1 GiB,
    // while neither passes the limit alone, so the sum has to be checked. The real content is one
    // byte: the sizes stated in the archive are enough for the refusal.
    const std::uint32_t half = (1u << 29) + 1;
    const fs::path big =
        Put(project / "grande.zip", test::BuildZip({{"a.obj", "x", half}, {"b.obj", "x", half}}));
    for (const fs::path& zip : {crowded, big}) {
        InspectReport report;
        std::string error;
        EXPECT_FALSE(Inspect({zip}, report, error));
        EXPECT_NE(error.find("o limite e 10000 entradas e 1 GiB"), std::string::npos) << error;
        // Nothing may be on disk after a refusal, not even an empty work folder.
        EXPECT_FALSE(fs::exists(work)) << core::Utf8Of(zip);
    }
}

TEST_F(AssetIngest, CancellingStopsBetweenEntriesAndProgressCountsBytes) {
    const fs::path a = Put(project / "a.zip", test::BuildZip({{"a.obj", Tetra}}));
    const fs::path b = Put(project / "b.zip", test::BuildZip({{"b.obj", Tetra}, {"c.obj", Tetra}}));
    std::vector<std::pair<float, std::string>> seen;
    IngestWork w;
    w.progress = [&](float f, const std::string& phase) { seen.emplace_back(f, phase); };
    // The answer turns true with the second progress report, which stops the work when b.zip is
    // announced and before a third report is made.
    w.cancelled = [&] { return seen.size() >= 2; };
    InspectReport report;
    std::string error;
    EXPECT_FALSE(Inspect({a, b}, report, error, true, w));
    EXPECT_EQ(error, "cancelado");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(0.0f, std::string("desempacotando a.zip")));
    // The three entries have equal sizes, and one is done when b.zip begins. Unpacking fills half
    // of the scale when models are read afterwards, so the value is 0.5 * 1/3, about 0.167.
    EXPECT_FLOAT_EQ(seen[1].first, 0.5f / 3.0f);
    EXPECT_EQ(seen[1].second, "desempacotando b.zip");
    // Cancelling does not clean up: what was unpacked before it stays in the work folder.
    EXPECT_TRUE(fs::exists(work / "zip-1" / "a.obj"));
}

// The loop checks the size note on both sides of its limits, then two models that cannot be
// imported: one lacks a file it names, the other has no faces. The size in the note is cut to a
// whole number, 350.7 becoming 350, and a side of exactly 200 gets no note.
TEST_F(AssetIngest, ReadModelsReportSizesRigsAndMissingFiles) {
    struct Case {
        float side;
        std::string note;
    } cases[] = {{350.7f,
                  "O maior lado mede 350 unidades: se o arquivo estiver em centimetros, "
                  "passe metres com o tamanho real."},
                 {200.0f, ""},
                 {0.03f, "O maior lado mede menos de 5 cm: passe metres com o tamanho real."}};
    for (const Case& c : cases) {
        const fs::path obj = Put(project / "t.obj", TetraObj(c.side));
        InspectReport report;
        std::string error;
        ASSERT_TRUE(Inspect({obj}, report, error)) << error;
        ASSERT_EQ(report.models.size(), 1u);
        const SourceModel& m = report.models[0];
        EXPECT_TRUE(m.importable);
        EXPECT_EQ(m.meshes, 1);
        EXPECT_EQ(m.vertices > 0, true);
        EXPECT_NEAR(m.size[0], c.side, 1e-3f);
        // Only the last note is compared, so other notes may come before the one about size.
        EXPECT_EQ(m.notes.empty() ? "" : m.notes.back(), c.note) << c.side;
    }
    const fs::path lost = Put(project / "perdido.obj", TetraObj(1.0f, "perdido.mtl"));
    const fs::path flat = Put(project / "plano.obj", "v 0 0 0\nv 1 0 0\n");
    InspectReport report;
    std::string error;
    // Reading is off, and the missing library is still found: references are checked from the text
    // of the model. A missing file alone is enough to make the model not importable.
    ASSERT_TRUE(Inspect({lost}, report, error, false)) << error;
    EXPECT_EQ(report.models[0].problems,
              (std::vector<std::string>{"dependencia perdido.mtl (nao existe)"}));
    EXPECT_FALSE(report.models[0].importable);
    // Two vertices without a face parse as OBJ but give nothing to import, which only shows when
    // the geometry is read.
    ASSERT_TRUE(Inspect({flat}, report, error)) << error;
    EXPECT_FALSE(report.models[0].importable);
    EXPECT_NE(report.models[0].problems.empty(), true);
}

TEST_F(AssetIngest, ReferencesOfGltfAndObjFiles) {
    const std::string png = test::SolidPng(2, 2, 1, 1, 1, 255);
    Put(project / "g" / "a b.png", png);
    Put(project / "g" / "texturas" / "a.png", png);
    Put(project / "texturas" / "a.png", png);
    // The list covers embedded data, a web address, an escaped blank, a path that climbs out of
    // the folder, a broken escape and a value that is not text.
    const fs::path gltf = Put(project / "g" / "m.gltf", R"({
        "buffers": [{"uri": "data:application/octet-stream;base64,AAAA"}, {"uri": "falta.bin"}],
        "images": [{"uri": "a%20b.png"}, {"uri": "https://x/y.png"}, {"uri": "../texturas/a.png"},
                   {"uri": "texturas/a.png"}, {"uri": "%4g.png"}, {"uri": 5}]})");
    // The embedded buffer, the web address and the number are passed over. ../texturas/a.png does
    // exist, but outside the model's folder, so it is reported with its own reason. "%4g" is not a
    // valid escape and is kept as written.
    EXPECT_EQ(OutsideDependencies(gltf, &paths),
              (std::vector<std::string>{"falta.bin (nao existe)",
                                        "../texturas/a.png (fora da pasta da fonte)",
                                        "%4g.png (nao existe)"}));
    // Paths are returned decoded: "a%20b.png" becomes "a b.png". Only files that exist below the
    // model's folder are listed, as these are the ones that can be kept with it.
    EXPECT_EQ(SourceResources(gltf, &paths),
              (std::vector<fs::path>{"a b.png", fs::path("texturas") / "a.png"}));

    Put(project / "o" / "tex" / "madeira.png", png);
    Put(project / "o" / "tex" / "relevo.png", png);
    Put(project / "o" / "mat" / "tex.png", png);
    // The three numbers after -s are an option and must not be taken for the file name, and Bump
    // with a capital counts as a texture line too. Kd is a colour, not a file.
    Put(project / "o" / "casa.mtl",
        "newmtl a\nmap_Kd -s 1 1 1 tex/madeira.png\nBump tex/relevo.png\nKd 1 1 1\n");
    // This library lies in a subfolder and names its texture relative to itself: mat/tex.png
    // exists, while there is no tex.png beside the model.
    Put(project / "o" / "mat" / "b.mtl", "map_Ka tex.png\n");
    // The first line has extra blanks, the second names nothing, and the third only begins with
    // the same letters without being the keyword.
    const fs::path obj = Put(project / "o" / "casa.obj",
                             "  mtllib   casa.mtl\nmtllib\nmtllibx.mtl\nmtllib mat/b.mtl\n"
                             "mtllib sumiu.mtl\n" +
                                 Tetra);
    EXPECT_EQ(OutsideDependencies(obj, &paths),
              (std::vector<std::string>{"sumiu.mtl (nao existe)"}));
    // Each library is followed at once by its own textures, in the order of the mtllib lines.
    EXPECT_EQ(SourceResources(obj, &paths),
              (std::vector<fs::path>{"casa.mtl", fs::path("tex") / "madeira.png",
                                     fs::path("tex") / "relevo.png", fs::path("mat") / "b.mtl",
                                     fs::path("mat") / "tex.png"}));

    // Only a line that begins with the word, after blanks, names a library:
    // not a comment, not the word inside another line; line ends in CR LF
    // and a last line without one count alike.
    Put(project / "o" / "fim.mtl", "");
    // The libraries named in the comment, in the usemtl line and in the vertex line do not exist.
    // If one were wrongly taken, it would show up as missing in the last check.
    const fs::path lines =
        Put(project / "o" / "linhas.obj",
            "# mtllib comentario.mtl\nusemtl mtllib dentro.mtl\n" + Tetra +
                "\t mtllib\tcasa.mtl \r\nv 1 2 3 mtllib meio.mtl\nmtllib   \r\nmtllib fim.mtl");
    // A trailing blank and the CR are not part of casa.mtl, and fim.mtl is found although the file
    // ends without a line break.
    EXPECT_EQ(SourceResources(lines, &paths),
              (std::vector<fs::path>{"casa.mtl", fs::path("tex") / "madeira.png",
                                     fs::path("tex") / "relevo.png", "fim.mtl"}));
    EXPECT_TRUE(OutsideDependencies(lines, &paths).empty());
}

// A model unpacked from an archive is checked against what its file holds
// once every entry is written: a library that comes after the model counts,
// the last of two entries of one name is the one read, and names that only
// letter case or accents tell apart are each judged by their own file.
TEST_F(AssetIngest, ArchiveModelsAreCheckedAsTheirUnpackedFilesRead) {
    const std::string png = test::SolidPng(2, 2, 1, 1, 1, 255);
    const std::string gltf =
        R"({"buffers":[{"uri":"falta.bin"}],"images":[{"uri":"tex/a.png"},{"uri":"b.png"}]})";
    // Each case lists archive entries and, per model name, the missing files it must report. The
    // case with names apart by letter case expects nothing by name, because the file system
    // decides whether they are one file or two; it is judged only by the comparison with the disk
    // below.
    struct Case {
        const char* what;
        std::vector<test::ZipItem> items;
        std::vector<std::pair<std::string, std::vector<std::string>>> expected;
    } cases[] = {
        {"library after the model",
         {{"m/casa.obj", "mtllib casa.mtl\nmtllib sumiu.mtl\n" + Tetra, 0},
          {"m/casa.mtl", "map_Kd tex/a.png\nmap_Ks tex/nao.png\n", 0},
          {"m/tex/a.png", png, 0}},
         {{"m/casa.obj",
           {"dependencia tex/nao.png (nao existe)", "dependencia sumiu.mtl (nao existe)"}}}},
        {"glTF buffers and images",
         {{"g/m.gltf", gltf, 0}, {"g/tex/a.png", png, 0}},
         {{"g/m.gltf", {"dependencia falta.bin (nao existe)", "dependencia b.png (nao existe)"}}}},
        {"the last entry of a name",
         {{"d.obj", "mtllib falta.mtl\n" + Tetra, 0}, {"d.obj", Tetra, 0}},
         {{"d.obj", {}}}},
        {"a name spelt another way",
         {{"d.obj", Tetra, 0}, {"./d.obj", "mtllib falta.mtl\n" + Tetra, 0}},
         {{"d.obj", {"dependencia falta.mtl (nao existe)"}}}},
        {"names apart by letter case",
         {{"Caixa.obj", "mtllib caixa.mtl\n" + Tetra, 0}, {"caixa.obj", Tetra, 0}},
         {}},
        {"a name with an accent",
         {{"pe\xc3\xa7"
           "a.obj",
           "mtllib falta.mtl\n" + Tetra, 0},
          {"outra.obj", Tetra, 0}},
         {{"outra.obj", {}},
          {"pe\xc3\xa7"
           "a.obj",
           {"dependencia falta.mtl (nao existe)"}}}},
    };
    // The read adds its own problems (a glTF without its buffer does not open).
    auto Dependencies = [](const SourceModel& m) {
        // Keeps only the reference problems, in their order, so that they can be compared with the
        // expected list.
        std::vector<std::string> out;
        for (const std::string& p : m.problems)
            if (p.rfind("dependencia ", 0) == 0) out.push_back(p);
        return out;
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new archive name per case avoids writing over the one before.
        const fs::path zip =
            Put(project / ("c" + std::to_string(++n) + ".zip"), test::BuildZip(c.items));
        InspectReport report;
        std::string error;
        ASSERT_TRUE(Inspect({zip}, report, error)) << c.what << ": " << error;
        for (const auto& [name, problems] : c.expected) {
            // A plain reference to the name, since C++17 does not let a lambda capture a
            // structured binding.
            const std::string& wanted = name;
            auto m = std::find_if(report.models.begin(), report.models.end(),
                                  [&wanted](const SourceModel& s) { return s.name == wanted; });
            ASSERT_NE(m, report.models.end()) << c.what << ": " << name;
            EXPECT_EQ(Dependencies(*m), problems) << c.what << ": " << name;
        }
        // Every model, also where the file system decides which bytes a
        // name holds, reports what its file on disk names.
        for (const SourceModel& m : report.models) {
            // Asks the same question of the unpacked file on its own and adds the prefix that the
            // report uses. Equal lists mean the report describes the bytes that ended up on disk,
            // not those of an entry that was overwritten.
            std::vector<std::string> fromDisk;
            for (const std::string& text : OutsideDependencies(m.file, &paths))
                fromDisk.push_back("dependencia " + text);
            EXPECT_EQ(Dependencies(m), fromDisk) << c.what << ": " << m.name;
        }
    }
}

TEST_F(AssetIngest, ATextureFoundOnlyOutsideTheReadableFoldersCountsAsMissing) {
    // The nearby search also looks in the folder above the model's, which
    // here the client may not read.
    const fs::path model = outside / "modelo";
    Put(project / "projeto.quorin", "mcp_permitidos " + core::Utf8Of(model) + "\n");
    // The paths from SetUp were read before the descriptor existed, so they have to be read again
    // for the new folder to be allowed.
    paths = IngestPathsFor(project.Path());
    Put(outside / "pele.png", test::SolidPng(2, 2, 1, 1, 1, 255));
    // There is no folder perdida. The texture can only be found by its file name in nearby
    // folders, and the one match lies a level above the model.
    Put(model / "m.mtl", "map_Kd perdida/pele.png\n");
    const fs::path obj = Put(model / "m.obj", "mtllib m.mtl\n" + Tetra);
    // Without paths nothing limits the search, and the file above the model counts as found. With
    // paths the same file is out of reach, and the reference is reported as missing.
    EXPECT_TRUE(OutsideDependencies(obj).empty());
    EXPECT_EQ(OutsideDependencies(obj, &paths),
              (std::vector<std::string>{"perdida/pele.png (nao existe)"}));
}

// Builds a report by hand so that planning can be tested without files; the paths under /nada are
// not expected to exist. A model that is not importable gets two problems, so that messages
// joining several can be checked.
InspectReport ReportOf(std::vector<std::pair<std::string, bool>> models) {
    InspectReport report;
    for (auto& [name, importable] : models) {
        SourceModel m;
        m.name = name;
        m.file = core::PathFromUtf8("/nada") / core::PathFromUtf8(name);
        m.importable = importable;
        if (!importable) m.problems = {"nao tem triangulos", "dependencia x (nao existe)"};
        report.models.push_back(m);
    }
    return report;
}

TEST_F(AssetIngest, PlansIdsNamesAndDestinations) {
    const fs::path lib = paths.library;
    // This package lies outside the default folder importados, so that a replacement can be seen
    // to go where the package already is.
    Put(lib / "velho" / "cadeira" / "asset.quorin",
        "QUORIN_ASSET_1\nid = cadeira\nnome = \"Cadeira Antiga\"\n");
    // A folder with a file but no asset.quorin: it takes up the place of the id solta without
    // being a package.
    Put(lib / "importados" / "solta" / "x.txt", "x");
    KnownPackages known = PackagesIn(lib);
    ASSERT_EQ(known.size(), 1u);
    // Two ids that are already taken. A name like "!!!.obj" has no letter to make an id from and
    // falls back to objeto, so the next free ones are objeto_3 and, within the same plan,
    // objeto_4.
    known["objeto"] = lib / "o";
    known["objeto_2"] = "";
    // An empty path takes the id without there being a package on disk, so asking to replace it is
    // refused.
    known["correndo"] = "";
    const InspectReport report =
        ReportOf({{"moveis/Cadeira Velha.glb", true}, {"!!!.obj", true}, {"ruim.obj", false}});
    struct Case {
        std::vector<ImportChoice> select;
        std::string folder;
        bool replace;
        std::string expect;  // ids joined by blanks, or the error
    } cases[] = {
        {{{"Cadeira Velha.glb", "", ""}}, "importados", false, "cadeira_velha"},
        {{{"!!!.obj", "", ""}, {"!!!.obj", "", ""}}, "importados", false, "objeto_3 objeto_4"},
        {{{"!!!.obj", "arvore", ""}},
         "importados",
         false,
         "Ja ha um asset objeto na biblioteca. Use replace para substituir (a versao atual fica "
         "guardada) ou outro id."},
        {{{"!!!.obj", "solta", ""}},
         "importados",
         false,
         "A pasta " + core::Utf8Of(lib / "importados" / "solta") +
             " ja existe sem ser um pacote do catalogo."},
        {{{"!!!.obj", "Mal", ""}},
         "importados",
         false,
         "id Mal invalido: use letras minusculas, numeros e _."},
        {{{"ruim.obj", "", ""}},
         "importados",
         false,
         "ruim.obj nao pode ser importado: nao tem triangulos; dependencia x (nao existe)."},
        {{{"sumiu.obj", "", ""}},
         "importados",
         false,
         "Nao ha modelo sumiu.obj nas entradas; ha: moveis/Cadeira Velha.glb, !!!.obj, ruim.obj "
         "(nao importavel)."},
        {{},
         "importados",
         false,
         "Ha 2 modelos importaveis (moveis/Cadeira Velha.glb, !!!.obj, ruim.obj (nao "
         "importavel)): escolha com select quais compilar."},
        {{{"!!!.obj", "", ""}, {"!!!.obj", "", ""}},
         "importados",
         true,
         "replace substitui um pacote por vez: escolha um modelo so."},
        {{{"!!!.obj", "cadeira", ""}}, "importados", true, "cadeira"},
        {{{"!!!.obj", "correndo", ""}},
         "importados",
         true,
         "Nao ha pacote correndo na biblioteca para substituir."},
        {{{"!!!.obj", "solta", ""}},
         "importados",
         true,
         "Nao ha pacote solta na biblioteca para substituir."},
        {{{"!!!.obj", "", ""}},
         std::string(49, 'a'),
         false,
         "folder precisa ser um nome de pasta com letras minusculas, numeros e _ (ate 48)."},
        {{{"!!!.obj", "", ""}},
         "Maiuscula",
         false,
         "folder precisa ser um nome de pasta com letras minusculas, numeros e _ (ate 48)."},
    };
    for (const Case& c : cases) {
        ImportRequest request;
        request.select = c.select;
        request.folder = c.folder;
        request.replace = c.replace;
        std::vector<StagedPackage> plan;
        std::string error;
        std::string got;
        // A case yields either the planned ids or the message, and both are compared with the same
        // text.
        if (PlanImport(paths, request, report, known, plan, error)) {
            for (const StagedPackage& p : plan) got += (got.empty() ? "" : " ") + p.id;
        } else {
            got = error;
        }
        EXPECT_EQ(got, c.expect);
    }

    ImportRequest request;
    request.select = {{"Cadeira Velha.glb", "", ""}};
    std::vector<StagedPackage> plan;
    std::string error;
    ASSERT_TRUE(PlanImport(paths, request, report, known, plan, error));
    // The shown name keeps the file's capitals and blank, while the id is lowered and joined with
    // an underscore.
    EXPECT_EQ(plan[0].name, "Cadeira Velha");
    EXPECT_EQ(plan[0].source, "moveis/Cadeira Velha.glb");
    EXPECT_EQ(plan[0].destination, lib / "importados" / "cadeira_velha");
    EXPECT_FALSE(plan[0].replaces);
    // With replace the package keeps its own name and its own place: the result is "Cadeira
    // Antiga" in velho/cadeira, not a name from the OBJ in importados.
    request.select = {{"!!!.obj", "cadeira", ""}};
    request.replace = true;
    ASSERT_TRUE(PlanImport(paths, request, report, known, plan, error));
    EXPECT_EQ(plan[0].name, "Cadeira Antiga");
    EXPECT_EQ(plan[0].destination, lib / "velho" / "cadeira");
    EXPECT_TRUE(plan[0].replaces);
    // With no importable model at all, the message repeats the model's name before each of its
    // problems.
    EXPECT_FALSE(
        PlanImport(paths, ImportRequest{}, ReportOf({{"ruim.obj", false}}), known, plan, error));
    EXPECT_EQ(error,
              "Nenhum modelo importavel: ruim.obj: nao tem triangulos; ruim.obj: dependencia x "
              "(nao existe).");
    EXPECT_FALSE(PlanImport(paths, ImportRequest{}, InspectReport{}, known, plan, error));
    EXPECT_EQ(error, "Nenhum modelo importavel.");
}

// The walk stops at the first asset.quorin it meets on a branch, so copies kept inside a package,
// such as earlier versions, are not taken for packages of the library.
TEST_F(AssetIngest, PackagesInNeverDescendsIntoAPackage) {
    const fs::path lib = paths.library;
    Put(lib / "a" / "p" / "asset.quorin", "QUORIN_ASSET_1\nid = p\n");
    Put(lib / "a" / "p" / "dentro" / "asset.quorin", "QUORIN_ASSET_1\nid = dentro\n");
    // A manifest without an id is not listed, but it still ends the walk: q lies below it and is
    // not found either.
    Put(lib / "b" / "semid" / "asset.quorin", "QUORIN_ASSET_1\nnome = x\n");
    Put(lib / "b" / "semid" / "q" / "asset.quorin", "QUORIN_ASSET_1\nid = q\n");
    Put(lib / "c" / "r" / "asset.quorin", "QUORIN_ASSET_1\nid = r\n");
    const KnownPackages known = PackagesIn(lib);
    EXPECT_EQ(known, (KnownPackages{{"p", lib / "a" / "p"}, {"r", lib / "c" / "r"}}));
    // A library folder that does not exist gives an empty result, not an error.
    EXPECT_TRUE(PackagesIn(lib / "nada").empty());
}

// Adds a stage folder and plans made by hand, so that compiling can be tested without inspecting
// and planning first.
class StagedCompile : public AssetIngest {
protected:
    fs::path stage = work / "pacotes";

    // Makes a plan entry for an OBJ text. It holds no read from an inspection, so the compile
    // opens the file itself. The resources are looked up here, so libraries and textures must be
    // written before the call.
    StagedPackage Planned(const std::string& id, const std::string& obj) {
        StagedPackage p;
        p.id = id;
        p.name = id;
        p.source = id + ".obj";
        p.sourceFile = Put(project / "src" / (id + ".obj"), obj);
        p.resources = SourceResources(p.sourceFile, &paths);
        return p;
    }
};

TEST_F(StagedCompile, CompilesIntoTheStageWithSourcesKeptAndLabelledProgress) {
    const std::string png = test::SolidPng(4, 4, 200, 100, 50, 255);
    Put(project / "src" / "tex" / "pele.png", png);
    Put(project / "src" / "b.mtl", "newmtl p\nmap_Kd tex/pele.png\n");
    // The model in the middle is the only one with a library and a texture; its neighbours show
    // that progress is split over the three.
    std::vector<StagedPackage> plan = {
        Planned("a", Tetra), Planned("b", "mtllib b.mtl\nusemtl p\n" + Tetra), Planned("c", Tetra)};
    std::vector<std::pair<float, std::string>> seen;
    std::string error;
    ASSERT_TRUE(CompileStaged(
        ImportRequest{}, plan, stage, {},
        [&](float f, const std::string& t) { seen.emplace_back(f, t); }, error, false, nullptr,
        &paths))
        << error;
    for (const StagedPackage& p : plan) {
        EXPECT_EQ(p.stagedFolder, stage / p.id);
        EXPECT_TRUE(fs::is_regular_file(p.stagedFolder / "asset.quorin"));
        EXPECT_EQ(p.triangles, 4);
    }
    // The texture is kept twice: at the relative path the library names, tex/pele.png, and under
    // its bare file name beside the model.
    EXPECT_EQ(PreservedSources(plan[1].stagedFolder),
              (std::vector<fs::path>{
                  stage / "b" / "fonte" / "b.mtl", stage / "b" / "fonte" / "b.obj",
                  stage / "b" / "fonte" / "pele.png", stage / "b" / "fonte" / "tex" / "pele.png"}));
    EXPECT_TRUE(PreservedSources(project.Path()).empty());
    bool second = false;
    for (const auto& [f, t] : seen) {
        // Only the reports of the second model are checked. Three models share the scale equally,
        // so b has to stay between 1/3 and 2/3, with a small margin for float rounding.
        if (t.rfind("b (2 de 3): ", 0) != 0) continue;
        second = true;
        EXPECT_GE(f, 1.0f / 3.0f - 1e-6f);
        EXPECT_LE(f, 2.0f / 3.0f + 1e-6f);
    }
    EXPECT_TRUE(second);

    // A plan with a single model is labelled without the count, "d: " and not "d (1 de 1): ".
    std::vector<StagedPackage> one = {Planned("d", Tetra)};
    seen.clear();
    ASSERT_TRUE(CompileStaged(
        ImportRequest{}, one, stage, {},
        [&](float f, const std::string& t) { seen.emplace_back(f, t); }, error, false, nullptr));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().second.rfind("d: ", 0), 0u);
    // The compiler moves to a free id when the folder is taken.
    std::vector<StagedPackage> again = {Planned("d", Tetra)};
    // The stage already has a folder d from the compile above, so the compiler would hand out
    // another id. The stage refuses this, because the plan's destination was chosen for the
    // planned id.
    EXPECT_FALSE(CompileStaged(ImportRequest{}, again, stage, {}, {}, error, false, nullptr));
    EXPECT_EQ(error.rfind("A pipeline deu o id d_", 0), 0u) << error;
}

TEST_F(StagedCompile, KeepGoingCollectsFailuresAndCancellingStopsBeforeAModel) {
    // The second model has one vertex and no face, so it fails between two that compile.
    std::vector<StagedPackage> plan = {Planned("a", Tetra), Planned("b", "v 0 0 0\n"),
                                       Planned("c", Tetra)};
    std::vector<StagedPackage> failed;
    std::string error;
    // With the keep-going flag on, failed models move from the plan to the failed list, and the
    // call succeeds as long as one compiles. The plan then holds just what can be published, in
    // its old order.
    ASSERT_TRUE(CompileStaged(ImportRequest{}, plan, stage, {}, {}, error, true, &failed));
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].id, "a");
    EXPECT_EQ(plan[1].id, "c");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].failure.rfind("b.obj: ", 0), 0u);
    // A failed model leaves no folder in the stage.
    EXPECT_FALSE(fs::exists(stage / "b"));

    std::vector<StagedPackage> bad;
    for (int i = 0; i < 6; ++i) bad.push_back(Planned("x" + std::to_string(i), "v 0 0 0\n"));
    failed.clear();
    // When no model compiles, the call fails even in keep-going mode, and the plan ends up empty.
    EXPECT_FALSE(CompileStaged(ImportRequest{}, bad, stage, {}, {}, error, true, &failed));
    EXPECT_TRUE(bad.empty());
    ASSERT_EQ(failed.size(), 6u);
    // The message spells out the first four failures and counts the others: six failures give four
    // texts and "(e mais 2)".
    EXPECT_EQ(error, "nenhum modelo compilou: " + failed[0].failure + "; " + failed[1].failure +
                         "; " + failed[2].failure + "; " + failed[3].failure + " (e mais 2).");
    std::vector<StagedPackage> none;
    // The failed list is not cleared first. The message is built from what it already holds, so
    // the earlier failures are named although this plan was empty.
    EXPECT_FALSE(CompileStaged(ImportRequest{}, none, stage, {}, {}, error, true, &failed));
    EXPECT_EQ(error.rfind("nenhum modelo compilou: ", 0), 0u);
    failed.clear();
    EXPECT_FALSE(CompileStaged(ImportRequest{}, none, stage, {}, {}, error, true, &failed));
    EXPECT_EQ(error, "nenhum modelo compilou.");
    // An empty plan counts as a failure only in keep-going mode; without it there was nothing to
    // do and the call succeeds.
    EXPECT_TRUE(CompileStaged(ImportRequest{}, none, stage, {}, {}, error, false, nullptr));

    const fs::path fresh = work / "outro";
    std::vector<StagedPackage> cancelled = {Planned("e", Tetra)};
    EXPECT_FALSE(CompileStaged(
        ImportRequest{}, cancelled, fresh, [] { return true; }, {}, error, false, nullptr));
    EXPECT_EQ(error, "cancelado");
    // The stage folder is created before the question about cancelling is asked, so it exists but
    // holds no package. is_empty would throw if the folder were missing.
    EXPECT_TRUE(fs::is_empty(fresh));

    std::vector<StagedPackage> lost = {Planned("f", Tetra)};
    // Replaces the resources found by the helper with one that is not on disk, so the model itself
    // is fine and only keeping its sources can go wrong. The message may come from either step,
    // which is why two texts are accepted.
    lost[0].resources = {fs::path("sub") / "sumiu.png"};
    EXPECT_FALSE(CompileStaged(ImportRequest{}, lost, stage, {}, {}, error, false, nullptr));
    EXPECT_TRUE(error == "Nao foi possivel guardar a fonte sub/sumiu.png." ||
                error.rfind("f.obj: ", 0) == 0)
        << error;
}

// An import reads each picked model once: the compile takes the inspection's
// read unless a file it read (the model, its library, its texture) has
// another size or write time since, and lets the read go once compiled. The
// compiled source is told by the manifest's hash and the texture's width.
TEST_F(StagedCompile, TheInspectionsReadIsCompiledUnlessAFileItReadChanged) {
    const std::string head = "mtllib m.mtl\nusemtl p\n";
    const std::string first = head + TetraObj(1.0f);
    const std::string sameSize = head + TetraObj(2.0f);
    // The cases of equal size mean nothing unless the two texts really have the same length, so
    // this stops the test if they do not.
    ASSERT_EQ(first.size(), sameSize.size());
    const std::string longer = head + TetraObj(10.0f);
    enum class Time { Kept, Later };
    struct Case {
        // A case says what is written after the inspection, whether the write time moves, and
        // which source text and texture width the package must then show. The second case marks
        // the edge of the check: new bytes of the same size and time go unnoticed, and the
        // inspected read is compiled.
        const char* name;
        std::string obj;  // empty: left as inspected
        int side;         // texture side written after the inspection; 0: left
        Time time;
        const std::string* compiled;
        int width;
    } cases[] = {
        {"nada mudou", "", 0, Time::Kept, &first, 4},
        {"o modelo reescrito com o mesmo tamanho e a mesma hora", sameSize, 0, Time::Kept, &first,
         4},
        {"o modelo reescrito com outra hora", sameSize, 0, Time::Later, &sameSize, 4},
        {"o modelo com outro tamanho", longer, 0, Time::Kept, &longer, 4},
        {"a textura reescrita", "", 8, Time::Later, &first, 8},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = project / ("c" + std::to_string(++n));
        const fs::path model = Put(folder / "m.obj", first);
        Put(folder / "m.mtl", "newmtl p\nmap_Kd pele.png\n");
        const fs::path texture = Put(folder / "pele.png", test::SolidPng(4, 4, 200, 100, 50, 255));
        IngestWork keep;
        // Without this question the inspection keeps no read, and there would be nothing to hand
        // to the compile.
        keep.keep = [](const SourceModel&) { return true; };
        InspectReport report;
        std::string error;
        ASSERT_TRUE(Inspect({model}, report, error, true, keep)) << error;
        ASSERT_EQ(report.models.size(), 1u);
        ASSERT_NE(report.models[0].inspected, nullptr);
        ImportRequest request;
        std::vector<StagedPackage> plan;
        ASSERT_TRUE(PlanImport(paths, request, report, {}, plan, error)) << error;
        ASSERT_EQ(plan.size(), 1u);
        // A weak pointer watches the read without keeping it alive.
        std::weak_ptr<const InspectedModel> read = plan[0].inspected;
        ASSERT_FALSE(read.expired());
        // The report holds the read as well. Letting go of it here leaves the plan as the only
        // owner; otherwise the read would still be alive after the compile and the expired check
        // below would fail.
        report.models.clear();

        auto rewrite = [&c](const fs::path& file, const std::string& bytes) {
            // Writing changes the time, so the old one is taken first and put back, or moved by
            // five seconds, which is enough even where file times are coarse.
            const fs::file_time_type time = fs::last_write_time(file);
            ASSERT_TRUE(test::WriteFileBytes(file, bytes));
            fs::last_write_time(file, c.time == Time::Kept ? time : time + std::chrono::seconds(5));
        };
        if (!c.obj.empty()) rewrite(model, c.obj);
        if (c.side != 0) rewrite(texture, test::SolidPng(c.side, c.side, 10, 20, 30, 255));

        // Each case compiles the same id m, so each needs its own stage folder; in a shared one
        // the second compile would find the id taken.
        ASSERT_TRUE(CompileStaged(request, plan, stage / std::to_string(n), {}, {}, error, false,
                                  nullptr, &paths))
            << error;
        EXPECT_EQ(plan[0].inspected, nullptr);
        EXPECT_TRUE(read.expired());
        core::Manifest manifest;
        ASSERT_TRUE(core::LoadManifest(plan[0].stagedFolder / "asset.quorin", manifest));
        // The manifest holds a hash of the source bytes, which tells the old text from the new one
        // even when both have the same size.
        EXPECT_EQ(
            manifest.Text("fonte_hash", ""),
            core::HashDigits(core::Fnv1a64(c.compiled->data(), c.compiled->size(), core::FnvSeed)));
        core::AssetBundle bundle;
        ASSERT_TRUE(core::LoadAssetBundle(plan[0].stagedFolder / manifest.Text("modelo", ""),
                                          bundle, error))
            << error;
        ASSERT_EQ(bundle.textures.size(), 1u);
        // The texture is 4 wide at the inspection and 8 after the rewrite, so the width shows
        // which image went into the package.
        EXPECT_EQ(bundle.textures[0].width, c.width);
    }
}

// The staged package compiled from the inspection's read is the one a
// compile reading the files itself writes, file for file, for a model beside
// its files and for one unpacked from a ZIP.
TEST_F(StagedCompile, TheInspectionsReadStagesTheSamePackage) {
    const std::string png = test::SolidPng(4, 4, 200, 100, 50, 255);
    const std::string mtl = "newmtl p\nmap_Kd pele.png\n";
    const std::string obj = "mtllib m.mtl\nusemtl p\n" + TetraObj(3.0f);
    Put(project / "solto" / "m.obj", obj);
    Put(project / "solto" / "m.mtl", mtl);
    Put(project / "solto" / "pele.png", png);
    Put(project / "z.zip",
        test::BuildZip({{"z/m.obj", obj, 0}, {"z/m.mtl", mtl, 0}, {"z/pele.png", png, 0}}));
    // Maps relative paths with forward slashes to file contents, so that two packages in different
    // folders compare equal when their files and bytes match.
    auto files = [](const fs::path& folder) {
        std::map<std::string, std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                out[fs::relative(entry.path(), folder).generic_string()] =
                    test::ReadFileBytes(entry.path());
            }
        }
        return out;
    };
    int n = 0;
    for (const fs::path& source : {project / "solto" / "m.obj", project / "z.zip"}) {
        SCOPED_TRACE(core::Utf8Of(source));
        IngestWork keep;
        keep.keep = [](const SourceModel&) { return true; };
        InspectReport report;
        std::string error;
        ASSERT_TRUE(Inspect({source}, report, error, true, keep)) << error;
        ImportRequest request;
        std::vector<StagedPackage> handed;
        ASSERT_TRUE(PlanImport(paths, request, report, {}, handed, error)) << error;
        ASSERT_EQ(handed.size(), 1u);
        ASSERT_NE(handed[0].inspected, nullptr);
        // The copy shares the read with the first plan. Resetting it here drops only the copy's
        // hold, so one compile uses the inspection's read and the other opens the files again.
        std::vector<StagedPackage> read = handed;
        read[0].inspected.reset();
        // Both plans have the same id, so they are compiled into separate folders to keep the ids
        // from clashing.
        const fs::path one = stage / ("lido_antes" + std::to_string(++n));
        const fs::path two = stage / ("lido_de_novo" + std::to_string(n));
        ASSERT_TRUE(CompileStaged(request, handed, one, {}, {}, error, false, nullptr, &paths))
            << error;
        ASSERT_TRUE(CompileStaged(request, read, two, {}, {}, error, false, nullptr, &paths))
            << error;
        EXPECT_EQ(files(handed[0].stagedFolder), files(read[0].stagedFolder));
        // The notes and counts are compared too, because they come back through the plan and would
        // not show in the files.
        EXPECT_EQ(handed[0].note, read[0].note);
        EXPECT_EQ(handed[0].notes, read[0].notes);
        EXPECT_EQ(handed[0].triangles, read[0].triangles);
        EXPECT_EQ(handed[0].vertices, read[0].vertices);
        EXPECT_EQ(handed[0].textures, read[0].textures);
        EXPECT_EQ(handed[0].hullVertices, read[0].hullVertices);
    }
}

// Only the models the inspection is asked to keep, and that it can import,
// hold on to their read; without the question none does.
TEST_F(StagedCompile, OnlyKeptImportableModelsHoldTheirRead) {
    Put(project / "m" / "a.obj", Tetra);
    Put(project / "m" / "b.obj", Tetra);
    Put(project / "m" / "c.obj", "v 0 0 0\n");
    IngestWork keep;
    // Refuses b.obj by name. c.obj is asked for but has no face, so it is not importable and holds
    // no read either.
    keep.keep = [](const SourceModel& m) { return m.name != "b.obj"; };
    InspectReport report;
    std::string error;
    ASSERT_TRUE(Inspect({project / "m"}, report, error, true, keep)) << error;
    ASSERT_EQ(Names(report), (std::vector<std::string>{"a.obj", "b.obj", "c.obj"}));
    EXPECT_NE(report.models[0].inspected, nullptr);
    EXPECT_EQ(report.models[1].inspected, nullptr);
    EXPECT_FALSE(report.models[2].importable);
    EXPECT_EQ(report.models[2].inspected, nullptr);
    // The default IngestWork has no keep function. Neither reading the models nor only listing
    // them may then hold on to a read.
    for (const bool read : {true, false}) {
        ASSERT_TRUE(Inspect({project / "m"}, report, error, read)) << error;
        for (const SourceModel& m : report.models) EXPECT_EQ(m.inspected, nullptr) << m.name;
    }
}

// Publishes small hand-made packages for one id, casa. Each carries a marker file, so that a test
// can tell which package ended up as the current one and which as a kept version.
class Publish : public AssetIngest {
protected:
    fs::path lib;
    fs::path dest;

    void SetUp() override {
        // The base SetUp has to run first, as it fills the paths the library folder is taken from.
        AssetIngest::SetUp();
        lib = paths.library;
        dest = lib / "importados" / "casa";
    }

    StagedPackage Staged(const std::string& marker) {
        StagedPackage p;
        p.id = "casa";
        p.stagedFolder = work / ("s" + marker);
        Put(p.stagedFolder / "asset.quorin", "QUORIN_ASSET_1\nid = casa\n");
        Put(p.stagedFolder / "marca.txt", marker);
        p.destination = dest;
        // Whether the package replaces another is decided at this moment, from what is on disk.
        // Staged must therefore be called after the previous publish, not ahead of time for
        // several in a row.
        p.replaces = fs::exists(dest);
        return p;
    }

    std::string Marker(const fs::path& folder) { return test::ReadFileBytes(folder / "marca.txt"); }
};

TEST_F(Publish, ReplacementsKeepEveryEarlierVersionInsideTheNewestPackage) {
    std::vector<std::int32_t> versions;
    std::string error;
    ASSERT_TRUE(PublishStaged({Staged("1")}, versions, error)) << error;
    // The returned number is the version the previous package was kept as. The first publish had
    // none and gives 0; the second puts package 1 away as version 1.
    EXPECT_EQ(versions, (std::vector<std::int32_t>{0}));
    ASSERT_TRUE(PublishStaged({Staged("2")}, versions, error)) << error;
    EXPECT_EQ(versions, (std::vector<std::int32_t>{1}));
    ASSERT_TRUE(PublishStaged({Staged("3")}, versions, error)) << error;
    EXPECT_EQ(versions, (std::vector<std::int32_t>{2}));
    EXPECT_EQ(Marker(dest), "3");
    EXPECT_EQ(Marker(dest / "versoes" / "1"), "1");
    EXPECT_EQ(Marker(dest / "versoes" / "2"), "2");
    // The earlier versions move on to the new package and are not left inside the one put away, so
    // they do not nest deeper with each replacement.
    EXPECT_FALSE(fs::exists(dest / "versoes" / "2" / "versoes"));
    EXPECT_FALSE(fs::exists(lib / "importados" / "casa.troca"));

    fs::create_directories(dest / "versoes" / "9");
    fs::create_directories(dest / "versoes" / "1234567");
    fs::create_directories(dest / "versoes" / "abc");
    // The next number is one above the highest in use, not the first gap: with 1, 2 and 9 present
    // it is 10. The names 1234567 and abc do not count as versions.
    ASSERT_TRUE(PublishStaged({Staged("4")}, versions, error)) << error;
    EXPECT_EQ(versions, (std::vector<std::int32_t>{10}));

    fs::path staged = work / "copia";
    // Leftovers in the target folder must go, so that the staged copy holds the files of the
    // version and nothing else.
    ASSERT_TRUE(test::WriteFileBytes(staged / "velho.txt", "x"));
    ASSERT_TRUE(StageVersion(dest, 2, staged, error)) << error;
    EXPECT_EQ(Marker(staged), "2");
    EXPECT_FALSE(fs::exists(staged / "velho.txt"));
    // The folder versoes/9 was made empty above. A numbered folder without a package in it is not
    // a version that can be staged.
    EXPECT_FALSE(StageVersion(dest, 9, staged, error));
    EXPECT_EQ(error, "O pacote nao tem a versao 9.");
}

TEST_F(Publish, ANewPackageWhoseFolderAppearedStopsThePublish) {
    StagedPackage a = Staged("a");
    a.id = "a";
    a.destination = lib / "importados" / "a";
    StagedPackage b = Staged("b");
    b.id = "b";
    b.destination = lib / "importados" / "b";
    // The three packages were staged as new. Putting a file in b's folder now plays the part of
    // someone creating it while the job was compiling.
    Put(b.destination / "x.txt", "x");
    StagedPackage c = Staged("c");
    c.id = "c";
    c.destination = lib / "importados" / "c";
    std::vector<std::int32_t> versions;
    std::string error;
    EXPECT_FALSE(PublishStaged({a, b, c}, versions, error));
    EXPECT_EQ(error, "A pasta " + core::Utf8Of(b.destination) +
                         " apareceu enquanto o job compilava; b nao foi publicado.");
    // Packages are published in order, and the first failure ends the call: a stays in the library
    // with its version number returned, b is refused, and c is still whole in the stage.
    EXPECT_EQ(versions, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(Marker(a.destination), "a");
    EXPECT_EQ(Marker(c.stagedFolder), "c");
}

TEST_F(Publish, ALeftoverSwapFolderIsPutBackOrKeptAsAVersion) {
    std::vector<std::int32_t> versions;
    std::string error;
    ASSERT_TRUE(PublishStaged({Staged("1")}, versions, error));
    const fs::path swap = lib / "importados" / "casa.troca";
    // A crash after the current package was moved aside: nothing at the
    // destination, the only copy in the swap folder.
    fs::rename(dest, swap);
    std::string said;
    // With nothing at the destination, the swap folder holds the current package, so it is moved
    // back and does not become a version.
    ASSERT_TRUE(RecoverSwap(dest, said));
    EXPECT_EQ(said, "O pacote anterior de casa voltou de " + core::Utf8Of(swap) + ".");
    EXPECT_EQ(Marker(dest), "1");

    // A crash after the new package went in, with the old versions still in
    // the swap folder: the next replacement keeps all of them.
    ASSERT_TRUE(PublishStaged({Staged("2")}, versions, error));
    fs::create_directories(swap);
    // Version 1 now lies only in the swap folder, next to a package marked perdido, while the
    // destination holds package 2 without any versions.
    fs::rename(dest / "versoes", swap / "versoes");
    Put(swap / "asset.quorin", "QUORIN_ASSET_1\nid = casa\n");
    Put(swap / "marca.txt", "perdido");
    ASSERT_TRUE(PublishStaged({Staged("3")}, versions, error)) << error;
    // The recovery comes first: version 1 returns and the package in the swap folder becomes
    // version 2. Then the replacement puts package 2 away as version 3.
    EXPECT_EQ(versions, (std::vector<std::int32_t>{3}));
    EXPECT_EQ(Marker(dest), "3");
    EXPECT_EQ(Marker(dest / "versoes" / "1"), "1");
    EXPECT_EQ(Marker(dest / "versoes" / "2"), "perdido");
    EXPECT_EQ(Marker(dest / "versoes" / "3"), "2");
    EXPECT_FALSE(fs::exists(swap));

    // This time the destination is whole, and the swap folder has neither a manifest nor versions.
    // The sweep over the library keeps it as version 4, since what it holds may be the only copy.
    Put(swap / "marca.txt", "solto");
    const std::vector<std::string> recovered = RecoverSwaps(lib);
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(recovered[0], "O pacote anterior de casa que estava em " + core::Utf8Of(swap) +
                                " ficou guardado como a versao 4.");
    EXPECT_EQ(Marker(dest / "versoes" / "4"), "solto");
    EXPECT_EQ(PackageVersions(dest), (std::vector<std::int32_t>{1, 2, 3, 4}));
}

TEST_F(Publish, AFailedPlacementPutsThePreviousPackageBack) {
    std::vector<std::int32_t> versions;
    std::string error;
    ASSERT_TRUE(PublishStaged({Staged("1")}, versions, error));
    StagedPackage gone = Staged("2");
    // The staged folder does not exist, so the failure comes after the current package has been
    // moved aside, which is when it has to be brought back.
    gone.stagedFolder = work / "nao-existe";
    EXPECT_FALSE(PublishStaged({gone}, versions, error));
    EXPECT_EQ(error.rfind("Nao foi possivel colocar o pacote novo de casa (", 0), 0u) << error;
    // The ending compared is 17 characters long; the system's own error text comes before it and
    // differs between platforms.
    EXPECT_EQ(error.substr(error.size() - 17), "; o atual voltou.");
    EXPECT_EQ(Marker(dest), "1");
    EXPECT_FALSE(fs::exists(lib / "importados" / "casa.troca"));
}

#ifndef _WIN32
// A child publishing replacement after replacement is killed at random
// moments; after each kill the package folder holds a whole package, old or
// new, once the swap folder is recovered, and every published package is
// there, current or kept, with none half copied.
TEST_F(Publish, AKilledPublisherNeverLosesOrHalvesAVersion) {
    // The marker is written after 64 KiB of filler, so a file cut short lacks its end and does not
    // match.
    const std::string filler(64 * 1024, 'q');
    // Checks one package folder from its manifest to the last byte of its filler, and notes its
    // marker. A marker seen twice fails, as it would mean that one package is both current and
    // kept, or kept twice.
    auto whole = [&](const fs::path& folder, std::set<int>& markers) {
        const std::string marker = Marker(folder);
        ASSERT_FALSE(marker.empty()) << core::Utf8Of(folder);
        EXPECT_EQ(test::ReadFileBytes(folder / "asset.quorin"), "QUORIN_ASSET_1\nid = casa\n");
        EXPECT_EQ(test::ReadFileBytes(folder / "enchimento.bin"), filler + marker);
        EXPECT_TRUE(markers.insert(std::stoi(marker)).second) << marker;
    };
    // The seed is fixed, so the waiting times repeat from run to run; where the child is at that
    // moment still varies.
    std::mt19937 random(20261218);
    int next = 1;
    // On a loaded machine the child may be killed before its second package
    // in every one of the first rounds; more rounds follow until it got that far.
    for (int round = 0; round < 24 || (next <= 2 && round < 96); ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child stays in this loop until it is killed or leaves through _exit, which runs no
        // destructors. A normal return would carry on with the test in a second process and delete
        // the temporary folders the parent is using.
        if (child == 0) {
            for (int k = next;; ++k) {
                StagedPackage p;
                p.id = "casa";
                p.stagedFolder = work / ("s" + std::to_string(k));
                std::error_code ec;
                // A child killed earlier may have left a half-written stage with this number, so
                // it is cleared before writing.
                fs::remove_all(p.stagedFolder, ec);
                test::WriteFileBytes(p.stagedFolder / "asset.quorin",
                                     "QUORIN_ASSET_1\nid = casa\n");
                test::WriteFileBytes(p.stagedFolder / "marca.txt", std::to_string(k));
                test::WriteFileBytes(p.stagedFolder / "enchimento.bin", filler + std::to_string(k));
                p.destination = dest;
                // A swap folder without a destination also means that a package exists, only moved
                // aside, so this is a replacement and not a first publish.
                p.replaces = fs::exists(dest) || fs::exists(lib / "importados" / "casa.troca");
                std::vector<std::int32_t> versions;
                std::string error;
                if (!p.replaces) fs::create_directories(dest.parent_path(), ec);
                if (!PublishStaged({p}, versions, error)) _exit(3);
            }
        }
        // Waits between 500 and 20499 microseconds, so that the kill lands at different points of
        // staging and publishing.
        std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        // The wait makes sure the child is gone before the folders are looked at; the check below
        // tells a killed child from one that left with code 3 after a failed publish.
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the publisher stopped by itself: " << status;
        std::string said;
        ASSERT_TRUE(RecoverSwap(dest, said)) << said;
        EXPECT_FALSE(fs::exists(lib / "importados" / "casa.troca"));
        if (!fs::exists(dest)) continue;  // killed before the first package went in
        std::set<int> markers;
        whole(dest, markers);
        for (std::int32_t v : PackageVersions(dest))
            whole(dest / "versoes" / std::to_string(v), markers);
        ASSERT_FALSE(markers.empty());
        // Markers are handed out in order from 1, so nothing is lost when the smallest is 1 and
        // their number equals the largest: 1, 2, 4 would be three markers with a largest of 4.
        EXPECT_EQ(*markers.begin(), 1);
        EXPECT_EQ(static_cast<int>(markers.size()), *markers.rbegin()) << "a version is missing";
        // The next child goes on after the highest package found. A number that was staged but not
        // published is used again, which keeps the markers without gaps.
        next = *markers.rbegin() + 1;
    }
    // At least two packages must have been published, or no replacement was ever put to the test.
    EXPECT_GT(next, 2);
}
#endif

}  // namespace
}  // namespace quorin::authoring
