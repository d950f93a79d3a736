// The remote targets page: the servers of "servidores/destinos.json", a new
// target with a credential reference, and "status", "drenar" and "parar"
// sent in the background.

#include "core/foundation/path_text.h"
#include "servers/secret_reference.h"
#include "servers/tool/servers_tool.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::server_tools {

namespace tk = editor::tk;

// Lists the remote servers, sends them commands from background jobs and shows the last answer of
// each. DrawTargets hands the selected target to QueryTarget, whose job contacts the server and
// returns a second function that writes the outcome into targetStatus and message. Later draws
// find that entry by target name through TargetStatus, and RemoteText and RemoteColor turn it into
// a line of text and a dot. AddTarget writes the extended list to disk first and changes the list
// in memory only when the write succeeds.
std::string RemoteText(const RemoteStatus& status) {
    switch (status.State) {
        case RemoteState::Unavailable:
            return "indisponivel (parado ou fora de alcance, nao se sabe): " + status.ErrorText;
        case RemoteState::Refused:
            return "recusado: " + status.ErrorText;
        case RemoteState::Running:
        case RemoteState::Draining: {
            std::string text = std::string(RemoteStateName(status.State)) + " | perfil " +
                               status.Profile + " | tick " +
                               std::to_string(static_cast<std::uint64_t>(status.Tick)) +
                               " | porta " + std::to_string(status.Port);
            // A negative count leaves the player part out, while 0 is still shown as "jogadores
            // 0".
            if (status.Players >= 0) text += " | jogadores " + std::to_string(status.Players);
            return text;
        }
        // ErrorText is not always a failure: here it carries the words that confirm the stop.
        case RemoteState::Stopped:
            return "parado (confirmado: " + status.ErrorText + ")";
        case RemoteState::NotContacted:
            return "nao contatado: " + status.ErrorText;
    }
    // Reached only if State holds a value outside the cases above, since each of them returns.
    return {};
}

// Unavailable is muted and not red because it does not tell a stopped server from one out of
// reach; red is kept for a server that refused.
Color RemoteColor(RemoteState state) {
    switch (state) {
        case RemoteState::Unavailable:
            return tk::TextMuted;
        case RemoteState::Refused:
            return tk::Error;
        case RemoteState::Running:
            return tk::Success;
        case RemoteState::Draining:
        case RemoteState::NotContacted:
            return tk::Warning;
        case RemoteState::Stopped:
            return tk::TextSecondary;
    }
    return tk::TextMuted;
}

// Gives null until a query for that name has stored a result, so callers must test it. The result
// belongs to the name, not to the position in the list.
const RemoteStatus* ServersTool::TargetStatus(const std::string& name) const {
    const auto found = targetStatus.find(name);
    return found == targetStatus.end() ? nullptr : &found->second;
}

void ServersTool::QueryTarget(const RemoteTarget& target, const std::string& command) {
    // The target and command are captured by value because the job can outlive the references
    // passed in. The tool itself is captured as a bare pointer, so it must outlive the job.
    Background([this, target, command]() -> std::function<void()> {
        RemoteStatus status;
        core::Error error;
        if (command == "status") {
            // On this path error keeps its default value, and a failure travels in status.State
            // alone.
            status = QueryRemote(target, 3000);
        } else {
            std::string reply;
            error = RemoteCommand(target, command, reply, status, 45.0);
        }
        return [this, target, command, error, status]() {
            // Stored before the error is looked at, so a failed command also replaces the older
            // status that the row and the dot show.
            targetStatus[target.Name] = status;
            if (!error.Ok()) {
                message = target.Name + ": " + error.message;
                messageIsError = true;
                return;
            }
            // For a target "a", "drenar" gives "a: drenar | " and then the status text; "status"
            // gives "a: " and the status text.
            message = target.Name + ": " + (command == "status" ? std::string() : command + " | ") +
                      RemoteText(status);
            // A credential this side cannot read is the person's to mend.
            messageIsError =
                status.State == RemoteState::Refused || status.State == RemoteState::NotContacted;
        };
    });
}

void ServersTool::AddTarget() {
    // After a failed load the list in memory does not match the file, and writing it back would
    // wipe the targets the file still holds.
    if (targetsUnreadable) {
        message =
            "servidores/destinos.json nao abriu quando a ferramenta comecou; conserte o arquivo e "
            "abra a ferramenta de novo antes de adicionar um destino";
        messageIsError = true;
        return;
    }
    // The new entry goes into a copy, so a refused write leaves both the list and the selection as
    // they were.
    std::vector<RemoteTarget> copy = targets;
    copy.push_back(RemoteTarget{newTargetName, newTargetEndpoint, newTargetCredential});
    const core::Error written = WriteTargets(setup.root, copy);
    // A refusal leaves the name and the endpoint in their fields, ready to be corrected.
    if (!written.Ok()) {
        message = written.message;
        messageIsError = true;
        // A refused credential that is no reference may be the secret itself:
        // it leaves the screen with the refusal.
        if (!server::SecretReference(newTargetCredential)) newTargetCredential.clear();
        return;
    }
    targets = std::move(copy);
    selectedTarget = static_cast<int>(targets.size()) - 1;
    // Built before the fields are cleared, because it quotes newTargetName.
    message = "destino " + newTargetName + " guardado (so a referencia da credencial)";
    messageIsError = false;
    newTargetName.clear();
    newTargetEndpoint.clear();
    newTargetCredential.clear();
    editing = nullptr;
}

void ServersTool::DrawTargets(const editor::UI& ui, float x, float y, float w, float h) {
    // The list takes 38% of the width up to 360: a width of 800 gives 304, and 1000 would give
    // 380, so it is held at 360.
    const float lw = 0.38f * w < 360 ? 0.38f * w : 360;
    ui.RBox(x, y, lw, h, 6, tk::PanelBg);
    ui.Text("Destinos", x + 12, y + 10, 13, tk::TextSecondary, true);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const float r = 36 + 42 * static_cast<float>(i);
        // Rows stop early enough to stay clear of the form, which begins at h - 180. With h = 500
        // the limit is 270: rows start at 36, 78, 120, 162, 204 and 246, and the next, at 288, is
        // not drawn.
        if (!(r < h - 230)) break;
        const RemoteTarget& t = targets[i];
        const RemoteStatus* status = TargetStatus(t.Name);
        if (static_cast<int>(i) == selectedTarget) {
            Color c = tk::Accent;
            c.a = 0x47;
            ui.RBox(x + 6, y + r, lw - 12, 38, 6, c);
        }
        ui.RBox(x + 14, y + r + 15, 8, 8, 4,
                status ? RemoteColor(status->State) : tk::TextDisabled);
        ui.Text(t.Name, x + 30, y + r + 5, 13, tk::Text);
        std::string second = t.EndpointText;
        if (status) second += std::string(" | ") + RemoteStateName(status->State);
        ui.Text(ui.Fit(second, lw - 50, 12), x + 30, y + r + 21, 12, tk::TextMuted);
        if (ui.Clicked(x + 6, y + r, lw - 12, 38)) selectedTarget = static_cast<int>(i);
    }
    // A list that did not open may still hold targets: it is not called empty.
    if (targetsUnreadable)
        ui.Text(ui.Fit("destinos.json nao abre; nada e gravado nele nesta sessao.", lw - 24, 12),
                x + 12, y + 36, 12, tk::Error);
    else if (targets.empty())
        ui.Text("Nenhum destino. O administrativo remoto chega pelo tunel SSH.", x + 12, y + 36, 12,
                tk::TextMuted);
    tk::Separator(ui, x + 10, y + h - 180, lw - 20);
    ui.Text("Novo destino", x + 12, y + h - 170, 13, tk::TextSecondary, true);
    Field(ui, newTargetName, "nome do destino", x + 12, y + h - 146, lw - 24);
    Field(ui, newTargetEndpoint, "endpoint (127.0.0.1:27016)", x + 12, y + h - 112, lw - 24);
    Field(ui, newTargetCredential, "credencial (env:NOME ou arquivo:caminho)", x + 12, y + h - 78,
          lw - 24);
    // Only emptiness is tested here; whether the values are acceptable is decided by the result of
    // WriteTargets.
    const bool filled =
        !newTargetName.empty() && !newTargetEndpoint.empty() && !newTargetCredential.empty();
    // Runs before the right panel is drawn, so a target just added is already the selected one
    // there in the same draw.
    if (Button(ui, "Adicionar destino", x + 12, y + h - 40, lw - 24, 28, 1, filled)) AddTarget();

    const float rx = x + lw + 16;
    const float rw = w - lw - 16;
    ui.RBox(rx, y, rw, h, 6, tk::PanelBg);
    if (selectedTarget < 0 || selectedTarget >= static_cast<int>(targets.size())) {
        ui.Text("Escolha ou adicione um destino.", rx + 16, y + 16, 13, tk::TextMuted);
        return;
    }
    const RemoteTarget target = targets[static_cast<std::size_t>(selectedTarget)];
    ui.Text(target.Name, rx + 16, y + 12, 20, tk::Text, true);
    ui.Text(target.EndpointText + " | credencial " + target.CredentialReference, rx + 16, y + 40,
            12, tk::TextDisabled);
    // One gate serves the three buttons whichever target is selected: they are enabled only while
    // busyJobs is zero or less.
    const bool idle = busyJobs.load() <= 0;
    if (Button(ui, "Consultar", rx + 16, y + 66, 130, 28, 1, idle)) QueryTarget(target, "status");
    if (Button(ui, "Drenar", rx + 156, y + 66, 110, 28, 0, idle)) QueryTarget(target, "drenar");
    if (Button(ui, "Parar destino", rx + 276, y + 66, 140, 28, 3, idle))
        QueryTarget(target, "parar");
    // The space under the buttons stays blank until a query for this name has stored a result.
    if (const RemoteStatus* status = TargetStatus(target.Name)) {
        ui.RBox(rx + 16, y + 118, 8, 8, 4, RemoteColor(status->State));
        ui.Text(ui.Fit(RemoteText(*status), rw - 50, 13), rx + 32, y + 112, 13,
                RemoteColor(status->State));
    }
}

}  // namespace quorin::server_tools
