// The instances page: every local server started since the window opened,
// with its state, data folder, failure and output; starting and stopping.

#include <algorithm>

#include "core/foundation/path_text.h"
#include "servers/tool/servers_tool.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::server_tools {

namespace tk = editor::tk;

namespace {

// Amber stands for a state in passing, whether on the way up or down; a state not named here, such
// as Stopped, is drawn muted.
Color StateColor(InstanceState state) {
    switch (state) {
        case InstanceState::Starting:
        case InstanceState::Draining:
            return tk::Warning;
        case InstanceState::Ready:
            return tk::Success;
        case InstanceState::Failed:
            return tk::Error;
        default:
            return tk::TextMuted;
    }
}

// A profile name that is one or two dots would make the data folder "dados"
// itself or the profiles folder above it.
bool UsableFolderName(const std::string& name) {
    // An empty name is refused for the same reason as the dots: joined to "dados" it would name no
    // folder of its own.
    return !name.empty() && name != "." && name != "..";
}

}  // namespace

// Gives the first folder that no running instance of this window uses: "arena", then "arena-2",
// then "arena-3". Only the instance list is consulted, not the disk, so a server started again
// after a stop gets its old folder and data back.
std::filesystem::path ChooseDataFolder(const ServersTool& tool, const std::string& profileName) {
    const std::filesystem::path base = tool.setup.root / "servidores" / "dados";
    // The loop ends because each instance can block only one candidate and the list is finite.
    for (int counter = 1;; ++counter) {
        const std::filesystem::path candidate =
            base / (counter == 1 ? profileName : profileName + "-" + std::to_string(counter));
        bool taken = false;
        for (const std::unique_ptr<ServersTool::Instance>& instance : tool.instances) {
            const InstanceState s = instance->status.state;
            // A draining server still counts as using its folder; only Stopped and Failed give it
            // up. The state is the copy kept in the instance, so it is as recent as its last
            // refresh.
            if (instance->dataFolder == candidate && s != InstanceState::Stopped &&
                s != InstanceState::Failed)
                taken = true;
        }
        if (!taken) return candidate;
    }
}

// The checks run from the cheapest to the launch, and each refusal leaves the instance list as it
// was. With `test` the server is started for the multiplayer test: on a local address and with
// administration on.
void ServersTool::StartInstance(int profileIndex, bool test) {
    if (profileIndex < 0 || profileIndex >= static_cast<int>(profiles.size())) {
        message = "escolha um perfil";
        messageIsError = true;
        return;
    }
    const ServerProfileFile& profile = profiles[static_cast<std::size_t>(profileIndex)];
    const std::filesystem::path program = ServerProgram();
    if (program.empty()) {
        message = "o servidor (" + serverExe +
                  ") nao esta ao lado da ferramenta, em build/jogo nem no projeto";
        messageIsError = true;
        return;
    }
    // Has to come before ChooseDataFolder, which joins the name to the path without checking it.
    if (!UsableFolderName(profile.Name)) {
        message = "o perfil \"" + profile.Name +
                  "\" nao da nome a uma pasta de dados; renomeie o arquivo do perfil";
        messageIsError = true;
        return;
    }
    // Held by pointer, so the instance and its server stay at the same address when the list
    // grows.
    auto instance = std::make_unique<Instance>();
    instance->name = profile.Name;
    instance->dataFolder = ChooseDataFolder(*this, profile.Name);
    InstanceRequest request;
    request.server = program;
    request.profile = profile.File;
    request.dataFolder = instance->dataFolder;
    // This replaces the profile's address: loopback keeps the test on this machine, and port 0
    // lets the system pick a free port, so a test does not collide with a server already using the
    // profile's port.
    if (test) request.arguments = {"--bind-endpoint", "127.0.0.1:0"};
    request.readySeconds = 30.0;
    request.admin = test;
    request.endWithTool = true;
    const core::Error launched = instance->server.Launch(request);
    // Returning here destroys the new instance, so a launch that failed leaves no row in the list.
    if (!launched.Ok()) {
        message = launched.message;
        messageIsError = true;
        return;
    }
    // Copied before the instance joins the list, because the page and ChooseDataFolder read this
    // copy and not the server.
    instance->status = instance->server.Status();
    instances.push_back(std::move(instance));
    // Selections are positions in the list. New instances go to the end, so adding one does not
    // shift the positions held elsewhere.
    selectedInstance = static_cast<int>(instances.size()) - 1;
    startingInstance = selectedInstance;
    message = "comecando " + profile.Name + (test ? " para o teste multiplayer" : "");
    messageIsError = false;
}

void ServersTool::StopInstance(int instanceIndex) {
    // An index outside the list is ignored without a message.
    if (instanceIndex < 0 || instanceIndex >= static_cast<int>(instances.size())) return;
    Instance& instance = *instances[static_cast<std::size_t>(instanceIndex)];
    const core::Error stopped = instance.server.RequestStop(15.0);
    // Read again before the result is checked, so the row shows the present state even when the
    // stop failed.
    instance.status = instance.server.Status();
    if (!stopped.Ok()) {
        message = stopped.message;
        messageIsError = true;
        return;
    }
    message = instance.name + " parou: " + InstanceStateName(instance.status.state) + ", codigo " +
              std::to_string(instance.status.exitCode);
    messageIsError = false;
}

// List on the left, chosen instance on the right. Clicks act while drawing, so what is drawn after
// a click in the same pass already uses the new selection or state.
void ServersTool::DrawInstances(const editor::UI& ui, float x, float y, float w, float h) {
    // Two fifths of the width, up to 380: a width of 800 gives 320, a width of 1200 gives 380.
    const float lw = 0.4f * w < 380 ? 0.4f * w : 380;
    ui.RBox(x, y, lw, h, 6, tk::PanelBg);
    ui.Text("Instancias", x + 12, y + 10, 13, tk::TextSecondary, true);
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const float r = y + 36 + 48 * static_cast<float>(i);
        // Stops at the first row that would not fit whole. Rows are 44 high and 48 apart, so with
        // h = 200 the third ends at 176 and is drawn, while the fourth would end at 224.
        if (!(r + 44 < y + h)) break;
        const Instance& instance = *instances[i];
        const InstanceStatus& s = instance.status;
        if (static_cast<int>(i) == selectedInstance) {
            Color c = tk::Accent;
            // Lowers the accent's opacity to 71 of 255, so the panel shows through the highlight.
            c.a = 0x47;
            ui.RBox(x + 6, r, lw - 12, 44, 6, c);
        }
        ui.RBox(x + 14, r + 18, 8, 8, 4, StateColor(s.state));
        ui.Text(instance.name + (static_cast<int>(i) == testInstance ? " (teste)" : ""), x + 30,
                r + 6, 13, tk::Text);
        std::string line = InstanceStateName(s.state);
        // A port or pid of 0 and a negative exit code mean there is none to show; an exit code of
        // 0 is a real result and is shown.
        if (s.port != 0) line += " | porta " + std::to_string(s.port);
        if (s.pid != 0) line += " | pid " + std::to_string(s.pid);
        if (s.exitCode >= 0) line += " | codigo " + std::to_string(s.exitCode);
        ui.Text(ui.Fit(line, lw - 50, 12), x + 30, r + 24, 12, tk::TextMuted);
        if (ui.Clicked(x + 6, r, lw - 12, 44)) selectedInstance = static_cast<int>(i);
    }
    if (instances.empty())
        ui.Text("Nenhum servidor comecado. Escolha um perfil e inicie.", x + 12, y + 36, 13,
                tk::TextMuted);

    const float rx = x + lw + 16;
    const float rw = w - lw - 16;
    ui.RBox(rx, y, rw, h, 6, tk::PanelBg);
    const bool profileChosen =
        selectedProfile >= 0 && selectedProfile < static_cast<int>(profiles.size());
    // The order of the two tests matters: the profile is indexed only once the position is known
    // to be valid. A profile with problems cannot be started from here.
    const bool startable =
        profileChosen && profiles[static_cast<std::size_t>(selectedProfile)].Problems.empty();
    if (Button(ui, "Iniciar", rx + 16, y + 12, 120, 28, 1, startable))
        StartInstance(selectedProfile, false);
    ui.Text(profileChosen ? "perfil: " + profiles[static_cast<std::size_t>(selectedProfile)].Name
                          : std::string("escolha um perfil na pagina Perfis"),
            rx + 150, y + 18, 13, tk::TextMuted);
    // Comes after the start button, which must work with nothing selected; the rest needs an
    // instance. A start just above has already moved the selection to the new one.
    if (selectedInstance < 0 || selectedInstance >= static_cast<int>(instances.size())) return;
    const InstanceState s = instances[static_cast<std::size_t>(selectedInstance)]->status.state;
    const bool live =
        s == InstanceState::Starting || s == InstanceState::Ready || s == InstanceState::Draining;
    // The button is live for a draining server too, so a stop can be asked for again.
    if (Button(ui, "Parar", rx + rw - 136, y + 12, 120, 28, 3, live))
        StopInstance(selectedInstance);
    const Instance& shown = *instances[static_cast<std::size_t>(selectedInstance)];
    ui.Text(core::Utf8Of(shown.dataFolder), rx + 16, y + 50, 12, tk::TextDisabled);
    if (!shown.failure.empty())
        ui.Text(ui.Fit(shown.failure, rw - 32, 13), rx + 16, y + 68, 13, tk::Error);
    // Lines are 18 apart, and 110 is kept for what stands above them and the margin: h = 470 gives
    // 20 lines. A very low panel still gets one.
    const int n = std::max(1, static_cast<int>((h - 110) / 18));
    const std::vector<std::string>& log = shown.server.log;
    // Shows the end of the log: with 50 lines and room for 20 it starts at 30. The comparison
    // comes first because the sizes are unsigned and a shorter log would wrap around.
    const std::size_t first = log.size() > static_cast<std::size_t>(n) ? log.size() - n : 0;
    for (std::size_t i = first; i < log.size(); ++i)
        ui.Text(ui.Fit(log[i], rw - 32, 12), rx + 16, y + 92 + 18 * static_cast<float>(i - first),
                12, tk::TextSecondary);
}

}  // namespace quorin::server_tools
