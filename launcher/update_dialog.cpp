/*
 * Draws the state of an update in two places: the dialog over the pages and the update block of
 * the settings page. Both work from a copy of UpdateStatus and share the small helpers that sort
 * stages, word the update kind and turn byte counts into text or a bar fraction. DrawUpdateDialog
 * changes nothing in the service and only returns the code of the action chosen in that frame.
 * UpdateSection calls the service itself and returns the height it used.
 */
#include "launcher/update_dialog.h"

#include <algorithm>

#include "launcher/chrome.h"
#include "launcher/launcher_app.h"
#include "launcher/page_parts.h"
#include "ui/dialogs.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/small_controls.h"

namespace quorin::editor::launcher {
namespace {

// Decides whether the user may put the update off. Large is optional; None also gives false and so
// takes the optional wording.
bool Mandatory(core::UpdateKind kind) {
    return kind == core::UpdateKind::Small || kind == core::UpdateKind::Intermediate;
}

bool Failed(UpdateStage stage) {
    return stage == UpdateStage::DownloadFailed || stage == UpdateStage::InstallFailed;
}

// The stages after a good download, when the installer is on disk or already started. The dialog
// then shows a full bar and takes neither buttons nor keys.
bool Finishing(UpdateStage stage) {
    return stage == UpdateStage::Downloaded || stage == UpdateStage::InstallerStarted;
}

std::string ByteText(const UpdateStatus& status) {
    std::string text = Megabytes(status.received);
    if (status.total > 0) text += " de " + Megabytes(status.total);
    return text;
}

// Gives received over total, 0.25 for 50 of 200 bytes, or -1 while the total is unknown, the same
// value UpdateSection passes to the bar while checking. The division is in double because a float
// can't hold every byte count of a large installer exactly.
float DownloadFraction(const UpdateStatus& status) {
    if (status.total == 0) return -1.0f;
    return static_cast<float>(static_cast<double>(status.received) /
                              static_cast<double>(status.total));
}

}  // namespace

std::string UpdateKindText(core::UpdateKind kind) {
    switch (kind) {
        case core::UpdateKind::Small:
            return "Atualização pequena (obrigatória)";
        case core::UpdateKind::Intermediate:
            return "Atualização intermediária (obrigatória)";
        case core::UpdateKind::Large:
            return "Versão grande (opcional)";
        default:
            return {};
    }
}

// Works in three passes: it measures the content to fix the height, draws it with a running `y`,
// then reads buttons and keys. Measuring and drawing repeat the same stage tests, so a block added
// to one needs its counterpart in the other, or the content no longer fits the frame.
int DrawUpdateDialog(const UI& ui, const UpdateStatus& status, const std::string& runningVersion) {
    const UpdateStage stage = status.stage;
    const bool mandatory = Mandatory(status.kind);
    const bool failed = Failed(stage);
    const std::string offered = status.release.version.Text();
    const char* title = nullptr;
    if (stage == UpdateStage::Downloading)
        title = "Baixando a atualização";
    else if (failed)
        title = "A atualização não foi concluída";
    else if (Finishing(stage))
        title = "Instalando a atualização";
    else
        title = mandatory ? "Atualização necessária" : "Nova versão grande disponível";
    const std::string body =
        mandatory ? "Esta versão traz correções e melhorias compatíveis com os seus projetos e é "
                    "necessária para continuar usando a QUORIN Engine."
                  : "Versões grandes podem mudar o formato de mapas e projetos. A sua versão "
                    "atual continua funcionando: atualize quando os seus projetos estiverem "
                    "prontos.";

    const float screenWidth = tk::CanvasSize(ui).x;
    // Takes 32 off a narrow canvas and another 32 for the content: a canvas 500 wide gives W = 468
    // and C = 436, one 1280 wide gives 600 and 568.
    const float W = std::min(600.0f, screenWidth - 32.0f);
    const float C = W - 32.0f;
    const float L = static_cast<float>(ui.Wrap(body, C, 14.0f).size());
    // The cap of six bounds the dialog's height however long the list is. The drawing loop counts
    // to the same N, so it can't run past the end of the notes.
    const float N = static_cast<float>(std::min<std::size_t>(status.release.notes.size(), 6));
    // For an available release with two body lines and three notes: 2 * 20 + 40 = 80, plus 3 * 20
    // + 38 = 98, plus the fixed 124 at the end, 302 in all.
    float height = L * 20.0f + 24.0f + 16.0f;
    if (N > 0.0f) height += N * 20.0f + 30.0f + 8.0f;
    if (stage == UpdateStage::Downloading || Finishing(stage)) height += 48.0f;
    if (failed) {
        // Estimates the notice's height from its wrapped lines: two lines give 16 * 2 + 14 = 46,
        // plus 12. One line already gives 30, so the floor matters only if Wrap returns no lines.
        const float lines = static_cast<float>(ui.Wrap(status.error, C - 38.0f, 13.0f).size());
        height += std::max(30.0f, 16.0f * lines + 14.0f) + 12.0f;
    }
    height += 56.0f + 12.0f + 56.0f;

    tk::Dialog dialog = tk::BeginDialog(ui, title, W, height, 56.0f);
    const UI& d = dialog.ui;
    const float cx = dialog.content.x;
    const float cy = dialog.content.y;
    const std::string installed = "Instalada " + runningVersion;
    const float iw = d.Width(installed, 14.0f);
    d.Text(installed, cx, cy + 2.0f, 14.0f, tk::TextSecondary, false);
    d.Icon(18, cx + iw + 14.0f, cy + 12.0f, 12.0f, tk::TextMuted, false);
    d.Text("nova " + offered, cx + iw + 26.0f, cy + 2.0f, 14.0f, tk::Text, true);
    const std::string kind = UpdateKindText(status.kind);
    if (!kind.empty()) d.Right(kind, cx + C, cy + 3.0f, 12.0f, tk::TextMuted, false);
    // Uses the height Paragraph reports, not the estimate L * 20, so what follows starts below the
    // text as drawn.
    float y = cy + 24.0f + Paragraph(d, body, cx, cy + 24.0f, C, 14.0f, tk::TextSecondary) + 16.0f;
    if (N > 0.0f) {
        d.Text("Novidades", cx, y, 13.0f, tk::Text, true);
        y += 24.0f;
        for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i) {
            d.Box(cx + 4.0f, y + 9.0f, 4.0f, 4.0f, tk::TextMuted);
            // Fitting the note to the width keeps it on one row, which the fixed step of 20 per
            // note relies on.
            d.Text(d.Fit(status.release.notes[i], C - 18.0f, 14.0f), cx + 16.0f, y, 14.0f,
                   tk::TextSecondary, false);
            y += 20.0f;
        }
        y += 8.0f;
    }
    if (stage == UpdateStage::Downloading || Finishing(stage)) {
        tk::Progress(d, cx, y + 6.0f, C, 6.0f, Finishing(stage) ? 1.0f : DownloadFraction(status));
        d.Text(Finishing(stage)
                   ? std::string("O instalador vai fechar o launcher e abri-lo de novo no fim.")
                   : ByteText(status),
               cx, y + 20.0f, 13.0f, tk::TextSecondary, false);
        y += 48.0f;
    }
    if (failed) tk::Notice(d, tk::Tone::Error, status.error, cx, y, C);

    int result = 0;
    const float by = dialog.footer.y + (dialog.footerHeight - 32.0f) / 2.0f;
    const float R = dialog.frame.x + dialog.frame.width - 16.0f;
    if (stage == UpdateStage::Downloading) {
        if (tk::Button(d, "Cancelar", R - 120.0f, by, 120.0f, 32.0f, LauncherButton(0, -1),
                       "Para o download; a versão instalada continua."))
            result = 5;
    } else if (stage == UpdateStage::Available || failed) {
        const char* label = failed ? "Tentar de novo" : "Atualizar agora";
        const float pw = std::max(150.0f, tk::ButtonWidth(d, label, -1, 14.0f));
        if (tk::Button(d, label, R - pw, by, pw, 32.0f, LauncherButton(1, -1), "Enter"))
            result = failed ? 6 : 1;
        // A mandatory update can't be put off: declining it means leaving the launcher, code 4.
        if (mandatory) {
            if (tk::Button(d, "Sair", R - pw - 8.0f - 100.0f, by, 100.0f, 32.0f,
                           LauncherButton(0, -1), "Fecha o launcher sem atualizar · Esc"))
                result = 4;
        } else {
            if (tk::Button(d, "Agora não", R - pw - 8.0f - 120.0f, by, 120.0f, 32.0f,
                           LauncherButton(0, -1), "Pergunta de novo na próxima abertura · Esc"))
                result = 2;
            // Skipping is offered only for an optional release not yet tried; after a failure the
            // choices are to retry or to wait.
            if (stage == UpdateStage::Available) {
                const float sw = tk::ButtonWidth(d, "Pular esta versão", -1, 14.0f);
                if (tk::Button(d, "Pular esta versão", dialog.frame.x + 16.0f, by, sw, 32.0f,
                               LauncherButton(0, -1), "Não avisa mais desta versão grande"))
                    result = 3;
            }
        }
    }
    // Read after the buttons so that a key overwrites their result. A negative value stands for
    // Esc and a positive one for Enter, as the button tips say: after a failed mandatory update
    // they give 4 and 6. Enter does nothing during a download, and both are ignored once the
    // installer takes over.
    const int keys = tk::DialogKeys(d);
    if (stage == UpdateStage::Downloading) {
        if (keys < 0) result = 5;
    } else if (!Finishing(stage)) {
        if (keys < 0) result = mandatory ? 4 : 2;
        if (keys > 0) result = failed ? 6 : 1;
    }
    tk::EndDialog(dialog, false);
    return result;
}

float LauncherApp::UpdateSection(UI& ui, float x, float y, float width, FrameRequests&) {
    // One copy serves the whole frame, so the text, the bar and the buttons agree even if a worker
    // changes the stage meanwhile.
    const UpdateStatus status = env.updates->Status();
    const float y1 =
        y + InfoRow(ui, "Versão instalada", std::string("QUORIN Engine ") + kRunningVersion, x, y,
                    width, tk::Text);
    // A copy that isn't installed gets the explanation alone; returning here means no button below
    // can start a check or a download.
    if (!env.installed) {
        const float h = tk::Notice(
            ui, tk::Tone::Information,
            "Build de desenvolvimento: a QUORIN só procura atualização numa cópia instalada, com "
            "instalacao.quorin ao lado do launcher. Atualize este build pelo código-fonte.",
            x + 220.0f, y1, width - 220.0f);
        return y1 + h + 8.0f - y;
    }
    const std::string site = EngineSite();
    const float y2 = y1 + InfoRow(ui, "Servidor", site, x, y1, width, tk::TextSecondary);
    const std::string offered = status.release.version.Text();
    std::string text;
    tk::Tone tone = tk::Tone::Information;
    switch (status.stage) {
        case UpdateStage::Idle:
            text = "Ainda não procurou nesta abertura.";
            break;
        case UpdateStage::Checking:
            text = "Procurando atualizações…";
            break;
        case UpdateStage::UpToDate:
            text = std::string("A QUORIN Engine ") + kRunningVersion + " está atualizada.";
            tone = tk::Tone::Success;
            break;
        case UpdateStage::CheckFailed:
            text = "Não foi possível procurar atualização" +
                   (status.error.empty() ? std::string(".") : ": " + status.error) +
                   " O launcher continua funcionando com a versão instalada.";
            tone = tk::Tone::Warning;
            break;
        case UpdateStage::Available:
            text = "Versão " + offered + " disponível. " + UpdateKindText(status.kind) + ".";
            // The skipped version is compared as text with the offered one and matters only for
            // optional releases. The download button stays available either way.
            if (!Mandatory(status.kind) && env.projects->settings.skip_version == offered)
                text += " Você pediu para pular esta versão.";
            break;
        case UpdateStage::Downloading:
            text = "Baixando a versão " + offered + ".";
            break;
        case UpdateStage::DownloadFailed:
        case UpdateStage::InstallFailed:
            text = status.error.empty() ? std::string("A atualização não foi concluída.")
                                        : status.error;
            tone = tk::Tone::Error;
            break;
        case UpdateStage::Downloaded:
        case UpdateStage::InstallerStarted:
            text = "O instalador vai fechar o launcher e abri-lo de novo no fim.";
            break;
    }
    float c = y2 + tk::Notice(ui, tone, text, x + 220.0f, y2, width - 220.0f) + 8.0f;
    if (status.stage == UpdateStage::Checking || status.stage == UpdateStage::Downloading) {
        const bool downloading = status.stage == UpdateStage::Downloading;
        tk::Progress(ui, x + 220.0f, c + 4.0f, width - 220.0f, 6.0f,
                     downloading ? DownloadFraction(status) : -1.0f);
        if (downloading)
            ui.Text(ByteText(status), x + 220.0f, c + 16.0f, 12.0f, tk::TextSecondary, false);
        c += 36.0f;
    }
    float bx = x + 220.0f;
    // Each call draws at `bx` and then moves it right by the button's width plus 8, so the order
    // of calls is the order on screen and a button that isn't drawn leaves no gap.
    auto button = [&](const char* label, int kind, int icon, const std::string& tip) {
        const float bw = tk::ButtonWidth(ui, label, icon, 14.0f) + 8.0f;
        const bool clicked =
            tk::Button(ui, label, bx, c, bw, 32.0f, LauncherButton(kind, icon), tip);
        bx += bw + 8.0f;
        return clicked;
    };
    const std::string checkTip = "Consulta " + site + "/versao.json";
    switch (status.stage) {
        case UpdateStage::Downloading:
            if (button("Cancelar", 0, -1, "Para o download; a versão instalada continua"))
                env.updates->CancelDownload();
            break;
        case UpdateStage::Available:
            if (button("Atualizar agora", 1, 176, "Baixa, confere o SHA-256 e instala")) {
                updateDismissed = false;
                env.updates->Download();
            }
            // The test for notes comes first, so without notes the button isn't even drawn.
            if (!status.release.notes.empty() &&
                button("Ver novidades", 0, 84, "As novidades da versão nova"))
                Go(Page::News);
            break;
        case UpdateStage::DownloadFailed:
        case UpdateStage::InstallFailed:
            if (button("Tentar de novo", 1, 34,
                       "Baixa de novo (um instalador já conferido não é baixado outra vez)")) {
                updateDismissed = false;
                env.updates->Download();
            }
            break;
        case UpdateStage::Idle:
            if (button("Procurar atualização", 0, 34, checkTip)) env.updates->Check();
            break;
        case UpdateStage::UpToDate:
        case UpdateStage::CheckFailed:
            if (button("Procurar de novo", 0, 34, checkTip)) env.updates->Check();
            break;
        default:
            break;
    }
    if (!installerPath.empty() &&
        button("Modificar ou reparar…", 0, 86,
               "Abre o instalador desta cópia (componentes, atalhos, reparo e desinstalação)")) {
        std::string error;
        if (!OpenInstallerMaintenance(env.programFolder, error)) Say(error, true);
    }
    // The 40 is the button height of 32 plus 8 below it, counted even when no button was drawn.
    return c + 40.0f - y;
}

}  // namespace quorin::editor::launcher
