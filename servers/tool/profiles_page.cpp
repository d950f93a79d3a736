// The profiles page: the project's server profiles with their problems, a
// new profile from a name and a kind, and the start of a local server.

#include <algorithm>

#include "core/foundation/path_text.h"
#include "servers/starter_profiles.h"
#include "servers/tool/servers_tool.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::server_tools {

namespace tk = editor::tk;

// The selection is carried over by name, not by index, because the list is read again and a
// profile's position may change. Without a valid selection the name comes from preferredProfile,
// which Init takes from the project's descriptor and DrawProfiles sets after creating a profile.
void ServersTool::ReloadProfiles() {
    const std::string remembered =
        selectedProfile >= 0 && selectedProfile < static_cast<int>(profiles.size())
            ? profiles[static_cast<std::size_t>(selectedProfile)].Name
            : preferredProfile;
    profiles = ListProfiles(setup.root);
    // The first profile is the fallback when the remembered name is gone; an empty list gives -1,
    // which DrawProfiles checks before it indexes.
    selectedProfile = profiles.empty() ? -1 : 0;
    for (std::size_t i = 0; i < profiles.size(); ++i)
        if (profiles[i].Name == remembered) selectedProfile = static_cast<int>(i);
}

void ServersTool::DrawProfiles(const editor::UI& ui, float x, float y, float w, float h) {
    // The list takes 36% of the width but at most 320: a width of 800 gives 288, a width of 1000
    // gives 320 instead of 360.
    const float lw = 0.36f * w < 320 ? 0.36f * w : 320;
    const float b = y + h;
    ui.RBox(x, y, lw, h, 6, tk::PanelBg);
    ui.Text("Perfis do projeto", x + 12, y + 10, 13, tk::TextSecondary, true);
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const float r = y + 36 + 42 * static_cast<float>(i);
        // Rows stop above the bottom 150 units, where the new-profile form sits. With h = 600 the
        // condition is 76 + 42 * i < 450, so nine rows fit; later profiles are not drawn and
        // cannot be clicked.
        if (!(r + 40 < b - 150)) break;
        const ServerProfileFile& p = profiles[i];
        if (static_cast<int>(i) == selectedProfile)
            ui.RBox(x + 6, r, lw - 12, 38, 6, WithAlpha(tk::Accent, 0x47));
        ui.Text(p.Name, x + 30, r + 5, 13, tk::Text);
        if (p.Problems.empty())
            ui.Text(server::ProfileName(p.Config.Profile), x + 30, r + 21, 12, tk::TextMuted);
        else
            ui.Text("nao abre: " + p.Problems.front().Key, x + 30, r + 21, 12, tk::Error);
        ui.RBox(x + 14, r + 15, 8, 8, 4, p.Problems.empty() ? tk::Success : tk::Error);
        if (ui.Clicked(x + 6, r, lw - 12, 38)) selectedProfile = static_cast<int>(i);
    }
    if (profiles.empty())
        ui.Text("Nenhum perfil em servidores/.", x + 12, y + 36, 13, tk::TextMuted);

    const float g = b - 140;
    tk::Separator(ui, x + 10, g, lw - 20);
    ui.Text("Novo perfil", x + 12, g + 10, 13, tk::TextSecondary, true);
    Field(ui, newProfileName, "nome do perfil", x + 12, g + 34, lw - 24);
    tk::Segmented(ui, KindNames, newProfileKind, x + 12, g + 70, lw - 24, 28, true);
    if (Button(ui, "Criar perfil", x + 12, g + 106, lw - 24, 28, 1, !newProfileName.empty())) {
        std::filesystem::path file;
        // The choice indexes Kinds, so a value outside 0 to 2 falls back to 1, the lan kind.
        const int kind = newProfileKind >= 0 && newProfileKind < 3 ? newProfileKind : 1;
        const core::Error made = CreateProfile(setup.root, newProfileName, Kinds[kind], file);
        if (!made.Ok()) {
            message = made.message;
            messageIsError = true;
        } else {
            message = "perfil criado: " + core::Utf8Of(file);
            messageIsError = false;
            preferredProfile = newProfileName;
            // Dropping the selection makes ReloadProfiles look for preferredProfile, just set to
            // the new name; otherwise the profile selected before would stay selected.
            selectedProfile = -1;
            ReloadProfiles();
            // Cleared after the reload, once preferredProfile holds its own copy of the name.
            // Dropping the focus as well keeps further typing out of the emptied field.
            newProfileName.clear();
            editing = nullptr;
        }
    }

    const float rx = x + lw + 16;
    const float rw = w - lw - 16;
    ui.RBox(rx, y, rw, h, 6, tk::PanelBg);
    // Everything below reads the selected profile by index, so an empty list or an index out of
    // range ends the page here.
    if (selectedProfile < 0 || selectedProfile >= static_cast<int>(profiles.size())) {
        ui.Text("Crie um perfil para comecar.", rx + 16, y + 16, 13, tk::TextMuted);
        return;
    }
    {
        // These references point into profiles, which ReloadProfiles replaces. The block closes
        // before the reload button so that they are not used afterwards.
        const ServerProfileFile& p = profiles[static_cast<std::size_t>(selectedProfile)];
        const server::ServerConfig& c = p.Config;
        ui.Text(p.Name, rx + 16, y + 12, 20, tk::Text, true);
        ui.Text(core::Utf8Of(p.File), rx + 16, y + 40, 12, tk::TextDisabled);
        // A host or a port alone is enough to count as advertised; with neither, the row shows a
        // dash.
        const bool advertised = !c.Advertised.Host.empty() || c.Advertised.Port != 0;
        const std::pair<const char*, std::string> rows[9] = {
            {"perfil", server::ProfileName(c.Profile)},
            {"projeto", core::Utf8Of(c.Project)},
            {"mapa", c.Map.empty() ? std::string("o padrao do projeto") : core::Utf8Of(c.Map)},
            {"escuta", c.Bind.Text()},
            {"anunciado", advertised ? c.Advertised.Text() : std::string("-")},
            {"administrativo",
             c.Admin.Text() + (c.AdminCredential.empty() ? " (fechado: sem credencial)" : "")},
            {"tick / snapshot",
             std::to_string(c.TickHz) + " / " + std::to_string(c.SnapshotHz) + " Hz"},
            {"jogadores", std::to_string(c.MaxPlayers)},
            {"admissao", server::AdmissionPolicy(c)},
        };
        // A file that was not read at all leaves only the defaults of the
        // dedicated profile in its configuration: shown, they would pass for
        // what the file says. Only the refusal is shown then.
        const bool fileRead = std::none_of(
            p.Problems.begin(), p.Problems.end(),
            [](const server::ConfigProblem& problem) { return problem.Key == "arquivo"; });
        for (int i = 0; i < 9 && fileRead; ++i) {
            const float row = y + 70 + 24 * static_cast<float>(i);
            ui.Text(rows[i].first, rx + 16, row, 13, tk::TextMuted);
            ui.Text(ui.Fit(rows[i].second, rw - 200, 13), rx + 180, row, 13, tk::Text);
        }
        if (!p.Problems.empty()) {
            // Without the rows the refusal takes their place.
            const float top = fileRead ? y + 294 : y + 70;
            ui.Text("Este perfil nao abre:", rx + 16, top, 13, tk::Error, true);
            for (std::size_t i = 0; i < p.Problems.size(); ++i) {
                const std::string line = p.Problems[i].Key + ": " + p.Problems[i].Message;
                ui.Text(ui.Fit(line, rw - 40, 13), rx + 16, top + 22 + 22 * static_cast<float>(i),
                        13, tk::Error);
            }
        }
    }
    if (Button(ui, "Recarregar perfis", rx + 16, y + h - 44, 170, 28, 0, true)) {
        ReloadProfiles();
        message = "perfis recarregados de servidores/";
        messageIsError = false;
    }
    // Worked out after the reload button, which may have changed the list and the selection in
    // this same frame. The range tests come first because the last term indexes the list.
    const bool startable = selectedProfile >= 0 &&
                           selectedProfile < static_cast<int>(profiles.size()) &&
                           profiles[static_cast<std::size_t>(selectedProfile)].Problems.empty();
    if (Button(ui, "Iniciar servidor", rx + rw - 186, y + h - 44, 170, 28, 1, startable)) {
        StartInstance(selectedProfile, false);
        // Draw has already picked this frame's page, so the instances page appears from the next
        // frame.
        tab = 1;
    }
}

}  // namespace quorin::server_tools
