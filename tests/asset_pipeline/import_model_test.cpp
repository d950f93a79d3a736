/*
 * Runs whole imports through ImportModel, from choosing one source among several to unpacking
 * archives and reporting failures. A source's extension decides its kind, the kinds are ranked,
 * and size settles ties; an archive is first unpacked to a private temporary folder that lives as
 * long as its model. The fixture redirects that folder into the test's own directory and reuses
 * one model and one error string across calls. Several tests therefore also show that a later
 * import replaces what an earlier one left behind.
 */
#include "asset_pipeline/import_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/foundation/fnv.h"
#include "tests/asset_pipeline/import_fixtures.h"
#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;

// A name such as ".glb" is a dotfile with no extension, and "pasta/" has no file name at all, so
// neither is recognised.
TEST(ClassifySource, UsesOnlyTheLastExtensionInAnyCase) {
    const struct {
        const char* name;
        SourceKind kind;
    } cases[] = {{"CASA.GLB", SourceKind::GlbFile},      {"a/casa.gltf", SourceKind::GltfFile},
                 {"x.Obj", SourceKind::ObjFile},         {"x.fbx", SourceKind::FbxFile},
                 {"x.jpeg", SourceKind::ImageFile},      {"x.TGA", SourceKind::ImageFile},
                 {"casa.tar.zip", SourceKind::ZipFile},  {"casa.glb.txt", SourceKind::Unrecognised},
                 {".glb", SourceKind::Unrecognised},     {"x.webp", SourceKind::Unrecognised},
                 {"semponto", SourceKind::Unrecognised}, {"pasta/", SourceKind::Unrecognised}};
    for (const auto& c : cases) EXPECT_EQ(ClassifySource(c.name), c.kind) << c.name;
    EXPECT_TRUE(IsImportableExtension(".Zip"));
    EXPECT_TRUE(IsImportableExtension(".png"));
    EXPECT_FALSE(IsImportableExtension(".mtl"));
    // The extension must come with its leading dot, as std::filesystem returns it.
    EXPECT_FALSE(IsImportableExtension("glb"));
}

// One triangle is the smallest OBJ that imports. Tests append a comment line to make a larger file
// with the same geometry.
const std::string Obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// Member order matters: the environment value is built from temp, and destruction runs backwards,
// so the model can remove its unpacked folder before the directory around it goes.
class ImportModelTest : public ::testing::Test {
protected:
    test::TempDir temp;
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", (temp / "run").string()};
    ImportedModel model;
    std::string error;

    void SetUp() override { fs::create_directories(temp / "run"); }

    fs::path Write(const std::string& name, const std::string& bytes) {
        test::WriteFileBytes(temp / name, bytes);
        return temp / name;
    }
    // Counts the direct children of the unpack directory. If it does not exist yet, the error code
    // overload yields an end iterator and the count is 0, so this can be called before any import.
    std::size_t UnpackFolders() {
        std::error_code ignored;
        std::size_t count = 0;
        for (auto it = fs::directory_iterator(UnpackDirectory(), ignored);
             it != fs::directory_iterator(); it.increment(ignored))
            ++count;
        return count;
    }
};

TEST_F(ImportModelTest, PrefersTheKindOrderThenTheLargestFile) {
    const auto big = Write("b.obj", Obj + "# mais longo\n");
    const auto small = Write("a.obj", Obj);
    const auto image = Write("c.png", test::SolidPng(2, 2, 1, 2, 3, 255));
    // The kind outranks the position in the list and the size settles the rest: the image loses to
    // both OBJ files, and b.obj wins although it comes last.
    ASSERT_TRUE(ImportModel({small, image, big}, model, error)) << error;
    EXPECT_EQ(model.kind, SourceKind::ObjFile);
    EXPECT_EQ(model.name, "b.obj");
    EXPECT_EQ(model.source, big);
    // The hash covers all bytes of the chosen file; the added comment is 13 bytes long, newline
    // included.
    EXPECT_EQ(model.sourceHash, Fnv1a64((Obj + "# mais longo\n").data(), Obj.size() + 13, FnvSeed));
    EXPECT_EQ(
        model.warnings,
        std::vector<std::string>{"Havia 2 modelos (a.obj e b.obj); só o maior, b.obj, foi usado."});

    const auto same = Write("d.obj", Obj);
    ASSERT_TRUE(ImportModel({same, small}, model, error)) << error;
    EXPECT_EQ(model.name, "d.obj") << "equal sizes keep the earlier file";

    // A glTF wins over a larger OBJ; files that cannot be measured still compete.
    const auto gltf = Write("e.gltf", "{\"asset\":{\"version\":\"2.0\"}}");
    // The GLB does not exist, yet it is chosen and its read error ends the import; there is no
    // fallback to the readable files.
    EXPECT_FALSE(ImportModel({big, temp / "nada.glb", gltf}, model, error));
    EXPECT_EQ(error, "Não foi possível ler: nada.glb");
    // The same holds for content: the glTF has no meshes, and the usable OBJ beside it does not
    // rescue the import.
    EXPECT_FALSE(ImportModel({big, gltf}, model, error));
    EXPECT_EQ(error, "e.gltf não tem malhas de triângulos para importar.");
}

TEST_F(ImportModelTest, ImagesAndOtherFiles) {
    const auto a = Write("a.png", test::SolidPng(2, 2, 1, 2, 3, 255));
    const auto b = Write("b.png", test::SolidPng(16, 16, 9, 8, 7, 255));
    // Two bytes are no decodable bitmap, but the file still counts among the three images in the
    // warning, since the choice needs no decoding.
    const auto c = Write("c.bmp", "BM");
    ASSERT_TRUE(ImportModel({a, b, c}, model, error)) << error;
    EXPECT_EQ(model.kind, SourceKind::ImageFile);
    ASSERT_EQ(model.textures.size(), 1u);
    EXPECT_EQ(model.textures[0].name, "b.png");
    EXPECT_EQ(model.textures[0].image.width, 16);
    EXPECT_FALSE(model.textures[0].encoded.empty());
    EXPECT_TRUE(model.meshes.empty());
    EXPECT_EQ(model.warnings,
              std::vector<std::string>{
                  "Havia 3 imagens (a.png, b.png e c.bmp); só a maior, b.png, foi importada."});

    const auto broken = Write("z.png", std::string(4000, 'x'));
    EXPECT_FALSE(ImportModel({broken}, model, error));
    EXPECT_EQ(error, "Arquivo de imagem inválido: z.png");
    // The failed import has also dropped the texture left by the successful one above.
    EXPECT_TRUE(model.textures.empty());

    EXPECT_FALSE(ImportModel({}, model, error));
    EXPECT_EQ(error, "Nenhum arquivo foi escolhido para importar.");
    // The names have no extension and the files do not exist. The message lists six of the eight
    // and sums up the rest as "mais 2".
    std::vector<fs::path> others;
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"}) others.push_back(temp / name);
    EXPECT_FALSE(ImportModel(others, model, error));
    EXPECT_EQ(error,
              "Nada importável entre os arquivos (a, b, c, d, e, f e mais 2): use GLB, glTF, "
              "FBX, OBJ ou uma imagem PNG, JPG, BMP ou TGA.");
}

// A source that is no file is refused at once, in words, whatever its kind:
// a FIFO would hold the read (and the studio's close, which waits for it)
// until something wrote into it. A folder that names no kind stays one of
// the other files, as before.
TEST_F(ImportModelTest, RefusesSourcesThatAreNoFileWithoutWaiting) {
    const auto obj = Write("bom.obj", Obj);
    const char* const names[] = {
#ifndef _WIN32
        "canal.glb",  "canal.zip", "canal.png", "canal.obj",
#endif
        "pasta.gltf",
    };
    for (const char* name : names) {
        const fs::path path = temp / name;
        // This rfind form tests for a prefix: names starting with "pasta" become non-empty
        // folders, the others FIFOs.
        if (std::string(name).rfind("pasta", 0) == 0) {
            fs::create_directories(path / "dentro");
        } else {
#ifndef _WIN32
            ASSERT_TRUE(test::MakeFifo(path));
#endif
        }
        // Starts as true so that the check below fails if the import gives no result.
        bool imported = true;
#ifndef _WIN32
        EXPECT_TRUE(test::ReturnsBesideFifo(
            path,
            [&] {
                // A valid OBJ is passed along each time. It would win over canal.png by kind, yet
                // the import still fails, so a bad source is refused even when it would not have
                // been chosen.
                return ImportModel({obj, path}, model, error);
            },
            imported))
            << name << ": the import waited on the FIFO";
#else
        imported = ImportModel({obj, path}, model, error);
#endif
        EXPECT_FALSE(imported) << name;
        EXPECT_EQ(error, std::string("O ") + name +
                             " não é um arquivo comum (é uma pasta, um canal ou um dispositivo) "
                             "e não foi lido.")
            << name;
    }
    // This folder has no extension and so names no kind; it is passed over and the OBJ is
    // imported.
    fs::create_directories(temp / "texturas");
    ASSERT_TRUE(ImportModel({obj, temp / "texturas"}, model, error)) << error;
    EXPECT_EQ(model.name, "bom.obj");
}

TEST_F(ImportModelTest, UnpacksZipEntriesInPlaceAndRemovesTheFolder) {
    // The buffer holds one triangle: 3 corners * 3 floats * 4 bytes = 36. Its relative URI
    // resolves only if both entries land in the same folder.
    const std::string gltf =
        "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":36,\"uri\":\"casa.bin\"}],"
        "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],\"accessors\":[{\"bufferView\":0,"
        "\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}],\"meshes\":[{\"primitives\":[{"
        "\"attributes\":{\"POSITION\":0}}]}]}";
    std::string bin(36, '\0');
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::memcpy(bin.data(), corners, 36);
    // A backslash and a "./" both have to lead to the folder "modelo". The two macOS companion
    // entries must be skipped; the one ending in .gltf would otherwise count as a second model and
    // cause a warning.
    const auto zip = Write("Pacote.ZIP", test::BuildZip({{"modelo\\casa.gltf", gltf, 0},
                                                         {"modelo/./casa.bin", bin, 0},
                                                         {"__MACOSX/modelo/._casa.gltf", "x", 0},
                                                         {"modelo/._casa.bin", "x", 0}}));
    fs::path folder;
    {
        // The inner scope ends the model's life early, so the check after it can see that the
        // folder went with it.
        ImportedModel imported;
        ASSERT_TRUE(ImportModel({zip}, imported, error)) << error;
        folder = imported.unpacked;
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.parent_path(), UnpackDirectory());
        // The folder takes its prefix from the archive's name in lower case: Pacote.ZIP gives
        // "pacote-" plus a suffix.
        EXPECT_EQ(folder.filename().string().rfind("pacote-", 0), 0u);
        EXPECT_EQ(imported.source, folder / "modelo" / "casa.gltf");
        EXPECT_TRUE(fs::exists(folder / "modelo" / "casa.bin"));
        EXPECT_EQ(imported.meshes.size(), 1u);
        EXPECT_TRUE(imported.warnings.empty());
#ifndef _WIN32
        const fs::perms perms = fs::status(UnpackDirectory().parent_path()).permissions();
        EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
            << "the temporary folder is ours alone";
#endif
    }
    EXPECT_FALSE(fs::exists(folder));

    const auto mac = Write("mac.zip", test::BuildZip({{"__MACOSX/a.png", "x", 0}}));
    // The count is taken before the call so that folders from other imports do not matter, only
    // whether this one leaves its own behind.
    const std::size_t before = UnpackFolders();
    EXPECT_FALSE(ImportModel({mac}, model, error));
    EXPECT_EQ(error,
              "Os arquivos escolhidos não trazem nada para importar: nenhum modelo GLB, glTF, "
              "FBX ou OBJ e nenhuma imagem PNG, JPG, BMP ou TGA.");
    EXPECT_TRUE(model.unpacked.empty());
    EXPECT_EQ(UnpackFolders(), before);
}

TEST_F(ImportModelTest, RefusesUnsafeEntryNamesAndKeepsSafeOnesInside) {
    // Any ".." is refused, even in "a/../b.png", which would stay inside. One bad name rejects the
    // whole archive, although the valid ok.png comes first.
    for (const char* name : {"../x.png", "/x.png", "C:x.png", "a/../b.png", "\\x.png"}) {
        const auto zip = Write("u.zip", test::BuildZip({{"ok.png", "x", 0}, {name, "x", 0}}));
        const std::size_t before = UnpackFolders();
        EXPECT_FALSE(ImportModel({zip}, model, error)) << name;
        EXPECT_EQ(error,
                  std::string("O pacote u.zip traz um nome de arquivo inseguro: ") + name + ".");
        EXPECT_EQ(UnpackFolders(), before) << "a failed import leaves no folder";
    }
    // These spellings are normalised rather than refused: a dot, a doubled slash and a backslash
    // all end up as a/b.png.
    for (const char* name : {"a/./b.png", "a//b.png", "a\\b.png"}) {
        const auto zip =
            Write("s.zip", test::BuildZip({{name, test::SolidPng(2, 2, 0, 0, 0, 255), 0}}));
        ASSERT_TRUE(ImportModel({zip}, model, error)) << name << ": " << error;
        EXPECT_EQ(model.source, model.unpacked / "a" / "b.png") << name;
    }
}

TEST_F(ImportModelTest, RefusesArchivesTooBigToUnpack) {
    std::vector<test::ZipItem> many;
    // One entry above the limit of 10000. The entries are empty text files, so the count includes
    // files that could not be imported.
    for (int i = 0; i < 10001; ++i) many.push_back({"f" + std::to_string(i) + ".txt", "", 0});
    const auto crowded = Write("cheio.zip", test::BuildZip(many));
    EXPECT_FALSE(ImportModel({crowded}, model, error));
    EXPECT_EQ(error,
              "O pacote cheio.zip traz arquivos demais: o importador desempacota até 10000 "
              "arquivos por vez.");
    EXPECT_TRUE(model.unpacked.empty());

    // Each entry claims 600 MB but carries one byte, so the refusal rests on declared sizes.
    // Either entry alone fits in 1 GB; their sum of 1200 MB does not.
    const std::uint32_t half = 600u * 1024u * 1024u;
    const auto huge =
        Write("grande.zip", test::BuildZip({{"a.png", "x", half}, {"b.png", "x", half}}));
    EXPECT_FALSE(ImportModel({huge}, model, error));
    EXPECT_EQ(error,
              "O pacote grande.zip passa de 1 GB desempacotado: o importador desempacota até 1 "
              "GB por vez.");
}

// POSIX only: on Windows the user's temporary folder is private already.
#ifndef _WIN32
TEST_F(ImportModelTest, RefusesATemporaryFolderOthersCanEnter) {
    fs::create_directories(temp / "run" / "quorin");
    // The folder exists beforehand and its group may list and enter it. The import refuses to use
    // it as it stands instead of tightening its permissions.
    fs::permissions(temp / "run" / "quorin",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const auto zip = Write("p.zip", test::BuildZip({{"a.png", "x", 0}}));
    EXPECT_FALSE(ImportModel({zip}, model, error));
    EXPECT_EQ(error, "Não foi possível criar a pasta temporária para desempacotar o ZIP em " +
                         (temp / "run" / "quorin" / "quorin-importar").string() + ".");
}
#endif

}  // namespace
}  // namespace quorin::core
