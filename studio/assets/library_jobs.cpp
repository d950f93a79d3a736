// Grouping placed objects into one composite asset as a job of the authoring
// service, followed each frame until it ends and told in one sentence.

#include "studio/assets/library_jobs.h"

#include <algorithm>

#include "authoring/service/core/authoring_service.h"
#include "studio/map_editor.h"

namespace quorin::editor {
namespace {

// An error with no message text still gets words, so the caller's sentence does not end at its
// colon.
std::string MessageOr(const authoring::Outcome& out) {
    const std::string message = out.error.At("message").TextOr("");
    return message.empty() ? std::string("motivo desconhecido") : message;
}

// Adds array items and object members, so the count holds whichever of the two forms the value
// has.
std::size_t Entries(const core::Json& value) { return value.items.size() + value.members.size(); }

}  // namespace

// The sentence of an ended import job.
std::string DescribeImport(const authoring::Outcome& out) {
    // A cancelled job also arrives as not ok, so its code is tested first and it is not reported
    // as a failure.
    if (!out.ok) {
        if (out.error.At("code").TextOr("") == "cancelled") {
            return "Importação cancelada: a biblioteca não mudou.";
        }
        return "A importação falhou: " + MessageOr(out);
    }
    // Names at most four packages and counts the others: six packages end in " e mais 2" after the
    // fourth id.
    const std::vector<core::Json>& packages = out.result.At("packages").items;
    std::string list;
    for (std::size_t i = 0; i < packages.size() && i < 4; ++i) {
        if (i > 0) list += ", ";
        list += packages[i].At("id").TextOr("");
    }
    if (packages.size() > 4) list += " e mais " + std::to_string(packages.size() - 4);
    const char* closing = ". Para colocar, clique no asset em Conteúdo e depois no terreno.";
    std::string text = packages.size() == 1
                           ? "Importado na Biblioteca (pasta importados): " + list + closing
                           : std::to_string(packages.size()) +
                                 " assets importados na Biblioteca (pasta importados): " + list +
                                 closing;
    const std::vector<core::Json>& skipped = out.result.At("skipped").items;
    // Left-out models do not make the import a failure; they are added after the success sentence.
    // Five of them give three reasons and then "; e mais 2".
    if (!skipped.empty()) {
        text += " " + std::to_string(skipped.size()) +
                (skipped.size() == 1 ? " modelo ficou" : " modelos ficaram") + " de fora: ";
        for (std::size_t i = 0; i < skipped.size() && i < 3; ++i) {
            if (i > 0) text += "; ";
            text += skipped[i].At("reason").TextOr("");
        }
        if (skipped.size() > 3) text += "; e mais " + std::to_string(skipped.size() - 3);
        text += ".";
    }
    return text;
}

// The sentence of an ended grouping job.
std::string DescribeComposition(const authoring::Outcome& out) {
    if (!out.ok) {
        if (out.error.At("code").TextOr("") == "cancelled")
            return "Juntar foi cancelado: nada mudou.";
        return "Não deu para juntar: " + MessageOr(out);
    }
    const core::Json& package = out.result.At("package");
    const std::string id = package.At("id").TextOr("");
    // Making the composite and swapping it for the group are separate results: the asset can be in
    // the library while the scene is unchanged. A missing flag counts as not swapped, so success
    // is told only on an explicit true.
    if (!out.result.At("swapped").BoolOr(false)) {
        std::string reason = out.result.At("swap_error").TextOr("");
        if (reason.empty()) reason = "sem troca";
        return "O composto " + id +
               " entrou na Biblioteca, mas o grupo ficou como estava: " + reason + ".";
    }
    // The counts sit in the package's own report; one that cannot be read as a number appears as
    // 0.
    const core::Json& report = package.At("report");
    const long long meshes = report.At("meshes").IntOr(0);
    const long long parts = report.At("parts").IntOr(0);
    std::string text = "Composto " + id + ": " + std::to_string(parts) +
                       " peças viraram um objeto (" + std::to_string(meshes) +
                       (meshes == 1 ? " malha" : " malhas") + "), na Biblioteca em compostos.";
    // These objects were not merged into the composite, so the sentence names them apart from the
    // parts counted above.
    const std::size_t kept = Entries(out.result.At("kept"));
    if (kept > 0) {
        text += " " + std::to_string(kept) +
                (kept == 1 ? " objeto continua separado" : " objetos continuam separados") +
                " (portas e o que tem comportamento), presos a ele.";
    }
    return text;
}

// Starts the grouping and returns without waiting for it. The job id goes into composeJobs, where
// FollowComposes picks up the ending; until then the status only says that the work is under way.
void MapEditor::ComposeGroup(EditorContext&, int rootId) {
    if (!authoring) {
        status = "Juntar precisa do serviço de autoria do editor, que ainda não está pronto.";
        return;
    }
    authoring::Outcome failure;
    const std::uint64_t job = authoring->ComposeFromEditor(rootId, failure);
    // Job 0 means that nothing was started, and the reason is in failure. It must not enter the
    // list, since there is no job to follow.
    if (job == 0) {
        status = "Não deu para juntar: " + MessageOr(failure);
        return;
    }
    composeJobs.push_back(job);
    status =
        "Juntando o grupo num asset composto em segundo plano; ao terminar ele vira um objeto "
        "só (Desfazer volta as peças).";
}

// Goes through the waiting jobs once without blocking. A job with no outcome yet stays in the
// list; an ended one writes its sentence and is erased in the same step, so it is told only once.
// When several end in the same call, the sentence of the last one remains.
void MapEditor::FollowComposes(EditorContext&) {
    if (!authoring) return;
    std::erase_if(composeJobs, [&](std::uint64_t job) {
        authoring::Outcome out;
        if (!authoring->JobOutcome(job, out)) return false;
        status = DescribeComposition(out);
        return true;
    });
}

}  // namespace quorin::editor
