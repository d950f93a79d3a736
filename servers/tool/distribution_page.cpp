// The distribution page: a server package for Windows or Linux built in the
// background, with a cancel flag of its own per build.

#include "core/foundation/path_text.h"
#include "servers/executable_info.h"
#include "servers/tool/servers_tool.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::server_tools {

namespace tk = editor::tk;

// Turns the page's fields into a request without changing the tool. The output folder is typed as
// UTF-8 text; licences and templates are looked for beside the tool.
PackageRequest ServersTool::ExportRequest(std::filesystem::path server) const {
    PackageRequest request;
    request.project = setup.root;
    request.server = server;
    request.output = core::PathFromUtf8(exportFolder);
    // 1 is Linux and any other value Windows, in the order of the names in DrawDistribution.
    request.platform = exportPlatform == 1 ? "linux" : "windows";
    request.licenses = setup.toolFolder / "licencas" / "servidor";
    request.templates = setup.toolFolder / "modelos" / "servidor";
    const std::string toolName =
        request.platform == "windows" ? "quorin_server_ctl.exe" : "quorin_server_ctl";
    // The order is the preference: a control program beside the chosen server wins over the one
    // beside this tool.
    const std::filesystem::path candidates[2] = {server.parent_path() / toolName,
                                                 setup.toolFolder / toolName};
    for (const std::filesystem::path& candidate : candidates) {
        // The platform is asked of the file itself, as the name alone does not prove it. If
        // neither candidate matches, request.tool stays empty.
        if (ExecutablePlatform(candidate) == request.platform) {
            request.tool = candidate;
            break;
        }
    }
    return request;
}

// Picks the server, fills the request and hands the build to Background. `exporting` is true from
// here until the function returned by the work has run, and the page's buttons depend on it.
void ServersTool::StartExport() {
    std::filesystem::path server;
    // The typed path counts only for a Linux package; without one, Linux too uses the program that
    // ServerProgram finds.
    if (exportPlatform == 1 && !linuxServer.empty())
        server = core::PathFromUtf8(linuxServer);
    else
        server = ServerProgram();
    if (server.empty()) {
        message = "o servidor (" + serverExe + ") nao foi encontrado para o pacote";
        messageIsError = true;
        return;
    }
    PackageRequest request = ExportRequest(server);
    // A new flag for each build, so an earlier cancel cannot stop this one. The page and the
    // request share ownership, which keeps the flag alive when exportCancel moves on to a later
    // build; it is atomic because the page sets it while the build reads it.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    exportCancel = cancel;
    request.cancelled = [cancel]() { return cancel->load(); };
    exporting = true;
    // Emptied now, so the page shows no old package during the build or after a failed one.
    lastPackage = PackageResult{};
    message = "exportando o pacote " + request.platform + "...";
    messageIsError = false;
    // The work uses only its own copy of the request and a local result. The tool's fields are
    // changed in the function it returns, not while the package is being built.
    const bool queued = Background([this, request]() -> std::function<void()> {
        PackageResult result;
        const core::Error built = BuildServerPackage(request, result);
        return [this, built, result]() {
            exporting = false;
            if (!built.Ok()) {
                message = built.message;
                messageIsError = true;
                return;
            }
            lastPackage = result;
            message = "pacote em " + core::Utf8Of(result.folder) + ": " +
                      std::to_string(result.files) + " arquivos, " +
                      std::to_string(result.bytes / 1024) + " KiB";
            messageIsError = false;
            // The package is complete and stays in lastPackage; the message is only marked as an
            // error so that the missing control program is noticed.
            if (result.tool.empty()) {
                message +=
                    "; sem o quorin_server_ctl desta plataforma, quem hospeda nao cria a "
                    "credencial nem administra";
                messageIsError = true;
            }
        };
    });
    // If the work was not taken, its closing function will not run to clear this, and the export
    // button would stay disabled.
    if (!queued) exporting = false;
}

void ServersTool::DrawDistribution(const editor::UI& ui, float x, float y, float w, float h) {
    // Fields fill the panel less 16 on either side, up to 640: a width of 500 gives 468, a width
    // of 900 gives 640.
    const float fw = w - 32 < 640 ? w - 32 : 640;
    ui.RBox(x, y, w, h, 6, tk::PanelBg);
    ui.Text("Distribuicao", x + 16, y + 12, 16, tk::Text, true);
    ui.Text(
        "O pacote do servidor do jogo: o executavel, o conteudo de simulacao, a configuracao de "
        "exemplo, as licencas e as receitas de servico.",
        x + 16, y + 38, 13, tk::TextMuted);
    ui.Text("Plataforma", x + 16, y + 70, 13, tk::TextSecondary, true);
    static const std::vector<std::string> platforms = {"Windows", "Linux"};
    tk::Segmented(ui, platforms, exportPlatform, x + 16, y + 92, 240, 28, true);
    ui.Text("Pasta de saida", x + 16, y + 132, 13, tk::TextSecondary, true);
    Field(ui, exportFolder, "pasta de saida", x + 16, y + 154, fw);
    if (exportPlatform == 1) {
        ui.Text("Servidor Linux (um ELF compilado no Linux; o .exe nao serve)", x + 16, y + 192, 13,
                tk::TextSecondary, true);
        Field(ui, linuxServer, "caminho do quorin_server do Linux", x + 16, y + 214, fw);
    }
    // The two buttons are enabled by opposite values of `exporting`, so a second export cannot be
    // started from here while one runs.
    if (Button(ui, "Exportar pacote", x + 16, y + 256, 170, 30, 1, !exporting)) StartExport();
    if (Button(ui, "Cancelar exportacao", x + 196, y + 256, 190, 30, 3, exporting)) {
        // This only raises the flag. `exporting` stays true until the build comes back, and its
        // outcome then replaces the message below.
        if (exportCancel) exportCancel->store(true);
        message = "cancelando a exportacao...";
        messageIsError = false;
    }
    // The folder is empty until an export succeeds, so it also tells whether there is a package to
    // show.
    if (!lastPackage.folder.empty()) {
        ui.Text("Ultimo pacote", x + 16, y + 306, 13, tk::TextSecondary, true);
        ui.Text(core::Utf8Of(lastPackage.folder), x + 16, y + 328, 13, tk::Text);
        ui.Text(lastPackage.platform + " | " + std::to_string(lastPackage.files) + " arquivos | " +
                    std::to_string(lastPackage.contentFiles) + " de conteudo | " +
                    std::to_string(lastPackage.bytes / 1024) + " KiB",
                x + 16, y + 350, 13, tk::TextMuted);
    }
    (void)h;
}

}  // namespace quorin::server_tools
