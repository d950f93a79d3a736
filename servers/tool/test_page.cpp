// The multiplayer test page: one server of a local or lan profile on
// loopback with its own administration endpoint, game clients that connect
// to it, and simulated packet loss and delay sent to that server alone.

#include "core/foundation/path_text.h"
#include "servers/tool/servers_tool.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::server_tools {

namespace tk = editor::tk;

// Runs a multiplayer test against one server instance and changes its simulated loss and delay.
// StartTest checks the chosen profile and the game program, ends any earlier test through
// StopTest, then starts an instance and keeps its index in testInstance, where -1 means no test.
// ApplyNetwork takes the administration endpoint from that instance and sends the chosen values
// from a background job. DrawTest calls these from its buttons and selectors, and draws from the
// same shared fields.
void ServersTool::StartTest() {
    if (selectedProfile < 0 || selectedProfile >= static_cast<int>(profiles.size())) {
        message = "escolha um perfil local ou lan na pagina Perfis";
        messageIsError = true;
        return;
    }
    // The decision rests on the kind stored in the profile's Config, not on the profile's name.
    const server::ServerProfile kind =
        profiles[static_cast<std::size_t>(selectedProfile)].Config.Profile;
    if (kind != server::ServerProfile::Local && kind != server::ServerProfile::Lan) {
        message =
            "o teste multiplayer roda num perfil local ou lan: a rede simulada e do laboratorio, "
            "nunca de um servidor de verdade";
        messageIsError = true;
        return;
    }
    // Like the checks above, this comes before StopTest, so a refused start leaves an earlier test
    // untouched.
    if (ClientProgram().empty()) {
        message = "o jogo (" + clientExe +
                  ") nao esta ao lado da ferramenta, em build/jogo nem no projeto";
        messageIsError = true;
        return;
    }
    StopTest();
    // StartInstance is judged by whether the list grew. With 2 instances before and 3 after,
    // testInstance becomes 2; with no growth the return leaves it at the -1 set by StopTest.
    const std::size_t before = instances.size();
    StartInstance(selectedProfile, true);
    if (instances.size() == before) return;
    testClientsStarted = false;
    testInstance = static_cast<int>(instances.size()) - 1;
    // Wipes what the last test reported, or DrawTest would show its player count and network reply
    // for the new server.
    testStatus = RemoteStatus{};
    networkText.clear();
    testLoss = 0;
    testLag = 0;
}

// May be called with no test: the client loop has nothing to do and a negative testInstance skips
// StopInstance. StartTest relies on this when it calls it unconditionally.
void ServersTool::StopTest() {
    for (const std::unique_ptr<core::platform::ManagedProcess>& client : clients) client->Kill();
    clients.clear();
    testClientsStarted = false;
    if (testInstance >= 0) StopInstance(testInstance);
    testInstance = -1;
}

void ServersTool::ApplyNetwork() {
    // The index is checked before it is used, and an empty endpoint means there is no
    // administration address to send to yet.
    if (testInstance < 0 || testInstance >= static_cast<int>(instances.size()) ||
        instances[static_cast<std::size_t>(testInstance)]
            ->server.adminTarget.EndpointText.empty()) {
        message = "o teste ainda nao tem o administrativo aberto";
        messageIsError = true;
        return;
    }
    // A selector outside 0 to 3 falls back to 0 instead of reading past the four entries used
    // here.
    const int loss = testLoss >= 0 && testLoss < 4 ? Losses[testLoss] : 0;
    const int lag = testLag >= 0 && testLag < 4 ? Lags[testLag] : 0;
    // Both values go in one line, so changing one selector sends the other again: a loss of 5 and
    // a delay of 100 would read "simular perda 5 atraso 100".
    const std::string line =
        "simular perda " + std::to_string(loss) + " atraso " + std::to_string(lag);
    // Copied out of the instance so that the job does not read the instances list while the page
    // may be changing it.
    const RemoteTarget target =
        instances[static_cast<std::size_t>(testInstance)]->server.adminTarget;
    Background([this, target, line]() -> std::function<void()> {
        std::string reply;
        RemoteStatus status;
        const core::Error sent = RemoteCommand(target, line, reply, status, 45.0);
        // Only a successful reply replaces networkText; after a failure the last accepted one
        // stays. The status filled by the command is not kept, so testStatus does not change here.
        return [this, sent, reply]() {
            if (!sent.Ok()) {
                message = sent.message;
                messageIsError = true;
                return;
            }
            networkText = reply;
            message = "rede simulada: " + reply;
            messageIsError = false;
        };
    });
}

void ServersTool::DrawTest(const editor::UI& ui, float x, float y, float w, float h) {
    // Null covers both no test and an index outside the list, and the rest of the page treats it
    // as stopped.
    const Instance* server = testInstance >= 0 && testInstance < static_cast<int>(instances.size())
                                 ? instances[static_cast<std::size_t>(testInstance)].get()
                                 : nullptr;
    // The state, endpoint and port are copied before the buttons run. After them the server
    // pointer is only compared with null, so StartTest and StopTest are free to change the
    // instances during the draw.
    const InstanceState state = server ? server->status.state : InstanceState::Stopped;
    const bool running =
        server && (state == InstanceState::Starting || state == InstanceState::Ready);
    const std::string endpoint = server ? server->server.adminTarget.EndpointText : std::string();
    const std::uint16_t port = server ? server->status.port : 0;

    ui.RBox(x, y, w, h, 6, tk::PanelBg);
    ui.Text("Teste multiplayer", x + 16, y + 12, 16, tk::Text, true);
    ui.Text(
        "Um servidor do perfil escolhido em loopback, com o administrativo proprio, e jogos que "
        "conectam nele.",
        x + 16, y + 38, 13, tk::TextMuted);
    const bool chosen = selectedProfile >= 0 && selectedProfile < static_cast<int>(profiles.size());
    ui.Text(chosen ? "perfil: " + profiles[static_cast<std::size_t>(selectedProfile)].Name + " (" +
                         server::ProfileName(
                             profiles[static_cast<std::size_t>(selectedProfile)].Config.Profile) +
                         ")"
                   : std::string("perfil: nenhum"),
            x + 16, y + 66, 13, tk::TextSecondary);
    ui.Text("jogos: " + std::to_string(testClients), x + 16, y + 94, 13, tk::TextSecondary);
    // Minus works down from 2 and plus up to 7, so a count between 1 and 8 stays in that range.
    // Both are locked while testInstance is set, even if that instance has failed.
    if (Button(ui, "-", x + 110, y + 88, 28, 26, 0, testClients >= 2 && testInstance == -1))
        --testClients;
    if (Button(ui, "+", x + 144, y + 88, 28, 26, 0, testClients <= 7 && testInstance == -1))
        ++testClients;
    if (Button(ui, "Iniciar teste", x + 16, y + 126, 160, 30, 1, !running)) StartTest();
    // Enabled for as long as the instance is found, whatever its state, because StopTest is also
    // what sets testInstance back to -1 and unlocks the count.
    if (Button(ui, "Parar teste", x + 186, y + 126, 160, 30, 3, server != nullptr)) {
        StopTest();
        message = "teste parado";
        messageIsError = false;
    }
    ui.Text("Perda simulada", x + 16, y + 176, 13, tk::TextSecondary, true);
    // Segmented must stand first in the condition: with running first, the selector would not be
    // drawn at all while no test runs. A choice made then only moves the index and sends nothing.
    if (tk::Segmented(ui, LossNames, testLoss, x + 16, y + 198, 320, 28, true) && running)
        ApplyNetwork();
    ui.Text("Atraso simulado", x + 16, y + 240, 13, tk::TextSecondary, true);
    if (tk::Segmented(ui, LagNames, testLag, x + 16, y + 262, 320, 28, true) && running)
        ApplyNetwork();

    const float sx = x + 380;
    ui.Text("Status", sx, y + 66, 13, tk::TextSecondary, true);
    if (!server) {
        ui.Text("sem teste rodando", sx, y + 90, 13, tk::TextMuted);
        return;
    }
    // Muted remains for states not named below, such as Stopped.
    Color dot = tk::TextMuted;
    if (state == InstanceState::Starting || state == InstanceState::Draining) dot = tk::Warning;
    if (state == InstanceState::Ready) dot = tk::Success;
    if (state == InstanceState::Failed) dot = tk::Error;
    ui.RBox(sx, y + 96, 8, 8, 4, dot);
    ui.Text(std::string(InstanceStateName(state)) +
                (port != 0 ? " na porta " + std::to_string(port) : std::string()),
            sx + 16, y + 90, 13, tk::Text);
    const int total = static_cast<int>(clients.size());
    ui.Text("jogos rodando: " + std::to_string(RunningClients()) + " de " + std::to_string(total),
            sx, y + 116, 13, tk::TextSecondary);
    if (testStatus.State == RemoteState::Running || testStatus.State == RemoteState::Draining) {
        // A negative count is shown as 0 here, whereas RemoteText leaves the count out.
        const long long players = testStatus.Players < 0 ? 0 : testStatus.Players;
        ui.Text("o servidor conta " + std::to_string(players) + " jogadores | tick " +
                    std::to_string(testStatus.Tick),
                sx, y + 142, 13, tk::Success);
    } else {
        // Says "abrindo" while there is no endpoint, and from then on the name of the last known
        // remote state.
        ui.Text("administrativo: " +
                    (endpoint.empty() ? std::string("abrindo") : RemoteStateName(testStatus.State)),
                sx, y + 142, 13, tk::TextMuted);
    }
    if (!networkText.empty()) ui.Text("rede: " + networkText, sx, y + 168, 13, tk::TextSecondary);
    (void)h;
}

}  // namespace quorin::server_tools
