// The pages that tell rather than do: local documents, release notes and the
// launcher's own settings with the update block.

#include <algorithm>
#include <cmath>

#include "launcher/chrome.h"
#include "launcher/desktop_texts.h"
#include "launcher/launcher_app.h"
#include "launcher/page_parts.h"
#include "launcher/update_dialog.h"
#include "ui/kit.h"
#include "ui/menus.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/small_controls.h"

namespace fs = std::filesystem;

namespace quorin::editor::launcher {
namespace {

// Draws three launcher pages (local documents, settings, release notes) and reacts to their
// controls in the same call that draws them. Each page opens a scroll area, moves an absolute y
// cursor down by the height of what it draws, and closes the area with the distance travelled.
// Settings are edited in place through env.projects, while flags raised in FrameRequests ask the
// caller to save or rescale. The settings and news pages share updateDismissed, which a button on
// either one sets back to false.
const std::vector<std::string>& ScaleNames() {
    static const std::vector<std::string> names = {"90 %",  "100 %", "110 %", "125 %",
                                                   "150 %", "175 %", "200 %"};
    return names;
}
// Matches ScaleNames() index by index: entry 3 is both "125 %" and 1.25. PageSettings uses the
// combo box index directly here and its search loop ends at 7, so a new scale means changing both
// lists and that bound.
constexpr float kScales[7] = {0.9f, 1.0f, 1.1f, 1.25f, 1.5f, 1.75f, 2.0f};

}  // namespace

// One pass over the documents draws the cards and also decides which closing message appears. The
// website block is drawn whatever was found.
void LauncherApp::PageDocs(UI& ui, Rectangle r) {
    UI page = tk::BeginScroll(ui, docsScroll, r.x, r.y, r.width, r.height);
    const float x0 = r.x + 32.0f;
    // Leaves 32 on each side and stops growing at 900: an area 800 wide gives 736, one 1200 wide
    // gives 900.
    const float fw = std::min(r.width - 64.0f, 900.0f);
    page.Text("Documentação", x0, r.y + 28.0f, 30.0f, tk::Text, true);
    float y = r.y + 72.0f;
    y += Paragraph(page,
                   DocumentsLead(),
                   x0, y, fw, 15.0f, tk::TextSecondary) +
         24.0f;
    std::vector<std::string> missing;
    int present = 0;
    for (const LocalDocument& doc : documents) {
        // An empty path marks a document this copy does not have. Its title is kept for the
        // sentence below and no card height is added.
        if (doc.path.empty()) {
            missing.push_back(doc.title);
            continue;
        }
        ++present;
        const bool hovered = page.Hover(x0, y, fw, 68.0f);
        CardFrame(page, x0, y, fw, 68.0f, hovered, false, false);
        page.Icon(doc.is_folder ? 9 : 85, x0 + 26.0f, y + 34.0f, 20.0f, tk::TextSecondary, false);
        // Text starts 48 inside the card and the button 126 before its right edge. With fw at 900
        // the text gets 706 and ends at 754, 20 before the button at 774.
        const float tw = fw - 194.0f;
        page.Text(page.Fit(doc.title, tw, 14.0f, true), x0 + 48.0f, y + 10.0f, 14.0f, tk::Text,
                  true);
        page.Text(page.Fit(doc.description, tw, 13.0f), x0 + 48.0f, y + 30.0f, 13.0f,
                  tk::TextSecondary, false);
        page.Text(page.Fit(ShownPath(doc.path), tw, 12.0f), x0 + 48.0f, y + 48.0f, 12.0f,
                  tk::TextMuted, false);
        if (tk::Button(page, "Abrir", x0 + fw - 126.0f, y + 18.0f, 110.0f, 32.0f,
                       LauncherButton(0, 159), Utf8Of(doc.path)))
            Open(Utf8Of(doc.path));
        // The card's 68 plus a gap of 8.
        y += 76.0f;
    }
    // Some found and some missing lists the missing titles; none found, which includes an empty
    // document list, takes the branch below; all found shows neither message.
    if (present > 0 && !missing.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < missing.size(); ++i) joined += (i ? ", " : "") + missing[i];
        y += 8.0f;
        y += Paragraph(page,
                       "Não acompanham esta cópia: " + joined +
                           ". Os guias ficam na pasta docs/ do código-fonte; as licenças, na "
                           "pasta da cópia instalada.",
                       x0, y, fw, 12.0f, tk::TextMuted) +
             8.0f;
    } else if (present == 0) {
        page.Icon(85, x0 + 16.0f, y + 16.0f, 26.0f, tk::TextMuted, false);
        page.Text("A documentação não acompanha esta cópia.", x0 + 44.0f, y + 6.0f, 15.0f, tk::Text,
                  true);
        y += 40.0f;
        y += Paragraph(page,
                       "Os guias ficam na pasta docs/ do código-fonte da QUORIN, que não foi "
                       "encontrada ao lado deste launcher. O site traz as instruções de "
                       "instalação e o histórico de versões.",
                       x0, y, fw, 14.0f, tk::TextSecondary) +
             16.0f;
    }
    y += 16.0f;
    y += SectionHeader(page, "Na internet", x0, y, fw, "");
    const std::string site = EngineSite();
    page.Text("Site da QUORIN", x0, y + 4.0f, 14.0f, tk::Text, true);
    page.Text(site, x0, y + 24.0f, 12.0f, tk::Focus, false);
    if (tk::Button(page, "Abrir o site", x0 + fw - 150.0f, y + 4.0f, 150.0f, 32.0f,
                   LauncherButton(0, 159), site))
        Open(site);
    // y is an absolute position, so r.y is subtracted to get the content height. The 56 covers the
    // website button, which ends at y + 36, and 20 of space under it.
    tk::EndScroll(page, ui, docsScroll, r.x, r.y, r.width, r.height, y + 56.0f - r.y);
}

// Changes go straight into the shared settings object, but nothing is written to disk here. A
// control that changes a stored value must also raise saveSettings, or this page has not asked for
// it to be kept.
void LauncherApp::PageSettings(UI& ui, Rectangle area, FrameRequests& requests) {
    UI page = tk::BeginScroll(ui, settingsScroll, area.x, area.y, area.width, area.height);
    // A reference, not a copy: later lines of the same call already read values changed by earlier
    // controls.
    LauncherSettings& settings = env.projects->settings;
    const float x = area.x + 32.0f;
    const float C = std::min(900.0f, area.width - 64.0f);
    float y = area.y + 28.0f;
    page.Text("Configurações", x, y, 30.0f, tk::Text, true);
    y += 44.0f +
         Paragraph(page,
                   "Escala, abertura, atualizações e a instalação detectada. As escolhas ficam "
                   "em launcher.settings.",
                   x, y + 44.0f, C, 15.0f, tk::TextSecondary) +
         24.0f;

    y += SectionHeader(page, "Interface", x, y, C, "");
    page.Label("Escala da interface", x, y, 204.0f, 32.0f, 14.0f, tk::TextSecondary, 0, false);
    // Falls back to index 1, 100 %, when the stored scale is not in the table: a stored 1.3 shows
    // as 100 % but stays 1.3 until the user picks an entry. The 0.01 tolerance absorbs float
    // rounding and is far below the smallest step of 0.1, so at most one entry matches.
    int chosen = 1;
    for (int i = 0; i < 7; ++i)
        if (std::fabs(kScales[i] - settings.scale) < 0.01f) chosen = i;
    if (tk::ComboBox(page, HashId("escala", page.idScope), ScaleNames(), chosen, x + 220.0f, y,
                     140.0f, 32.0f, 109, true, ScaleHint())) {
        // Both flags are needed: one has the choice stored, the other has it take effect. This
        // call goes on drawing with the scale it was given.
        settings.scale = kScales[chosen];
        requests.saveSettings = true;
        requests.applyScale = true;
    }
    // Recovers the other factor by dividing the effective scale by the user's: with 1.5 in effect
    // and 1.25 chosen it is 1.2, and the line shows 1.2 × 1.25 = 1.5 as percentages. The 0.01
    // floor prevents a division by zero.
    page.Label(ScaleSource() + " " + Percent(ui.scale / std::max(0.01f, settings.scale)) + " × " +
                   Percent(settings.scale) + " = " + Percent(ui.scale),
               x + 370.0f, y, std::max(0.0f, C - 370.0f), 32.0f, 12.0f, tk::TextMuted, 0, false);
    y += 36.0f;
    y += Paragraph(page,
                   ScaleParagraph(),
                   x + 220.0f, y, C - 220.0f, 12.0f, tk::TextMuted) +
         24.0f;

    y += SectionHeader(page, "Inicialização", x, y, C, "");
    // Stays null when the stored key matches no module, so it must be tested before use; the texts
    // below then fall back to general wording. The first match wins.
    const Module* remembered = nullptr;
    for (const Module& m : Modules)
        if (remembered == nullptr && settings.module == m.key) remembered = &m;
    page.Label("Abertura", x, y, 204.0f, 32.0f, 14.0f, tk::TextSecondary, 0, false);
    // A local copy for the checkbox to edit; the setting changes once the control reports a
    // change.
    bool remember = settings.remember;
    if (tk::Checkbox(page, "Abrir direto a última ferramenta usada", remember, x + 220.0f, y + 6.0f,
                     C - 220.0f, true, "Grava lembrar 1 em launcher.settings")) {
        settings.remember = remember;
        requests.saveSettings = true;
    }
    y += 32.0f;
    const std::string tool =
        remembered != nullptr ? std::string(remembered->label) : std::string("a última ferramenta");
    const std::string where = env.projects->current.isProject
                                  ? " em " + NameOf(env.projects->current)
                                  : std::string(" no projeto mais recente");
    y += Paragraph(page,
                   "Com isto ligado, o launcher abre " + tool + where +
                       " sem mostrar esta janela. O atalho QUORIN, o fim de uma atualização e " +
                       ProgramFileName("quorin_launcher.exe") +
                       " --mostrar sempre mostram o launcher; uma atualização obrigatória "
                       "também.",
                   x + 220.0f, y, C - 220.0f, 12.0f, tk::TextMuted) +
         8.0f;
    if (env.showOption)
        y += tk::Notice(page, tk::Tone::Information,
                        "Esta janela foi aberta com --mostrar: a abertura direta não valeu desta "
                        "vez.",
                        x + 220.0f, y, C - 220.0f) +
             8.0f;
    y += InfoRow(
        page, "Última ferramenta",
        remembered != nullptr ? std::string(remembered->label) : std::string("Nenhuma ainda"), x, y,
        C, tk::Text);
    // The button empties the string after its label has been drawn, so the row keeps its height
    // for this call and is gone on the next.
    if (!settings.skip_version.empty()) {
        page.Label("Versão pulada", x, y, 204.0f, 32.0f, 14.0f, tk::TextSecondary, 0, false);
        page.Label(settings.skip_version, x + 220.0f, y, 100.0f, 32.0f, 14.0f, tk::Text, 0, false);
        if (tk::Button(page, "Voltar a avisar", x + 330.0f, y, 150.0f, 32.0f, LauncherButton(0, -1),
                       "Oferece de novo esta versão grande")) {
            settings.skip_version.clear();
            updateDismissed = false;
            requests.saveSettings = true;
        }
        y += 36.0f;
    }
    y += 20.0f;

    y += SectionHeader(page, "Atualizações", x, y, C, "");
    // Gets the same requests object, so the update controls can raise flags like the ones above.
    // The return value is the height used.
    y += UpdateSection(page, x, y, C, requests) + 24.0f;

    y += SectionHeader(page, "Instalação", x, y, C, "");
    y +=
        InfoRow(page, "Versão", std::string("QUORIN Engine ") + kRunningVersion, x, y, C, tk::Text);
    y += InfoRow(page, "Build", std::string(kRunningVersion) + "  ·  " + SystemName(), x, y, C,
                 tk::Text);
    y += InfoRow(page, "Tipo",
                 env.installed ? "Cópia instalada (instalacao.quorin ao lado do launcher)"
                               : "Build de desenvolvimento",
                 x, y, C, tk::Text);
    const std::string program = ShownPath(env.programFolder);
    page.Label("Pasta do programa", x, y, 204.0f, 32.0f, 14.0f, tk::TextSecondary, 0, false);
    // The path gets what is left between the 220 wide label column and the button: at C = 900 it
    // is 530 wide and ends at 750, 10 before the button at 760. In a narrow area the width stops
    // at 0 instead of going negative.
    page.Label(page.Fit(program, std::max(0.0f, C - 370.0f), 14.0f), x + 220.0f, y,
               std::max(0.0f, C - 370.0f), 32.0f, 14.0f, tk::Text, 0, false);
    if (tk::Button(page, "Abrir pasta", x + C - 140.0f, y, 140.0f, 32.0f, LauncherButton(0, 10),
                   program))
        Open(Utf8Of(env.programFolder));
    y += 36.0f;
    const std::string prefs = ShownPath(env.projects->settings_path);
    page.Label("Preferências", x, y, 204.0f, 32.0f, 14.0f, tk::TextSecondary, 0, false);
    page.Label(page.Fit(prefs, std::max(0.0f, C - 370.0f), 14.0f), x + 220.0f, y,
               std::max(0.0f, C - 370.0f), 32.0f, 14.0f, tk::Text, 0, false);
    if (tk::Button(page, "Mostrar", x + C - 140.0f, y, 140.0f, 32.0f, LauncherButton(0, 159),
                   prefs)) {
        std::string error;
        if (!RevealInFolder(env.projects->settings_path, error)) Say(error, true);
    }
    y += 40.0f + 8.0f;
    page.Text("QUORIN Engine © 2026 QUORIN. Distribuída com as licenças listadas em Licenças.", x,
              y, 12.0f, tk::TextMuted, false);
    y += 48.0f;
    tk::EndScroll(page, ui, settingsScroll, area.x, area.y, area.width, area.height, y - area.y);
}

// Puts the notes of a newer version, known from the update status, above the ones loaded into
// notes. The requests parameter is unnamed because nothing here changes a stored setting.
void LauncherApp::PageNews(UI& ui, Rectangle area, FrameRequests&) {
    UI page = tk::BeginScroll(ui, newsScroll, area.x, area.y, area.width, area.height);
    const float x = area.x + 32.0f;
    const float C = std::min(900.0f, area.width - 64.0f);
    float y = area.y + 28.0f;
    page.Text("Novidades", x, y, 30.0f, tk::Text, true);
    y += 44.0f +
         Paragraph(page, "O que mudou em cada versão da QUORIN Engine.", x, y + 44.0f, C, 15.0f,
                   tk::TextSecondary) +
         24.0f;
    const UpdateStatus status = env.updates->Status();
    const int stage = static_cast<int>(status.stage);
    // The stage is compared by number, so this depends on the order of UpdateStage: 4 to 9 are the
    // stages whose release data is shown. Adding or moving an enumerator means checking this range
    // again.
    if (stage >= 4 && stage <= 9) {
        const std::vector<std::string>& items = status.release.notes;
        // The frame is drawn before its contents, so its height is estimated from the note count:
        // 20 for each note plus 104 for title, button and padding. Five notes give 204. Zero and
        // one share 124, because the message for no notes also takes one line.
        const float H = items.size() <= 1
                            ? 124.0f
                            : static_cast<float>(items.size()) * 20.0f + 56.0f + 32.0f + 16.0f;
        page.Frame(x, y, C, H, 6.0f, tk::PanelBg, tk::Raised);
        page.Text("Versão " + status.release.version.Text() + " disponível", x + 16.0f, y + 16.0f,
                  18.0f, tk::Text, true);
        page.Right(UpdateKindText(status.kind), x + C - 16.0f, y + 20.0f, 12.0f, tk::TextMuted,
                   false);
        float c = y + 50.0f;
        if (items.empty()) {
            page.Text("O servidor não publicou notas para esta versão.", x + 16.0f, c, 14.0f,
                      tk::TextMuted, false);
            c += 20.0f;
        } else {
            for (const std::string& note : items) {
                page.Box(x + 20.0f, c + 9.0f, 4.0f, 4.0f, tk::TextMuted);
                // Advances by the measured height, since a long note can wrap over several lines.
                c += Paragraph(page, note, x + 32.0f, c, C - 48.0f, 14.0f, tk::TextSecondary);
            }
        }
        c += 8.0f;
        // The download is offered at this stage alone; the other stages in the range lead to the
        // settings page, which holds the update section.
        if (status.stage == UpdateStage::Available) {
            if (tk::Button(page, "Atualizar agora", x + 16.0f, c, 150.0f, 32.0f,
                           LauncherButton(1, 176), "Baixa, confere o SHA-256 e instala")) {
                updateDismissed = false;
                env.updates->Download();
            }
        } else if (tk::Button(page, "Ver em Configurações", x + 16.0f, c, 190.0f, 32.0f,
                              LauncherButton(0, -1), "Andamento da atualização")) {
            Go(Page::Settings);
        }
        // The content may end lower than the estimate, so the larger of the two counts. Without
        // notes c ends at y + 78, and 78 + 48 = 126 beats the frame's 124, so the next block
        // starts at y + 150.
        y = std::max(c + 32.0f + 16.0f, y + H) + 24.0f;
    } else if (status.stage == UpdateStage::CheckFailed) {
        y += tk::Notice(page, tk::Tone::Warning,
                        "As novidades da versão nova vêm do servidor, e ele não respondeu: " +
                            (status.error.empty() ? std::string("sem detalhe.") : status.error),
                        x, y, C) +
             16.0f;
    }
    if (notes.versions.empty()) {
        page.Icon(84, x + 16.0f, y + 16.0f, 26.0f, tk::TextMuted, false);
        page.Text("As notas de versão não acompanham esta cópia.", x + 44.0f, y + 6.0f, 15.0f,
                  tk::Text, true);
        const std::string text =
            env.installed
                ? "Quando o launcher encontra uma versão nova, as novidades dela aparecem aqui e "
                  "no aviso de atualização. O histórico completo está no site."
                : "Num build de desenvolvimento elas ficam em docs/novidades/ do código-fonte, "
                  "que não foi encontrado ao lado deste launcher. O histórico publicado está no "
                  "site.";
        y += 40.0f + Paragraph(page, text, x, y + 40.0f, C, 14.0f, tk::TextSecondary) + 16.0f;
        const std::string site = EngineSite();
        if (tk::Button(page, "Abrir o site", x, y, 150.0f, 32.0f, LauncherButton(0, 159), site))
            Open(site);
        y += 56.0f;
    } else {
        const std::uint64_t seed = page.idScope;
        for (std::size_t i = 0; i < notes.versions.size(); ++i) {
            const VersionNotes& v = notes.versions[i];
            UI group = page;
            // Each version draws through its own copy of page, with an id scope derived from its
            // index, so that controls in different groups do not share ids.
            group.idScope = HashId(static_cast<int>(i), seed);
            const std::string text = v.version.Text();
            std::string secondary;
            if (text == kRunningVersion)
                secondary = "instalada";
            else
                secondary =
                    std::to_string(v.notes.size()) + (v.notes.size() == 1 ? " item" : " itens");
            // notesOpen may be shorter than the version list. Versions past its end start closed
            // and their state is not stored; both index checks prevent access outside it.
            bool open = i < notesOpen.size() && notesOpen[i];
            tk::Group(group, "Versão " + text, x, y, C, open, secondary, 55);
            if (i < notesOpen.size()) notesOpen[i] = open;
            y += 34.0f;
            // Uses the value Group has just had the chance to change, so a click unfolds the notes
            // in the same call.
            if (open) {
                for (const std::string& item : v.notes) {
                    group.Box(x + 20.0f, y + 9.0f, 4.0f, 4.0f, tk::TextMuted);
                    y += Paragraph(group, item, x + 32.0f, y, C - 48.0f, 14.0f, tk::TextSecondary) +
                         4.0f;
                }
                y += 12.0f;
            }
        }
        y += 8.0f;
        page.Text(page.Fit("Lidas de " + ShownPath(notes.folder), C, 12.0f), x, y, 12.0f,
                  tk::TextMuted, false);
        y += 18.0f;
        if (notes.unreadable != 0) {
            page.Text(
                std::to_string(notes.unreadable) + " arquivo(s) de notas não puderam ser lidos.", x,
                y, 12.0f, tk::Warning, false);
            y += 18.0f;
        }
        y += 24.0f;
    }
    // y already includes the bottom margin, so the plain distance from the top of the area is the
    // content height.
    tk::EndScroll(page, ui, newsScroll, area.x, area.y, area.width, area.height, y - area.y);
}

}  // namespace quorin::editor::launcher
