// The authoring history of the open document, the session's background jobs
// and batches of mutations applied as one transaction.

#include "authoring/tool_fragments.h"

namespace quorin::authoring::fragments {

namespace {

// Ids start at 1, so 0 is refused before any lookup. jobs_get and jobs_cancel share this, and an
// id accepted by one is well formed for the other.
Schema JobId() { return Schema::Integer().Min(1); }

}  // namespace

// Undo and redo work only at the top of the history, revert picks one transaction by id, and
// restore goes back over a range that starts at a checkpoint. The job entries follow work by id,
// and the batch folds many edits into one step of that same history.
void AddHistoryTools(std::vector<ToolSpec>& tools) {
    // `next_cursor` from one answer goes back as `cursor` to get the next page. The transaction
    // ids listed here are what history_revert takes.
    Tool(tools, "history_list", "history.list", "Historico de autoria", ToolKind::Read,
         "As transacoes da sessao, da mais nova para a mais antiga: id, autor (user ou agent, com "
         "o cliente), rotulo, grupo, revisoes e os elementos tocados; e o que Desfazer e Refazer "
         "fariam agora. Filtros por autor e grupo; paginado.",
         Schema::Object()
             .Field("editor_id", EditorId())
             .Field("author", Schema::String().Enum({"user", "agent"}))
             .Field("group", Schema::String().MaxLength(64))
             .Field("cursor", Cursor())
             .Field("limit", Limit())
             .Closed(),
         "transactions, undo, redo, checkpoints, oldest_revision, next_cursor.");

    // The empty object means there is no choice of target: only the fields Mutation adds are
    // accepted. If the agent made transaction 5 and the person then made 6, this call is refused,
    // and 5 can be reached only through history_revert.
    Tool(tools, "history_undo", "history.undo", "Desfazer (IA)", ToolKind::Mutation,
         "Desfaz a transacao mais recente do documento, se ela for sua (do agente). Se a mais "
         "recente for da pessoa, recusa com conflict: use history_revert para desfazer "
         "seletivamente uma transacao sua mais antiga.",
         Mutation(Schema::Object()), "undone: a transacao desfeita; transaction.");

    Tool(tools, "history_redo", "history.redo", "Refazer (IA)", ToolKind::Mutation,
         "Refaz o passo que o ultimo desfazer tirou, se ele for seu (do agente).",
         Mutation(Schema::Object()), "redone; transaction.");

    // Works per element and not by position in the history. Say transaction 5 moved object A: if 7
    // changed only object B, 5 can still be reverted; if 7 changed A, the call ends in conflict
    // and nothing moves. The revert is itself a new transaction, so it can be undone like others.
    Tool(tools, "history_revert", "history.revert", "Reverter uma transacao", ToolKind::Mutation,
         "Desfaz seletivamente uma transacao antiga como uma transacao nova. So se aplica se cada "
         "elemento que ela tocou ainda estiver como ela deixou; senao conflict lista os elementos "
         "mudados depois (por exemplo, por uma edicao manual), e nada muda. Edicoes posteriores "
         "nunca sao desfeitas.",
         Mutation(Schema::Object().Field("transaction",
                                         Schema::Integer("O id de history_list.").Min(1), true)),
         "reverted; transaction.");

    // Does not go through Mutation, since it only gives a name to a revision and makes no
    // transaction. The name limits equal those of history_restore; a name allowed here but not
    // there could never be restored.
    Tool(tools, "history_checkpoint", "history.checkpoint", "Marcar um ponto", ToolKind::Mutation,
         "Da um nome a revisao atual, para history_restore voltar a ela depois. Nao copia o "
         "mundo.",
         Schema::Object()
             .Field("editor_id", EditorId())
             .Field("name", Schema::String().MinLength(1).MaxLength(64), true)
             .Closed(),
         "checkpoint {name, revision}.");

    // With a checkpoint followed by agent transaction 11, user transaction 12 and agent
    // transaction 13, it reverts 13, then 11, and leaves 12 in place. Newest first matters when 11
    // and 13 touched the same element: 11 can be taken back only once that element is again as 11
    // left it. If 12 had changed an element of 11, nothing would be reverted.
    Tool(
        tools, "history_restore", "history.restore", "Voltar a um ponto", ToolKind::Mutation,
        "Reverte, numa transacao, todas as transacoes do agente feitas depois do ponto marcado, "
        "da mais nova para a mais antiga. Se alguma tocar elemento mudado depois por outro autor, "
        "nada muda e conflict lista o que impediu.",
        Mutation(Schema::Object().Field("name", Schema::String().MinLength(1).MaxLength(64), true)),
        "reverted: ids das transacoes revertidas; transaction.");

    Tool(tools, "jobs_list", "jobs.list", "Jobs", ToolKind::Read,
         "Os jobs desta sessao do editor, do mais novo para o mais antigo: id, operacao, estado "
         "(queued, running, applying, done, failed, cancelled), progresso, fase, segundos e o "
         "resultado ou o erro.",
         Schema::Object().Field("editor_id", EditorId()).Closed(), "jobs, active.");

    // A client polls this until the state is done, failed or cancelled; the other states are still
    // on the way.
    Tool(tools, "jobs_get", "jobs.get", "Estado de um job", ToolKind::Read,
         "Um job por id: estado, progresso e, quando terminou, o resultado (com a transacao "
         "aplicada) ou o erro.",
         Schema::Object().Field("editor_id", EditorId()).Field("job_id", JobId(), true).Closed(),
         "job.");

    // Takes no base_revision, so edits made while the job was running do not stand in the way of
    // cancelling it.
    Tool(tools, "jobs_cancel", "jobs.cancel", "Cancelar um job", ToolKind::Mutation,
         "Cancela um job que ainda nao foi aplicado: nada muda no mundo. Um job ja aplicado nao e "
         "desfeito por aqui (use history_revert). Vale mesmo com a IA parada.",
         Schema::Object().Field("editor_id", EditorId()).Field("job_id", JobId(), true).Closed(),
         "cancelled, job.");

    // Which tools a batch may carry, and what their args hold, is the
    // authoring service's to check item by item; the schema only frames them.
    Schema op = Schema::Object()
                    .Field("tool", Schema::String().MinLength(1).MaxLength(64), true)
                    .Field("args", Schema::Object().Open(), true)
                    .Closed();
    // An item is closed but its `args` are open: an extra key next to `tool` passes no check,
    // while any key inside `args` goes through to the service. Order matters because items share
    // one draft: an objects_create with ref "a" must come before the item that names parent_ref
    // "a". The revision and label belong to the batch, as the items between the first and the last
    // never become revisions of their own. An empty list is refused.
    Tool(tools, "batch_apply", "batch.apply", "Aplicar um lote", ToolKind::Mutation,
         Joined("Varias alteracoes numa transacao so (ate 256): cada item e {tool, args} com uma "
                "ferramenta de alteracao (objects_*, terrain_sculpt, terrain_generate, surface_*, "
                "vegetation_*, water_*, world_configure) e os argumentos dela, sem editor_id, "
                "base_revision, request_id, label, group nem wait_ms (esses sao do lote). "
                "Aplicadas em ordem sobre o mesmo rascunho; um `ref` de objects_create vale nos "
                "itens seguintes como `parent_ref`. Tudo ou nada.",
                TransactionSentence),
         Mutation(Schema::Object().Field("ops", Schema::Array(op).MinItems(1).MaxItems(256), true)),
         "results: um por item; transaction.");
}

}  // namespace quorin::authoring::fragments
