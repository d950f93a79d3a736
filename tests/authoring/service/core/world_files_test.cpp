// world.save, world.open and buildings.kit_install through the gate, on a
// project folder of the test's own, with a host that saves and opens as told
// and a stand-in for the kit's compiler.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/foundation/path_text.h"
#include "core/platform/paths.h"
#include "tests/authoring/service/edits_fixture.h"

namespace quorin::authoring::test {
namespace {

namespace fs = std::filesystem;
using core::Json;
using namespace std::chrono_literals;

// A path as a JSON text, quotes and escapes included (Windows paths hold
// backslashes).
std::string Quoted(const fs::path& path) { return core::WriteJson(Json::Text(core::Utf8Of(path))); }

class FilesHost : public FixedHost {
public:
    fs::path map;
    SaveResult saved;
    OpenResult opened;
    bool opens = false;
    fs::path asked;
    bool asked_save_first = false;
    int library_changes = 0;
    core::World* world = nullptr;

    fs::path MapPath() const override { return map; }
    SaveResult Save() override { return saved; }
    void LibraryChanged() override { ++library_changes; }
    OpenResult Open(const fs::path& path, bool save_first) override {
        asked = path;
        asked_save_first = save_first;
        if (!opens) return AuthoringHost::Open(path, save_first);
        world->document.Reset(core::Scene());
        map = path;
        return opened;
    }
};

class WorldFilesTest : public EditsTest {
protected:
    WorldFilesTest() {
        const char* tmp = std::getenv("QUORIN_TEST_TMP");
        project =
            fs::path(tmp ? tmp : fs::temp_directory_path().string()) /
            ("world_files_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(project);
        fs::create_directories(project / "maps" / "sub");
        fs::create_directories(project / "maps" / "campos.qrnworld");
        fs::create_directories(project / "maps" / "vazio.qrnworld");
        for (const char* file : {"maps/vale.scene", "maps/sub/rio.scene",
                                 "maps/campos.qrnworld/world.qrnworld", "maps/notas.txt"}) {
            std::ofstream(project / file) << "x";
        }
        files.root = project;
        files.map = project / "maps" / "vale.scene";
        files.world = &world;
        service = std::make_unique<AuthoringService>(world, files);
        world.document.Reset(FlatScene());
    }
    ~WorldFilesTest() override { fs::remove_all(project); }

    // Starts a terrain_generate job that stays applying until a frame.
    std::uint64_t PendingJob() {
        const Outcome o = Based("terrain.generate", R"({"seed":3})");
        EXPECT_TRUE(o.ok) << core::WriteJson(o.error);
        return o.job;
    }
    void MakeDirty() {
        core::Scene next = world.document.scene;
        next.name = "Mudado";
        ASSERT_TRUE(world.document.Apply(std::move(next)));
        ASSERT_TRUE(world.document.Dirty());
    }

    fs::path project;
    FilesHost files;
};

TEST_F(WorldFilesTest, SaveAnswersTheHostsFileOrItsFailure) {
    files.saved = {true, true, "", "/p/maps/vale.scene"};
    EXPECT_EQ(core::WriteJson(Run("world.save", "{}").result),
              R"({"saved":true,"file":"/p/maps/vale.scene","backup":true})");
    files.saved = {false, false, "disco cheio", "/p/maps/vale.scene"};
    EXPECT_EQ(
        core::WriteJson(Run("world.save", "{}").error),
        R"({"code":"io_failed","message":"O mapa nao foi salvo: disco cheio","hint":"Confira espaco em disco e permissao da pasta; o documento aberto nao mudou.","details":{"file":"/p/maps/vale.scene"}})");
    // Another editor or program changed the file: not a disk fault, and the
    // way out is the person's question in the editor.
    files.saved = {false, true, "o arquivo mudou", "/p/maps/vale.scene", true};
    EXPECT_EQ(
        core::WriteJson(Run("world.save", "{}").error),
        R"({"code":"conflict","message":"O mapa nao foi salvo: o arquivo mudou no disco depois que o editor o abriu ou salvou (outro editor ou programa gravou nele), e salvar agora substituiria o que foi gravado la.","hint":"Peca a pessoa que salve no editor (Ctrl S): ele pergunta se substitui o arquivo, salva com outro nome (Salvar como) ou cancela. O documento aberto nao mudou.","details":{"file":"/p/maps/vale.scene"}})");
    // A world: no other name to save to, so the hint offers none.
    files.saved = {false, true, "o mundo mudou", "/p/maps/campos.qrnworld", true, true};
    EXPECT_EQ(
        core::WriteJson(Run("world.save", "{}").error),
        R"({"code":"conflict","message":"O mundo nao foi salvo: ele mudou no disco depois que o editor o abriu ou salvou (outro editor ou programa o salvou), e salvar agora substituiria o que foi gravado la.","hint":"Peca a pessoa que salve no editor (Ctrl S): ele pergunta se substitui as celulas alteradas aqui ou cancela. O documento aberto nao mudou.","details":{"file":"/p/maps/campos.qrnworld"}})");
}

TEST_F(WorldFilesTest, OpenRefusesPathsOutsideMapsOrOfAnotherKind) {
    const std::uint64_t job = PendingJob();
    const std::string absolute = core::Utf8Of(project / "maps" / "vale.scene");
    std::vector<std::string> refused = {"..\\outro\\vale.scene"};
#ifdef _WIN32
    // Drive-absolute, drive-relative and network paths leave maps/ too.
    refused.insert(refused.end(),
                   {"C:vale.scene", "C:\\x\\vale.scene", "\\\\servidor\\p\\a.scene"});
#endif
    for (const std::string& path : refused) {
        Json args = Json::Object();
        args.Set("path", Json::Text(path));
        EXPECT_EQ(Code(service->Execute("world.open", args, CallContext{"ia", ""})),
                  "invalid_argument")
            << path;
    }
    for (const std::string& path :
         {std::string("../outro/vale.scene"), absolute, std::string("vale.txt"), std::string("."),
          std::string("sub/../../vale.scene"), std::string("VALE.SCENE"),
          std::string("\xff\xfe.scene")}) {
        Json args = Json::Object();
        args.Set("path", Json::Text(path));
        const Outcome o = service->Execute("world.open", args, CallContext{"ia", ""});
        EXPECT_EQ(
            core::WriteJson(o.error),
            R"({"code":"invalid_argument","message":"path precisa ser um arquivo .scene ou uma pasta .qrnworld dentro de maps/ do projeto (relativo a maps/).","hint":"Exemplo: \"vale.scene\" ou \"campos.qrnworld\"."})")
            << path;
    }
    EXPECT_NE(service->JobJson(job).At("state").TextOr("cancelled"), "cancelled")
        << "a refused open leaves the jobs running";
    EXPECT_TRUE(files.asked.empty());
}

TEST_F(WorldFilesTest, OpenOfAMissingMapListsTheProjectsMaps) {
    for (const char* path : {"nada.scene", "vazio.qrnworld", "sub"}) {
        Json args = Json::Object();
        args.Set("path", Json::Text(path));
        const Outcome o = service->Execute("world.open", args, CallContext{"ia", ""});
        if (std::string(path) == "sub") {
            EXPECT_EQ(Code(o), "invalid_argument");
            continue;
        }
        EXPECT_EQ(Code(o), "not_found") << path;
        EXPECT_EQ(Message(o), std::string("Nao ha o mapa maps/") + path + ".");
        EXPECT_EQ(o.error.At("hint").TextOr(""), "Os mapas do projeto estao em details.maps.");
        std::vector<std::string> maps;
        for (const Json& m : o.error.At("details").At("maps").items) maps.push_back(m.TextOr(""));
        std::sort(maps.begin(), maps.end());
        EXPECT_EQ(maps,
                  (std::vector<std::string>{"campos.qrnworld", "campos.qrnworld/world.qrnworld",
                                            "sub/rio.scene", "vale.scene", "vazio.qrnworld"}));
    }
}

TEST_F(WorldFilesTest, OpenGuardsUnsavedChangesThenCancelsJobsAndAsksTheHost) {
    const std::uint64_t job = PendingJob();
    MakeDirty();
    Outcome o = Run("world.open", R"({"path":"sub/rio.scene"})");
    EXPECT_EQ(
        core::WriteJson(o.error),
        R"({"code":"unsaved_changes","message":"O mapa aberto tem alteracoes nao salvas; world_open nao as descarta.","hint":"Passe save_first: true para salvar antes de trocar, ou peca a pessoa que decida no editor.","details":{"file":)" +
            Quoted(files.map) + "}}");
    EXPECT_NE(service->JobJson(job).At("state").TextOr(""), "cancelled");

    // A host that does not open maps: the jobs are cancelled all the same.
    o = Run("world.open", R"({"path":"sub/rio.scene","save_first":true})");
    EXPECT_EQ(
        core::WriteJson(o.error),
        R"({"code":"io_failed","message":"O mapa nao abriu: Este host nao abre mapas.","hint":"O mapa que estava aberto continua como estava."})");
    EXPECT_EQ(service->JobJson(job).At("state").TextOr(""), "cancelled");
    EXPECT_EQ(service->jobs.Active(), 0u);
    EXPECT_EQ(files.asked, project / "maps" / "sub" / "rio.scene");
    EXPECT_TRUE(files.asked_save_first);

    files.opens = true;
    files.opened = {true, true, "", core::Utf8Of(project / "maps" / "campos.qrnworld")};
    o = Run("world.open", R"({"path":"./campos.qrnworld","save_first":true})");
    ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
    EXPECT_EQ(
        core::WriteJson(o.result),
        R"({"opened":true,"file":)" + Quoted(core::PathFromUtf8(files.opened.file)) +
            R"(,"saved_before":true,"world_id":"world:campos.qrnworld","hint":"Outro mapa: releia world_info; as revisoes e o historico recomecam."})");
    EXPECT_TRUE(service->history.transactions.empty());
}

TEST_F(WorldFilesTest, KitInstallCompilesIntoTheLibraryFolderNamedByTheKit) {
    // The generators' installer is the default; without one the editor does not run it.
    service->kit_installer = nullptr;
    EXPECT_EQ(Code(Run("buildings.kit_install", "{}")), "unsupported");
    fs::path library, sources;
    std::string kit;
    service->kit_installer = [&](const fs::path& l, const std::string& k, const fs::path& s,
                                 std::vector<std::string>& ids, std::string& failure) {
        library = l, kit = k, sources = s;
        ids = {k + "_parede", k + "_porta"};
        if (k == "quebrado") {
            failure = "quebrado_porta: a malha nao tem faces";
            return false;
        }
        return true;
    };
    const Outcome o = Run("buildings.kit_install", "{}");
    ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
    EXPECT_EQ(library, project / "assets" / "biblioteca");
    fs::path temporary;
    std::string error;
    ASSERT_TRUE(core::platform::PrivateTempFolder(temporary, error)) << error;
    EXPECT_EQ(sources, temporary / "quorin-kit-fontes");
    EXPECT_EQ(
        core::WriteJson(o.result),
        R"({"kit":"quorin_kit","assets":["quorin_kit_parede","quorin_kit_porta"],"new_in_catalog":0,"folder":)" +
            Quoted(project / "assets" / "biblioteca" / "quorin_kit") + "}");
    EXPECT_EQ(files.library_changes, 1);

    EXPECT_EQ(
        core::WriteJson(Run("buildings.kit_install", R"({"kit":"quebrado"})").error),
        R"({"code":"io_failed","message":"O kit nao foi instalado: quebrado_porta: a malha nao tem faces","hint":"Confira a pasta assets/biblioteca do projeto."})");
    EXPECT_EQ(files.library_changes, 1);

    kit.clear();
    for (const std::string& name : {std::string("../fora"), std::string("a/b"), std::string("a\\b"),
                                    std::string("c:"), std::string("."), std::string(".."),
                                    std::string(""), std::string("a\0b", 3), std::string("\xff")}) {
        Json args = Json::Object();
        args.Set("kit", Json::Text(name));
        const Outcome refused =
            service->Execute("buildings.kit_install", args, CallContext{"ia", ""});
        EXPECT_EQ(Code(refused), "invalid_argument") << name;
        EXPECT_EQ(refused.error.At("details").At("field").TextOr(""), "kit") << name;
    }
    EXPECT_TRUE(kit.empty()) << "nothing written for a refused name";
}

}  // namespace
}  // namespace quorin::authoring::test
