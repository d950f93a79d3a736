/*
 * Drives the authoring service through its operations as clients would, with JSON arguments, a
 * client name and sometimes a request id, and checks both the answer and the document behind it. A
 * mutation is tried on a draft and reaches the document as a single step, so the tests compare the
 * revision before and after: one more on success, the same on refusal. The history then decides
 * whether a base revision, an undo, a revert or a restore is allowed for that caller. Some tests
 * change the document directly, which stands for the person working in the editor.
 */
#include "authoring/service/core/authoring_service.h"

#include <gtest/gtest.h>

#include "core/scene/scene_format.h"
#include "tests/authoring/service/service_fixture.h"

namespace quorin::authoring {
namespace {

using core::Json;
using test::Parse;
using test::ServiceTest;

// Lists the keys in the order they are stored, so the comparisons below also fix the order in
// which clients see the fields.
std::vector<std::string> Keys(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.members) keys.push_back(key);
    return keys;
}

// A default outcome is neither a success nor an error: ok is false and the error is null. Hint and
// details appear in the body only when they were given.
TEST(Outcome, FailureBodiesAndDefaults) {
    const Outcome none;
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.job, 0u);
    EXPECT_FALSE(none.wait);
    EXPECT_EQ(none.result.type, Json::TypeObject);
    EXPECT_EQ(none.error.type, Json::TypeNull);
    const Outcome bare = Outcome::Failure("not_found", "Nada.");
    EXPECT_EQ(Keys(bare.error), (std::vector<std::string>{"code", "message"}));
    EXPECT_EQ(bare.result.type, Json::TypeObject);
    const Outcome full = Outcome::Failure("conflict", "Ja mudou.", "Releia.", Json::Object());
    EXPECT_EQ(Keys(full.error), (std::vector<std::string>{"code", "message", "hint", "details"}));
}

// Covers what a host answers when it overrides nothing: no quality settings, no opening of maps,
// no capture. The calls without an answer must also not count as document changes.
TEST(AuthoringHostDefaults, AnswerAsAHostWithoutRenderer) {
    test::FakeHost host;
    EXPECT_FALSE(host.Quality().available);
    std::string message;
    EXPECT_FALSE(host.SetQuality(core::QualityLevel::desempenho, false, message));
    EXPECT_EQ(message, "Sem editor com renderizador.");
    EXPECT_EQ(host.Open("x.scene", false).message, "Este host nao abre mapas.");
    EXPECT_EQ(host.Capture(AuthoringHost::CaptureRequest()).message,
              "Este editor nao desenha (sem GPU): inspect_capture nao esta disponivel aqui.");
    host.Focus(1.0f, 2.0f);
    host.LibraryChanged();
    EXPECT_EQ(host.changes, 0);
}

TEST_F(ServiceTest, DispatchRefusesUnknownOperationsAndBadArguments) {
    // editor.list is refused in the same way as an invented name, so the service does not take it
    // for one of its own operations.
    for (const char* op : {"nao.existe", "editor.list"}) {
        const Outcome o = Run(op, "{}");
        EXPECT_EQ(Code(o), "unsupported");
        EXPECT_EQ(Message(o), std::string("O editor nao conhece a operacao ") + op + ".");
        EXPECT_EQ(o.error.At("hint").TextOr(""), "Atualize quorin_mcp e o editor juntos.");
    }
    // The arguments are an array where an object is needed. The error still names the first field
    // it could not read and gives the reason.
    const Outcome bad = service->Execute("objects.get", Json::Array(), CallContext{"ia", ""});
    EXPECT_EQ(Code(bad), "invalid_argument");
    // rfind with position 0 tests for a prefix, since the rest of the message is the reader's own
    // wording.
    EXPECT_EQ(Message(bad).rfind("Argumento invalido em ids: ", 0), 0u) << Message(bad);
    // The hint uses the tool's name, with an underscore, where the operation has a dot.
    EXPECT_EQ(bad.error.At("hint").TextOr(""), "Confira o inputSchema de objects_get.");
    EXPECT_EQ(Keys(bad.error.At("details")), (std::vector<std::string>{"field", "reason"}));
    // assets.compose is dispatched to its own handler, which plans the group.
    const std::string compose = R"({"root":77,"base_revision":)" + std::to_string(Revision()) + "}";
    // The message can only come from the handler that looks for the root object, which shows that
    // the call was routed there.
    EXPECT_EQ(Message(Run("assets.compose", compose)), "O objeto 77 nao existe.");
    // A mutation the catalogue routes to a draft but no edit handles.
    ToolSpec orphan = *FindOperation("roads.delete");
    // A real entry is copied and renamed so that it gets past the lookup. MutateDraft is called
    // directly, as Execute would already refuse the name.
    orphan.operation = "roads.fundir";
    EXPECT_EQ(Message(service->MutateDraft(orphan, Parse(R"({"ids":[1]})"), core::HistoryMeta())),
              "A operacao roads.fundir nao altera o documento por rascunho.");
}

TEST_F(ServiceTest, CreateIsOneStepWithTheCallersAuthorship) {
    const std::uint64_t before = Revision();
    // The second object names the first as its parent through ref, because the id does not exist
    // yet when the request is written.
    const Outcome o =
        Run("objects.create", R"({"objects":[{"asset":"caixa","x":1,"z":2,"ref":"a"},)"
                              R"({"asset":"pedra","x":3,"z":4,"parent_ref":"a","y":0.5}],)"
                              R"("label":"Duas caixas","group":"g1"})");
    ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
    // Two objects but one revision and one notice to the host: the whole request is one undoable
    // step.
    EXPECT_EQ(Revision(), before + 1);
    EXPECT_EQ(host.changes, 1);
    EXPECT_EQ(Keys(o.result),
              (std::vector<std::string>{"created", "changed", "transaction", "label", "objects"}));
    // The ref is echoed only for the object that had one, so the caller can match its names to the
    // new ids.
    EXPECT_EQ(core::WriteJson(o.result.At("created")), R"([{"id":1,"ref":"a"},{"id":2}])");
    EXPECT_EQ(o.result.At("label").TextOr(""), "Duas caixas");
    const Json& objects = o.result.At("objects");
    ASSERT_EQ(objects.items.size(), 2u);
    EXPECT_EQ(objects[1].At("parent").IntOr(0), 1);
    // A child's height is relative to its parent unless told otherwise.
    EXPECT_EQ(objects[1].At("local").At("y_mode").TextOr(""), "parent_space");
    // The rev of a new object is the revision its step produced, which the caller can send back as
    // if_rev.
    EXPECT_EQ(objects[0].At("rev").IntOr(0), static_cast<std::int64_t>(Revision()));
    EXPECT_FALSE(objects[0].Has("children"));

    const Outcome list = Run("history.list", "{}");
    ASSERT_TRUE(list.ok);
    const Json& t = list.result.At("transactions")[0];
    EXPECT_EQ(t.At("author").TextOr(""), "agent");
    EXPECT_EQ(t.At("client").TextOr(""), "ia");
    EXPECT_EQ(t.At("group").TextOr(""), "g1");
    // The two fallbacks differ, 0 and -1, so a field missing on both sides fails instead of
    // comparing equal.
    EXPECT_EQ(t.At("id").IntOr(0), o.result.At("transaction").IntOr(-1));
    EXPECT_EQ(t.At("kind").TextOr(""), "change");
    EXPECT_EQ(core::WriteJson(t.At("touched")), R"(["objeto 1","objeto 2"])");
    EXPECT_EQ(list.result.At("undo").At("client").TextOr(""), "ia");

    // Refusals of the object fields, each leaving the document alone.
    const struct {
        const char* args;
        const char* code;
        const char* message;
    } refusals[] = {
        {R"({"objects":[{"asset":"nada","x":0,"z":0}]})", "not_found",
         "O asset nada nao esta na biblioteca."},
        {R"({"objects":[{"asset":"caixa","x":0,"z":0,"parent_ref":"b","ref":"b"}]})",
         "invalid_argument",
         "parent_ref b nao e o ref de nenhum objeto criado antes neste pedido."},
        {R"({"objects":[{"asset":"caixa","x":0,"z":0,"ref":"b"},{"asset":"caixa","x":0,"z":0,"ref":"b"}]})",
         "invalid_argument", "O ref b ja foi usado neste pedido."},
        {R"({"objects":[{"asset":"caixa","x":0,"z":0,"parent":99}]})", "not_found",
         "O pai 99 nao existe."},
        {R"({"objects":[{"asset":"caixa","x":0,"z":0,"parent":1,"y_mode":"absolute"}]})",
         "invalid_argument", "y_mode absolute so vale para objetos sem pai."},
        {R"({"objects":[{"asset":"caixa","x":0,"z":0,"tint_hex":"#12345g"}]})", "invalid_argument",
         "tint_hex e uma cor \"#rrggbb\"."},
        {R"({"objects":[{"asset":"caixa","x":0,"z":0,"friction":5}]})", "invalid_argument",
         "O objeto ficaria invalido: atrito e quique vao de 0 a 1."},
        {R"({"objects":[{"asset":"caixa","x":0,"z":0,"y":40}]})", "invalid_argument", nullptr},
    };
    // The last row has no message because only its code is checked.
    for (const auto& r : refusals) {
        const Outcome f = Run("objects.create", r.args);
        EXPECT_EQ(Code(f), r.code) << r.args;
        if (r.message) {
            EXPECT_EQ(Message(f), r.message) << r.args;
        }
    }
    // This object passes the checks of its own fields, and the draft as a whole is refused. It is
    // called object 3: ids 1 and 2 are in use, and the refused requests above used up none.
    EXPECT_EQ(Message(Run("objects.create", R"({"objects":[{"asset":"caixa","x":500,"z":0}]})")),
              "A alteracao deixaria o mapa invalido: o objeto 3 fica fora da area jogavel do mapa. "
              "Nada foi aplicado.");
    EXPECT_EQ(Revision(), before + 1);
}

// Angles come in as degrees and are stored as radians within half a turn: 270 becomes -90, and
// -180 becomes +180, so that each direction has one form. The roll of 1e30 must come out finite
// and in range as well.
TEST_F(ServiceTest, ObjectFieldsConvertAnglesColoursAndScale) {
    const Outcome o = Run("objects.create",
                          R"({"objects":[{"asset":"caixa","x":0,"z":0,"yaw":270,"pitch":-180,)"
                          R"("roll":1e30,"scale":2,"scale_xyz":{"y":3},"tint_hex":"#FFffFF"}]})");
    ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
    const core::SceneObject& made = world.document.scene.objects.back();
    EXPECT_NEAR(made.yaw, -1.5707964f, 1e-5f);
    EXPECT_EQ(made.pitch, 3.1415927f);
    EXPECT_TRUE(std::isfinite(made.roll));
    EXPECT_LE(std::fabs(made.roll), 3.1415927f);
    // scale sets the three axes first and scale_xyz then replaces only those it names, so x stays
    // 2 and y becomes 3.
    EXPECT_EQ(made.scaleX, 2.0f);
    EXPECT_EQ(made.scaleY, 3.0f);
    EXPECT_EQ(made.tint[0], 1.0f);
    EXPECT_EQ(made.tint[2], 1.0f);
    // Copied now because made refers into the scene, which the update below replaces.
    const int id = made.id;
    const Outcome turned =
        Run("objects.update", R"({"updates":[{"id":)" + std::to_string(id) +
                                  R"(,"yaw":170,"rotate_by":{"yaw":90}}],"base_revision":)" +
                                  std::to_string(Revision()) + "}");
    ASSERT_TRUE(turned.ok) << core::WriteJson(turned.error);
    // The absolute yaw is set before the relative turn is added: 170 + 90 = 260, which wraps to
    // -100.
    EXPECT_NEAR(world.document.Find(id)->yaw * 180.0f / 3.1415927f, -100.0f, 1e-3f);
    EXPECT_NEAR(turned.result.At("objects")[0].At("local").At("yaw").number, -100.0, 1e-3);
}

TEST_F(ServiceTest, UpdateChecksBaseLocksAndObjectRevisions) {
    const int id = Create(0, 0);
    const std::uint64_t made = Revision();
    // Leaves out base_revision unless a test adds it in extra, so the missing case can be tried as
    // well.
    auto update = [&](const std::string& items, const std::string& extra = "") {
        return Run("objects.update", R"({"updates":[)" + items + "]" + extra + "}");
    };
    // The object is left open on purpose; each use appends its fields and the closing brace.
    const std::string item = R"({"id":)" + std::to_string(id);
    Outcome o = update(item + R"(,"name":"a"})");
    EXPECT_EQ(Message(o),
              "base_revision e obrigatoria para alterar objetos (ou if_rev em cada um).");
    EXPECT_EQ(core::WriteJson(o.error.At("details")), R"({"field":"base_revision"})");
    // The object's rev is the one from its creation, so 0 does not match. The error carries the
    // current rev, which lets the caller try again.
    o = update(item + R"(,"if_rev":0,"name":"a"})");
    EXPECT_EQ(Code(o), "stale_revision");
    EXPECT_EQ(o.error.At("details").At("rev").IntOr(0), static_cast<std::int64_t>(made));
    // A matching if_rev on the item takes the place of base_revision.
    EXPECT_TRUE(update(item + R"(,"if_rev":)" + std::to_string(made) + R"(,"name":"a"})").ok);
    // Nothing changes: changed false, no step, no objects list.
    o = update(item + R"(,"name":"a"})", R"(,"base_revision":)" + std::to_string(Revision()));
    ASSERT_TRUE(o.ok);
    // An update to the values already held succeeds but makes no step, so the answer has no
    // transaction.
    EXPECT_EQ(core::WriteJson(o.result),
              R"({"updated":[)" + std::to_string(id) + R"(],"changed":false})");
    o = update(R"({"id":77,"name":"x"})", R"(,"base_revision":)" + std::to_string(Revision()));
    EXPECT_EQ(Message(o), "O objeto 77 nao existe.");
    EXPECT_EQ(o.error.At("details").At("field").TextOr(""), "updates[0].id");
    // Locking goes through an ordinary update, as the object is not yet locked at that point.
    EXPECT_TRUE(
        update(item + R"(,"locked":true})", R"(,"base_revision":)" + std::to_string(Revision()))
            .ok);
    // The if_rev is wrong too, but the lock is reported: it is checked before the revision.
    o = update(item + R"(,"if_rev":999,"name":"b"})");
    EXPECT_EQ(Code(o), "locked");
    EXPECT_EQ(Message(o), "O objeto " + std::to_string(id) + " esta travado.");
}

TEST_F(ServiceTest, RequestIdsReplayPerClientAndOnlySuccesses) {
    // wait_ms differs between the two calls and they still count as the same request, so it is
    // left out when the arguments are compared.
    const std::string args = R"({"objects":[{"asset":"caixa","x":1,"z":1}],"wait_ms":100})";
    const Outcome first = Run("objects.create", args, "ia", "r1");
    ASSERT_TRUE(first.ok);
    const std::uint64_t after = Revision();
    const Outcome again =
        Run("objects.create", R"({"objects":[{"asset":"caixa","x":1,"z":1}],"wait_ms":900})", "ia",
            "r1");
    EXPECT_TRUE(again.result.At("replayed").BoolOr(false));
    EXPECT_EQ(again.result.At("transaction").IntOr(0), first.result.At("transaction").IntOr(-1));
    EXPECT_EQ(Revision(), after);
    // The mark is put on the answer and not on the stored outcome.
    EXPECT_FALSE(service->remembered.begin()->second.outcome.result.Has("replayed"));
    // The same id with other arguments is an error; returning the old answer would hide that the
    // new request was never carried out.
    const Outcome other =
        Run("objects.create", R"({"objects":[{"asset":"pedra","x":1,"z":1}]})", "ia", "r1");
    EXPECT_EQ(Message(other), "Este request_id ja foi usado com outros argumentos.");
    // Ids belong to a client, so r1 from another client is a new request and adds a step.
    EXPECT_TRUE(Run("objects.create", args, "outra", "r1").ok);
    EXPECT_EQ(Revision(), after + 1);

    // A failure is not remembered: the same id runs again once it can succeed.
    const std::string stale = R"({"updates":[{"id":1,"name":"n"}],"base_revision":99})";
    // The base of 99 is ahead of the document, which makes it an invalid argument and not a stale
    // one.
    EXPECT_EQ(Code(Run("objects.update", stale, "ia", "r2")), "invalid_argument");
    // The key is the client, a separator character and the request id; the separator keeps two
    // different pairs from running together into one key.
    EXPECT_FALSE(service->remembered.count(std::string("ia\x1fr2")));

    // AI stopped wins over the replay.
    host.ai = false;
    // r1 is still remembered, but the stop is checked first, so not even an earlier answer is
    // given. Reading goes on working, as the next call shows.
    const Outcome stopped = Run("objects.create", args, "ia", "r1");
    EXPECT_EQ(Code(stopped), "editor_busy");
    EXPECT_EQ(stopped.error.At("details").At("reason").TextOr(""), "ai_stopped");
    EXPECT_TRUE(Run("objects.get", R"({"ids":[1]})").ok);
    host.ai = true;
    host.gesture = true;
    const Outcome held = Run("objects.create", args, "ia", "r9");
    // While the person is in the middle of a gesture, the call gets neither a success nor an
    // error, only wait, which asks for it to be tried again later.
    EXPECT_TRUE(held.wait);
    EXPECT_FALSE(held.ok);
    EXPECT_EQ(held.error.type, Json::TypeNull);
    host.gesture = false;

    // 512 answers stay; the 513th evicts the oldest.
    for (int i = 0; i < 512; ++i) {
        // The name stays the same and the request id changes, so each turn adds one remembered
        // answer and pushes older ones out.
        ASSERT_TRUE(Run("history.checkpoint", R"({"name":"p"})", "ia", "c" + std::to_string(i)).ok);
    }
    EXPECT_EQ(service->remembered.size(), 512u);
    EXPECT_FALSE(service->remembered.count(std::string("ia\x1fr1")));
    // Once forgotten, the id counts as new and the creation really runs again. A retry is
    // therefore recognised only while its answer is among the 512.
    EXPECT_FALSE(Run("objects.create", args, "ia", "r1").result.Has("replayed"));
}

TEST_F(ServiceTest, BaseRevisionsAheadStaleAndInConflict) {
    const int id = Create(0, 0);
    const std::uint64_t base = Revision();
    const std::string item =
        R"({"updates":[{"id":)" + std::to_string(id) + R"(,"name":"x"}],"base_revision":)";
    // A base one above the current revision cannot have been read from this document.
    Outcome o = Run("objects.update", item + std::to_string(base + 1) + "}");
    EXPECT_EQ(Message(o), "base_revision " + std::to_string(base + 1) +
                              " e maior que a revisao atual (" + std::to_string(base) + ").");

    // The person renames it; then a client based on the older revision conflicts.
    core::Scene renamed = world.document.scene;
    renamed.objects[0].name = "pessoa";
    // Applied to the document directly, without the service, as a change by the person would be.
    // The service notices it at its next call.
    ASSERT_TRUE(world.document.Apply(renamed, core::HistoryMeta()));
    o = Run("objects.update", item + std::to_string(base) + "}");
    ASSERT_EQ(Code(o), "conflict");
    EXPECT_EQ(Message(o), "1 elemento(s) desta alteracao mudaram depois da revisao " +
                              std::to_string(base) + " por outro autor; nada foi aplicado.");
    const Json& c = o.error.At("details").At("conflicts")[0];
    EXPECT_EQ(c.At("element").TextOr(""), "objeto " + std::to_string(id));
    // The person has no client, so only the author is written.
    EXPECT_EQ(core::WriteJson(c.At("by")), R"({"author":"user"})");
    EXPECT_EQ(c.At("label").TextOr(""), "Alterar 1 objeto");

    // Another client's change conflicts too; the caller's own never does.
    ASSERT_TRUE(Run("objects.update", item + std::to_string(Revision()) + "}", "outra").ok);
    // The base is the revision just before the other client's change, so that change counts as a
    // conflict.
    EXPECT_EQ(Code(Run("objects.update", R"({"updates":[{"id":)" + std::to_string(id) +
                                             R"(,"name":"outro"}],"base_revision":)" +
                                             std::to_string(Revision() - 1) + "}")),
              "conflict");
    EXPECT_TRUE(Run("objects.update", R"({"updates":[{"id":)" + std::to_string(id) +
                                          R"(,"name":"minha"}],"base_revision":)" +
                                          std::to_string(Revision()) + "}")
                    .ok);
    // The base is one behind here too, but the only step after it is the caller's own, so the
    // update passes.
    EXPECT_TRUE(Run("objects.update", R"({"updates":[{"id":)" + std::to_string(id) +
                                          R"(,"name":"de novo"}],"base_revision":)" +
                                          std::to_string(Revision() - 1) + "}")
                    .ok);

    // Two steps between looks: nothing before them can be vouched for.
    core::Scene s = world.document.scene;
    s.objects[0].x = 3.0f;
    ASSERT_TRUE(world.document.Apply(s, core::HistoryMeta()));
    s.objects[0].x = 4.0f;
    // The service sees the revision jump by two and cannot tell who changed what. The oldest
    // revision it answers for rises to the current one, so a base one below is stale, not in
    // conflict.
    ASSERT_TRUE(world.document.Apply(s, core::HistoryMeta()));
    o = Run("objects.update", item + std::to_string(Revision() - 1) + "}");
    EXPECT_EQ(Code(o), "stale_revision");
    EXPECT_EQ(o.error.At("details").At("oldest").IntOr(0), static_cast<std::int64_t>(Revision()));
}

TEST_F(ServiceTest, BatchesAreOneStepAndFailuresLeaveNothing) {
    const std::uint64_t before = Revision();
    // The second item uses the ref made by the first, so refs are shared across the batch and its
    // items run in order on one draft.
    Outcome o = Run(
        "batch.apply",
        R"({"ops":[{"tool":"objects_create","args":{"objects":[{"asset":"caixa","x":0,"z":0,"ref":"r"}]}},)"
        R"({"tool":"objects_create","args":{"objects":[{"asset":"pedra","x":0,"z":0,"parent_ref":"r"}]}}]})");
    ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
    EXPECT_EQ(Revision(), before + 1);
    // The caller gave no label, so one is made up for the step.
    EXPECT_EQ(Keys(o.result),
              (std::vector<std::string>{"results", "changed", "transaction", "label"}));
    EXPECT_EQ(o.result.At("results")[1].At("tool").TextOr(""), "objects_create");
    EXPECT_EQ(world.document.scene.objects[1].parent, world.document.scene.objects[0].id);

    const struct {
        // Each row is the second item after one that is valid. A row without message and details
        // is checked by its code and by the keys of its details only.
        const char* second;
        const char* message;
        const char* details;
    } failures[] = {
        {R"({"tool":"world_info","args":{}})",
         "Item 1 (world_info): A ferramenta world_info nao entra num lote.",
         R"({"item":1,"tool":"world_info"})"},
        {R"({"tool":"objects_create","args":{"editor_id":"e","label":"l","objects":[]}})",
         "Item 1 (objects_create): editor_id e do lote, nao de um item.",
         R"({"item":1,"tool":"objects_create"})"},
        {R"({"tool":"objects_create","args":{"objects":[]}})", nullptr, nullptr},
        {R"({"tool":"objects_create","args":{"objects":[{"asset":"nada","x":0,"z":0}]}})",
         "Item 1 (objects_create): O asset nada nao esta na biblioteca.",
         R"({"field":"objects[0].asset","asset":"nada","item":1,"tool":"objects_create"})"},
    };
    for (const auto& f : failures) {
        const Outcome bad = Run(
            "batch.apply",
            std::string(
                R"({"ops":[{"tool":"objects_create","args":{"objects":[{"asset":"caixa","x":1,"z":1}]}},)") +
                f.second + "]}");
        EXPECT_EQ(Code(bad), f.message ? Code(bad) : std::string("invalid_argument"));
        if (f.message) {
            EXPECT_EQ(Message(bad), f.message);
        }
        if (f.details) {
            // The details of the failing operation are kept, and the item's position and tool are
            // added after them.
            EXPECT_EQ(core::WriteJson(bad.error.At("details")), f.details);
        }
        if (!f.details) {
            EXPECT_EQ(Keys(bad.error.At("details")),
                      (std::vector<std::string>{"field", "reason", "item", "tool"}));
        }
        // The first item had succeeded on the draft, so an unchanged revision shows that it was
        // discarded along with the batch.
        EXPECT_EQ(Revision(), before + 1);
    }
}

TEST_F(ServiceTest, UndoRedoRevertAndRestoreTakeBackOnlyOwnWork) {
    const int a = Create(0, 0);
    // The latest step belongs to ia, and another client may not undo it. The message names the
    // author and label of that step.
    Outcome o = Run("history.undo", "{}", "outra");
    EXPECT_EQ(Code(o), "conflict");
    EXPECT_EQ(Message(o), "O passo mais recente nao e seu (agent: Criar 1 objeto).");
    o = Run("history.undo", "{}");
    ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
    EXPECT_EQ(world.document.scene.objects.size(), 0u);
    const Json undone = Run("history.list", "{}").result.At("transactions")[0];
    EXPECT_EQ(undone.At("kind").TextOr(""), "undo");
    EXPECT_EQ(undone.At("client").TextOr(""), "ia");
    EXPECT_EQ(undone.At("label").TextOr(""), "Desfazer: Criar 1 objeto");
    // An undo gets a transaction id of its own and is credited to the client that asked for it.
    EXPECT_EQ(undone.At("id").IntOr(0), o.result.At("transaction").IntOr(-1));
    EXPECT_EQ(Message(Run("history.redo", "{}", "outra")),
              "O passo a refazer nao e seu (agent: Criar 1 objeto).");
    ASSERT_TRUE(Run("history.redo", "{}").ok);
    EXPECT_EQ(Message(Run("history.redo", "{}")), "Nao ha o que refazer.");

    // A person's step on top: undo is refused, revert of the own step works.
    core::Scene s = world.document.scene;
    core::SceneObject extra = s.objects[0];
    // Takes the next id and moves the counter on, so the copy does not collide with the object it
    // was made from.
    extra.id = s.nextId++;
    s.objects.push_back(extra);
    ASSERT_TRUE(world.document.Apply(s, core::HistoryMeta()));
    // The person's step has neither client nor label, so the message shows only the author.
    EXPECT_EQ(Message(Run("history.undo", "{}")), "O passo mais recente nao e seu (user).");
    ASSERT_TRUE(Run("history.checkpoint", R"({"name":"antes"})").ok);
    const int b = Create(5, 5);
    const Json list = Run("history.list", R"({"limit":1})").result;
    const std::int64_t createB = list.At("transactions")[0].At("id").IntOr(0);
    // The cursor holds the id of the last transaction listed, and the next page continues with
    // older ones.
    EXPECT_EQ(list.At("next_cursor").TextOr(""), "a:" + std::to_string(createB));

    // Another client moves b: the revert of its creation conflicts.
    ASSERT_TRUE(Run("objects.update",
                    R"({"updates":[{"id":)" + std::to_string(b) + R"(,"x":6}],"base_revision":)" +
                        std::to_string(Revision()) + "}",
                    "outra")
                    .ok);
    const std::int64_t move =
        Run("history.list", R"({"limit":1})").result.At("transactions")[0].At("id").IntOr(0);
    // The creation can no longer be taken back alone, since doing so would also discard the later
    // change by the other client.
    o = Run("history.revert", R"({"transaction":)" + std::to_string(createB) + "}");
    ASSERT_EQ(Code(o), "conflict");
    EXPECT_EQ(core::WriteJson(o.error.At("details").At("elements")),
              R"(["objeto )" + std::to_string(b) + R"("])");
    ASSERT_TRUE(
        Run("history.revert", R"({"transaction":)" + std::to_string(move) + "}", "outra").ok);
    // With the move reverted by its own author, b is again as it was created, and the same revert
    // is now accepted.
    o = Run("history.revert", R"({"transaction":)" + std::to_string(createB) + "}");
    ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
    EXPECT_EQ(world.document.Find(b), nullptr);
    const std::int64_t revert = o.result.At("transaction").IntOr(0);
    // A reverted transaction remembers which one reverted it, so a second attempt is refused and
    // points there.
    o = Run("history.revert", R"({"transaction":)" + std::to_string(createB) + "}");
    EXPECT_EQ(Message(o), "A transacao " + std::to_string(createB) + " ja foi revertida pela " +
                              std::to_string(revert) + ".");
    // Revert of the revert brings b back as a third transaction.
    ASSERT_TRUE(Run("history.revert", R"({"transaction":)" + std::to_string(revert) + "}").ok);
    // The object returns under its old id, so references to b hold again.
    EXPECT_NE(world.document.Find(b), nullptr);
    EXPECT_EQ(Message(Run("history.revert", R"({"transaction":9999})")),
              "A transacao 9999 nao existe.");

    // Restore reverts the caller's own work since the checkpoint, as one step.
    const std::uint64_t before = Revision();
    // Since the checkpoint ia has created b, reverted that and reverted the revert, so b exists.
    // The restore takes this back in one step, and b is gone again.
    o = Run("history.restore", R"({"name":"antes"})");
    ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
    EXPECT_TRUE(o.result.At("changed").BoolOr(false));
    EXPECT_EQ(Revision(), before + 1);
    EXPECT_EQ(world.document.Find(b), nullptr);
    EXPECT_NE(world.document.Find(a), nullptr);
    // What remains is a and the person's copy, both older than the checkpoint.
    EXPECT_EQ(world.document.scene.objects.size(), 2u);
    // This client has done nothing since the checkpoint, so there is nothing to revert, and that
    // is a success without a step.
    o = Run("history.restore", R"({"name":"antes"})", "terceira");
    EXPECT_EQ(core::WriteJson(o.result), R"({"reverted":[],"changed":false})");
    EXPECT_EQ(Message(Run("history.restore", R"({"name":"x"})")),
              "Nenhum ponto marcado com o nome x.");
    EXPECT_EQ(core::WriteJson(Run("history.checkpoint", "{}").result.At("checkpoint").At("name")),
              "null");
}

// A restore leaves the caller's work as at the checkpoint, so the same restore
// right after it finds nothing to do, whatever the work since held: plain
// edits, a revert of an earlier restore, or a restore to a later checkpoint.
TEST_F(ServiceTest, ARestoreToTheSameCheckpointTwiceFindsNothingTheSecondTime) {
    // The scene's text without its id counter, which only grows: a restore
    // does not hand the ids of removed objects out again.
    const auto content = [this] {
        std::string text = core::SceneText(world.document.scene);
        // Cuts from the end of the first line to the end of the second, which removes the line
        // holding the counter and leaves the rest comparable.
        const std::size_t first = text.find('\n');
        return text.erase(first, text.find('\n', first + 1) - first);
    };
    struct Case {
        const char* name;
        std::vector<std::string> steps;  // "create", "move", "mark X", "restore X", "revert last"
    };
    const Case cases[] = {
        {"edits", {"create", "move"}},
        {"revert of a restore", {"create", "move", "restore antes", "revert last"}},
        {"restore to a later checkpoint",
         {"create", "mark meio", "create", "move", "restore meio"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets an empty document and a new service, so no transaction or checkpoint
        // carries over from the case before.
        world.document.Reset(core::Scene());
        service = std::make_unique<AuthoringService>(world, host);
        const int a = Create(0, 0);
        ASSERT_TRUE(Run("history.checkpoint", R"({"name":"antes"})").ok);
        const std::string atCheckpoint = content();
        std::int64_t last = 0;
        for (const std::string& step : c.steps) {
            Outcome o;
            if (step == "create") {
                o = Run("objects.create", R"({"objects":[{"asset":"pedra","x":3,"z":4}]})");
            } else if (step == "move") {
                o = Run("objects.update", R"({"updates":[{"id":)" + std::to_string(a) +
                                              R"(,"x":7}],"base_revision":)" +
                                              std::to_string(Revision()) + "}");
            } else if (step.rfind("mark ", 0) == 0) {
                o = Run("history.checkpoint", R"({"name":")" + step.substr(5) + R"("})");
            } else if (step.rfind("restore ", 0) == 0) {
                o = Run("history.restore", R"({"name":")" + step.substr(8) + R"("})");
            } else {
                o = Run("history.revert", R"({"transaction":)" + std::to_string(last) + "}");
            }
            ASSERT_TRUE(o.ok) << step << ": " << core::WriteJson(o.error);
            // Marking a checkpoint returns no transaction, so the previous id is kept. In the
            // second case, revert last therefore hits the restore just made.
            last = o.result.At("transaction").IntOr(last);
        }
        // The work must have left a difference, or the first restore would have nothing to do and
        // the case would prove nothing.
        ASSERT_NE(content(), atCheckpoint);

        Outcome first = Run("history.restore", R"({"name":"antes"})");
        ASSERT_TRUE(first.ok) << core::WriteJson(first.error);
        EXPECT_TRUE(first.result.At("changed").BoolOr(false));
        EXPECT_EQ(content(), atCheckpoint);
        const std::uint64_t revision = Revision();
        Outcome second = Run("history.restore", R"({"name":"antes"})");
        ASSERT_TRUE(second.ok) << core::WriteJson(second.error);
        EXPECT_EQ(core::WriteJson(second.result), R"({"reverted":[],"changed":false})");
        // The second restore must not add even an empty step, which would stand in the way of a
        // later undo.
        EXPECT_EQ(Revision(), revision);
        EXPECT_EQ(content(), atCheckpoint);
        // The first restore's step keeps its record and links.
        const Json newest = Run("history.list", R"({"limit":1})").result.At("transactions")[0];
        EXPECT_EQ(newest.At("label").TextOr(""), "Voltar a antes");
        EXPECT_EQ(newest.At("id").IntOr(0), first.result.At("transaction").IntOr(-1));
        for (const Json& id : first.result.At("reverted").items) {
            // A page starts below the id in its cursor, so asking from id + 1 with a limit of 1
            // returns exactly that transaction.
            const Json listed =
                Run("history.list",
                    R"({"cursor":"a:)" + std::to_string(id.IntOr(0) + 1) + R"(","limit":1})")
                    .result.At("transactions")[0];
            EXPECT_EQ(listed.At("reverted_by").IntOr(0), first.result.At("transaction").IntOr(-1));
        }
    }
}

// The service notes who asked before it calls the document. If the document refuses, that note has
// to go, or the next undo by the person would be credited to the client.
TEST_F(ServiceTest, ARefusedUndoWithdrawsItsAttribution) {
    Create(0, 0);
    core::HistoryMeta step;
    // The step is presented as ia's own, so the ownership check passes and the refusal comes from
    // the document itself.
    step.author = core::HistoryMeta::Author::Agent;
    step.client = "ia";
    core::DocumentHooks hooks;
    // Hands out a pointer to step, which therefore has to outlive the hooks; they are removed
    // again before the test ends.
    hooks.stepMeta = [&](bool) { return &step; };
    // Stands for a document that refuses the step.
    hooks.undoRedo = [](bool) { return false; };
    world.document.hooks = hooks;
    const Outcome o = Run("history.undo", "{}");
    EXPECT_EQ(Message(o), "O documento recusou o passo.");
    EXPECT_FALSE(service->history.pending.has_value());
    world.document.hooks.reset();
    // The person's own undo is then recorded as the person's.
    ASSERT_TRUE(world.document.Undo());
    // Lets the service look at the document outside of a request, so that the person's undo is
    // recorded.
    service->Frame();
    EXPECT_FALSE(IsAgent(service->history.transactions.back().meta));
}

TEST_F(ServiceTest, CellRefusalGuardsEveryChange) {
    // The check gets the document and the changed scene before anything is applied. A text means
    // refusal with that reason, and an empty string lets the change through. Here the first object
    // passes and the second does not.
    service->cell_check = [](const core::SceneDocument&, const core::Scene& changed) {
        return changed.objects.size() > 1 ? std::string("a celula 0_0 passaria de 1 objetos")
                                          : std::string();
    };
    Create(0, 0);
    const std::uint64_t before = Revision();
    const Outcome o = Run("objects.create", R"({"objects":[{"asset":"caixa","x":2,"z":2}]})");
    EXPECT_EQ(Message(o),
              "A alteracao nao cabe nas celulas do mundo: a celula 0_0 passaria de 1 "
              "objetos. Nada foi aplicado.");
    EXPECT_EQ(o.error.At("details").At("reason").TextOr(""), "a celula 0_0 passaria de 1 objetos");
    EXPECT_NE(o.error.At("hint").TextOr("").find("600 objetos"), std::string::npos);
    EXPECT_EQ(Revision(), before);
}

TEST_F(ServiceTest, QueriesPageFilterAndView) {
    // Places objects at (0, 0), (3, 4) and (6, 8), at distances 0, 5 and 10 from the origin; the
    // filters below count on these.
    for (int i = 0; i < 3; ++i) Create(static_cast<float>(i * 3), static_cast<float>(i * 4));
    ASSERT_TRUE(
        Run("objects.create", R"({"objects":[{"asset":"caixa_alta","x":-5,"z":0,"name":"Torre"}]})")
            .ok);
    Outcome o = Run("objects.query", R"({"limit":2})");
    EXPECT_EQ(o.result.At("total").IntOr(0), 4);
    EXPECT_EQ(o.result.At("objects").items.size(), 2u);
    // The cursor is the last id given, and the next page starts after it. Total counts the matches
    // of the whole query, not of the page.
    EXPECT_EQ(o.result.At("next_cursor").TextOr(""), "a:2");
    o = Run("objects.query", R"({"limit":2,"cursor":"a:2"})");
    EXPECT_EQ(o.result.At("objects")[0].At("id").IntOr(0), 3);
    EXPECT_FALSE(o.result.Has("next_cursor"));
    // Worth tracing are the limits. With a radius of 5, (3, 4) and (-5, 0) lie exactly on the edge
    // and still count, which makes 3. The bounds also include their edges and catch (0, 0) and
    // (-5, 0). Without a star the asset must match in full, so caixa leaves out caixa_alta, and
    // parent 0 means no parent.
    const struct {
        const char* args;
        int total;
    } filters[] = {
        {R"({"asset":"caixa*"})", 4},
        {R"({"asset":"caixa"})", 3},
        {R"({"asset":"*"})", 4},
        {R"({"name":"TORRE"})", 1},
        {R"({"parent":0})", 4},
        {R"({"parent":1})", 0},
        {R"({"near":{"x":0,"z":0,"radius":5}})", 3},
        {R"({"bounds":{"min_x":-6,"min_z":-1,"max_x":0,"max_z":0}})", 2},
    };
    for (const auto& f : filters) {
        EXPECT_EQ(Run("objects.query", f.args).result.At("total").IntOr(-1), f.total) << f.args;
    }
    o = Run("objects.query", R"({"bounds":{"min_x":10,"min_z":0,"max_x":5,"max_z":1}})");
    EXPECT_EQ(Message(o), "bounds com minimo maior que maximo.");

    o = Run("objects.get", R"({"ids":[1,99,1]})");
    // A repeated id is answered twice, and an unknown one goes to missing without failing the
    // call.
    ASSERT_EQ(o.result.At("objects").items.size(), 2u);
    EXPECT_EQ(core::WriteJson(o.result.At("missing")), "[99]");
    const Json& view = o.result.At("objects")[0];
    EXPECT_EQ(Keys(view),
              (std::vector<std::string>{"id", "rev", "asset", "name", "parent", "local", "world",
                                        "bounds", "visible", "locked", "solid", "body",
                                        "asset_available", "children", "joints"}));
    EXPECT_TRUE(view.At("asset_available").BoolOr(false));

    o = Run("assets.list", R"({"limit":1,"category":"blocos"})");
    EXPECT_EQ(o.result.At("total").IntOr(0), 2);
    // Assets are paged by their text id, and the next page begins after that id.
    EXPECT_EQ(o.result.At("next_cursor").TextOr(""), "a:caixa");
    o = Run("assets.list", R"({"cursor":"a:caixa"})");
    EXPECT_EQ(o.result.At("assets")[0].At("id").TextOr(""), "caixa_alta");
    // The search finds part of a word and ignores case.
    EXPECT_EQ(Run("assets.list", R"({"query":"NATUR"})").result.At("total").IntOr(0), 1);
    // A retired asset stays in the library but leaves both the list and the total.
    runtime->Runtime().library.entries[0].retired = true;
    EXPECT_EQ(Run("assets.list", "{}").result.At("total").IntOr(0), 2);
}

// A world with no runtime attached has no library to read; the listing must answer with an empty
// success and not fail.
TEST(AuthoringServiceWithoutRuntime, ListsAnEmptyLibrary) {
    core::World world{core::ProjectPaths{}};
    test::FakeHost host;
    AuthoringService service(world, host);
    const Outcome o = service.Execute("assets.list", Json::Object(), CallContext{"ia", ""});
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(core::WriteJson(o.result), R"({"assets":[],"total":0})");
}

}  // namespace
}  // namespace quorin::authoring
