// The properties panel: what is selected (an open source, a library package,
// a package folder outside the catalogue, or nothing), the form that says how
// it compiles, the two package values written straight into the manifest
// (size and collision), the tree section of an assembled tree, and the
// footer with the compile and delete buttons.
#include "asset_studio/properties_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "asset_pipeline/tree_id.h"
#include "asset_studio/asset_editor.h"
#include "core/foundation/path_text.h"
#include "ui/kit.h"
#include "ui/menus.h"
#include "ui/number_field.h"
#include "ui/scroll.h"
#include "ui/small_controls.h"
#include "ui/text_field.h"

namespace quorin::editor {

namespace fs = std::filesystem;

// Groups the digits in threes with dots. A dot goes before a digit when the number of digits left,
// that one included, is a multiple of three: 1234567 has seven, so dots precede the second and the
// fifth and the result is 1.234.567.
std::string Dots(std::int64_t n) {
    // The magnitude in unsigned 64 bits: -(INT64_MIN) does not fit a signed one.
    const std::uint64_t magnitude =
        n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    const std::string digits = std::to_string(magnitude);
    std::string out = n < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

// Splits the panel into a label and a field column. For a panel at 0 and 334 wide, inner is 328,
// labels start at 16, the right edge is 316, rowW is 300, labelW is 0.38 × 300 = 114, and the
// field starts at 138 with 178 left. In a narrow panel the field keeps 60 even where that passes
// the right edge.
PropertyColumns ColumnsFor(float panelX, float panelWidth) {
    PropertyColumns c;
    c.inner = panelWidth - 6.0f;
    c.labelX = panelX + 16.0f;
    const float right = panelX + c.inner - 12.0f;
    c.rowW = right - c.labelX;
    c.labelW = std::clamp(0.38f * (c.inner - 28.0f), 84.0f, 140.0f);
    c.fieldX = c.labelX + c.labelW + 8.0f;
    c.fieldW = std::max(right - c.fieldX, 60.0f);
    return c;
}

// Must add up to what DrawProperties places in the footer: a 12 margin and the 28 compile button
// make 40, the line with the reason adds 18, the delete button with its gap adds 32, and 12 remain
// below. For a package folder that is 40 + 32 + 12 = 84, or 102 with the reason. A package folder
// reserves the delete row even when no button is drawn there.
float FooterHeight(bool packageFolder, bool canCompile, bool fileDelete) {
    if (packageFolder) return canCompile ? 84.0f : 102.0f;
    return (canCompile ? 40.0f : 58.0f) + (fileDelete ? 32.0f : 0.0f) + 12.0f;
}

// Turns a displayed number back into the stored unit and says whether it changed, so that an
// unchanged value does not rebuild the tree. A shown 35 with factor 100 is stored as 0.35. The
// limits are in stored units and the factor must not be 0. A stored NaN equals nothing and is
// therefore replaced.
bool StoreTreeValue(float shown, float factor, float lo, float hi, float& stored) {
    const float value = std::clamp(shown / factor, lo, hi);
    if (value == stored && !std::isnan(stored)) return false;
    stored = value;
    return true;
}

// Works in double because a float cannot hold 4294967295 and would round it up past the range.
// Clamping comes before the cast, since converting an out-of-range value to an unsigned integer is
// undefined. A shown 2.6 becomes 3, and a negative number becomes 0.
bool StoreTreeSeed(float shown, std::uint32_t& seed) {
    const double rounded = std::round(static_cast<double>(shown));
    const double kept = std::clamp(rounded, 0.0, 4294967295.0);
    const auto value = static_cast<std::uint32_t>(kept);
    if (value == seed) return false;
    seed = value;
    return true;
}

// Tells a model still on its way from one that is not coming: an entry that is not loaded is
// arriving while its id is in flight or still waiting among the requests. DrawProperties shows a
// notice of progress or an error accordingly.
bool EntryArriving(const core::AssetLibrary& library, const core::SceneAsset& entry) {
    if (entry.loaded) return false;
    if (library.inFlight.count(entry.id) != 0) return true;
    return std::any_of(library.requests.begin(), library.requests.end(),
                       [&](const auto& request) { return request.first == entry.id; });
}

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    // The length is compared first because the subtraction below would wrap for a text shorter
    // than the ending.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Indexed by formClass, which also indexes AssetClasses, so both must keep the same order.
constexpr const char* kClassLabels[4] = {"Objeto", "Detalhe", "Personagem", "Textura"};
// Indexed by formTexture, in step with TextureSides; place 0 is the one that leaves textures as
// they came.
constexpr const char* kTextureLabels[5] = {"Original", "512 px", "1024 px", "2048 px", "4096 px"};

// The collision choices in two rows of three.
constexpr core::AssetCollision kCollisionRows[2][3] = {
    {core::kCollisionBox, core::kCollisionCircle, core::kCollisionTrunk},
    {core::kCollisionMesh, core::kCollisionConvex, core::kCollisionPassage},
};
// Each label names the collision at the same row and column of kCollisionRows; moving one means
// moving the other.
constexpr const char* kCollisionLabels[2][3] = {{"Caixa", "Círculo", "Tronco"},
                                                {"Malha", "Convexo", "Passagem"}};

// Open flags of the groups, by their place in the editor's array.
enum GroupSlot {
    // These values index sectionsOpen, so reordering them hands one group's open state to another.
    // They do not set the order on screen: the source group comes last here but is drawn first.
    kAsset = 0,
    kCollision,
    kBudget,
    kBehaviour,
    kAssembly,
    kResult,
    kAdvanced,
    kSource
};

// The rows every group draws with, advancing one cursor.
struct Rows {
    // Held by reference, so the UI passed in must outlive the rows.
    const UI& ui;
    PropertyColumns c;
    // The next free position. What is drawn moves it down, and its final value gives EndScroll the
    // height of the content.
    float y;

    void ReadOnly(const std::string& label, const std::string& value, const std::string& tooltip) {
        tk::PropertyLabel(ui, label, c.labelX, y, c.labelW, 22.0f, tooltip);
        // The full value becomes a tooltip just when it had to be shortened to fit the column.
        const std::string shown = ui.Fit(value, c.fieldW, 13.0f);
        ui.Label(shown, c.fieldX, y, c.fieldW, 22.0f, 13.0f, tk::Text);
        if (shown != value) ui.Tip(value, c.fieldX, y, c.fieldW, 22.0f);
        y += 22.0f;
    }
    void Hint(const std::string& text, Color colour) {
        // The height of a wrapped text depends on its width, so the cursor moves by what the
        // drawing call returns plus a gap.
        y += tk::Hint(ui, text, c.labelX, y + 2.0f, c.rowW, colour) + 6.0f;
    }
    void Notice(tk::Tone tone, const std::string& text) {
        y += tk::Notice(ui, tone, text, c.labelX, y, c.rowW) + 6.0f;
    }
    // A label for an editable row; the control goes at (fieldX, y + 1), 24 high.
    void Label(const std::string& label, const std::string& tooltip) {
        // Leaves the cursor where it is, because the control shares the row; the caller adds 26
        // after drawing it.
        tk::PropertyLabel(ui, label, c.labelX, y, c.labelW, 26.0f, tooltip);
    }
    // Draws the heading, moves the cursor below it and returns whether the contents are to be
    // drawn. The heading gets the caller's flag by reference. A caller that draws the contents
    // adds its own 8 of space at the end.
    bool Group(const std::string& title, bool& open, const std::string& summary = std::string()) {
        const bool shown = tk::Group(ui, title, c.labelX - 16.0f, y, c.inner, open, summary, -1);
        y += shown ? 34.0f : 26.0f;
        return shown;
    }
};

}  // namespace

// Choosing a class also replaces the triangle budget and the texture size in the form with that
// class's defaults, so values entered before are lost. The class combo box therefore calls this
// instead of setting formClass itself.
void AssetEditor::ChooseClass(int index) {
    formClass = std::clamp(index, 0, 3);
    const core::ProcessOptions o = core::OptionsForClass(AssetClasses[formClass]);
    formBudget = static_cast<float>(o.triangleBudget);
    int texture = 0;
    if (o.textureBudget > 2048) {
        texture = 4;
    } else if (o.textureBudget > 0) {
        // Looks for the first side that is at least the budget, so the defaults are rounded up and
        // not down. If the sides are those of the labels, 1500 selects 2048 px. The last place
        // stands when none is large enough, and a budget of 0 skips all this and keeps place 0.
        texture = 4;
        for (int i = 1; i < 5; ++i) {
            if (TextureSides[i] >= o.textureBudget) {
                texture = i;
                break;
            }
        }
    }
    formTexture = texture;
    // Only an open source with meshes has a preview to process again; an image has no triangles,
    // and for a package the class waits for the next compile.
    if (sourceOpen && session.model && !session.model->meshes.empty()) ReprocessPreview();
    needsFrame = true;
}

// Index 0 is no behaviour, 1 to the number of listed behaviours selects one of them, and one place
// more stands for a profile that the package names but the project does not list. With three
// behaviours, 4 is valid when such a profile exists and is clamped to 3 otherwise.
void AssetEditor::ChooseProfile(int index) {
    const int listed = static_cast<int>(library.behaviours.size());
    const int last = formUnlistedProfile.empty() ? listed : listed + 1;
    formProfile = std::clamp(index, 0, last);
    // The texts belong to the profile chosen before. A listed profile starts with one empty text
    // per parameter, and empty means the profile's default.
    formParameters.clear();
    if (formProfile >= 1 && formProfile <= listed) {
        formParameters.assign(library.behaviours[formProfile - 1].parameters.size(), std::string());
    }
    needsFrame = true;
}

// Brings everything that shows a tree up to date after its recipe changed. The tree is rebuilt
// first so that RefreshTree and the thumbnails work from the new result.
void AssetEditor::ApplyTreeRecipe(int tree) {
    if (tree < 0 || static_cast<std::size_t>(tree) >= library.trees.size()) return;
    core::RebuildTree(library.trees[static_cast<std::size_t>(tree)]);
    library.RefreshTree(tree);
    // Does not stop at the first match, since more than one entry may refer to the same tree.
    for (std::size_t i = 0; i < library.entries.size(); ++i) {
        if (library.entries[i].treeIndex == tree) BumpThumb(static_cast<int>(i));
    }
    needsFrame = true;
}

// Draws the controls of one tree and writes edits straight into its recipe in the library.
// Whatever changes is noted in one flag, and the rebuild happens once at the end. The cursor y
// comes in at the top of the section and goes back to the caller below it.
void AssetEditor::DrawTreeAssembly(const UI& ui, int tree, float labelX, float labelWidth,
                                   float fieldX, float fieldWidth, float& y) {
    if (tree < 0 || static_cast<std::size_t>(tree) >= library.trees.size()) return;
    core::AssembledTree& t = library.trees[static_cast<std::size_t>(tree)];
    core::TreeRecipe& r = t.recipe;
    // Width from the left of the labels to the right of the fields, for the parts that span both
    // columns.
    const float full = fieldX + fieldWidth - labelX;
    bool changed = false;

    y += tk::Notice(ui, tk::Tone::Warning,
                    "Estes ajustes valem só nesta sessão: o Editor de assets ainda não grava a "
                    "receita da árvore.",
                    labelX, y, full) +
         8.0f;

    struct NumberRow {
        const char* label;
        float* value;
        int id;
        // Step and limits are in the unit of the recipe; the factor converts them, with the value,
        // to what is displayed.
        float step, lo, hi;
        const char* unit;
        int decimals;
        float factor;
    };
    const auto row = [&](const NumberRow& n) {
        tk::PropertyLabel(ui, n.label, labelX, y, labelWidth, 26.0f);
        tk::NoteControl(ui, "numero:", n.label, fieldX, y + 1.0f, fieldWidth, 24.0f, true);
        // A copy is edited, not the recipe. A crown start of 0.35 with factor 100 is shown as 35,
        // moves in steps of 5 and is limited to 0 to 90; StoreTreeValue converts the result back.
        float shown = *n.value * n.factor;
        if (tk::NumberField(ui, widgets, n.id, shown, n.step * n.factor, n.lo * n.factor,
                            n.hi * n.factor, fieldX, y + 1.0f, fieldWidth, 24.0f, n.unit,
                            n.decimals)) {
            if (StoreTreeValue(shown, n.factor, n.lo, n.hi, *n.value)) changed = true;
        }
        y += 26.0f;
    };
    // The pointers lead into the recipe, so the table must not outlive this call. Each number
    // field has its own id, and 516 is missing here because the seed below uses it.
    const NumberRow rows[7] = {
        {"Altura", &r.height, 510, 0.5f, 1.0f, 40.0f, "m", 1, 1.0f},
        {"Espaço entre tufos", &r.spacing, 511, 0.1f, 0.2f, 3.0f, "m", 1, 1.0f},
        {"Tamanho do tufo", &r.tuft, 512, 0.1f, 0.2f, 6.0f, "m", 1, 1.0f},
        {"Início da copa", &r.crownStart, 513, 0.05f, 0.0f, 0.9f, "%", 0, 100.0f},
        {"Densidade", &r.density, 514, 0.1f, 0.1f, 1.0f, "%", 0, 100.0f},
        {"Inclinação", &r.tilt, 515, 0.1f, 0.0f, 1.0f, "%", 0, 100.0f},
        {"Toco (× tronco)", &r.stumpWidth, 517, 0.1f, 0.5f, 3.0f, "×", 1, 1.0f},
    };
    // The seventh row is held back so that the seed, which is a whole number and needs its own
    // storing function, can stand before it.
    for (int i = 0; i < 6; ++i) row(rows[i]);

    tk::PropertyLabel(ui, "Semente", labelX, y, labelWidth, 26.0f);
    tk::NoteControl(ui, "numero:", "Semente", fieldX, y + 1.0f, fieldWidth, 24.0f, true);
    // A float holds whole numbers exactly up to 16777216, so the field's limit of 1000000 stays
    // exact. A larger stored seed is left alone until the field reports an edit.
    float seed = static_cast<float>(r.seed);
    if (tk::NumberField(ui, widgets, 516, seed, 1.0f, 0.0f, 1000000.0f, fieldX, y + 1.0f,
                        fieldWidth, 24.0f, {}, 0)) {
        if (StoreTreeSeed(seed, r.seed)) changed = true;
    }
    y += 26.0f;
    row(rows[6]);
    y += 4.0f;

    const int leaves = static_cast<int>(r.sheets.size());
    tk::PropertyLabel(ui, leaves > 0 ? "Folhas em uso" : "Sem folhas no pacote.", labelX, y, full,
                      22.0f);
    if (leaves == 0) ui.Icon(91, labelX + full - 8.0f, y + 11.0f, 14.0f, tk::Error);
    y += 24.0f;
    // Four buttons to a row with three gaps of 4 between them, hence the 12.
    const float cell = (full - 12.0f) / 4.0f;
    for (int k = 0; k < leaves; ++k) {
        // The remainder gives the column and the quotient the row: leaf index 5 lands in the
        // second column of the second row.
        const float bx = labelX + static_cast<float>(k % 4) * (cell + 4.0f);
        const float by = y + static_cast<float>(k / 4) * 28.0f;
        const std::string number = std::to_string(k + 1);
        // The list of textures may be shorter than the list of sheets, so the index is checked
        // before the id; an id of 0 means no texture.
        const bool loaded = static_cast<std::size_t>(k) < t.sheetTextures.size() &&
                            t.sheetTextures[static_cast<std::size_t>(k)].id != 0;
        bool& on = r.sheets[static_cast<std::size_t>(k)].visible;
        tk::NoteControl(ui, "folha:", number, bx, by, cell, 24.0f, true);
        tk::ButtonStyle style;
        style.icon = loaded ? -1 : 91;
        // Lit only when the leaf is switched on and can be drawn. The flag in the recipe stays as
        // it is when the texture is missing.
        style.active = on && loaded;
        const char* tip = !loaded ? "A textura desta folha não carregou"
                          : on    ? "Folha ligada: clique para desligar"
                                  : "Folha desligada: clique para ligar";
        if (tk::Button(ui, number, bx, by, cell, 24.0f, style, tip)) {
            on = !on;
            changed = true;
        }
    }
    // Adding 3 before dividing rounds up to whole rows: five leaves take two rows, 56, plus 4 of
    // space.
    if (leaves > 0) y += static_cast<float>((leaves + 3) / 4) * 28.0f + 4.0f;
    if (!t.message.empty()) {
        y += tk::Notice(ui, tk::Tone::Error, t.message, labelX, y, full) + 4.0f;
    }
    // Placed after the last use of `t` and `r`, because it rebuilds the tree they refer to, and
    // after all controls, so that a frame causes at most one rebuild.
    if (changed) ApplyTreeRecipe(tree);
}

// Draws the panel from top to bottom in one pass and acts on clicks as it goes. It first settles
// which of four cases applies, then draws the header, the scrolled groups and the footer. Edits go
// to the form fields; size and collision of an ordinary package are also handed on at once, as the
// texts beside them say.
void AssetEditor::DrawProperties(const UI& ui, Rectangle rect) {
    if (rect.width <= 0.0f || rect.height <= 0.0f) return;
    enum class Case { Source, Package, Loose, Nothing };
    Case which = Case::Nothing;
    const core::SceneAsset* entry = nullptr;
    const core::LibraryPackage* loose = nullptr;
    bool loading = false;
    // An open source takes precedence over a selected package, and that over a loose folder.
    // SelectedEntry is asked only when no source is open, so `entry` is set exactly in the package
    // case, and the code below uses that as its test.
    if (sourceOpen) {
        which = Case::Source;
        loading = session.SourceStage() != ImportSession::Stage::Idle;
    } else if ((entry = SelectedEntry()) != nullptr) {
        which = Case::Package;
    } else if (looseSelected >= 0 &&
               static_cast<std::size_t>(looseSelected) < controller.loose_packages.size()) {
        which = Case::Loose;
        loose = &controller.loose_packages[static_cast<std::size_t>(looseSelected)];
    }
    // Recognised by the file name in the manifest, so it holds before the model is loaded.
    const bool compiled =
        entry != nullptr && EndsWith(entry->manifest.Text("modelo", ""), ".qrnasset");
    const bool tree = entry != nullptr && entry->treeIndex >= 0;
    // A package that is not an assembled tree. This flag also guards later reads through `entry`,
    // which is null for a source.
    const bool ordinary = entry != nullptr && !tree;
    const bool dirty = entry != nullptr && FormDirty();
    const bool compiling = session.Busy() == ImportSession::Stage::Compiling;
    const float x = rect.x, top = rect.y, w = rect.width;

    // Header.
    int icon = 35;
    Color iconColour = tk::TextSecondary, subColour = tk::TextMuted;
    std::string title = "Nada escolhido";
    std::string subtitle = "Escolha um pacote à esquerda ou importe um arquivo.";
    switch (which) {
        case Case::Source:
            icon = 105;
            iconColour = subColour = tk::Warning;
            title = formName.empty() ? "Nova fonte" : formName;
            subtitle = "Nova fonte";
            if (session.model) {
                subtitle += std::string(" · ") + core::SourceKindName(session.model->kind);
            }
            subtitle += " · prévia, ainda não compilada";
            break;
        case Case::Package:
            icon = tree ? 118 : 123;
            iconColour = dirty ? tk::Warning : tk::TextSecondary;
            subColour = dirty ? tk::Warning : tk::TextMuted;
            title = entry->name;
            subtitle = dirty      ? "Ajustes pendentes: valem ao recompilar"
                       : tree     ? "Árvore montada · salva na biblioteca"
                       : compiled ? "Pacote compilado · salvo na biblioteca"
                                  : "Pacote da biblioteca";
            break;
        case Case::Loose:
            icon = 124;
            title = loose->name;
            subtitle = "Fora do catálogo de objetos";
            break;
        case Case::Nothing:
            break;
    }
    ui.Icon(icon, x + 20.0f, top + 23.0f, 20.0f, iconColour);
    ui.Label(ui.Fit(title, w - 48.0f, 13.0f, true), x + 40.0f, top + 6.0f, w - 48.0f, 18.0f, 13.0f,
             tk::Text, 0, true);
    ui.Label(ui.Fit(subtitle, w - 48.0f, 12.0f), x + 40.0f, top + 24.0f, w - 48.0f, 16.0f, 12.0f,
             subColour);
    tk::Separator(ui, x, top + 45.0f, w);
    const float body = top + 46.0f;

    // Footer height: what the buttons at the bottom need.
    const bool can = CanCompile();
    const bool packageFolder = which == Case::Package || which == Case::Loose;
    const core::SourceFile* folderSource = nullptr;
    if (which == Case::Source && folderFile >= 0 &&
        static_cast<std::size_t>(folderFile) < controller.source_files.size()) {
        const core::SourceFile& f = controller.source_files[static_cast<std::size_t>(folderFile)];
        // The index alone is not enough: the open source must be that single file, or the delete
        // button would name a file other than the one shown.
        if (session.sources.size() == 1 && session.sources.front() == f.path) folderSource = &f;
    }
    // Worked out before the body is drawn, since the scrolled area gets what the footer leaves.
    const float footer = FooterHeight(packageFolder, can, folderSource != nullptr);
    const float footerTop = top + rect.height - footer;
    // A panel too short for header and footer gives an empty view instead of a negative height.
    const float viewH = std::max(0.0f, footerTop - body);

    tk::ScrollState& state = scroll[2];
    // The groups draw with this inner UI and the header and footer with the outer one, which keeps
    // the latter fixed while the body scrolls.
    UI inner = tk::BeginScroll(ui, state, x, body, w, viewH);
    Rows rows{inner, ColumnsFor(x, w), body};
    const PropertyColumns& c = rows.c;

    if (which == Case::Nothing) {
        rows.y = body + 12.0f;
        rows.Hint(
            "Escolha um pacote na Biblioteca, um arquivo em Fontes ou arraste um modelo, uma "
            "imagem ou um ZIP sobre a janela: o formulário aparece aqui.",
            tk::TextSecondary);
    } else if (rows.Group("Fonte", sectionsOpen[kSource])) {
        if (which == Case::Source) {
            std::string file = "-";
            if (session.model && !session.model->name.empty()) {
                file = session.model->name;
            } else if (!session.sources.empty()) {
                // The file name stands in while the model is still being read or when it carries
                // no name.
                file = core::Utf8Of(session.sources.front().filename());
            }
            rows.ReadOnly("Arquivo", file, "");
            if (loading) {
                inner.Label(session.SourceLabel() + "…", c.labelX, rows.y, c.rowW, 20.0f, 13.0f,
                            tk::TextSecondary);
                rows.y += 22.0f;
                tk::Progress(inner, c.labelX, rows.y + 2.0f, c.rowW, 4.0f, -1.0f);
                rows.y += 12.0f;
                rows.Hint("Esc cancela a leitura.", tk::TextMuted);
            } else {
                if (session.model) {
                    const core::ImportedModel& m = *session.model;
                    rows.ReadOnly("Formato", core::SourceKindName(m.kind), "");
                    if (!m.meshes.empty()) {
                        rows.ReadOnly("Malhas", std::to_string(m.meshes.size()), "");
                        rows.ReadOnly("Triângulos", Dots(m.Triangles()), "");
                        rows.ReadOnly("Vértices", Dots(m.Vertices()), "");
                    }
                    rows.ReadOnly("Texturas", std::to_string(m.textures.size()), "");
                    for (const std::string& note : m.warnings) rows.Hint(note, tk::TextMuted);
                }
                if (!sourceError.empty()) rows.Notice(tk::Tone::Error, sourceError);
            }
            // The advice depends on this word appearing in the error text, so rewording that
            // message would silently drop it.
            if (sourceError.find("esqueleto") != std::string::npos) {
                rows.Notice(tk::Tone::Warning,
                            "Personagens com esqueleto ainda não compilam no Editor de assets. "
                            "Importe e anime personagens no modo Personagens do Editor de "
                            "mundos.");
            }
        } else if (which == Case::Package) {
            const std::string location = library.SourceLabel(entry->manifestPath);
            // Falls back to the location of the manifest when no source was recorded.
            rows.ReadOnly("Arquivo", entry->manifest.Text("fonte", location), "");
            rows.ReadOnly("Compilado em", entry->manifest.Text("compilado", "-"), "");
            rows.ReadOnly("Pacote", location, "");
            if (!entry->loaded) {
                if (EntryArriving(library, *entry)) {
                    rows.Notice(tk::Tone::Information,
                                "O modelo está chegando (lido em outro thread); o formulário já "
                                "vale e o palco mostra o pacote quando ele chegar.");
                } else {
                    rows.Notice(tk::Tone::Error,
                                "O modelo deste pacote não carregou: o palco não tem o que "
                                "mostrar. Recompile da fonte ou apague o pacote.");
                }
            }
        } else {
            // A manifest that could not be read is kept apart from one that was read and is
            // broken. The first may belong to a sound package, so the footer offers no removal for
            // it.
            const bool unread = !loose->manifest_refusal.empty();
            rows.ReadOnly("Pacote", loose->name, "");
            rows.ReadOnly("Tipo",
                          unread                 ? "manifesto não lido"
                          : !loose->has_manifest ? "manifesto ilegível"
                          : loose->kind.empty()  ? "-"
                                                 : loose->kind,
                          "");
            rows.ReadOnly("Pasta", core::Utf8Of(loose->folder.filename()), "");
            if (unread) {
                // Nothing is known of what it holds: it may be whole.
                rows.Notice(tk::Tone::Warning,
                            loose->manifest_refusal +
                                " O pacote pode estar inteiro e por isso não é apagado por "
                                "aqui; libere a leitura do arquivo para usá-lo.");
            } else {
                rows.Hint(loose->has_manifest
                              ? "Fora do catálogo de objetos: pode ser apagado aqui."
                              : "O pacote não abre; apague ou corrija o manifesto.",
                          tk::TextMuted);
            }
        }
        rows.y += 8.0f;
    }

    if (which == Case::Source || which == Case::Package) {
        // "Asset": name, id, folder, class and size.
        if (rows.Group("Asset", sectionsOpen[kAsset])) {
            rows.Label("Nome", entry != nullptr ? "O nome do pacote vale ao recompilar." : "");
            tk::TextFieldOptions name;
            name.placeholder = "Nome do asset";
            // The field edits formName in place, so there is no result to copy back.
            tk::TextField(inner, HashId("nome-do-asset", inner.idScope), formName, c.fieldX,
                          rows.y + 1.0f, c.fieldW, 24.0f, name);
            rows.y += 26.0f;
            // The id of a package is fixed, whereas for a source it is derived from the name and
            // follows it while the user types.
            rows.ReadOnly("Id", entry != nullptr ? entry->id : core::TreeIdFromName(formName),
                          entry != nullptr
                              ? "O id do pacote não muda."
                              : "Ao gravar, um id que já existe ganha um número (_2, _3).");
            if (entry == nullptr) {
                const std::vector<std::string> folders = Folders();
                rows.Label("Pasta", "A pasta da biblioteca onde o pacote vai morar.");
                tk::NoteControl(inner, "lista:", "Pasta", c.fieldX, rows.y + 1.0f, c.fieldW, 24.0f,
                                true);
                int folder =
                    std::clamp(formFolder, 0, std::max(0, static_cast<int>(folders.size()) - 1));
                if (tk::ComboBox(inner, HashId("pasta", inner.idScope), folders, folder, c.fieldX,
                                 rows.y + 1.0f, c.fieldW, 24.0f, 9, true, std::string())) {
                    formFolder = folder;
                    needsFrame = true;
                }
                rows.y += 26.0f;
            } else {
                rows.ReadOnly("Pasta", entry->category.empty() ? "biblioteca" : entry->category,
                              "O pacote fica onde está; organize as pastas pelo Editor de mundos.");
            }
            rows.Label("Classe", entry != nullptr ? "A classe vale ao recompilar." : "");
            tk::NoteControl(inner, "lista:", "Classe", c.fieldX, rows.y + 1.0f, c.fieldW, 24.0f,
                            true);
            int assetClass = std::clamp(formClass, 0, 3);
            if (tk::ComboBox(
                    inner, HashId("classe", inner.idScope),
                    std::vector<std::string>(std::begin(kClassLabels), std::end(kClassLabels)),
                    assetClass, c.fieldX, rows.y + 1.0f, c.fieldW, 24.0f, -1, true,
                    std::string())) {
                ChooseClass(assetClass);
            }
            rows.y += 26.0f;
            if (formClass == 2) {
                rows.Hint(
                    "A classe Personagem não liga esqueleto: personagens animados entram pelo "
                    "Editor de mundos.",
                    tk::TextMuted);
            }
            rows.Label("Tamanho",
                       "O maior lado em metros no mapa; 0 = o tamanho do próprio modelo.");
            tk::NoteControl(inner, "numero:", "Tamanho", c.fieldX, rows.y + 1.0f, c.fieldW, 24.0f,
                            true);
            // A copy is edited so that the form changes together with the manifest, and only when
            // the field reports an edit.
            float size = formSize;
            if (tk::NumberField(inner, widgets, 500, size, 0.1f, 0.0f, 60.0f, c.fieldX,
                                rows.y + 1.0f, c.fieldW, 24.0f, "m", 2)) {
                formSize = size;
                // Size does not wait for a compile in an ordinary package. For a source or an
                // assembled tree just the form changes.
                if (ordinary) SetObjectSize(selected, size);
                needsFrame = true;
            }
            rows.y += 26.0f;
            std::string hint = formSize > 0.0f ? "Maior lado em metros no mapa."
                                               : "0 = o tamanho do próprio modelo.";
            if (ordinary) hint += " Grava no manifesto na hora.";
            rows.Hint(hint, tk::TextMuted);
            rows.y += 8.0f;
        }

        // "Colisão": two rows of three choices and the stage switch.
        if (rows.Group("Colisão", sectionsOpen[kCollision],
                       core::AssetCollisionId(formCollision))) {
            // Two controls act as one choice: the row that holds the current collision gets its
            // column and the other gets -1. For the convex hull this gives -1 and 1.
            int picked[2] = {-1, -1};
            for (int r = 0; r < 2; ++r) {
                for (int k = 0; k < 3; ++k) {
                    if (kCollisionRows[r][k] == formCollision) picked[r] = k;
                }
            }
            // The click is applied after both rows are drawn, so the second row is not drawn from
            // a form that changed halfway.
            core::AssetCollision chosen = formCollision;
            bool clicked = false;
            for (int r = 0; r < 2; ++r) {
                const std::vector<std::string> labels(std::begin(kCollisionLabels[r]),
                                                      std::end(kCollisionLabels[r]));
                int at = picked[r];
                if (tk::Segmented(inner, labels, at, c.labelX, rows.y + 28.0f * r, c.rowW, 24.0f) &&
                    at >= 0 && at < 3) {
                    chosen = kCollisionRows[r][at];
                    clicked = true;
                }
            }
            // Two rows of 24 with a gap of 4 make 52, and 8 more separate them from the hint.
            rows.y += 60.0f;
            if (clicked) ChooseCollision(chosen);
            const char* hint = "Para paredes, móveis e construções.";
            // Reads the form again after ChooseCollision instead of using `chosen`, so the hint
            // describes what the form really holds.
            switch (formCollision) {
                case core::kCollisionCircle:
                    hint = "Para rochas, troncos e objetos arredondados.";
                    break;
                case core::kCollisionPassage:
                    hint = "Piso ou decoração: não bloqueia o personagem.";
                    break;
                case core::kCollisionMesh:
                    hint =
                        "A forma do próprio modelo: pontes, escadas, arcos. Com corpo, vira "
                        "caixa.";
                    break;
                case core::kCollisionConvex:
                    // A package without hull points gets the advice to recompile. Testing
                    // `ordinary` first keeps the null entry of an open source from being read.
                    hint = ordinary && entry->hullPoints.empty()
                               ? "O casco do modelo, para corpos que rolam e tombam. Este pacote é "
                                 "anterior ao casco: recompile para usá-lo."
                               : "O casco do modelo, para corpos que rolam e tombam: barris, "
                                 "pedras, caixotes irregulares.";
                    break;
                case core::kCollisionTrunk:
                    hint =
                        "Para árvores: um cilindro só onde o modelo encosta no chão, então a "
                        "copa não barra e dá para chegar ao tronco.";
                    break;
                default:
                    break;
            }
            rows.Hint(hint, tk::TextMuted);
            if (entry != nullptr) {
                rows.Hint(ordinary ? "Gravada no manifesto na hora, sem recompilar."
                                   : "Árvore montada: a escolha só muda a prévia.",
                          tk::TextMuted);
            }
            // The box flips showCollider in place; the stage just needs another frame to show it.
            if (tk::Checkbox(inner, "Mostrar a colisão no palco", showCollider, c.labelX, rows.y,
                             c.rowW, true,
                             "O colisor que o mundo vai montar, desenhado sobre o modelo.")) {
                needsFrame = true;
            }
            rows.y += 32.0f;
            rows.y += 8.0f;
        }

        // "Orçamento": triangle budget and texture size.
        if (rows.Group("Orçamento", sectionsOpen[kBudget])) {
            rows.Label("Triângulos", "Simplifica acima disso; 0 mantém tudo.");
            tk::NoteControl(inner, "numero:", "Triângulos", c.fieldX, rows.y + 1.0f, c.fieldW,
                            24.0f, true);
            float budget = formBudget;
            if (tk::NumberField(inner, widgets, 501, budget, 1000.0f, 0.0f, 200000.0f, c.fieldX,
                                rows.y + 1.0f, c.fieldW, 24.0f, {}, 0)) {
                formBudget = budget;
                needsFrame = true;
            }
            rows.y += 26.0f;
            rows.Hint(formBudget > 0.0f ? "Simplifica acima disso; 0 mantém tudo."
                                        : "Sem simplificação: 0 mantém todos os triângulos.",
                      tk::TextMuted);
            rows.Label("Textura", "O maior lado das texturas no pacote.");
            tk::NoteControl(inner, "lista:", "Textura", c.fieldX, rows.y + 1.0f, c.fieldW, 24.0f,
                            true);
            int texture = std::clamp(formTexture, 0, 4);
            if (tk::ComboBox(
                    inner, HashId("textura", inner.idScope),
                    std::vector<std::string>(std::begin(kTextureLabels), std::end(kTextureLabels)),
                    texture, c.fieldX, rows.y + 1.0f, c.fieldW, 24.0f, 14, true, std::string())) {
                formTexture = texture;
                needsFrame = true;
            }
            rows.y += 26.0f;
            // A side of 0 means no limit, and then the hint promises the textures as they came.
            rows.Hint(TextureSides[std::clamp(formTexture, 0, 4)] != 0
                          ? "Texturas maiores são reduzidas ao compilar."
                          : "Cada textura fica como veio, com os bytes do arquivo.",
                      tk::TextMuted);
            if (entry != nullptr) {
                rows.Hint("Orçamento e textura valem ao recompilar.", tk::TextMuted);
            } else if (session.SourceStage() == ImportSession::Stage::Optimizing) {
                rows.Hint("Otimizando a prévia com o novo orçamento…", tk::TextSecondary);
            }
            rows.y += 8.0f;
        }

        // "Comportamento": the profile and its parameters.
        if (rows.Group("Comportamento", sectionsOpen[kBehaviour])) {
            const int listed = static_cast<int>(library.behaviours.size());
            // The order here is the numbering that ChooseProfile expects: none, the listed
            // behaviours, then the unlisted profile if there is one.
            std::vector<std::string> choices{"Nenhum (cenário)"};
            for (const core::AssetBehaviour& b : library.behaviours) choices.push_back(b.name);
            if (!formUnlistedProfile.empty())
                choices.push_back(formUnlistedProfile + " (não registrado)");
            rows.Label("Perfil", entry != nullptr ? "O comportamento vale ao recompilar." : "");
            tk::NoteControl(inner, "lista:", "Perfil", c.fieldX, rows.y + 1.0f, c.fieldW, 24.0f,
                            true);
            int profile = std::clamp(formProfile, 0, static_cast<int>(choices.size()) - 1);
            if (tk::ComboBox(inner, HashId("perfil", inner.idScope), choices, profile, c.fieldX,
                             rows.y + 1.0f, c.fieldW, 24.0f, 55, true, std::string())) {
                ChooseProfile(profile);
            }
            rows.y += 26.0f;
            // Taken again from the form, because ChooseProfile may have changed it a few lines
            // above and resized the parameters with it.
            const int shown = std::clamp(formProfile, 0, static_cast<int>(choices.size()) - 1);
            if (shown >= 1 && shown <= listed) {
                const core::AssetBehaviour& b =
                    library.behaviours[static_cast<std::size_t>(shown - 1)];
                // Both lengths bound the loop, since the texts in the form need not match the
                // parameters of the profile in number.
                for (std::size_t i = 0; i < b.parameters.size() && i < formParameters.size(); ++i) {
                    const auto& [parameter, fallback] = b.parameters[i];
                    tk::PropertyLabel(inner, parameter, c.labelX, rows.y, c.labelW, 26.0f);
                    tk::NoteControl(inner, "parametro:", parameter, c.fieldX, rows.y + 1.0f,
                                    c.fieldW, 24.0f, true);
                    tk::TextFieldOptions field;
                    field.placeholder = fallback.empty() ? "(vazio)" : fallback + "  (padrão)";
                    // The index is hashed into the id so that fields with the same purpose keep
                    // separate ids.
                    tk::TextField(
                        inner, HashId(static_cast<int>(i), HashId("parametro", inner.idScope)),
                        formParameters[i], c.fieldX, rows.y + 1.0f, c.fieldW, 24.0f, field);
                    rows.y += 26.0f;
                }
                rows.Hint("Vazio usa o padrão do perfil.", tk::TextMuted);
            } else if (shown == listed + 1 && !formUnlistedProfile.empty()) {
                rows.Hint(
                    "O projeto não publicou este perfil para o Editor de assets: abra o "
                    "projeto no editor de mundos uma vez.",
                    tk::TextMuted);
                rows.Hint("Ao recompilar, ele e os parâmetros dele ficam como estão.",
                          tk::TextMuted);
            } else if (listed == 0) {
                rows.Hint(
                    "Sem comportamento. Os perfis do projeto aparecem aqui depois que o "
                    "editor de mundos abre o projeto.",
                    tk::TextMuted);
            } else {
                rows.Hint("Sem comportamento: objeto de cenário com colisão.", tk::TextMuted);
            }
            rows.y += 8.0f;
        }

        // "Montagem": only for an assembled tree of the library's list.
        if (tree && static_cast<std::size_t>(entry->treeIndex) < library.trees.size()) {
            const int index = entry->treeIndex;
            if (rows.Group("Montagem", sectionsOpen[kAssembly])) {
                // Passes the row cursor itself, so the group continues below whatever height the
                // section took.
                DrawTreeAssembly(inner, index, c.labelX, c.labelW, c.fieldX, c.fieldW, rows.y);
                rows.y += 8.0f;
            }
        }

        // "Resultado": what the preview or the package holds.
        if (rows.Group("Resultado", sectionsOpen[kResult])) {
            // The order of the tests matters: a finished preview comes first, then an image, which
            // never gets one, then an error once reading has stopped. What remains is a source
            // still being read.
            if (which == Case::Source && renderer.previewLoaded) {
                const core::ProcessReport& r = session.report;
                rows.ReadOnly("Triângulos", Dots(r.triangles) + " de " + Dots(r.sourceTriangles),
                              "");
                rows.ReadOnly("Vértices", Dots(r.vertices), "");
                rows.ReadOnly("Malhas", std::to_string(r.meshes), "");
                rows.ReadOnly("Texturas", std::to_string(r.textures), "");
                for (const std::string& note : r.notes) rows.Hint(note, tk::TextMuted);
                rows.Hint("É a prévia: nada foi gravado até compilar.", tk::TextSecondary);
            } else if (which == Case::Source && SourceIsImage()) {
                rows.Hint("Imagem: vira um pacote de textura ao compilar, sem prévia 3D.",
                          tk::TextMuted);
            } else if (which == Case::Source && !sourceError.empty() && !loading) {
                rows.Hint(sourceError, tk::Error);
            } else if (which == Case::Source) {
                rows.Hint("Aguarde a leitura da fonte.", tk::TextMuted);
            } else if (compiled) {
                // These counts come from the manifest and not from the model, so they are shown
                // even while the model is not in memory.
                rows.ReadOnly("Triângulos", Dots(entry->manifest.Integer("triangulos", 0)), "");
                rows.ReadOnly("Vértices", Dots(entry->manifest.Integer("vertices", 0)), "");
                rows.ReadOnly("Classe", entry->manifest.Text("classe", "objeto"), "");
                if (entry->bundleVersion >= 1 && entry->bundleVersion <= 3) {
                    rows.Notice(tk::Tone::Warning,
                                "Compilado antes do material completo: recompile para trazer alfa, "
                                "emissivo, tangentes e as texturas como vieram.");
                }
            } else {
                rows.Hint(ordinary ? "Pacote GLB cru; recompile para o formato da engine quando "
                                     "houver fonte em fonte/."
                                   : "Árvore montada: a copa é ajustada em Montagem, acima.",
                          tk::TextMuted);
            }
            rows.y += 8.0f;
        }

        // "Avançado": the fixed processing values of the class.
        if (rows.Group("Avançado", sectionsOpen[kAdvanced])) {
            rows.ReadOnly(
                "Pivô",
                entry != nullptr && entry->pivotOriginal ? "Original do arquivo" : "Base (padrão)",
                "Onde o modelo fica de pé.");
            rows.Hint(
                "O Editor de assets compila sempre com o pivô na base; pacotes gravados com "
                "pivô original (compostos) mantêm o do arquivo.",
                tk::TextMuted);
            const core::ProcessOptions o =
                core::OptionsForClass(AssetClasses[std::clamp(formClass, 0, 3)]);
            char error[32];
            std::snprintf(error, sizeof(error), "%.3f", static_cast<double>(o.maxError));
            // printf writes a point in the default locale, while the panel's texts use a decimal
            // comma: 0.01 is shown as 0,010.
            std::string errorText = error;
            std::replace(errorText.begin(), errorText.end(), '.', ',');
            rows.ReadOnly("Erro de simplificação", errorText, "");
            rows.ReadOnly("Cores de vértice", o.keepColors ? "Mantidas" : "Descartadas", "");
            rows.ReadOnly("Normais ausentes", o.makeNormals ? "Calculadas" : "Deixadas", "");
            rows.ReadOnly("Casco convexo", std::to_string(o.hullBudget) + " vértices no máximo",
                          "");
            rows.Hint(
                "Valores do processamento por classe; não há controle para eles nesta "
                "versão.",
                tk::TextMuted);
            rows.y += 8.0f;
        }
    }
    // Takes the same rectangle as BeginScroll. The distance the cursor covered, plus 12 of margin,
    // is the height that can be scrolled.
    tk::EndScroll(inner, ui, state, x, body, w, viewH, rows.y - body + 12.0f);

    // Footer: compile, and delete where there is something to delete.
    ui.Box(x, footerTop, w, footer, tk::PanelBg);
    tk::Separator(ui, x, footerTop, w);
    const float bw = w - 24.0f;
    // Every advance of this cursor is part of the sum in FooterHeight; a change here needs the
    // same change there.
    float by = footerTop + 12.0f;
    const bool packageCompile = which == Case::Package;
    tk::ButtonStyle compile;
    compile.kind = 1;
    compile.icon = 123;
    compile.enabled = can;
    compile.clickableWhenDisabled = true;
    compile.fontSize = 13.0f;
    // Used twice, as the tooltip of the button and as the line below it, so the reason can be read
    // without pointing at anything.
    const std::string reason = can ? std::string() : CompileDisabledReason();
    const std::string compileTip =
        can ? (which == Case::Source ? "Grava o pacote na biblioteca do projeto · Ctrl+B"
                                     : "Recompila o pacote a partir de fonte/ · Ctrl+B")
            : reason;
    if (tk::Button(ui,
                   packageCompile ? "Recompilar para a engine" : "Compilar e enviar para a engine",
                   x + 12.0f, by, bw, 28.0f, compile, compileTip)) {
        Run(CompilePackage);
    }
    by += 28.0f;
    if (!can) {
        ui.Label(ui.Fit(reason, bw, 12.0f), x + 12.0f, by + 1.0f, bw, 17.0f, 12.0f, tk::TextMuted);
        by += 18.0f;
    }
    // What the delete button names is what it removes. The Delete key goes by
    // the panel shown (the working folder's file while "fontes" shows), and a
    // click on "Apagar pacote" must not remove a file of the working folder.
    fs::path target;
    std::string what;
    bool fileTarget = false;
    if (which == Case::Package) {
        // The package is the folder that holds the manifest, so the whole folder is the target.
        target = entry->manifestPath.parent_path();
        what = "o pacote " + controller.PackageLabel(selected);
    } else if (which == Case::Loose) {
        // A refused manifest leaves the target empty, in line with the notice in the source group.
        if (loose->manifest_refusal.empty()) {
            target = loose->folder;
            what = "o pacote " + loose->name;
        }
    } else if (folderSource != nullptr) {
        target = folderSource->path;
        what = "\"" + folderSource->relative + "\"";
        fileTarget = true;
    }
    if (!target.empty()) {
        // The confirmation is tied to a path: a removal armed for another target does not make
        // this button read as confirmed.
        const bool armed =
            controller.removal_armed_at >= 0.0 && controller.removal_armed_path == target;
        tk::ButtonStyle remove;
        remove.kind = 3;
        remove.icon = 21;
        // Removal waits while a compile runs, and the tooltip is replaced below to say so.
        remove.enabled = !compiling;
        remove.clickableWhenDisabled = true;
        remove.fontSize = 13.0f;
        // The selection changes under a still pointer (a compile selects the
        // new package, a removal the next one): clicks aimed at the button
        // that stood here must not arm this one.
        remove.settleKey = HashId(core::Utf8Of(target), HashId("apagar", ui.idScope));
        std::string label, tip;
        if (fileTarget) {
            label = armed ? "Confirmar: mandar o arquivo para a Lixeira"
                          : "Apagar arquivo da pasta · Delete";
            tip =
                "O arquivo da pasta de trabalho vai para a Lixeira; a segunda vez, em até 3 s, "
                "confirma.";
        } else {
            label = armed ? "Confirmar: mandar para a Lixeira" : "Apagar pacote · Delete";
            tip =
                "A pasta inteira do pacote vai para a Lixeira; a segunda vez, em até 3 s, "
                "confirma.";
        }
        if (compiling) tip = "Aguarde o fim da compilação para apagar.";
        // ConfirmRemoval is reached only through a click, because the button is tested first. The
        // removal itself goes ahead once it returns true.
        if (tk::Button(ui, label, x + 12.0f, by + 8.0f, bw, 24.0f, remove, tip) &&
            ConfirmRemoval(target, what)) {
            // Nothing may follow the removal here: `entry`, `loose` and `folderSource` point into
            // lists that it can change. A file is passed by its index, which was checked when
            // folderSource was set, and a package by its path.
            if (fileTarget) {
                RemoveFolderFile(folderFile);
            } else {
                RemovePackageFolder(target);
            }
        }
    }
}

}  // namespace quorin::editor
