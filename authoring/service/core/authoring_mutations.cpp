// Every change an AI client makes: the gate (permission, gesture, replayed
// request ids, authorship), the draft transaction and the history operations.

#include <algorithm>
#include <set>

#include "authoring/service/core/asset_table.h"
#include "authoring/service/core/authoring_service.h"
#include "authoring/service/edits/element_views.h"
#include "authoring/service/edits/world_edits.h"
#include "authoring/tool_schema.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"

namespace quorin::authoring {

namespace {

using core::HistoryMeta;
using core::Json;

// These belong to the whole call. MutateDraft refuses them inside a batch item, since a batch is
// one step with one base, one label and one group.
constexpr const char* Reserved[] = {"editor_id", "base_revision", "request_id",
                                    "label",     "group",         "wait_ms"};

// Decides what counts as the same request when a request_id comes back. A retry with another
// wait_ms still matches; one with a changed label or base_revision does not.
std::string ArgumentsKey(const Json& arguments) {
    Json kept = Json::Object();
    for (const auto& [key, value] : arguments.members) {
        if (key != "wait_ms" && key != "request_id") kept.Set(key, value);
    }
    return core::WriteJson(kept);
}

std::string Digits(std::uint64_t value) { return std::to_string(value); }

const char* AuthorText(const HistoryMeta& meta) { return IsAgent(meta) ? "agent" : "user"; }

// The next undo (or redo) step's meta: the session's hook when one is
// attached, else the newest of the document's own list.
const HistoryMeta* NextStepMeta(const core::SceneDocument& document, bool undo) {
    if (document.hooks && document.hooks->stepMeta) return document.hooks->stepMeta(undo);
    const auto& metas = undo ? document.undoMetas : document.redoMetas;
    return metas.empty() ? nullptr : &metas.back();
}

Json Texts(const std::vector<ElementRef>& refs) {
    Json texts = Json::Array();
    for (const ElementRef& ref : refs) texts.Add(Json::Text(ref.Text()));
    return texts;
}

// Makes the error of a failed batch item name the item.
Outcome Decorated(Outcome outcome, std::size_t index, const std::string& tool) {
    // Details the edit already gave are kept and extended; anything but an object is replaced by a
    // new one. The index counts from 0, so the third item of a batch reads "Item 2
    // (terrain_sculpt): ...".
    Json details = outcome.error.At("details");
    if (details.type != Json::TypeObject) details = Json::Object();
    details.Set("item", Json::Int(static_cast<std::int64_t>(index)));
    details.Set("tool", Json::Text(tool));
    outcome.error.Set("details", std::move(details));
    const std::string message = outcome.error.At("message").TextOr("");
    outcome.error.Set("message",
                      Json::Text("Item " + std::to_string(index) + " (" + tool + "): " + message));
    return outcome;
}

}  // namespace

// Empty texts and transaction 0 stand for "not given" and leave their key out, so a reader must
// test for the key.
Json MetaJson(const HistoryMeta& meta) {
    Json j = Json::Object();
    j.Set("author", Json::Text(AuthorText(meta)));
    if (!meta.client.empty()) j.Set("client", Json::Text(meta.client));
    if (!meta.label.empty()) j.Set("label", Json::Text(meta.label));
    if (!meta.group.empty()) j.Set("group", Json::Text(meta.group));
    if (meta.transaction != 0) {
        j.Set("transaction", Json::Int(static_cast<std::int64_t>(meta.transaction)));
    }
    return j;
}

Json ConflictJson(const std::vector<AuthoringHistory::Conflict>& conflicts,
                  const AuthoringHistory& history) {
    Json list = Json::Array();
    for (const AuthoringHistory::Conflict& c : conflicts) {
        Json j = Json::Object();
        j.Set("element", Json::Text(c.element.Text()));
        j.Set("revision", Json::Int(static_cast<std::int64_t>(c.revision)));
        j.Set("transaction", Json::Int(static_cast<std::int64_t>(c.transaction)));
        j.Set("by", MetaJson(c.by));
        // A mark can name a transaction that has already left the history; the conflict is then
        // listed without this label.
        if (const Transaction* t = history.Find(c.transaction))
            j.Set("label", Json::Text(t->label));
        list.Add(std::move(j));
    }
    return list;
}

// The tests run in a fixed order: the person's stop, an open gesture, a repeated request_id, and
// only then the operation. A repeated request is therefore refused too while AI edits are stopped,
// although its answer is already known.
Outcome AuthoringService::Mutate(const ToolSpec& tool, const Json& arguments,
                                 const CallContext& context) {
    if (!host.AiAllowed()) {
        Json details = Json::Object();
        details.Set("reason", Json::Text("ai_stopped"));
        return Outcome::Failure("editor_busy", "A pessoa parou a IA neste editor.",
                                "Espere ela religar em Executar > Permitir IA; leituras continuam "
                                "valendo.",
                                std::move(details));
    }
    // The answer carries nothing but `wait`. It is given before the request is looked up or
    // remembered, so the same call can come again once the gesture has ended.
    if (host.GestureOpen()) {
        Outcome wait;
        wait.wait = true;
        return wait;
    }
    Observe();
    // The separator keeps client and request apart: "ab" with "c" and "a" with "bc" would
    // otherwise share a key. Without a request_id the key is empty, and the call is neither looked
    // up nor remembered.
    const std::string key =
        context.request_id.empty() ? std::string() : context.client + '\x1f' + context.request_id;
    if (!key.empty()) {
        auto it = remembered.find(key);
        if (it != remembered.end()) {
            // A repeat gets a copy of the first answer marked `replayed` and runs nothing, so a
            // client that lost the reply does not apply its edit twice. The stored outcome itself
            // stays unmarked.
            if (it->second.arguments == ArgumentsKey(arguments)) {
                Outcome replay = it->second.outcome;
                replay.result.Set("replayed", Json::Bool(true));
                return replay;
            }
            return Outcome::Failure("invalid_argument",
                                    "Este request_id ja foi usado com outros argumentos.",
                                    "Use um request_id novo para um pedido novo.");
        }
    }
    // The author is set to Agent here and the client comes from the call's context, not from the
    // arguments; UndoRedo and Restore rely on that to tell whose steps they may touch. The
    // transaction number is filled in later, just before a step is made.
    HistoryMeta meta;
    meta.author = HistoryMeta::Author::Agent;
    meta.client = context.client;
    meta.label = arguments.At("label").TextOr("");
    meta.group = arguments.At("group").TextOr("");

    const std::string& op = tool.operation;
    Outcome answer;
    // The operations named below have handlers of their own and are tested before the tool's kind,
    // so a job tool listed here reaches its handler and not StartDraftJob. What remains is either
    // a draft job or an edit on a draft.
    if (op == "history.undo") {
        answer = UndoRedo(true, meta, arguments);
    } else if (op == "history.redo") {
        answer = UndoRedo(false, meta, arguments);
    } else if (op == "history.revert") {
        const std::int64_t id = arguments.At("transaction").IntOr(0);
        answer = Revert(static_cast<std::uint64_t>(id), meta);
    } else if (op == "history.checkpoint") {
        answer = Checkpoint(arguments);
    } else if (op == "history.restore") {
        answer = Restore(arguments, meta);
    } else if (op == "terrain.heightmap_export") {
        // Writes a file and changes nothing: no draft.
        answer = HeightmapExport(arguments);
    } else if (op == "world.save") {
        answer = Save(arguments);
    } else if (op == "world.open") {
        answer = Open(arguments);
    } else if (op == "buildings.kit_install") {
        answer = InstallKit(arguments);
    } else if (op == "world.create") {
        answer = WorldCreate(arguments);
    } else if (op == "world.convert_legacy") {
        answer = WorldConvert(arguments);
    } else if (op == "world.focus") {
        answer = WorldFocus(arguments);
    } else if (op == "quality.set") {
        answer = QualitySet(arguments);
    } else if (op == "assets.import") {
        answer = AssetsImport(arguments, meta);
    } else if (op == "assets.reprocess") {
        answer = AssetsReprocess(arguments, meta);
    } else if (op == "assets.restore_version") {
        answer = AssetsRestore(arguments, meta);
    } else if (op == "assets.compose") {
        answer = AssetsCompose(arguments, meta);
    } else if (tool.kind == ToolKind::Job) {
        answer = StartDraftJob(tool, arguments, meta);
    } else {
        answer = MutateDraft(tool, arguments, meta);
        // A partitioned world is imported window by window: the reply names
        // the cells of the imported area that the window did not reach.
        if (answer.ok && op == "terrain.heightmap_import" && Partitioned()) {
            const Json& region = answer.result.At("region");
            auto side = [&](const char* key) {
                const Json& v = region.At(key);
                return v.type == Json::TypeNumber ? static_cast<float>(v.number) : 0.0f;
            };
            answer.result.Set("remaining_cells", CellsLeft(side("min_x"), side("min_z"),
                                                           side("max_x"), side("max_z")));
        }
    }
    // Failures are not remembered, so a refused request may be sent again under the same id.
    // Eviction goes by first use and a replay does not renew it; an id that has been pushed out
    // runs as a new request.
    if (answer.ok && !key.empty()) {
        remembered[key] = Remembered{ArgumentsKey(arguments), answer};
        remembered_order.push_back(key);
        if (remembered_order.size() > MaxRemembered) {
            remembered.erase(remembered_order.front());
            remembered_order.pop_front();
        }
    }
    return answer;
}

// Edits work on a copy of the scene, and the document changes only in Apply. A return before that
// leaves it as it was, which is what lets a batch fail at its last item with nothing applied.
// After Apply the order is history, host, reply.
Outcome AuthoringService::MutateDraft(const ToolSpec& tool, const Json& arguments,
                                      const HistoryMeta& meta) {
    core::SceneDocument& document = world.document;
    const bool hasBase = arguments.Has("base_revision");
    const std::int64_t baseValue = arguments.At("base_revision").IntOr(0);
    // A negative base_revision wraps to a huge number and is refused by the first test below as
    // newer than the document.
    const std::uint64_t base = static_cast<std::uint64_t>(baseValue);
    if (hasBase) {
        if (document.revision < base) {
            return Outcome::Failure("invalid_argument",
                                    "base_revision " + Digits(base) +
                                        " e maior que a revisao atual (" +
                                        Digits(document.revision) + ").",
                                    "Use a revision de uma leitura.");
        }
        // For a base older than the history can vouch for, finding no mark does not prove that
        // nobody touched the element, so the conflict test further down would mean nothing.
        if (base < history.OldestRevision()) {
            Json details = Json::Object();
            details.Set("oldest", Json::Int(static_cast<std::int64_t>(history.OldestRevision())));
            details.Set("current", Json::Int(static_cast<std::int64_t>(document.revision)));
            return Outcome::Failure("stale_revision",
                                    "A revisao " + Digits(base) +
                                        " e mais antiga que o historico que da para conferir.",
                                    "Releia o que vai alterar e use a revision nova.",
                                    std::move(details));
        }
    }
    // A reference to the live scene, so it is the "before" side only until Apply; the delta has to
    // be computed ahead of that.
    const core::Scene& current = document.scene;
    core::Scene draft = current;
    std::map<std::string, std::int32_t> refs;
    const AssetTable assets = AssetTableOf(world);
    // One context serves the whole call. The items of a batch share the draft and `refs`, so an
    // item works on what the earlier ones left. Without a base revision, 0 is passed along with
    // the flag that says none was given.
    EditContext context{world, history, current, draft, hasBase, hasBase ? base : 0, refs, &assets};
    Json result = Json::Object();
    const bool batch = tool.operation == "batch.apply";
    if (!batch) {
        const Edit edit = FindEdit(tool.operation);
        if (edit == nullptr) {
            return Outcome::Failure("unsupported", "A operacao " + tool.operation +
                                                       " nao altera o documento por rascunho.");
        }
        Outcome done = edit(context, arguments);
        if (!done.ok) return done;
        result = std::move(done.result);
    } else {
        Json results = Json::Array();
        const Json& ops = arguments.At("ops");
        // Items run in the given order, and the first failure ends the whole call and discards the
        // draft with the work of the items before it.
        for (std::size_t i = 0; i < ops.items.size(); ++i) {
            const Json& item = ops.items[i];
            const std::string name = item.At("tool").TextOr("");
            const ToolSpec* itemTool = FindTool(name);
            const Edit edit = itemTool != nullptr ? FindEdit(itemTool->operation) : nullptr;
            if (edit == nullptr) {
                return Decorated(
                    Outcome::Failure("invalid_argument",
                                     "A ferramenta " + name + " nao entra num lote.",
                                     "Um lote aceita objects_*, terrain_sculpt, terrain_generate, "
                                     "surface_*, vegetation_*, water_* e world_configure."),
                    i, name);
            }
            const Json& itemArgs = item.At("args");
            for (const char* reserved : Reserved) {
                if (itemArgs.Has(reserved)) {
                    return Decorated(
                        Outcome::Failure("invalid_argument",
                                         std::string(reserved) + " e do lote, nao de um item.",
                                         std::string("Tire ") + reserved + " dos args do item."),
                        i, name);
                }
            }
            std::string field, reason;
            // Each item is tested against its own tool's schema before its edit reads the
            // arguments. An empty `field` is left out of the message.
            if (!Validate(itemTool->input_schema, itemArgs, field, reason)) {
                Json details = Json::Object();
                details.Set("field", Json::Text(field));
                details.Set("reason", Json::Text(reason));
                return Decorated(
                    Outcome::Failure("invalid_argument",
                                     "Argumento invalido" +
                                         (field.empty() ? std::string() : " em " + field) + ": " +
                                         reason,
                                     "", std::move(details)),
                    i, name);
            }
            Outcome done = edit(context, itemArgs);
            if (!done.ok) return Decorated(std::move(done), i, name);
            done.result.Set("tool", Json::Text(name));
            results.Add(std::move(done.result));
        }
        result.Set("results", std::move(results));
    }
    // The step is what differs between the two scenes, not what the edits say they did. A batch
    // that moves an object and then moves it back gives an empty delta: the call succeeds with
    // `changed` false, and no revision or transaction is made.
    SceneDelta delta = Diff(current, draft);
    if (delta.Empty()) {
        result.Set("changed", Json::Bool(false));
        return Outcome::Success(std::move(result));
    }
    // Only a caller that gives its base gets this test; without one the edit goes over whatever
    // others changed. With base 40, a change to the same element by the person at revision 42
    // refuses the call, while a change at 42 by this same client lets it pass.
    if (hasBase) {
        const auto conflicts = history.ChangedSince(delta.Touched(), base, meta);
        if (!conflicts.empty()) {
            Json details = Json::Object();
            details.Set("conflicts", ConflictJson(conflicts, history));
            details.Set("base_revision", Json::Int(static_cast<std::int64_t>(base)));
            details.Set("current", Json::Int(static_cast<std::int64_t>(document.revision)));
            return Outcome::Failure(
                "conflict",
                std::to_string(conflicts.size()) +
                    " elemento(s) desta alteracao mudaram depois da revisao " + Digits(base) +
                    " por outro autor; nada foi aplicado.",
                "Releia esses elementos (a pessoa pode estar editando o mesmo lugar) e decida de "
                "novo.",
                std::move(details));
        }
    }
    auto invalid = [](const core::Scene& scene) {
        return Outcome::Failure("invalid_argument", "A alteracao deixaria o mapa invalido: " +
                                                        Explain(scene) + ". Nada foi aplicado.");
    };
    // With cells to ask, validity comes first; without, the document's own
    // validity test decides, and a refusal is explained on a rebuilt draft,
    // so the draft is validated once.
    if (Partitioned()) {
        if (!core::Valid(draft)) return invalid(draft);
        if (std::string refusal = CellRefusal(draft); !refusal.empty()) return CellFailure(refusal);
    }
    HistoryMeta step = meta;
    // The number goes into the step before the history has recorded it. Nothing else may be
    // recorded between here and Observe, or the reply would name another transaction.
    step.transaction = history.next_id;
    if (step.label.empty()) step.label = delta.Describe();
    if (!document.Apply(std::move(draft), step)) {
        // The draft was handed over by move and cannot be read again. The document's scene with
        // the delta applied forward (`true`) gives the same scene to explain. A partitioned world
        // has already passed the validity test above and goes straight to the internal error.
        core::Scene rebuilt = document.scene;
        ApplyDelta(rebuilt, delta, true);
        if (!Partitioned() && !core::Valid(rebuilt)) return invalid(rebuilt);
        return Outcome::Failure("internal", "O documento recusou a alteracao depois de validada.");
    }
    // The step's delta is the one just computed: the history takes it as is.
    std::vector<std::int32_t> touchedObjects;
    if (tool.operation == "objects.create" || tool.operation == "objects.update") {
        // Gathered before Observe, which is given the delta to take over. Removed objects have no
        // `after` and are left out.
        for (const auto& change : delta.objects) {
            if (change.after) touchedObjects.push_back(change.after->id);
        }
    }
    history.Observe(document, &delta);
    host.DocumentChanged();
    result.Set("changed", Json::Bool(true));
    result.Set("transaction", Json::Int(static_cast<std::int64_t>(step.transaction)));
    result.Set("label", Json::Text(step.label));
    if (tool.operation == "objects.create" || tool.operation == "objects.update") {
        Json objects = Json::Array();
        for (std::int32_t id : touchedObjects) {
            if (const core::SceneObject* o = document.Find(id)) {
                objects.Add(ObjectJson(world, *o, false, ObjectRevision(o->id)));
            }
        }
        result.Set("objects", std::move(objects));
    }
    return Outcome::Success(std::move(result));
}

Outcome AuthoringService::ListHistory(const Json& arguments) {
    const std::string author = arguments.At("author").TextOr("");
    const std::string group = arguments.At("group").TextOr("");
    const std::string cursorText = arguments.At("cursor").TextOr("");
    const std::int64_t rawLimit = arguments.At("limit").IntOr(50);
    // A limit of 0 or less becomes 1, 500 becomes 200, and a missing one is 50.
    const std::int64_t limit = rawLimit <= 0 ? 1 : std::min<std::int64_t>(rawLimit, 200);
    bool cursorOn = false;
    std::uint64_t cursor = 0;
    // Only text that begins with "a:" is a cursor; other text is ignored and the list starts at
    // the newest. "a:120" gives 120 and reading stops at the first non-digit. A bare "a:" gives 0,
    // which no id is below, so the page is empty.
    if (cursorText.rfind("a:", 0) == 0) {
        cursorOn = true;
        for (std::size_t i = 2; i < cursorText.size(); ++i) {
            const char c = cursorText[i];
            if (c < '0' || c > '9') break;
            cursor = cursor * 10 + static_cast<std::uint64_t>(c - '0');
        }
    }
    Json list = Json::Array();
    std::int64_t count = 0;
    std::uint64_t last = 0;
    bool more = false;
    for (auto it = history.transactions.rbegin(); it != history.transactions.rend(); ++it) {
        const Transaction& t = *it;
        // The cursor is an id and not a position, so steps made between two calls do not shift the
        // pages: after "a:120" the next page starts at the newest matching id below 120.
        if (cursorOn && t.id >= cursor) continue;
        if (!author.empty() && author != AuthorText(t.meta)) continue;
        if (!group.empty() && group != t.meta.group) continue;
        // Tested after the filters, so `more` is set only when a further matching transaction
        // exists, and not merely because the page is full.
        if (count == limit) {
            more = true;
            break;
        }
        Json entry = MetaJson(t.meta);
        entry.Set("id", Json::Int(static_cast<std::int64_t>(t.id)));
        entry.Set("label", Json::Text(t.label));
        entry.Set("revision_before", Json::Int(static_cast<std::int64_t>(t.revision_before)));
        entry.Set("revision_after", Json::Int(static_cast<std::int64_t>(t.revision_after)));
        entry.Set("kind", Json::Text(t.kind == 2 ? "undo" : t.kind == 3 ? "redo" : "change"));
        const std::vector<ElementRef> touched = t.delta.Touched();
        Json texts = Json::Array();
        for (std::size_t i = 0; i < touched.size() && i < 24; ++i) {
            texts.Add(Json::Text(touched[i].Text()));
        }
        if (touched.size() > 24)
            texts.Add(Json::Text("... e mais " + std::to_string(touched.size() - 24)));
        entry.Set("touched", std::move(texts));
        if (t.reverts != 0) entry.Set("reverts", Json::Int(static_cast<std::int64_t>(t.reverts)));
        if (t.reverted_by != 0) {
            entry.Set("reverted_by", Json::Int(static_cast<std::int64_t>(t.reverted_by)));
        }
        list.Add(std::move(entry));
        last = t.id;
        ++count;
    }
    Json result = Json::Object();
    result.Set("transactions", std::move(list));
    if (more) result.Set("next_cursor", Json::Text("a:" + Digits(last)));
    // The next undo and redo and the checkpoints belong to the whole document; author, group and
    // cursor do not filter them. A missing `undo` or `redo` key means there is no such step.
    if (const HistoryMeta* undo = NextStepMeta(world.document, true))
        result.Set("undo", MetaJson(*undo));
    if (const HistoryMeta* redo = NextStepMeta(world.document, false))
        result.Set("redo", MetaJson(*redo));
    Json checkpoints = Json::Array();
    for (const auto& c : history.checkpoints) {
        Json j = Json::Object();
        j.Set("name", Json::Text(c.name));
        j.Set("revision", Json::Int(static_cast<std::int64_t>(c.revision)));
        checkpoints.Add(std::move(j));
    }
    result.Set("checkpoints", std::move(checkpoints));
    result.Set("oldest_revision", Json::Int(static_cast<std::int64_t>(history.OldestRevision())));
    result.Set("history_bytes", Json::Int(static_cast<std::int64_t>(history.history_bytes)));
    return Outcome::Success(std::move(result));
}

Outcome AuthoringService::UndoRedo(bool undo, const HistoryMeta& meta, const Json& arguments) {
    (void)arguments;
    core::SceneDocument& document = world.document;
    const HistoryMeta* next = NextStepMeta(document, undo);
    if (next == nullptr) {
        return Outcome::Failure("not_found",
                                undo ? "Nao ha o que desfazer." : "Nao ha o que refazer.");
    }
    // The document undoes its newest step whoever made it, so the call is allowed only when that
    // step belongs to this same client. If the person edited last, the client is refused even
    // though older steps of its own exist; those are reached through Revert.
    if (!IsAgent(*next) || next->client != meta.client) {
        Json details = Json::Object();
        details.Set("step", MetaJson(*next));
        std::string message = std::string(undo ? "O passo mais recente" : "O passo a refazer") +
                              " nao e seu (" + AuthorText(*next);
        if (!next->label.empty()) message += ": " + next->label;
        message += ").";
        return Outcome::Failure("conflict", message,
                                undo ? "Desfazer aqui levaria trabalho de outro autor. Para "
                                       "desfazer so uma transacao sua, use history_revert."
                                     : "",
                                std::move(details));
    }
    // Copied, because the pointer can lead into the document's own undo or redo list, which the
    // call below changes.
    const HistoryMeta taken = *next;
    HistoryMeta attributed = meta;
    attributed.transaction = history.next_id;
    // Undo and Redo take no meta, so the attribution is left here for the history to use when it
    // records the step. It must be in place before Observe looks.
    history.pending = attributed;
    if (!(undo ? document.Undo() : document.Redo())) {
        // A refused step must not leave the attribution behind: the next undo
        // the person makes would be recorded as this client's.
        history.pending.reset();
        return Outcome::Failure("internal", "O documento recusou o passo.");
    }
    history.Observe(document);
    host.DocumentChanged();
    Json result = Json::Object();
    result.Set(undo ? "undone" : "redone", MetaJson(taken));
    result.Set("transaction", Json::Int(static_cast<std::int64_t>(attributed.transaction)));
    return Outcome::Success(std::move(result));
}

Outcome AuthoringService::Revert(std::uint64_t id, const HistoryMeta& meta) {
    core::SceneDocument& document = world.document;
    history.Observe(document);
    const Transaction* target = history.Find(id);
    if (target == nullptr) {
        // With next_id at 300, an id of 20 that is not found has left the retained history, while
        // 350 has not been given out yet. A negative argument arrives as a huge number and is
        // answered as not existing.
        if (id < history.next_id) {
            return Outcome::Failure("stale_revision",
                                    "A transacao " + Digits(id) + " ja saiu do historico retido.",
                                    "Veja history_list.");
        }
        return Outcome::Failure("not_found", "A transacao " + Digits(id) + " nao existe.",
                                "Veja history_list.");
    }
    if (target->reverted_by != 0) {
        return Outcome::Failure("invalid_argument", "A transacao " + Digits(id) +
                                                        " ja foi revertida pela " +
                                                        Digits(target->reverted_by) + ".");
    }
    // A change can be taken back only while its elements still stand as it left them; `true` asks
    // for that after side. Otherwise the old values would erase later work.
    const std::vector<ElementRef> mismatches = Mismatches(document.scene, target->delta, true);
    if (!mismatches.empty()) {
        // ChangedSince leaves out the changes of whoever asks. Asking as an invented agent brings
        // in this client's own later changes too, so the caller sees which of its steps it would
        // have to revert first.
        HistoryMeta nobody;
        nobody.author = HistoryMeta::Author::Agent;
        nobody.client = "\x1f";
        const auto conflicts = history.ChangedSince(mismatches, target->revision_after, nobody);
        Json details = Json::Object();
        details.Set("elements", Texts(mismatches));
        details.Set("conflicts", ConflictJson(conflicts, history));
        return Outcome::Failure(
            "conflict",
            std::to_string(mismatches.size()) + " elemento(s) mudaram depois da transacao " +
                Digits(id) + "; reverter desfaria essas mudancas, entao nada foi aplicado.",
            "Reverta antes as transacoes posteriores (se forem suas) ou edite o que falta a mao.",
            std::move(details));
    }
    core::Scene copy = document.scene;
    // `false` applies the delta backwards. The result can still be invalid, because the rest of
    // the map may have changed since.
    ApplyDelta(copy, target->delta, false);
    if (!core::Valid(copy)) {
        return Outcome::Failure("invalid_argument",
                                "Reverter deixaria o mapa invalido: " + Explain(copy) + ".");
    }
    if (std::string refusal = CellRefusal(copy); !refusal.empty()) return CellFailure(refusal);
    HistoryMeta step = meta;
    step.transaction = history.next_id;
    step.label = "Reverter: " + target->label;
    // `target` points into the retained transactions, and recording the new step may trim that
    // very one. The label is copied beforehand, and the transaction is looked up again by id
    // afterwards.
    const std::string revertedLabel = target->label;
    if (!document.Apply(std::move(copy), step)) {
        return Outcome::Failure("internal", "O documento recusou o revert.");
    }
    history.Observe(document);
    if (Transaction* reverted = history.Find(id)) reverted->reverted_by = step.transaction;
    if (Transaction* fresh = history.Find(step.transaction)) fresh->reverts = id;
    host.DocumentChanged();
    Json reverted = Json::Object();
    reverted.Set("transaction", Json::Int(static_cast<std::int64_t>(id)));
    reverted.Set("label", Json::Text(revertedLabel));
    Json result = Json::Object();
    result.Set("reverted", std::move(reverted));
    result.Set("transaction", Json::Int(static_cast<std::int64_t>(step.transaction)));
    return Outcome::Success(std::move(result));
}

Outcome AuthoringService::Checkpoint(const Json& arguments) {
    // Observed first, so that steps already made count as lying before the checkpoint. Only the
    // history changes; the document gets no step.
    history.Observe(world.document);
    history.AddCheckpoint(arguments.At("name").TextOr(""), world.document.revision);
    Json checkpoint = Json::Object();
    checkpoint.Set("name", arguments.At("name"));
    checkpoint.Set("revision", Json::Int(static_cast<std::int64_t>(world.document.revision)));
    Json result = Json::Object();
    result.Set("checkpoint", std::move(checkpoint));
    return Outcome::Success(std::move(result));
}

// Works backwards through the asking client's own steps on a copy of the scene and applies the sum
// as one step. Steps by others are left in place, which a return to a stored scene could not do. A
// failure on the way ends the call before Apply, so it is all or nothing.
Outcome AuthoringService::Restore(const Json& arguments, const HistoryMeta& meta) {
    core::SceneDocument& document = world.document;
    history.Observe(document);
    const std::string name = arguments.At("name").TextOr("");
    const AuthoringHistory::Checkpoint* mark = nullptr;
    for (const auto& c : history.checkpoints) {
        // The loop runs to the end, so among checkpoints of the same name the last in the list
        // wins.
        if (c.name == name) mark = &c;
    }
    if (mark == nullptr) {
        return Outcome::Failure("not_found", "Nenhum ponto marcado com o nome " + name + ".",
                                "history_list mostra os pontos.");
    }
    // With a checkpoint at id 50 and 60 as the oldest retained transaction, steps 50 to 59 can no
    // longer be taken back, so the call is refused. An empty history counts from next_id, so a
    // checkpoint made after the last step still passes.
    const std::uint64_t oldest =
        history.transactions.empty() ? history.next_id : history.transactions.front().id;
    if (mark->next_id < oldest) {
        return Outcome::Failure("stale_revision", "Transacoes depois do ponto " + name +
                                                      " ja sairam do historico retido.");
    }
    // An earlier restore's step is the inverse of the steps it reverted. When
    // all of those lie after this checkpoint they are passed over as reverted,
    // so the step must be passed over with them: reverting it alone would put
    // back the work the caller asks to take away.
    std::set<std::uint64_t> revertersAfter;
    std::set<std::uint64_t> revertersBefore;
    for (const Transaction& t : history.transactions) {
        if (t.reverted_by == 0) continue;
        (t.id < mark->next_id ? revertersBefore : revertersAfter).insert(t.reverted_by);
    }
    // Say steps 10 and 11 follow the checkpoint and an earlier restore took both back as step 12.
    // A second restore passes over 12 here and over 11 and 10 as reverted, finds nothing to do and
    // answers `changed` false. A restore's step keeps `reverts` at 0, since the field holds one id
    // and a restore can have many targets.
    const auto cancelledRestore = [&](const Transaction& t) {
        return t.reverts == 0 && revertersAfter.count(t.id) != 0 &&
               revertersBefore.count(t.id) == 0;
    };
    core::Scene working = document.scene;
    std::vector<std::uint64_t> noted;
    for (auto it = history.transactions.rbegin(); it != history.transactions.rend(); ++it) {
        const Transaction& t = *it;
        if (t.id < mark->next_id) break;
        if (t.reverted_by != 0 || !IsAgent(t.meta) || t.meta.client != meta.client) continue;
        if (cancelledRestore(t)) continue;
        // Compared with the working copy, where newer steps of this client are already taken back;
        // this is why the walk goes newest first. If step 10 moved an object from A to B and step
        // 12 from B to C, taking back 12 gives B, just what 10 left. The document still shows C,
        // which would look like a conflict.
        const std::vector<ElementRef> mismatches = Mismatches(working, t.delta, true);
        if (!mismatches.empty()) {
            Json details = Json::Object();
            details.Set("transaction", Json::Int(static_cast<std::int64_t>(t.id)));
            details.Set("elements", Texts(mismatches));
            return Outcome::Failure("conflict",
                                    "A transacao " + Digits(t.id) + " (" + t.label +
                                        ") toca elementos mudados depois por outro autor; nada "
                                        "foi aplicado.",
                                    "Reverta seletivamente o que for possivel com history_revert.",
                                    std::move(details));
        }
        ApplyDelta(working, t.delta, false);
        noted.push_back(t.id);
    }
    Json ids = Json::Array();
    for (std::uint64_t id : noted) ids.Add(Json::Int(static_cast<std::int64_t>(id)));
    Json result = Json::Object();
    if (noted.empty()) {
        result.Set("reverted", std::move(ids));
        result.Set("changed", Json::Bool(false));
        return Outcome::Success(std::move(result));
    }
    // What others built since may depend on something now taken back, so the scene is tested as a
    // whole although each step matched.
    if (!core::Valid(working)) {
        return Outcome::Failure("invalid_argument", "Voltar ao ponto deixaria o mapa invalido: " +
                                                        Explain(working) + ".");
    }
    if (std::string refusal = CellRefusal(working); !refusal.empty()) return CellFailure(refusal);
    // Everything taken back becomes a single step, so one undo brings it all back.
    HistoryMeta step = meta;
    step.transaction = history.next_id;
    step.label = "Voltar a " + name;
    if (!document.Apply(std::move(working), step)) {
        return Outcome::Failure("internal", "O documento recusou a volta ao ponto.");
    }
    history.Observe(document);
    // Looked up by id, since recording the new step may have trimmed some of them. The mark keeps
    // a later Restore or Revert from taking the same step back twice.
    for (std::uint64_t id : noted) {
        if (Transaction* t = history.Find(id)) t->reverted_by = step.transaction;
    }
    host.DocumentChanged();
    result.Set("reverted", std::move(ids));
    result.Set("changed", Json::Bool(true));
    result.Set("transaction", Json::Int(static_cast<std::int64_t>(step.transaction)));
    return Outcome::Success(std::move(result));
}

}  // namespace quorin::authoring
