// The new-project page: template, parent folder and name, what will be
// written and where; the submission to the creation service, the collection
// of a finished creation and the modal shown while it runs.

#include <algorithm>
#include <cmath>

#include "launcher/chrome.h"
#include "launcher/launcher_app.h"
#include "launcher/page_parts.h"
#include "ui/dialogs.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/small_controls.h"
#include "ui/text_field.h"

namespace fs = std::filesystem;

namespace quorin::editor::launcher {
namespace {

// Takes a parent folder and a name, checks them, hands the resulting path to the creation service
// and deals with the outcome. The form member is the shared state: PrepareNewProject fills it,
// ValidateNewProject derives the target and the problems from it, and PageNewProject draws it and
// validates again after an edit. SubmitNewProject starts the service and CreationModal shows its
// progress. PollCreation must be called repeatedly to notice the end, when it opens the project or
// sends the error through CollectFailure back to the form.
struct Item {
    const char* label;
    const char* detail;
};

// Display text alone: the page loops over this table and the creation service does not receive it.
// If the contents of a new project change, these rows must be updated by hand.
const Item kCreated[5] = {
    {"Mapa plano de 128 × 128 m", "maps/mundo.scene, marcado como mapa ativo"},
    {"Script inicial em QuorinScript", "scripts/principal.qsl, módulo Principal"},
    {"Configuração do VS Code", "Verificar os scripts com Ctrl+Shift+B (.vscode/)"},
    {"Descritor do projeto", "projeto.quorin: editor quorin_studio.exe, runtime quorin_play.exe"},
    {"Pastas de conteúdo", "assets/models/objetos, assets/terrain, assets/audio"},
};

// The folder a refused creation leaves, or none when nothing was written: a
// folder that was never made, or one that is still empty (the creation
// removes nothing, so an empty folder received nothing), holds nothing to
// point at.
fs::path LeftBehind(const fs::path& folder) {
    // The error_code overloads keep file system errors from throwing. A failed existence test
    // counts as no folder, while a directory that cannot be read is still returned, because it was
    // not shown to be empty.
    std::error_code ec;
    if (!fs::exists(folder, ec)) return {};
    if (fs::is_directory(folder, ec) && fs::is_empty(folder, ec) && !ec) return {};
    return folder;
}

}  // namespace

// Suggests values only when both fields are empty, so text left in either one survives a return to
// the page. A finished creation clears both, which brings a new suggestion. Validation runs in
// either case, since the disk may have changed.
void LauncherApp::PrepareNewProject() {
    if (form.folder.empty() && form.name.empty()) {
        const NewProjectSuggestion s = SuggestNewProject(env.projects->settings.projects);
        form.folder = s.folder;
        form.name = s.name;
    }
    ValidateNewProject();
}

// Call this after any change to folder or name; otherwise the target and the messages describe the
// old text. The state is kept as an int because the page indexes its notices with it.
void LauncherApp::ValidateNewProject() {
    const NewProjectCheck check = CheckNewProject(form.folder, form.name);
    form.nameProblem = check.name_problem;
    form.folderProblem = check.folder_problem;
    form.target = check.target;
    form.targetState = static_cast<int>(check.target_state);
}

void LauncherApp::SubmitNewProject() {
    // Checked again at submission, since the folder may have appeared, vanished or filled up after
    // the last edit.
    ValidateNewProject();
    if (!form.folderProblem.empty()) {
        Say(form.folderProblem, true, Page::NewProject);
        return;
    }
    if (!form.nameProblem.empty()) {
        Say(form.nameProblem, true, Page::NewProject);
        return;
    }
    if (form.targetState == 0) return;
    form.failure.clear();
    // On refusal the reason is read from the status before Acknowledge, with a general sentence if
    // it is empty. On success nothing more happens here; PollCreation delivers the result.
    if (!env.creation->Start(form.target, env.writeFirstMap, env.programFolder)) {
        const CreationStatus status = env.creation->Status();
        form.failure = status.error.empty() ? std::string("Outra criação ainda está em andamento.")
                                            : status.error;
        env.creation->Acknowledge();
        Say(form.failure, true, Page::NewProject);
    }
}

// If something was left on disk, failedFolder names it and the reason stays empty. If nothing was,
// WritingRefusal supplies the cause and the place it concerns. The reason is cleared first so that
// text from an earlier failure cannot remain.
void LauncherApp::CollectFailure(const std::string& failure, const fs::path& folder) {
    form.failure = failure;
    form.failedFolder = LeftBehind(folder);
    form.failureReason.clear();
    if (form.failedFolder.empty()) {
        fs::path place;
        const std::error_code refusal = WritingRefusal(folder, place);
        form.failureReason = UnwrittenReason(refusal, place);
    }
}

void LauncherApp::PollCreation(FrameRequests& requests) {
    // A local copy, so folder and error remain usable after Acknowledge. Stages other than Created
    // and Failed change nothing.
    const CreationStatus status = env.creation->Status();
    if (status.stage == CreationStage::Created) {
        env.creation->Acknowledge();
        std::string error;
        // A project can be created and still fail to open. That is treated like a failed creation,
        // and the fields keep their text for another try.
        if (env.projects->Open(status.folder, error)) {
            projectOpened = true;
            form.failure.clear();
            form.folder.clear();
            form.name.clear();
            selectedProject = 0;
            Say("Projeto " + NameOf(env.projects->current) + " criado em " +
                    ShownPath(status.folder) + ".",
                false);
            requests.saveSettings = true;
            RefreshTools();
            // There is no break, so the last matching module wins; with no match selectedTool
            // keeps its value.
            for (std::size_t i = 0; i < kModuleCount; ++i)
                if (Modules[i].kind == 0 && Modules[i].extra_argument[0] == '\0')
                    selectedTool = static_cast<int>(i);
            Go(Page::Home);
        } else {
            CollectFailure(error, status.folder);
            Say(error, true, Page::NewProject);
        }
    } else if (status.stage == CreationStage::Failed) {
        env.creation->Acknowledge();
        CollectFailure(status.error, status.folder);
        Say(status.error, true, Page::NewProject);
    }
}

void LauncherApp::CreationModal(UI& ui, const CreationStatus& status) {
    tk::Dialog dialog = tk::BeginDialog(ui, "Criando o projeto", 500.0f, 206.0f, 0.0f);
    const UI& d = dialog.ui;
    const float cx = dialog.content.x;
    const float cw = dialog.content.width;
    float y = dialog.content.y;
    Field(d, "Pasta", ShownPath(status.folder), cx, y, cw, tk::Text, false);
    y += 44.0f;
    d.Text(CreationStageText(status.stage), cx, y, 14.0f, tk::Text, false);
    const int stage = static_cast<int>(status.stage);
    // Stages 2 to 4 are shown as steps 1 to 3, so stage 3 reads "Etapa 2 de 3". This relies on the
    // numeric order of CreationStage; outside the range the counter is left out.
    if (stage >= 2 && stage <= 4)
        d.Right("Etapa " + std::to_string(stage - 1) + " de 3", cx + cw, y + 2.0f, 12.0f,
                tk::TextMuted, false);
    y += 26.0f;
    tk::Progress(d, cx, y, cw, 6.0f, -1.0f);
    y += 20.0f;
    Paragraph(d,
              "A criação não tem Cancelar: ela grava arquivos, e parar no meio deixaria o projeto "
              "incompleto. Leva poucos segundos; a janela continua respondendo.",
              cx, y, cw, 13.0f, tk::TextMuted);
    tk::EndDialog(dialog, false);
}

// Lays out categories, templates and a scrolling details panel above a footer 96 high. The footer
// is handled last, so an edit there reaches the details panel on the next call.
void LauncherApp::PageNewProject(UI& ui, Rectangle r, FrameRequests&) {
    const float x = r.x;
    const float y = r.y;
    const float w = r.width;
    const float h = r.height;
    const float body = h - 96.0f;
    // One device pixel in layout units, which keeps the separators thin when the interface is
    // scaled: at 1.25 it is 0.8.
    const float pixel = 1.0f / ui.scale;

    const float m = w < 1000.0f ? 180.0f : 220.0f;
    ui.Box(x, y, m, body, tk::TitleBg);
    ui.Box(x + m - pixel, y, pixel, body, tk::Seam);
    ui.Text("Categorias", x + 16.0f, y + 16.0f, 13.0f, tk::Text, true);
    tk::Row(ui, HashId("categoria-geral", ui.idScope), x + 8.0f, y + 44.0f, m - 16.0f, 30.0f, true,
            false);
    ui.Icon(61, x + 24.0f, y + 59.0f, 16.0f, tk::Text, false);
    ui.Label("Geral", x + 40.0f, y + 44.0f, m - 56.0f, 30.0f, 14.0f, tk::Text, 0, false);

    // Takes 36 % of the width, held between 300 and 420: 1000 gives 360, while 800 gives 288 and
    // is raised to 300.
    const float dw = std::clamp(std::round(0.36f * w), 300.0f, 420.0f);
    const float dx = x + w - dw;
    ui.Box(dx, y, dw, body, tk::PanelBg);
    ui.Box(dx, y, pixel, body, tk::Seam);

    const float o = x + m + 24.0f;
    ui.Text("Modelos de projeto", o, y + 16.0f, 13.0f, tk::Text, true);
    // What the side columns and two margins of 24 leave, capped at 220. At w = 500 this is 500 -
    // 180 - 300 - 48 = -28, and the card is skipped.
    const float cw = std::min(w - m - dw - 48.0f, 220.0f);
    if (cw > 0.0f) {
        // Keeps the preview at 16:9 inside the border: a card 220 wide gives 218 × 9 / 16 = 122.6,
        // rounded to 123.
        const float ph = std::round(9.0f * (cw - 2.0f) / 16.0f);
        const float top = y + 44.0f;
        ui.Frame(o, top, cw, ph + 44.0f, 6.0f, tk::Primary, tk::Focus);
        ui.Box(o + 1.0f, top + 1.0f, cw - 2.0f, ph, tk::Recessed);
        ui.Icon(60, o + cw / 2.0f, top + 1.0f + ph / 2.0f - 8.0f, 34.0f, tk::TextMuted, false);
        ui.Label("128 × 128 m", o, top + ph / 2.0f + 14.0f, cw, 18.0f, 12.0f, tk::TextMuted, 1,
                 false);
        ui.Text(ui.Fit("Projeto em branco", cw - 24.0f, 14.0f, true), o + 12.0f, top + ph + 13.0f,
                14.0f, tk::Text, true);
        Paragraph(ui, "Outros modelos chegam quando a engine souber criá-los.", o,
                  top + ph + 44.0f + 16.0f, cw, 12.0f, tk::TextMuted);
    }

    UI details = tk::BeginScroll(ui, newProjectScroll, dx, y, dw, body);
    const float cx = dx + 24.0f;
    const float cwd = dw - 48.0f;
    float c = y + 24.0f;
    details.Text("Projeto em branco", cx, c, 18.0f, tk::Text, true);
    c += 30.0f;
    c += Paragraph(details,
                   "Um mundo plano para começar a esculpir e um script que já compila e roda. "
                   "Abre no Editor de mundos.",
                   cx, c, cwd, 14.0f, tk::TextSecondary) +
         16.0f;
    c += SectionHeader(details, "O que será criado", cx, c, cwd, "");
    for (const Item& item : kCreated) {
        details.Icon(24, cx + 7.0f, c + 9.0f, 13.0f, tk::TextSecondary, false);
        details.Text(details.Fit(item.label, dw - 70.0f, 13.0f), cx + 22.0f, c, 13.0f, tk::Text,
                     false);
        c += 18.0f +
             Paragraph(details, item.detail, cx + 22.0f, c + 18.0f, cwd - 22.0f, 12.0f,
                       tk::TextMuted) +
             6.0f;
    }
    c += 8.0f;
    if (form.target.empty())
        c += Field(details, "Pasta do projeto", "— confira o local e o nome no rodapé", cx, c, cwd,
                   tk::TextMuted, true);
    else
        c += PathField(details, "Pasta do projeto", ShownPath(form.target), cx, c, cwd, tk::Text);
    // Indexed by targetState, so the order must follow its values; entry 0 is a filler. The range
    // test below keeps the index inside the array, and states 3 and 4, where files already exist,
    // get the warning tone.
    static const char* const kNotices[5] = {
        "", "A pasta será criada. Nada é gravado até você clicar em Criar.",
        "A pasta já existe e está vazia: o projeto será criado nela.",
        "A pasta já existe e tem arquivos. O projeto é criado dentro dela sem apagar nem "
        "sobrescrever nada.",
        "Já existe um projeto nesta pasta. Criar mantém o descritor, o mapa e o script que já "
        "estão lá e completa só o que faltar."};
    if (form.targetState >= 1 && form.targetState <= 4) {
        const tk::Tone tone = form.targetState >= 3 ? tk::Tone::Warning : tk::Tone::Information;
        c += tk::Notice(details, tone, kNotices[form.targetState], cx, c, cwd) + 8.0f;
    }
    if (!form.failure.empty()) {
        const std::string text =
            CreationFailureText(form.failure, form.failedFolder, form.failureReason);
        c += tk::Notice(details, tk::Tone::Error, text, cx, c, cwd) + 8.0f;
    }
    tk::EndScroll(details, ui, newProjectScroll, dx, y, dw, body, c + 16.0f - y);

    const float fy = y + h - 96.0f;
    ui.Box(x, fy, w, 96.0f, tk::PanelBg);
    ui.Box(x, fy, w, pixel, tk::Seam);
    const float cancelX = x + w - 24.0f - 120.0f;
    const float createX = cancelX - 8.0f - 120.0f;
    // 336 is the left margin of 24, a gap of 40 and the 272 taken by the buttons and their margin.
    // At w = 1000 the fields share 664: 385 for the folder group, 16 between and 263 for the name,
    // ending at 688, before the button at 728.
    const float space = std::max(0.0f, w - 336.0f);
    const float fw = std::round(0.58f * space);
    const float nameX = x + 24.0f + fw + 16.0f;
    const float nameW = std::max(0.0f, space - fw - 16.0f);
    ui.Text("Local do projeto", x + 24.0f, fy + 14.0f, 12.0f, tk::TextSecondary, false);
    ui.Text("Nome do projeto", nameX, fy + 14.0f, 12.0f, tk::TextSecondary, false);
    const float row = fy + 48.0f;
    tk::TextFieldOptions folderOptions;
    folderOptions.placeholder = "C:\\Projetos";
    folderOptions.maxChars = 400;
    folderOptions.tooltip = "A pasta onde a pasta do projeto será criada";
    folderOptions.error = form.folderProblem;
    // Being 36 narrower than fw leaves room for the 32 wide picker button and a gap of 4.
    if (tk::TextField(ui, HashId("novo-local", ui.idScope), form.folder, x + 24.0f, row,
                      std::max(0.0f, fw - 36.0f), 32.0f, folderOptions) == tk::kTextChanged) {
        ValidateNewProject();
        form.failure.clear();
    }
    if (tk::IconButton(ui, 10, x + 24.0f + fw - 32.0f, row, 32.0f, 32.0f, "Escolher a pasta…",
                       false, true, 16.0f)) {
        std::string error;
        // With no picker set, the result is the same as a cancelled choice: an empty path and no
        // error, which is passed over silently.
        const fs::path chosen =
            env.pickFolder ? env.pickFolder("Escolha onde criar o projeto", error) : fs::path();
        if (chosen.empty()) {
            if (!error.empty()) Say(error, true);
        } else {
            form.folder = ShownPath(chosen);
            // The text was set by code, not typed, so the field above has not triggered this
            // validation.
            ValidateNewProject();
            form.failure.clear();
        }
    }
    tk::TextFieldOptions nameOptions;
    nameOptions.placeholder = "Meu projeto";
    nameOptions.maxChars = 120;
    nameOptions.tooltip = "Vira o nome da pasta e o nome do projeto";
    nameOptions.error = form.nameProblem;
    if (tk::TextField(ui, HashId("novo-nome", ui.idScope), form.name, nameX, row, nameW, 32.0f,
                      nameOptions) == tk::kTextChanged) {
        ValidateNewProject();
        form.failure.clear();
    }
    // Computed after the fields, so it reflects an edit made in this call. SubmitNewProject tests
    // the same three conditions again after a new check.
    const bool ready =
        form.folderProblem.empty() && form.nameProblem.empty() && form.targetState != 0;
    if (tk::Button(
            ui, "Criar", createX, row, 120.0f, 32.0f, LauncherButton(1, -1, ready),
            ready ? "Cria o projeto e abre Início · Enter" : "Corrija o local ou o nome primeiro"))
        SubmitNewProject();
    // If backPage is this page, going back would lead nowhere, so Home is used. The typed text is
    // not cleared.
    if (tk::Button(ui, "Cancelar", cancelX, row, 120.0f, 32.0f, LauncherButton(0, -1),
                   "Volta sem criar nada · Esc"))
        Go(backPage == Page::NewProject ? Page::Home : backPage);
}

}  // namespace quorin::editor::launcher
