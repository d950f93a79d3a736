// assets.compose through the service: the job that bakes a placed group,
// publishes the package and swaps the group for one object in one undo step;
// the request's refusals; cancel, a stopped AI, a held gesture and a group
// changed during the bake; and the editor's own compose.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "asset_pipeline/asset_manifest.h"
#include "core/foundation/manifest.h"
#include "core/foundation/path_text.h"
#include "tests/authoring/service/service_fixture.h"
#include "tests/support/test_support.h"

namespace quorin::authoring::test {
namespace {

namespace fs = std::filesystem;
using core::Json;

// Returns OBJ text for a corner tetrahedron: four vertices, four triangles, faces wound so their
// normals point outward. The triangle count matters to the tests: a table, a chair and a lamp make
// 3 x 4 = 12 triangles in the compose report.
std::string Tetra(float side) {
    const std::string s = std::to_string(side);
    return "v 0 0 0\nv " + s + " 0 0\nv 0 " + s + " 0\nv 0 0 " + s + "\n" +
           "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
}

// Counts the library notifications from the moment the fixture is built, so the import in SetUp is
// part of the total a test reads.
class LibraryHost : public FixedHost {
public:
    int libraryChanges = 0;
    void LibraryChanged() override { ++libraryChanges; }
};

class ComposeTools : public ::testing::Test {
protected:
    // Declaration order is also lifetime order. Members are destroyed in reverse, so the service
    // goes before the host, the runtime and the world it was built on, and the temporary folder
    // goes after all of them.
    quorin::test::TempDir project;
    fs::path staging;
    fs::path library;
    // The world gets empty project paths; the service learns the project folder through host.root
    // instead.
    core::World world{core::ProjectPaths{}};
    std::unique_ptr<core::RuntimeHost> runtime;
    LibraryHost host;
    std::unique_ptr<AuthoringService> service;
    int root = 0, chair = 0, lamp = 0;

    // The order matters: host.root is set before the service is built on the host, and the import
    // job must have ended before objects are placed with the asset ids "mesa" and "cadeira". A
    // fatal failure here makes gtest skip the test body.
    void SetUp() override {
        host.root = project.Path();
        staging = project / ".quorin" / "importacoes";
        library = project / "assets" / "biblioteca";
        core::Scene scene;
        scene.terrain.legacyField = false;
        scene.terrain.width = scene.terrain.depth = 64.0f;
        world.document.Reset(scene);
        runtime = std::make_unique<core::RuntimeHost>(world);
        service = std::make_unique<AuthoringService>(world, host);
        ASSERT_TRUE(quorin::test::WriteFileBytes(project / "fontes" / "mesa.obj", Tetra(1.0f)));
        ASSERT_TRUE(quorin::test::WriteFileBytes(project / "fontes" / "cadeira.obj", Tetra(0.5f)));
        // The whole folder is offered and select narrows it to the two sources. The call starts a
        // job, so Finish has to drive it to the end.
        const Outcome o = Run(
            "assets.import",
            R"({"files":["fontes"],"select":[{"source":"mesa.obj"},{"source":"cadeira.obj"}]})");
        ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
        ASSERT_TRUE(Finish(o.job).ok);
        // A table with a chair beside it and a lamp on it, placed by the person.
        core::Scene next = world.document.scene;
        // The root's name is what later gives the default package name and, in lower case with an
        // underscore, the id mesa_grande. The chair and the lamp share one asset but are separate
        // objects, both children of the root.
        root = Place(next, "mesa", 0, 1.0f, "Mesa Grande");
        chair = Place(next, "cadeira", root, 2.0f, "");
        lamp = Place(next, "cadeira", root, 1.5f, "Lampiao");
        PersonApplies(std::move(next));
    }

    // Adds an object to the caller's copy of the scene and takes its id from that copy's nextId.
    // The returned id exists in the world once that same copy has been applied. Parent 0 places
    // the object at the top level.
    int Place(core::Scene& scene, const char* asset, int parent, float x, const char* name) {
        core::SceneObject o;
        o.id = scene.nextId++;
        o.asset = asset;
        o.name = name;
        o.parent = parent;
        o.x = x;
        scene.objects.push_back(o);
        return o.id;
    }
    // Edits the document directly instead of through Execute, under a client other than the "ia"
    // used by Run; the conflict test depends on that difference. Observe follows at once so that
    // the service takes note of an edit it did not make itself.
    void PersonApplies(core::Scene next) {
        core::HistoryMeta person;
        person.client = "pessoa";
        ASSERT_TRUE(world.document.Apply(std::move(next), person));
        service->Observe();
    }
    // The text is a snapshot. A request string built with it keeps that number, so it has to be
    // built again after any edit that the request should already know about.
    std::string Revision() const { return std::to_string(world.document.revision); }
    Outcome Run(const std::string& op, const std::string& args) {
        return service->Execute(op, Parse(args), CallContext{"ia", ""});
    }
    // Runs the service's frames on the test thread until the job has finished. With 3000 rounds of
    // at least 5 ms it gives up after 15 seconds or more, records a non-fatal failure and returns
    // a default outcome. A job id that Get does not find waits out the same time.
    Outcome Finish(std::uint64_t job) {
        AuthoringJobs::View view;
        for (int i = 0; i < 3000; ++i) {
            service->Frame();
            if (service->jobs.Get(job, view) && view.finished) return view.outcome;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "job " << job << " did not end";
        return Outcome();
    }
    // Looks without running a frame, so asking does not move the job on. A job that Get no longer
    // finds also reads as not ended.
    bool Ended(std::uint64_t job) {
        AuthoringJobs::View view;
        return service->jobs.Get(job, view) && view.finished;
    }
    std::string Code(const Outcome& o) const { return o.error.At("code").TextOr(""); }
    std::string Message(const Outcome& o) const { return o.error.At("message").TextOr(""); }
    // The pointer leads into the live scene's vector, so look the object up again after an edit,
    // swap or undo instead of keeping it. An id not in the scene gives nullptr.
    const core::SceneObject* Object(int id) const {
        for (const core::SceneObject& o : world.document.scene.objects) {
            if (o.id == id) return &o;
        }
        return nullptr;
    }
    // Reads the manifest from disk, so the answer does not rest on what the service reports. A
    // manifest that cannot be loaded and one without a class both give "", hence a match on
    // "composto" proves that the package is there and has that class.
    std::string Classe(const fs::path& folder) const {
        core::Manifest manifest;
        if (!core::LoadManifest(folder / core::PackageManifestName, manifest)) return "";
        return manifest.Text("classe", "");
    }
};

TEST_F(ComposeTools, TheJobPublishesThePackageAndSwapsTheGroupInOneUndoStep) {
    Outcome o = Run("assets.compose", R"({"root":)" + std::to_string(root) +
                                          R"(,"base_revision":)" + Revision() + "}");
    ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
    ASSERT_NE(o.job, 0u);
    // Compared as text, so key order counts too. The three parts are the root itself, the chair
    // and the lamp.
    EXPECT_EQ(core::WriteJson(o.result.At("planned")),
              R"({"id":"mesa_grande","parts":3,"kept":[],"replaces":false})");
    EXPECT_EQ(o.result.At("operation").TextOr(""), "assets.compose");
    // Reserved until the job's record is swept.
    EXPECT_EQ(service->KnownForIngest().count("mesa_grande"), 1u);
    // Taken after the request was accepted, so the single change expected below covers just what
    // happens while the job runs to its end.
    const int changes = host.changes;

    const Outcome done = Finish(o.job);
    ASSERT_TRUE(done.ok) << core::WriteJson(done.error);
    const Json& package = done.result.At("package");
    const fs::path folder = library / "compostos" / "mesa_grande";
    // The library folder as the service resolves the project (with its drive on Windows).
    const std::string shown = core::Utf8Of(
        (IngestPathsFor(project.Path()).library / "compostos" / "mesa_grande").make_preferred());
    EXPECT_EQ(package.At("id").TextOr(""), "mesa_grande");
    EXPECT_EQ(package.At("name").TextOr(""), "Mesa Grande");
    EXPECT_EQ(package.At("folder").TextOr(""), shown);
    // The fallback is the opposite of the expected value, so a missing field fails the check
    // instead of passing as false. The other checks for false on "swapped" do the same.
    EXPECT_FALSE(package.At("replaced").BoolOr(true));
    EXPECT_FALSE(package.Has("version_saved"));
    EXPECT_TRUE(package.At("registered").BoolOr(false)) << core::WriteJson(package);
    EXPECT_EQ(package.At("report").At("parts").IntOr(0), 3);
    EXPECT_EQ(package.At("report").At("triangles").IntOr(0), 12);
    EXPECT_EQ(Classe(folder), "composto");
    EXPECT_TRUE(done.result.At("swapped").BoolOr(false));
    // The composite takes over the root's object and id; the other two pieces are the ones listed
    // as removed.
    EXPECT_EQ(done.result.At("object").IntOr(0), root);
    EXPECT_EQ(core::WriteJson(done.result.At("removed")),
              "[" + std::to_string(chair) + "," + std::to_string(lamp) + "]");
    EXPECT_EQ(done.result.At("label").TextOr(""), "Juntar 3 pecas em mesa_grande");
    EXPECT_FALSE(done.result.Has("swap_error"));
    EXPECT_EQ(done.result.At("hint").TextOr(""),
              "O objeto " + std::to_string(root) +
                  " mostra o composto; o que ficou objeto (kept) continua preso a ele, no mesmo "
                  "lugar. history_undo volta as pecas; o pacote fica na biblioteca.");
    EXPECT_EQ(host.changes, changes + 1);
    // One notification comes from the import in SetUp and one from this compose.
    EXPECT_EQ(host.libraryChanges, 2);
    ASSERT_NE(Object(root), nullptr);
    EXPECT_EQ(Object(root)->asset, "mesa_grande");
    EXPECT_EQ(Object(chair), nullptr);
    EXPECT_EQ(Object(lamp), nullptr);
    // A finished job can still have its entry in ingests, so frames go on until the sweep, for at
    // most 200 rounds. After it the id must still be known, now through the published package and
    // not the reservation.
    for (int i = 0; i < 200 && !service->ingests.empty(); ++i) {
        service->Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(service->ingests.empty());
    EXPECT_EQ(core::Utf8Of(fs::path(service->KnownForIngest().at("mesa_grande")).make_preferred()),
              shown);

    // One undo step brings the pieces back; the package stays.
    const Outcome undo = Run("history.undo", "{}");
    ASSERT_TRUE(undo.ok) << core::WriteJson(undo.error);
    EXPECT_EQ(Object(root)->asset, "mesa");
    EXPECT_NE(Object(chair), nullptr);
    EXPECT_NE(Object(lamp), nullptr);
    EXPECT_EQ(Classe(folder), "composto");

    // The same name again without swap: the next free id, no base needed.
    o = Run("assets.compose", R"({"root":)" + std::to_string(root) +
                                  R"(,"swap":false,"folder":"moveis","name":"Jogo"})");
    ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
    EXPECT_EQ(o.result.At("planned").At("id").TextOr(""), "mesa_grande_2");
    Outcome kept = Finish(o.job);
    ASSERT_TRUE(kept.ok) << core::WriteJson(kept.error);
    EXPECT_FALSE(kept.result.At("swapped").BoolOr(true));
    // With swap false the missing swap is no error: neither swap_error nor a transaction may
    // appear, which tells this case from a swap that was tried and failed.
    EXPECT_FALSE(kept.result.Has("swap_error"));
    EXPECT_FALSE(kept.result.Has("transaction"));
    EXPECT_EQ(kept.result.At("package").At("name").TextOr(""), "Jogo");
    EXPECT_EQ(kept.result.At("hint").TextOr(""),
              "O pacote mesa_grande_2 esta na biblioteca: objects_create coloca o composto (o "
              "pivo e o da raiz do grupo).");
    EXPECT_EQ(Classe(library / "moveis" / "mesa_grande_2"), "composto");
    EXPECT_EQ(Object(root)->asset, "mesa");

    // Re-made in place with replace, the old one kept as a version, with a label of its own.
    o = Run("assets.compose", R"({"root":)" + std::to_string(root) +
                                  R"(,"id":"mesa_grande","replace":true,"label":"Refaz",)" +
                                  R"("folder":"outra","base_revision":)" + Revision() + "}");
    ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
    EXPECT_TRUE(o.result.At("planned").At("replaces").BoolOr(false));
    const Outcome remade = Finish(o.job);
    ASSERT_TRUE(remade.ok) << core::WriteJson(remade.error);
    EXPECT_TRUE(remade.result.At("package").At("replaced").BoolOr(false));
    EXPECT_GE(remade.result.At("package").At("version_saved").IntOr(0), 1);
    EXPECT_EQ(remade.result.At("package").At("folder").TextOr(""), shown);
    EXPECT_EQ(remade.result.At("label").TextOr(""), "Refaz");
    EXPECT_FALSE(fs::exists(library / "outra"));
}

TEST_F(ComposeTools, RefusalsReserveWriteAndStartNothing) {
    const std::string r = std::to_string(root);
    const std::string now = Revision();
    // One past the current revision, a number the document has not reached. The cases below are
    // all refused and leave the revision alone, so both numbers stay right for the whole loop.
    const std::string above = std::to_string(world.document.revision + 1);
    // An empty hint also matches a refusal that carries no hint at all, because the check reads it
    // with an empty fallback.
    struct Case {
        std::string args, code, message, hint;
    };
    const std::vector<Case> cases = {
        {R"({"root":)" + r + "}", "invalid_argument",
         "base_revision e obrigatoria para trocar o grupo pelo composto (swap).",
         "Leia com world_info ou objects_get e passe a revision que recebeu; com swap: false so "
         "o pacote e criado."},
        {R"({"root":)" + r + R"(,"swap":false,"base_revision":)" + above + "}", "invalid_argument",
         "base_revision " + above + " e maior que a revisao atual (" + now + ").", ""},
        {R"({"root":999,"base_revision":)" + now + "}", "invalid_argument",
         "O objeto 999 nao existe.", ""},
        {R"({"root":)" + r + R"(,"swap":false,"folder":"Pasta"})", "invalid_argument",
         "folder precisa ser um nome de pasta com letras minusculas, numeros e _ (ate 48).", ""},
        {R"({"root":)" + r + R"(,"swap":false,"id":"Mesa"})", "invalid_argument",
         "id Mesa invalido: use letras minusculas, numeros e _ (ate 48).", ""},
        {R"({"root":)" + r + R"(,"swap":false,"id":"mesa"})", "invalid_argument",
         "Ja existe um pacote mesa na biblioteca.",
         "Escolha outro id, ou replace: true para refazer um composto (a versao anterior fica "
         "guardada)."},
        {R"({"root":)" + r + R"(,"swap":false,"id":"mesa","replace":true})", "invalid_argument",
         "O pacote mesa nao e um composto (ou um job ainda vai publica-lo): replace so refaz um "
         "composto.",
         ""},
    };
    const std::uint64_t counter = service->ingestCounter;
    for (const Case& c : cases) {
        const Outcome o = Run("assets.compose", c.args);
        EXPECT_EQ(Code(o), c.code) << c.args;
        EXPECT_EQ(Message(o), c.message) << c.args;
        EXPECT_EQ(o.error.At("hint").TextOr(""), c.hint) << c.args;
    }
    // Relies on the first row being the one without base_revision; keep it first when adding
    // cases.
    EXPECT_EQ(core::WriteJson(Run("assets.compose", cases[0].args).error.At("details")),
              R"({"field":"base_revision"})");

    // Another author moved the lamp after the revision the agent read.
    const std::string read = Revision();
    core::Scene next = world.document.scene;
    for (core::SceneObject& o : next.objects) {
        if (o.id == lamp) o.x = 3.0f;
    }
    PersonApplies(std::move(next));
    Outcome o =
        Run("assets.compose", R"({"root":)" + r + R"(,"swap":false,"base_revision":)" + read + "}");
    EXPECT_EQ(Code(o), "conflict");
    EXPECT_EQ(Message(o), "1 objeto(s) do grupo mudaram depois da revisao " + read +
                              " por outro autor; nada foi feito.");
    EXPECT_EQ(o.error.At("hint").TextOr(""), "Releia o grupo e decida de novo.");
    EXPECT_EQ(core::WriteJson(o.error.At("details")),
              R"({"elements":["objeto )" + std::to_string(lamp) + R"("],"base_revision":)" + read +
                  R"(,"current":)" + Revision() + "}");
    // The current revision never conflicts.
    o = Run("assets.compose", R"({"root":)" + r + R"(,"swap":false,"base_revision":)" + Revision() +
                                  R"(,"id":"agora"})");
    EXPECT_TRUE(o.ok) << core::WriteJson(o.error);
    // An id a running job will publish cannot be re-made.
    const Outcome reserved =
        Run("assets.compose", R"({"root":)" + r + R"(,"swap":false,"id":"agora","replace":true})");
    EXPECT_EQ(Message(reserved),
              "O pacote agora nao e um composto (ou um job ainda vai "
              "publica-lo): replace so refaz um composto.");
    ASSERT_TRUE(Finish(o.job).ok);

    // Ten requests were refused: the seven cases, the repeated first one, the conflict and the
    // reserved id. The counter moved by one, for "agora" alone.
    EXPECT_EQ(service->ingestCounter, counter + 1);
    // The accepted job used an explicit id, so a folder with the derived id could only come from a
    // refused request.
    EXPECT_FALSE(fs::exists(library / "compostos" / "mesa_grande"));
}

TEST_F(ComposeTools, CancelStoppedAiHeldGestureAndAGroupChangedDuringTheBake) {
    // Used for three requests in a row. Its base_revision stays current because the first two jobs
    // end without touching the document.
    const std::string args =
        R"({"root":)" + std::to_string(root) + R"(,"base_revision":)" + Revision() + "}";
    const core::Scene before = world.document.scene;

    // A cancel ends the job cancelled; nothing is published or swapped.
    Outcome o = Run("assets.compose", args);
    ASSERT_TRUE(o.ok);
    ASSERT_TRUE(Run("jobs.cancel", R"({"job_id":)" + std::to_string(o.job) + "}").ok);
    EXPECT_EQ(Code(Finish(o.job)), "cancelled");
    EXPECT_FALSE(fs::exists(library / "compostos"));
    EXPECT_EQ(world.document.scene.objects.size(), before.objects.size());

    // The person stops the AI during the bake: nothing is published.
    o = Run("assets.compose", args);
    ASSERT_TRUE(o.ok);
    host.ai = false;
    Outcome stopped = Finish(o.job);
    EXPECT_EQ(Code(stopped), "cancelled");
    EXPECT_EQ(Message(stopped),
              "A pessoa parou a IA antes de publicar; a biblioteca e o mundo nao mudaram.");
    EXPECT_FALSE(fs::exists(library / "compostos"));
    // Switched back on before the next request, or that job would end cancelled in the same way.
    host.ai = true;

    // A held gesture holds the publication until it ends. (The ended jobs
    // may still hold their id until the sweep: read the one planned.)
    o = Run("assets.compose", args);
    ASSERT_TRUE(o.ok);
    const std::string id = o.result.At("planned").At("id").TextOr("");
    host.gesture = true;
    // Frames keep running for at least half a second, so the job has every chance to publish and
    // what holds it back is the gesture, not a lack of frames.
    for (int i = 0; i < 100; ++i) {
        service->Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(Ended(o.job));
    EXPECT_FALSE(fs::exists(library / "compostos"));
    // Meanwhile the person renames the lamp: the package goes in, the group stays.
    core::Scene next = world.document.scene;
    for (core::SceneObject& obj : next.objects) {
        if (obj.id == lamp) obj.name = "Abajur";
    }
    PersonApplies(std::move(next));
    host.gesture = false;
    const Outcome done = Finish(o.job);
    ASSERT_TRUE(done.ok) << core::WriteJson(done.error);
    EXPECT_TRUE(done.result.At("package").At("registered").BoolOr(false));
    EXPECT_FALSE(done.result.At("swapped").BoolOr(true));
    const std::string note = done.result.At("swap_error").TextOr("");
    EXPECT_NE(note.find("mudou"), std::string::npos) << note;
    // The expected ending is 27 characters long. The length check comes first because on a shorter
    // note the unsigned subtraction would wrap and substr would throw; the whole note is then
    // compared and shown.
    EXPECT_EQ(note.size() >= 27 ? note.substr(note.size() - 27) : note,
              "; o grupo ficou como estava");
    EXPECT_EQ(Classe(library / "compostos" / id), "composto");
    EXPECT_EQ(Object(root)->asset, "mesa");
    EXPECT_NE(Object(chair), nullptr);

    // Publishing without a swap waits for the gesture as well: the library
    // change would end the person's drag where it stands.
    o = Run("assets.compose",
            R"({"root":)" + std::to_string(root) + R"(,"swap":false,"id":"solto"})");
    ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
    host.gesture = true;
    for (int i = 0; i < 100; ++i) {
        service->Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(Ended(o.job));
    // The compostos folder exists by now from the job before, so the check looks for this
    // package's own folder.
    EXPECT_FALSE(fs::exists(library / "compostos" / "solto"));
    host.gesture = false;
    ASSERT_TRUE(Finish(o.job).ok);
    EXPECT_EQ(Classe(library / "compostos" / "solto"), "composto");
}

TEST_F(ComposeTools, DerivedIdsCountUpPastReservedOnesAndAFullTableFreesTheIdAtOnce) {
    // A name's id is at most 40 letters; taken, the next is it and "_2".
    const std::string name(46, 'c');
    const std::string id(40, 'c');
    core::Scene next = world.document.scene;
    for (core::SceneObject& o : next.objects) {
        if (o.id == root) o.name = name;
    }
    PersonApplies(std::move(next));
    const std::string args = R"({"root":)" + std::to_string(root) + R"(,"swap":false})";
    Outcome o = Run("assets.compose", args);
    ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
    EXPECT_EQ(o.result.At("planned").At("id").TextOr(""), id);
    // While the first job runs its id is reserved too.
    const Outcome second = Run("assets.compose", args);
    ASSERT_TRUE(second.ok) << core::WriteJson(second.error);
    EXPECT_EQ(second.result.At("planned").At("id").TextOr(""), id + "_2");
    ASSERT_TRUE(Finish(o.job).ok);
    ASSERT_TRUE(Finish(second.job).ok);
    EXPECT_EQ(Classe(library / "compostos" / (id + "_2")), "composto");

    // Four swapping composes held by the person's gesture fill the job table;
    // a fifth is refused and its id is not left reserved.
    host.gesture = true;
    core::HistoryMeta agent;
    agent.author = core::HistoryMeta::Author::Agent;
    agent.client = "ia";
    std::vector<std::uint64_t> held;
    // All four requests name the same group and are accepted, since the group is still unchanged
    // at this point; which of them gets it is settled when the swaps run.
    for (int i = 0; i < 4; ++i) {
        const Outcome started = service->AssetsCompose(
            Parse(R"({"root":)" + std::to_string(root) + R"(,"id":"fila_)" + std::to_string(i) +
                  R"(","base_revision":)" + Revision() + "}"),
            agent);
        ASSERT_TRUE(started.ok) << core::WriteJson(started.error);
        held.push_back(started.job);
    }
    // Taken after the fourth start, so job-<counter> is the staging folder of fila_3 and
    // job-<counter + 1> the one a fifth job would have used. The first must exist and the second
    // must not.
    const std::uint64_t counter = service->ingestCounter;
    const Outcome refused = service->AssetsCompose(
        Parse(R"({"root":)" + std::to_string(root) + R"(,"id":"quinto","swap":false})"), agent);
    EXPECT_EQ(Code(refused), "limit_exceeded");
    EXPECT_EQ(service->KnownForIngest().count("quinto"), 0u);
    EXPECT_EQ(service->KnownForIngest().count("fila_3"), 1u);
    EXPECT_FALSE(fs::exists(staging / ("job-" + std::to_string(counter + 1))));
    EXPECT_TRUE(fs::exists(staging / ("job-" + std::to_string(counter))));
    // Just the four held jobs: the refused one added no entry, and the two finished at the start
    // of the test have been swept.
    EXPECT_EQ(service->ingests.size(), 4u);
    host.gesture = false;
    // Counts the swaps without fixing which job makes one, so the test does not depend on the
    // order in which the held jobs go on.
    int swapped = 0;
    for (std::uint64_t job : held) {
        const Outcome done = Finish(job);
        ASSERT_TRUE(done.ok) << core::WriteJson(done.error);
        swapped += done.result.At("swapped").BoolOr(false) ? 1 : 0;
    }
    // The first swap takes the group; the others find it gone and only publish.
    EXPECT_EQ(swapped, 1);
}

TEST_F(ComposeTools, TheEditorsComposeSwapsWithTheDefaultLabel) {
    // Starts out as a success, so the message checked below must have been written by the call. A
    // return of 0 means that no job was started.
    Outcome failure = Outcome::Success();
    EXPECT_EQ(service->ComposeFromEditor(999, failure), 0u);
    EXPECT_EQ(Message(failure), "O objeto 999 nao existe.");

    // The marker text shows that the outcome argument is left alone when the job starts; it is
    // written on refusal.
    Outcome untouched = Outcome::Success(Json::Text("antes"));
    const std::uint64_t job = service->ComposeFromEditor(root, untouched);
    ASSERT_NE(job, 0u);
    EXPECT_EQ(untouched.result.TextOr(""), "antes");
    // The person's own compose does not stop with the AI.
    host.ai = false;
    const Outcome done = Finish(job);
    ASSERT_TRUE(done.ok) << core::WriteJson(done.error);
    EXPECT_TRUE(done.result.At("swapped").BoolOr(false));
    // The editor's call passes no label, so this is the default one. Its 3 counts the root along
    // with the two pieces that disappear.
    EXPECT_EQ(done.result.At("label").TextOr(""), "Juntar 3 pecas em mesa_grande");
    EXPECT_EQ(Object(root)->asset, "mesa_grande");
    EXPECT_EQ(Object(lamp), nullptr);
}

}  // namespace
}  // namespace quorin::authoring::test
