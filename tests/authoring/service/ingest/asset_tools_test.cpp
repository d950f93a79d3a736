// The asset tools through the service: inspect, import with its job and
// publish commit, replace, restore, reprocess, the sweep of ended jobs, and
// the commit's refusals and budget.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "asset_pipeline/asset_manifest.h"
#include "authoring/service/edits/element_views.h"
#include "core/foundation/manifest.h"
#include "core/foundation/path_text.h"
#include "tests/asset_pipeline/import_fixtures.h"
#include "tests/authoring/service/service_fixture.h"
#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

namespace quorin::authoring::test {
namespace {

namespace fs = std::filesystem;
using core::Json;

// Wavefront OBJ text for a tetrahedron with one corner at the origin and one at distance side on
// each axis. Its four faces make a model of 4 triangles whose box measures side on x, y and z.
// Face indices count from 1. Two different sides give different bytes, which is how the version
// tests tell an old source from a new one.
std::string Tetra(float side) {
    const std::string s = std::to_string(side);
    return "v 0 0 0\nv " + s + " 0 0\nv 0 " + s + " 0\nv 0 0 " + s + "\n" +
           "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
}

// Counts the notices, so a test can require exactly one change for a publish and none for a
// refusal.
class LibraryHost : public FixedHost {
public:
    int libraryChanges = 0;
    void LibraryChanged() override { ++libraryChanges; }
};

// Each test gets a fresh project folder, an empty scene and its own service. Members are destroyed
// in reverse order of declaration, so the service goes first, while the host, the runtime, the
// world and the temporary folder it was set up with still exist. Keep it declared last.
class AssetTools : public ::testing::Test {
protected:
    quorin::test::TempDir project;
    fs::path staging;
    fs::path library;
    core::World world{core::ProjectPaths{}};
    std::unique_ptr<core::RuntimeHost> runtime;
    LibraryHost host;
    std::unique_ptr<AuthoringService> service;

    // The host needs its root before the service is built from it, and the scene is reset before
    // the runtime and the service see the world.
    void SetUp() override {
        host.root = project.Path();
        staging = project / ".quorin" / "importacoes";
        library = project / "assets" / "biblioteca";
        world.document.Reset(core::Scene());
        runtime = std::make_unique<core::RuntimeHost>(world);
        service = std::make_unique<AuthoringService>(world, host);
    }

    // A failed write is recorded but the path is still returned, so the call can sit inside an
    // expression that needs the path.
    fs::path Put(const fs::path& file, const std::string& bytes) {
        EXPECT_TRUE(quorin::test::WriteFileBytes(file, bytes));
        return file;
    }
    // Goes through Execute as the caller "ia", with the arguments as JSON text. The request id is
    // empty unless a test is about replaying a request.
    Outcome Run(const std::string& op, const std::string& args, const std::string& request = "") {
        return service->Execute(op, Parse(args), CallContext{"ia", request});
    }
    // Frames until the job ends; its final outcome.
    Outcome Finish(std::uint64_t job) {
        // Publishing happens inside Frame, so waiting alone would not end an import; the loop has
        // to pump frames while the work runs. It sleeps 5 ms after each of up to 3000 rounds, at
        // least 15 s in all, then records a failure and returns a default outcome instead of
        // hanging.
        AuthoringJobs::View view;
        for (int i = 0; i < 3000; ++i) {
            service->Frame();
            // The view is read only after Get has found the job, so an unknown job keeps the loop
            // going until it runs out.
            if (service->jobs.Get(job, view) && view.finished) return view.outcome;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "job " << job << " did not end";
        return Outcome();
    }
    std::string Code(const Outcome& o) const { return o.error.At("code").TextOr(""); }
    std::string Message(const Outcome& o) const { return o.error.At("message").TextOr(""); }
    // Directory order is unspecified, hence the sort. A staging folder that does not exist sets ec
    // and yields an empty list, so "never created" and "emptied" look the same to the callers.
    std::vector<std::string> Staging() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(staging, ec); !ec && it != fs::directory_iterator();
             it.increment(ec)) {
            names.push_back(core::Utf8Of(it->path().filename()));
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Asks the world again on each call, so the answer follows a publish that happened since the
    // last one.
    bool InCatalogue(const std::string& id) {
        for (const core::SceneAsset& a : world.Assets().entries) {
            if (a.id == id) return true;
        }
        return false;
    }
};

TEST_F(AssetTools, InspectReadsRelativeEntriesAndLeavesNoScratchFolder) {
    Put(project / "fontes" / "mesa.obj", Tetra(1.0f));
    Put(project / "fontes" / "vaso.obj", Tetra(350.5f));
    Outcome o = Run("assets.inspect", R"({"files":["fontes"]})");
    ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
    ASSERT_EQ(o.result.At("models").items.size(), 2u);
    // The models come back with mesa before vaso, so index 1 is the larger one.
    const Json& vaso = o.result.At("models")[1];
    EXPECT_EQ(vaso.At("name").TextOr(""), "vaso.obj");
    EXPECT_EQ(vaso.At("kind").TextOr(""), "obj");
    EXPECT_EQ(vaso.At("triangles").IntOr(0), 4);
    EXPECT_NEAR(vaso.At("size").At("x").number, 350.5, 1e-3);
    EXPECT_TRUE(vaso.At("importable").BoolOr(false));
    // rfind with position 0 can match only at the start, so a result of 0 means the note begins
    // with this text. The side of 350.5 is shown in whole units, as 350.
    EXPECT_EQ(vaso.At("notes")[0].TextOr("").rfind("O maior lado mede 350 unidades", 0), 0u);
    EXPECT_EQ(o.result.At("hint").TextOr(""),
              "Varios modelos: assets_import com select escolhe quais compilar (um pacote por "
              "modelo).");
    // The absolute path is put in as a JSON value and not pasted into a literal, so separators or
    // quotes in it need no escaping by hand.
    Json absolute = Json::Object();
    Json one = Json::Array();
    one.Add(Json::Text(core::Utf8Of(project / "fontes" / "mesa.obj")));
    absolute.Set("files", std::move(one));
    o = service->Execute("assets.inspect", absolute, CallContext{"ia", ""});
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.result.At("hint").TextOr(""),
              "assets_import compila pela pipeline e registra na biblioteca.");
    // A relative name is resolved against the project folder that IngestPathsFor gives, and the
    // message shows the resolved path, not the text the caller sent.
    o = Run("assets.inspect", R"({"files":["falta.obj"]})");
    EXPECT_EQ(Code(o), "invalid_argument");
    EXPECT_EQ(Message(o), "O caminho " +
                              core::Utf8Of(IngestPathsFor(project.Path()).project / "falta.obj") +
                              " nao existe.");
    // Two inspections that worked and one that failed each took a number, 3 in all, and none left
    // its folder behind.
    EXPECT_EQ(service->ingestCounter, 3u);
    EXPECT_TRUE(Staging().empty());

    // The byte 0xff never occurs in valid UTF-8. The value goes straight to the handler, without
    // Execute. The message counts items from 0, so the second file is item 1.
    Json bad = Json::Object();
    Json files = Json::Array();
    files.Add(Json::Text("ok.obj"));
    files.Add(Json::Text("m\xffl.obj"));
    bad.Set("files", std::move(files));
    o = service->AssetsInspect(bad);
    EXPECT_EQ(Code(o), "invalid_argument");
    EXPECT_EQ(Message(o),
              "O item 1 de files nao e um caminho em UTF-8 valido; escreva o caminho em UTF-8.");
}

// One package goes through its whole life here, and each step depends on the disk state left by
// the one before: import, replace, restore, reprocess. Reordering the steps changes the version
// numbers that the later checks expect.
TEST_F(AssetTools, ImportPublishesRegistersAndKeepsVersionsThroughRestoreAndReprocess) {
    Put(project / "fontes" / "mesa.obj", Tetra(1.0f));
    Outcome o = Run("assets.import", R"({"files":["fontes/mesa.obj"],"pivot":"original"})", "r1");
    ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
    ASSERT_NE(o.job, 0u);
    // With no select given, the id comes from the file name without its extension, and nothing
    // called mesa exists yet to be replaced.
    EXPECT_EQ(core::WriteJson(o.result.At("planned")),
              R"([{"id":"mesa","source":"mesa.obj","replaces":false}])");
    std::uint64_t will = 0;
    // Finish has not pumped a frame yet, so nothing is published. The id must already count as
    // taken, or a second import could plan the same one.
    EXPECT_TRUE(service->IngestWillPublish("mesa", will));
    EXPECT_EQ(will, o.job);
    EXPECT_EQ(service->KnownForIngest().count("mesa"), 1u);
    // The same request id with the same arguments answers the same job.
    const Outcome replay =
        Run("assets.import", R"({"files":["fontes/mesa.obj"],"pivot":"original"})", "r1");
    EXPECT_EQ(replay.job, o.job);
    EXPECT_TRUE(replay.result.At("replayed").BoolOr(false));

    Outcome done = Finish(o.job);
    ASSERT_TRUE(done.ok) << core::WriteJson(done.error);
    const Json& entry = done.result.At("packages")[0];
    EXPECT_EQ(entry.At("id").TextOr(""), "mesa");
    // The fallback is the opposite of the expected value, here and in the checks below, so a
    // missing field fails the test instead of passing as the default.
    EXPECT_FALSE(entry.At("replaced").BoolOr(true));
    EXPECT_FALSE(entry.Has("version_saved"));
    EXPECT_TRUE(entry.At("registered").BoolOr(false));
    EXPECT_EQ(entry.At("report").At("triangles").IntOr(0), 4);
    const fs::path mesa = library / "importados" / "mesa";
    EXPECT_TRUE(fs::is_regular_file(mesa / "fonte" / "mesa.obj"));
    EXPECT_TRUE(InCatalogue("mesa"));
    EXPECT_EQ(host.libraryChanges, 1);
    // Swept: the work folder left the staging folder and the id its registry.
    EXPECT_EQ(Staging(), std::vector<std::string>{});
    EXPECT_TRUE(service->ingests.empty());
    EXPECT_FALSE(service->IngestWillPublish("mesa", will));

    // The placed package.
    Outcome placed = Run("objects.create", R"({"objects":[{"asset":"mesa","x":1,"z":2}]})");
    EXPECT_TRUE(placed.ok) << core::WriteJson(placed.error);

    // The same file name with other contents: side 1 becomes the saved version and side 2 the
    // current package, so the restore below can be checked by bytes.
    Put(project / "fontes" / "mesa.obj", Tetra(2.0f));
    // Replacing takes both the explicit id in select and the replace flag. Without a request id
    // this is a new job, not a replay of r1.
    o = Run(
        "assets.import",
        R"({"files":["fontes/mesa.obj"],"select":[{"source":"mesa.obj","id":"mesa"}],"replace":true})");
    ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
    // A restore while the import of the same id has not ended is refused.
    const Outcome blocked = Run("assets.restore_version", R"({"id":"mesa","version":1})");
    EXPECT_EQ(Code(blocked), "conflict");
    EXPECT_EQ(Message(blocked), "Um job de importacao ainda vai publicar mesa (job " +
                                    std::to_string(o.job) +
                                    "); espere ou cancele antes de voltar a versao.");
    done = Finish(o.job);
    ASSERT_TRUE(done.ok) << core::WriteJson(done.error);
    EXPECT_TRUE(done.result.At("packages")[0].At("replaced").BoolOr(false));
    // The package that was in place is kept as a version before the new one takes its folder, so
    // there is something to restore.
    EXPECT_GE(done.result.At("packages")[0].At("version_saved").IntOr(0), 1);

    o = Run("assets.restore_version", R"({"id":"mesa","version":7})");
    EXPECT_EQ(Code(o), "not_found");
    EXPECT_EQ(Message(o), "O pacote mesa nao tem a versao 7.");
    // The refusal lists the versions that do exist. The expected list is read from disk, so the
    // check does not fix their numbers.
    EXPECT_EQ(core::WriteJson(o.error.At("details")), "{\"versions\":" + core::WriteJson([&] {
                                                          Json l = Json::Array();
                                                          for (int v : PackageVersions(mesa))
                                                              l.Add(Json::Int(v));
                                                          return l;
                                                      }()) +
                                                          "}");
    // Must be read before the restore, which adds a version itself. The list ends with the highest
    // number: if it is [1], the restore saves the current package as 2 and the reprocess below
    // saves 3.
    const std::vector<std::int32_t> before = PackageVersions(mesa);
    o = Run("assets.restore_version", R"({"id":"mesa","version":1})");
    ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
    done = Finish(o.job);
    ASSERT_TRUE(done.ok) << core::WriteJson(done.error);
    const std::int32_t saved = before.back() + 1;
    EXPECT_EQ(done.result.At("restored").IntOr(0), 1);
    EXPECT_EQ(done.result.At("version_saved").IntOr(0), saved);
    EXPECT_TRUE(done.result.At("registered").BoolOr(false));
    EXPECT_EQ(done.result.At("hint").TextOr(""),
              "O pacote de antes da volta ficou na versao " + std::to_string(saved) +
                  "; as colocacoes mostram a versao restaurada.");
    // The stored source is again the one with side 1, which proves that the files came back and
    // not just that the job reported success.
    EXPECT_EQ(quorin::test::ReadFileBytes(mesa / "fonte" / "mesa.obj"), Tetra(1.0f));

    // Reprocess keeps the manifest's pivot and replaces the package in place.
    o = Run("assets.reprocess", R"({"id":"mesa","collision":"malha"})");
    ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
    done = Finish(o.job);
    ASSERT_TRUE(done.ok) << core::WriteJson(done.error);
    core::Manifest manifest;
    ASSERT_TRUE(core::LoadManifest(mesa / core::PackageManifestName, manifest));
    // The reprocess call names only the collision. The pivot comes from the package now in place,
    // which is the restored first import made with "original"; the replacing import in between
    // named no pivot.
    EXPECT_EQ(manifest.Text("pivo", ""), "original");
    EXPECT_EQ(manifest.Text("colisao", ""), "malha");
    // Reprocessing saves the package it replaces too, so the highest version goes up by one more.
    EXPECT_EQ(PackageVersions(mesa).back(), saved + 1);

    EXPECT_EQ(Code(Run("assets.reprocess", R"({"id":"sumiu"})")), "not_found");
    EXPECT_EQ(Code(Run("assets.restore_version", R"({"id":"sumiu","version":1})")), "not_found");
}

TEST_F(AssetTools, ImportRefusalsLeaveNothingBehind) {
    Put(project / "fontes" / "a.obj", Tetra(1.0f));
    Put(project / "fontes" / "b.obj", Tetra(1.0f));
    // Three ways to be refused before any job starts: two importable models with no choice between
    // them, a folder name with a capital letter, and a path that is not there.
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {R"({"files":["fontes"]})",
         "Ha 2 modelos importaveis (a.obj, b.obj): escolha com select quais compilar."},
        {R"({"files":["fontes"],"folder":"Maiuscula","select":[{"source":"a.obj"}]})",
         "folder precisa ser um nome de pasta com letras minusculas, numeros e _ (ate 48)."},
        {R"({"files":["fontes/sumiu.obj"]})",
         "O caminho " +
             core::Utf8Of(IngestPathsFor(project.Path()).project /
                          core::PathFromUtf8("fontes/sumiu.obj")) +
             " nao existe."},
    };
    for (const Case& c : cases) {
        const Outcome o = Run("assets.import", c.args);
        EXPECT_EQ(Code(o), "invalid_argument") << c.args;
        EXPECT_EQ(Message(o), c.message);
    }
    // Calls the handler directly. One item without a source refuses the whole request, although
    // the item before it is valid.
    core::HistoryMeta meta;
    const Outcome o = service->AssetsImport(
        Parse(R"({"files":["fontes"],"select":[{"source":"a.obj"},{"source":""}]})"), meta);
    EXPECT_EQ(Message(o),
              "Cada item de select precisa de source (o nome que assets_inspect listou).");
    // A refused call must leave no work folder, no ingest record and no reserved id; a leftover id
    // would make later imports believe that the name is taken.
    EXPECT_TRUE(Staging().empty());
    EXPECT_TRUE(service->ingests.empty());
    EXPECT_TRUE(service->ingestIds->ids.empty());

    // A stopped AI before the commit: nothing published, no library change.
    Outcome started = Run("assets.import", R"({"files":["fontes/a.obj"]})");
    ASSERT_TRUE(started.ok);
    // Switched off after the job has started but before any frame. The commit runs in a frame, so
    // it is certain to see the stop, however far the work has got by then.
    host.ai = false;
    const Outcome refused = Finish(started.job);
    EXPECT_EQ(Code(refused), "cancelled");
    EXPECT_EQ(Message(refused), "A pessoa parou a IA antes de publicar; a biblioteca nao mudou.");
    EXPECT_FALSE(fs::exists(library / "importados" / "a"));
    EXPECT_EQ(host.libraryChanges, 0);
}

#ifndef _WIN32
// A client's call runs on the editor's main thread: a FIFO named as a source
// must be refused at once with an answer, never read, whatever its kind.
TEST_F(AssetTools, SourcesThatAreFifosAreRefusedWithoutWaiting) {
    // Three names with the extension of something importable and one image, so the refusal cannot
    // depend on how a given extension is read.
    for (const char* name : {"canal.glb", "canal.gltf", "canal.zip", "canal.png"}) {
        const fs::path fifo = project / "assets" / "models" / name;
        ASSERT_TRUE(quorin::test::MakeFifo(fifo));
        const std::string expected =
            "O caminho " +
            core::Utf8Of(IngestPathsFor(project.Path()).project / "assets" / "models" / name) +
            " nao e um arquivo comum nem uma pasta (e um canal ou um dispositivo) e nao foi lido.";
        for (const char* op : {"assets.import", "assets.inspect"}) {
            const std::string args = std::string(R"({"files":["assets/models/)") + name + R"("]})";
            Outcome o;
            // Opening a FIFO for reading normally blocks until a writer opens it. The helper runs
            // the call beside the pipe so that a wait shows up as a failed check and not as a test
            // that hangs.
            EXPECT_TRUE(quorin::test::ReturnsBesideFifo(
                fifo, [&] { return Run(op, args); }, o))
                << op << " " << name << ": the call waited on the FIFO";
            EXPECT_FALSE(o.ok) << op << " " << name;
            EXPECT_EQ(Code(o), "invalid_argument") << op << " " << name;
            EXPECT_EQ(Message(o), expected) << op << " " << name;
        }
        fs::remove(fifo);
    }
    EXPECT_TRUE(Staging().empty());
    EXPECT_TRUE(service->ingests.empty());
}
#endif

TEST_F(AssetTools, NumberedFoldersThatExistAreNeverReused) {
    // Folders left over from elsewhere, one under each prefix, while this service's counter still
    // starts from zero.
    fs::create_directories(staging / "job-1");
    fs::create_directories(staging / "inspecao-2");
    Put(staging / "job-1" / "de-outro.txt", "x");
    fs::path folder;
    // The full name has to be free, not just the number: job-1 does not block inspecao-1. The next
    // call finds inspecao-2 taken and moves on to 3.
    EXPECT_EQ(service->NewIngestFolder(staging, "inspecao-", folder), 1u);
    EXPECT_EQ(service->NewIngestFolder(staging, "inspecao-", folder), 3u);
    EXPECT_EQ(folder, staging / "inspecao-3");
    // Both prefixes draw on one counter, so after 3 the next job folder is 4, although job-2 and
    // job-3 are free.
    EXPECT_EQ(service->NewIngestFolder(staging, "job-", folder), 4u);
    EXPECT_TRUE(fs::exists(staging / "job-1" / "de-outro.txt"));
}

TEST_F(AssetTools, ABudgetedCommitSpreadsOverCallsAndACancelAfterAPackageWentInIsRefused) {
    std::vector<StagedPackage> staged;
    for (const char* id : {"p1", "p2", "p3"}) {
        StagedPackage p;
        p.id = id;
        p.name = id;
        p.source = std::string(id) + ".obj";
        // Each package has its own source and destination, so the three can be published one at a
        // time and fail one at a time.
        p.sourceFile = Put(project / "src" / p.source, Tetra(1.0f));
        p.destination = library / "importados" / id;
        staged.push_back(p);
    }
    std::string error;
    ASSERT_TRUE(
        CompileStaged(ImportRequest{}, staged, staging / "s", {}, {}, error, false, nullptr))
        << error;
    // Fills p2's destination after the compile, so the commit finds the place taken in the middle
    // of the list: p1 is already in, p2 is refused, p3 is not reached.
    Put(library / "importados" / "p2" / "x.txt", "apareceu");
    auto packages = std::make_shared<std::vector<StagedPackage>>(staged);
    std::function<bool()> committing;
    // The budget is so small that a single call cannot do all the work, which forces the commit to
    // stop and be resumed.
    auto finish = service->PublishCommit(packages, nullptr, false, 0.001, &committing);
    Outcome answer;
    int calls = 0;
    EXPECT_FALSE(committing());
    // An answer with wait set means "call me again": the step keeps its position between calls,
    // and the loop stands in for the frames that would repeat it. The limit keeps a commit that
    // never ends from hanging the test.
    do {
        answer = finish(Outcome::Success());
        ++calls;
    } while (answer.wait && calls < 100000);
    EXPECT_GT(calls, 1);
    EXPECT_EQ(Code(answer), "io_failed");
    EXPECT_EQ(answer.error.At("hint").TextOr(""), "Os pacotes em published entraram; o resto nao.");
    // A failure part of the way through is not rolled back. The answer names what went in, so the
    // caller knows that p1 is in the library.
    ASSERT_EQ(answer.error.At("details").At("published").items.size(), 1u);
    EXPECT_EQ(answer.error.At("details").At("published")[0].At("id").TextOr(""), "p1");
    EXPECT_TRUE(fs::exists(library / "importados" / "p1" / "asset.quorin"));
    // p3 still lies whole in staging, which shows that the commit stopped at p2.
    EXPECT_TRUE(fs::exists(staging / "s" / "p3" / "asset.quorin"));
    // One notice even though the outcome is an error, because p1 did change the library.
    EXPECT_EQ(host.libraryChanges, 1);

    // A job whose commit has placed a package is not cancelled any more.
    bool placed = false;
    Outcome refusal;
    // The work and the finish step do nothing of their own, so only the commit predicate and the
    // cancel rule are under test here.
    const std::uint64_t job = service->jobs.Start(
        "assets.import", "ia", [](const AuthoringJobs::Work&) { return Outcome::Success(); },
        [&](Outcome o) { return o; }, refusal);
    ASSERT_NE(job, 0u);
    // The predicate captures placed by reference, so flipping the variable changes what the job
    // reports. No frame runs before the Cancel below, so the job cannot have finished first.
    ASSERT_TRUE(service->jobs.SetCommitting(job, [&] { return placed; }));
    placed = true;
    EXPECT_FALSE(service->jobs.Cancel(job));
    placed = false;
    AuthoringJobs::View view;
    for (int i = 0; i < 1000 && !(service->jobs.Get(job, view) && view.finished); ++i) {
        service->Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The refused cancel left no mark on the job: it ends as Done. After that a cancel is refused
    // because the job is over.
    EXPECT_EQ(view.state, AuthoringJobs::State::Done);
    EXPECT_FALSE(service->jobs.Cancel(job));
}

// The person's open gesture holds the commit before anything goes in: the
// library does not change under it, the editor is not told of a change, a
// stopped AI still refuses the commit, and it runs once the gesture ends.
TEST_F(AssetTools, AnOpenGestureHoldsTheCommitUntilItEnds) {
    // Both rounds share this one staged package. The first round has to leave it in staging, or
    // the second would have nothing to publish, so the round that ends in a refusal runs first.
    std::vector<StagedPackage> staged(1);
    staged[0].id = "galpao";
    staged[0].name = "Galpao";
    staged[0].source = "galpao.obj";
    staged[0].sourceFile = Put(project / "src" / "galpao.obj", Tetra(1.0f));
    staged[0].destination = library / "importados" / "galpao";
    std::string error;
    ASSERT_TRUE(
        CompileStaged(ImportRequest{}, staged, staging / "s", {}, {}, error, false, nullptr))
        << error;
    auto packages = std::make_shared<std::vector<StagedPackage>>(staged);
    for (const bool budgeted : {false, true}) {
        SCOPED_TRACE(budgeted ? "com orcamento" : "sem orcamento");
        std::function<bool()> committing;
        auto finish =
            service->PublishCommit(packages, nullptr, true, budgeted ? 8.0 : 0.0, &committing);
        host.gesture = true;
        // Repeated calls must keep asking for more time without moving forward; one call would not
        // show that the hold lasts.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(finish(Outcome::Success()).wait);
        EXPECT_FALSE(committing());
        EXPECT_FALSE(fs::exists(library / "importados" / "galpao"));
        EXPECT_FALSE(InCatalogue("galpao"));
        EXPECT_EQ(host.libraryChanges, 0);
        if (!budgeted) {
            // The person stops the AI while holding the gesture.
            host.ai = false;
            // The gesture is still held here, so the stop is checked ahead of the wait and a
            // stopped commit does not hang on until the person lets go.
            const Outcome stopped = finish(Outcome::Success());
            EXPECT_EQ(Code(stopped), "cancelled");
            EXPECT_EQ(Message(stopped),
                      "A pessoa parou a IA antes de publicar; a biblioteca nao mudou.");
            // Puts the host back for the budgeted round, which needs the AI allowed in order to
            // publish.
            host.ai = true;
            host.gesture = false;
            continue;
        }
        host.gesture = false;
        Outcome answer;
        int calls = 0;
        do {
            answer = finish(Outcome::Success());
        } while (answer.wait && ++calls < 100000);
        ASSERT_TRUE(answer.ok) << core::WriteJson(answer.error);
        EXPECT_TRUE(fs::exists(library / "importados" / "galpao" / "asset.quorin"));
        EXPECT_TRUE(InCatalogue("galpao"));
        // The total over both rounds: the refused one added nothing and the budgeted one reported
        // a single change.
        EXPECT_EQ(host.libraryChanges, 1);
    }
}

TEST_F(AssetTools, TheSweepWaitsForBusyWorkAndAFreeRegistry) {
    Put(staging / "job-7" / "fontes" / "a.obj", "x");
    Put(staging / "job-8" / "pacotes" / "b" / "asset.quorin", "x");
    auto busy = std::make_shared<std::atomic<bool>>(true);
    // Jobs the table does not know count as ended.
    service->ingests.push_back({901, 7, staging / "job-7", busy});
    service->ingests.push_back(
        {902, 8, staging / "job-8", std::make_shared<std::atomic<bool>>(false)});
    // Reserved ids are kept under the ingest number (7, 8), not under the job's id (901, 902).
    service->ingestIds->ids[7] = {"a"};
    service->ingestIds->ids[8] = {"b"};
    float progress = 0.0f;
    std::string phase;
    EXPECT_FALSE(service->JobProgress(901, progress, phase));
    std::atomic<bool> held{false}, release{false};
    // The lock is held by another thread because a std::mutex must not be locked again by the
    // thread that owns it. The held flag makes sure that the lock is taken before the sweep runs.
    std::thread worker([&] {
        std::lock_guard<std::mutex> lock(service->ingestIds->lock);
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The sweep has to give up at once when the registry is locked. If it waited, the test would
    // hang, since release is set only after it returns. Both records stay for a later try.
    service->SweepIngests();
    EXPECT_EQ(service->ingests.size(), 2u);
    release = true;
    worker.join();
    service->SweepIngests();
    ASSERT_EQ(service->ingests.size(), 1u);
    // The free registry lets 8 go, with its record, its id and its folder. 7 stays because its
    // flag is still set, although its job counts as ended.
    EXPECT_EQ(service->ingests[0].ingest, 7u);
    EXPECT_EQ(service->ingestIds->ids.count(8), 0u);
    EXPECT_FALSE(fs::exists(staging / "job-8"));
    *busy = false;
    // Frame runs the sweep itself, so once the flag falls no explicit call is needed.
    service->Frame();
    EXPECT_TRUE(service->ingests.empty());
    EXPECT_TRUE(service->ingestIds->ids.empty());
    EXPECT_EQ(Staging(), std::vector<std::string>{});
    // Swept folders pass through a trash folder beside staging. It may be emptied after the sweep
    // has returned, so the test polls for that instead of checking at once.
    const fs::path trash = staging.parent_path() / "importacoes-lixo";
    for (int i = 0; i < 1000 && !fs::is_empty(trash); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(fs::is_directory(trash));
    EXPECT_TRUE(fs::is_empty(trash));
}

// Emptying the trash removes a link as a link: whether the trash folder
// itself is one, or an entry in it, the folder it points to keeps its files.
TEST_F(AssetTools, EmptyingTheTrashNeverFollowsALink) {
    const fs::path trash = staging.parent_path() / "importacoes-lixo";
    struct Case {
        const char* name;
        fs::path link;  // where the link to the kept folder lies
    };
    const std::vector<Case> cases = {
        {"a lixeira e um link", trash},
        {"um link dentro da lixeira", trash / "atalho"},
    };
    std::uint64_t ingest = 20;
    for (const Case& c : cases) {
        // remove deletes a link itself and fails harmlessly on a folder with contents; remove_all
        // then clears a real trash folder. Both run because the trash can be in either form here.
        std::error_code ignored;
        fs::remove(trash, ignored);  // a link left by the case before
        fs::remove_all(trash, ignored);
        // The ingest number makes the names new for each case: guardado-20 and job-20, then
        // guardado-21 and job-21.
        const fs::path kept = project / (std::string("guardado-") + std::to_string(ingest));
        Put(kept / "a.txt", "a");
        Put(kept / "sub" / "b.txt", "b");
        // In the first case this is the parent of the trash; in the second it is the trash itself,
        // which must be a real folder to hold the link.
        fs::create_directories(c.link.parent_path());
        fs::create_directory_symlink(kept, c.link);
        const fs::path work = staging / ("job-" + std::to_string(ingest));
        Put(work / "fontes" / "a.obj", "x");
        // Job 920 or 921 is unknown to the table and its flag is false, so this one sweep is free
        // to take the folder.
        service->ingests.push_back(
            {900 + ingest, ingest, work, std::make_shared<std::atomic<bool>>(false)});
        service->SweepIngests();
        EXPECT_TRUE(service->ingests.empty()) << c.name;
        EXPECT_FALSE(fs::exists(work)) << c.name;
        // is_directory is asked first, so is_empty is not called on a trash that does not exist
        // for a moment. Both follow links, which is why the link check below is separate.
        for (int i = 0; i < 2000 && !(fs::is_directory(trash) && fs::is_empty(trash)); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(fs::is_directory(trash)) << c.name;
        EXPECT_FALSE(fs::is_symlink(trash)) << c.name;
        EXPECT_TRUE(fs::is_empty(trash, ignored)) << c.name;
        EXPECT_EQ(quorin::test::ReadFileBytes(kept / "a.txt"), "a") << c.name;
        EXPECT_EQ(quorin::test::ReadFileBytes(kept / "sub" / "b.txt"), "b") << c.name;
        // Had the work been moved through the link, job-20 would now lie among the kept files.
        EXPECT_FALSE(fs::exists(kept / work.filename())) << c.name << ": a obra foi para o link";
        ++ingest;
    }
}

TEST_F(AssetTools, ACancelledJobNeverRunsItsFinishStep) {
    Put(project / "fontes" / "a.obj", Tetra(1.0f));
    Outcome o = Run("assets.import", R"({"files":["fontes/a.obj"]})");
    ASSERT_TRUE(o.ok);
    // Starts at an impossible value and is only passed along; the checks are on whether progress
    // is reported at all, true while the job is open and false after it has ended.
    float progress = -1.0f;
    std::string phase;
    EXPECT_TRUE(service->JobProgress(o.job, progress, phase));
    // Cancelled before any frame has run, so the commit cannot have started and the cancel must be
    // accepted.
    EXPECT_TRUE(service->jobs.Cancel(o.job));
    const Outcome cancelled = Finish(o.job);
    EXPECT_EQ(Code(cancelled), "cancelled");
    EXPECT_FALSE(fs::exists(library / "importados" / "a"));
    EXPECT_EQ(host.libraryChanges, 0);
    EXPECT_FALSE(service->JobProgress(o.job, progress, phase));
    // The job ends at once but its work may still be running, and the sweep leaves the folder
    // alone until that stops, so more frames are needed.
    for (int i = 0; i < 1000 && !service->ingests.empty(); ++i) {
        service->Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(service->ingests.empty());
    // Checked again after the work has stopped, so a late result cannot have published the package
    // either.
    EXPECT_FALSE(fs::exists(library / "importados" / "a"));
}

TEST_F(AssetTools, TheEditorImportsEveryImportableModelFromAnyFolder) {
    // A folder outside the project: the editor's own import may read from there, with absolute
    // paths.
    quorin::test::TempDir elsewhere;
    Outcome out;
    // Zero means that no job was started, and the reason is in out. A path that does not exist is
    // refused here as well, before any work begins.
    EXPECT_EQ(service->ImportFromEditor({}, out), 0u);
    EXPECT_EQ(Message(out), "Nenhum arquivo foi passado.");
    EXPECT_EQ(service->ImportFromEditor({elsewhere / "sumiu.obj"}, out), 0u);
    EXPECT_EQ(Message(out), "O caminho " + core::Utf8Of(elsewhere / "sumiu.obj") + " nao existe.");

    const fs::path cadeira = Put(elsewhere / "cadeira.obj", Tetra(1.0f));
    const fs::path notes = Put(elsewhere / "leia.txt", "x");
    std::uint64_t job = service->ImportFromEditor({cadeira, notes}, out);
    ASSERT_NE(job, 0u) << core::WriteJson(out.error);
    // The work reports the commit's phase before the frame publishes.
    AuthoringJobs::View view;
    // Only looks at the job and does not call Frame, so the import stays at the point of
    // publishing and the phase can be seen without a race.
    for (int i = 0; i < 3000 && view.phase != "publicando na biblioteca"; ++i) {
        service->jobs.Get(job, view);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(view.phase, "publicando na biblioteca");
    EXPECT_FLOAT_EQ(view.progress, 1.0f);
    Outcome done = Finish(job);
    ASSERT_TRUE(done.ok) << core::WriteJson(done.error);
    EXPECT_EQ(done.result.At("packages")[0].At("id").TextOr(""), "cadeira");
    // leia.txt is not a model, so it is left out quietly; skipped lists models that were tried and
    // failed.
    EXPECT_FALSE(done.result.Has("skipped"));
    EXPECT_TRUE(InCatalogue("cadeira"));

    // A second import of the same name plans the next free id; a model that
    // does not compile is skipped while the others are published.
    const fs::path zip =
        Put(elsewhere / "moveis.zip", quorin::test::BuildZip({{"a/cadeira.obj", Tetra(1.0f)},
                                                              {"b/quebrado.obj", "v 0 0 0\n"},
                                                              {"c/mesa.obj", Tetra(2.0f)}}));
    job = service->ImportFromEditor({zip}, out);
    ASSERT_NE(job, 0u);
    done = Finish(job);
    ASSERT_TRUE(done.ok) << core::WriteJson(done.error);
    // b/quebrado.obj has one vertex and no face, so it cannot compile. The other two are
    // published, and cadeira becomes cadeira_2 because the first import holds the plain name.
    ASSERT_EQ(done.result.At("packages").items.size(), 2u);
    EXPECT_EQ(done.result.At("packages")[0].At("id").TextOr(""), "cadeira_2");
    EXPECT_EQ(done.result.At("packages")[1].At("id").TextOr(""), "mesa");
    ASSERT_EQ(done.result.At("skipped").items.size(), 1u);
    EXPECT_EQ(done.result.At("skipped")[0].At("source").TextOr(""), "b/quebrado.obj");
    EXPECT_EQ(done.result.At("skipped")[0].At("reason").TextOr("").rfind("b/quebrado.obj: ", 0),
              0u);

    Put(elsewhere / "vazia" / "leia.txt", "x");
    // The folder exists, so a job does start; that it holds no model is found by the work and
    // comes back as the job's outcome, unlike the missing path above.
    job = service->ImportFromEditor({elsewhere / "vazia"}, out);
    ASSERT_NE(job, 0u);
    done = Finish(job);
    EXPECT_EQ(Message(done), "Nenhum modelo importavel: " +
                                 core::Utf8Of(fs::path(elsewhere / "vazia").make_preferred()) +
                                 " (a pasta nao tem .glb, .gltf, .obj ou .fbx).");
    // Waits for the last work folders to be swept, so the check on reserved ids covers all the
    // jobs of this test, the failed one too.
    for (int i = 0; i < 1000 && !service->ingests.empty(); ++i) {
        service->Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(service->ingests.empty());
    EXPECT_TRUE(service->ingestIds->ids.empty());
}

}  // namespace
}  // namespace quorin::authoring::test
