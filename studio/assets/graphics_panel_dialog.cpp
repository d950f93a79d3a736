// The graphics quality dialog (F8): the quality level and every setting the
// person may choose, each edit applied to the profile at once.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/foundation/path_text.h"
#include "core/platform/application_input.h"
#include "core/render/quality_profile.h"
#include "studio/assets/graphics_panel.h"
#include "studio/editor_state.h"
#include "ui/dialogs.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

// Draws the modal graphics dialog in immediate mode: one call to GraphicsPanel draws a whole
// frame, reads the input and edits the caller's profile in place. A frame runs from the press
// outside, through the level row and the scrolled settings list, to the footer with undo and
// close. The controls work on the same profile in that order, so a level picked at the top already
// shows in the rows below it. State that outlives a frame sits in one static memory: the snapshot
// for undo and the places of the drawn controls, which Note fills and GraphicsPanelControl looks
// up. Nothing here writes the file; the returned flag tells the caller that the profile changed.
constexpr float kWidth = 680.0f;
constexpr float kTallest = 1056.0f;
constexpr float kFooter = 56.0f;
constexpr float kMargin = 24.0f;
// Labels are 288 wide in a 300 column, which leaves a gap of 12 before the controls.
constexpr float kLabelColumn = 300.0f;
constexpr float kLabelWidth = 288.0f;
constexpr float kSectionHeight = 34.0f;
constexpr float kRowHeight = 44.0f;

constexpr int kIconUndo = 1;
constexpr int kIconPlus = 18;
constexpr int kIconMinus = 19;
constexpr int kIconClose = 29;
constexpr int kIconWarning = 90;
constexpr int kIconFile = 176;

// Compared with the bare file name, so the folder plays no part in telling the editor's own file
// from a project's.
constexpr std::string_view kEditorFile = "editor.graphics.settings";

// The dialog exists once, so its memory between calls does too.
struct DialogMemory {
    // The whole profile as it stood when the dialog opened, copied back by the undo button.
    core::QualityProfile snapshot;
    // Cleared on closing, so that the next drawing counts as an opening and copies the profile
    // again.
    bool snapshotTaken = false;
    // Keeps undo enabled on later frames; an edit made in the current frame is added to it when
    // the footer is drawn.
    bool changedSinceOpening = false;
    // The frame of the last drawing, from which a gap or a restarted count is noticed.
    std::uint64_t drawnFrame = 0;
    // Rebuilt on each drawing, so it describes the last drawn frame only.
    std::vector<ControlAnchor> anchors;
};

// Built on first use and kept until the program ends. Note and GraphicsPanelControl reach the same
// object as the dialog does.
DialogMemory& Memory() {
    static DialogMemory memory;
    return memory;
}

// Without shared interface state the number stays 0. The frame tests for a new opening then never
// fire, and snapshotTaken alone decides.
std::uint64_t FrameNumber(const UI& ui) { return ui.shared ? ui.shared->router.frame : 0; }

// The stepper's rule over a list of values: from the first listed value at
// least the current one (the last when none is), an exact match moves one
// place and any other value lands on that place going up or the one before it
// going down.
float Step(const float* values, int count, float current, int direction) {
    // The values must ascend and count must be at least 1. With 80, 120, 220: from 120 up gives
    // 220; from 100 up gives 120, the first value not below it, and from 100 down gives 80.
    int place = count - 1;
    for (int i = 0; i < count; ++i) {
        if (values[i] >= current) {
            place = i;
            break;
        }
    }
    if (values[place] == current) {
        place += direction;
    } else if (direction < 0) {
        // An unlisted value going up needs no move, since place already points at the next value
        // above it.
        place -= 1;
    }
    // Stepping past either end stays on the end value, so the caller has to disable the button
    // there or it would report a change that made none.
    return values[std::clamp(place, 0, count - 1)];
}

template <std::size_t N>
float Step(const std::array<float, N>& values, float current, int direction) {
    return Step(values.data(), static_cast<int>(N), current, direction);
}

std::string Metres(float value) { return Number(value, 0) + " m"; }

std::string Exposure(float ev) {
    // Taken apart because the signed format would write +0.0; the comparison also holds for
    // negative zero.
    if (ev == 0.0f) return "0 EV";
    char text[64];
    std::snprintf(text, sizeof text, "%+.1f EV", static_cast<double>(ev));
    std::string out = text;
    // The editor's numbers read with a decimal comma.
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

// The settings list, drawn row by row from its running top.
class SettingsList {
public:
    // Keeps a reference to the UI, which must outlive the list, and derives the control column
    // once so that the rows line up. With 632 of content the controls get 632 - 300 = 332.
    SettingsList(const UI& ui, float left, float contentWidth, float top)
        : ui_(ui), left_(left), width_(contentWidth), top_(top) {
        control_ = left_ + kLabelColumn;
        controlWidth_ = std::max(0.0f, width_ - kLabelColumn);
    }

    void Section(const char* title, const std::string& hint = std::string(),
                 Color hintColour = tk::TextMuted) {
        ui_.Label(title, left_, y_ + 8.0f, width_, 22.0f, 13.0f, tk::Text, 0, true);
        if (!hint.empty()) ui_.Label(hint, left_, y_ + 8.0f, width_, 22.0f, 12.0f, hintColour, 2);
        // Dividing by the scale keeps the line one pixel thick: at scale 2 it is 0.5 layout units,
        // which come out as one pixel.
        ui_.Box(left_, y_ + 31.0f, width_, 1.0f / ui_.scale, tk::Seam);
        y_ += kSectionHeight;
    }

    // The option shown at `shown`; true when the person chose another one,
    // which `shown` then holds.
    bool Choice(const std::string& label, const char* hint, const std::vector<std::string>& options,
                int& shown) {
        Label(label, hint);
        const UI row = ui_.Scoped(label.c_str());
        const float y = y_ + 8.0f;
        const bool chosen = tk::Segmented(row, options, shown, control_, y, controlWidth_, 28.0f);
        // Repeats the even split inside a border of 1 on each side: a width of 332 and three
        // options give (332 - 2) / 3 = 110 each. The anchors are only right while this matches how
        // the segmented control lays itself out.
        const float segment = (controlWidth_ - 2.0f) / static_cast<float>(options.size());
        for (std::size_t i = 0; i < options.size(); ++i) {
            Note(ui_, label, static_cast<int>(i), control_ + 1.0f + static_cast<float>(i) * segment,
                 y + 1.0f, segment, 26.0f);
        }
        // The running top moves by the fixed row height whatever was drawn, which is what lets the
        // list's height be known in advance.
        y_ += kRowHeight;
        return chosen;
    }

    // -1 for a press of minus, 1 for plus, else 0.
    int Stepper(const std::string& label, const char* hint, const std::string& value,
                bool minusEnabled, bool plusEnabled) {
        Label(label, hint);
        const float x = control_, y = y_ + 8.0f, w = controlWidth_;
        ui_.Frame(x, y, w, 28.0f, 2.0f, tk::Recessed, tk::ControlBorder);
        ui_.Label(value, x, y, w, 28.0f, 13.0f, tk::Text, 1);
        int pressed = 0;
        if (tk::IconButton(ui_, kIconMinus, x + 1.0f, y + 1.0f, 26.0f, 26.0f, "Menos: " + label,
                           false, minusEnabled)) {
            pressed = -1;
        }
        if (tk::IconButton(ui_, kIconPlus, x + w - 27.0f, y + 1.0f, 26.0f, 26.0f, "Mais: " + label,
                           false, plusEnabled)) {
            pressed = 1;
        }
        // The indices -1 and 1 equal the values returned for the two buttons, so a lookup by name
        // and direction finds the right one. A disabled button is noted too.
        Note(ui_, label, -1, x + 1.0f, y + 1.0f, 26.0f, 26.0f);
        Note(ui_, label, 1, x + w - 27.0f, y + 1.0f, 26.0f, 26.0f);
        y_ += kRowHeight;
        return pressed;
    }

    // The list's height: the last row's bottom and a little air.
    float Height() const { return y_ - top_ + 8.0f; }

private:
    // Draws only; the caller moves the running top. Without a hint the label takes the full row
    // height, otherwise the two lines share the 44 units.
    void Label(const std::string& label, const char* hint) {
        if (hint == nullptr) {
            ui_.Label(label, left_, y_, kLabelWidth, kRowHeight, 13.0f, tk::TextSecondary);
            return;
        }
        ui_.Label(label, left_, y_ + 4.0f, kLabelWidth, 20.0f, 13.0f, tk::TextSecondary);
        ui_.Label(hint, left_, y_ + 22.0f, kLabelWidth, 18.0f, 12.0f, tk::TextMuted);
    }

    const UI& ui_;
    float left_, width_, top_;
    float control_ = 0.0f, controlWidth_ = 0.0f;
    // Starts from top_, which is declared before it and so is already set; moving this field above
    // top_ would read an unset value.
    float y_ = top_;
};

// The height of the list drawn by Rows, known before it is drawn so that the
// scroll area clamps this frame's offset.
constexpr float kListHeight = 4.0f * kSectionHeight + 17.0f * kRowHeight + 8.0f;

// Every section and row; true when a setting changed.
bool Rows(SettingsList& list, core::QualityProfile& profile, bool hdr) {
    // Works on references into the profile, so an assignment below takes effect at once and later
    // rows already see it. The variable shown is reused: each choice sets it from the profile,
    // lets the control alter it, then writes it back.
    core::GraphicsOptions& o = profile.options;
    core::StreamingBudget& s = profile.streaming;
    bool changed = false;
    int shown = 0;

    list.Section("Desempenho");
    // A value outside the known ones shows as the first option, and the assignment after the
    // control stores that option's value.
    shown = o.antialiasing == 1 ? 1 : (o.antialiasing == 2 ? 2 : 0);
    changed |= list.Choice("Antisserrilhamento", "MSAA é o mais nítido e o mais caro",
                           {"Desligado", "FXAA", "MSAA 4×"}, shown);
    o.antialiasing = shown;

    // Ascending, as Step requires, and its ends are the limits used to enable the two buttons;
    // change them together.
    static constexpr std::array<float, 7> kView = {80, 120, 220, 320, 500, 1000, 2000};
    if (const int d = list.Stepper("Distância de visão", "Até onde o mapa é desenhado",
                                   Metres(o.viewDistance), o.viewDistance > 80.0f,
                                   o.viewDistance < 2000.0f)) {
        o.viewDistance = Step(kView, o.viewDistance, d);
        // Keeps plants within the view distance: going from 120 down to 80 also brings a plant
        // distance of 120 down to 80.
        o.plantDistance = std::min(o.plantDistance, o.viewDistance);
        changed = true;
    }

    static constexpr std::array<float, 6> kPlants = {20, 30, 55, 80, 120, 200};
    // Plus stops at the lower of the view distance and the last listed value, so no press is
    // offered that could not raise the value.
    if (const int d = list.Stepper("Distância das plantas", "Nunca passa da distância de visão",
                                   Metres(o.plantDistance), o.plantDistance > 20.0f,
                                   o.plantDistance < std::min(o.viewDistance, 200.0f))) {
        // The cap may leave a value off the list: at a view distance of 100, plus from 80 steps to
        // 120 and is held at 100. Step copes with that on the next press.
        o.plantDistance = std::min(Step(kPlants, o.plantDistance, d), o.viewDistance);
        changed = true;
    }

    static constexpr std::array<int, 4> kShadows = {0, 512, 1024, 2048};
    shown = 0;
    // The loop starts at 1 because 0 is already the fallback, for shadows off and for a size that
    // is not listed.
    for (int i = 1; i < 4; ++i) shown = o.shadowSize == kShadows[i] ? i : shown;
    changed |= list.Choice("Sombras", "Resolução de cada cascata, em pixels",
                           {"Desligadas", "512", "1024", "2048"}, shown);
    o.shadowSize = kShadows[static_cast<std::size_t>(shown)];

    // Option index and cascade count differ by one. The clamp keeps the index within the four
    // options, so a stored 6 shows as 4 and becomes 4.
    shown = std::clamp(o.shadowCascades, 1, 4) - 1;
    changed |= list.Choice("Cascatas da sombra", "Anéis de sombra do perto ao longe",
                           {"1", "2", "3", "4"}, shown);
    o.shadowCascades = shown + 1;

    static constexpr std::array<float, 6> kShadowReach = {40, 60, 91, 140, 250, 400};
    if (const int d = list.Stepper("Distância da sombra", "Até onde o sol projeta sombra",
                                   Metres(o.shadowDistance), o.shadowDistance > 40.0f,
                                   o.shadowDistance < 400.0f)) {
        o.shadowDistance = Step(kShadowReach, o.shadowDistance, d);
        changed = true;
    }

    // Indexed by the chosen option and not stepped through, so the order follows the labels and
    // need not ascend.
    static constexpr std::array<int, 3> kReflections = {0, 4, 2};
    shown = o.reflectionDivisor == 4 ? 1 : (o.reflectionDivisor == 2 ? 2 : 0);
    changed |= list.Choice("Reflexos da água", "Alto reflete dois níveis de água",
                           {"Desligados", "Médio", "Alto"}, shown);
    o.reflectionDivisor = kReflections[static_cast<std::size_t>(shown)];

    static constexpr std::array<float, 3> kLod = {3.0f, 1.8f, 1.0f};
    // Sorts any number into one of three bands, and the band's own value is written back: 1.5
    // shows as the middle option and becomes 1.8. A value that is not a number fails both tests
    // and lands on 3.0.
    shown = o.lodPixels <= 1.0f ? 2 : (o.lodPixels <= 1.8f ? 1 : 0);
    changed |= list.Choice("Detalhe distante (LOD)", "Quanto a malha simplifica com a distância",
                           {"Baixo", "Médio", "Alto"}, shown);
    o.lodPixels = kLod[static_cast<std::size_t>(shown)];

    shown = o.fog ? 1 : 0;
    changed |= list.Choice("Névoa", nullptr, {"Desligada", "Ligada"}, shown);
    o.fog = shown == 1;

    static constexpr std::array<float, 8> kMemory = {16, 32, 64, 128, 256, 512, 1024, 2048};
    if (const int d =
            list.Stepper("Memória de geometria", "Detalhe das malhas na placa, além da base fixa",
                         std::to_string(o.geometryMemory) + " MiB", o.geometryMemory > 16,
                         o.geometryMemory < 2048)) {
        o.geometryMemory =
            static_cast<std::int32_t>(Step(kMemory, static_cast<float>(o.geometryMemory), d));
        changed = true;
    }

    list.Section("Janela");
    shown = o.vsync ? 1 : 0;
    changed |= list.Choice("Sincronização vertical", "Acompanha a taxa do monitor",
                           {"Desligada", "Ligada"}, shown);
    o.vsync = shown == 1;

    // 0 stands for no limit and comes first in the list, so minus from 30 reaches it and plus from
    // it returns to 30.
    static constexpr std::array<float, 5> kCaps = {0, 30, 60, 120, 144};
    if (const int d = list.Stepper(
            "Limite de quadros", "Livre desenha o mais rápido que der",
            o.frameLimit == 0 ? std::string("Livre") : std::to_string(o.frameLimit) + " FPS",
            o.frameLimit > 0, o.frameLimit <= 143)) {
        o.frameLimit = static_cast<std::int32_t>(Step(kCaps, static_cast<float>(o.frameLimit), d));
        changed = true;
    }

    list.Section("Mundo particionado e vegetação");
    shown = s.windowCells > 4 ? 1 : 0;
    if (list.Choice("Janela do mundo", "Células carregadas em volta da câmera", {"3 × 3", "5 × 5"},
                    shown)) {
        // A wider window needs room to keep every cell it composes.
        s.residentCells = std::max(s.residentCells, shown == 1 ? 25 : 9);
        changed = true;
    }
    s.windowCells = shown == 1 ? 5 : 3;

    static constexpr std::array<float, 3> kPlantShare = {0.5f, 0.75f, 1.0f};
    // Bands again: 0.6 shows as 75% and is stored as 0.75, and anything above 0.75 is stored as 1.
    shown = profile.vegetation <= 0.5f ? 0 : (profile.vegetation <= 0.75f ? 1 : 2);
    changed |=
        list.Choice("Vegetação decorativa", "Plantas desenhadas; a cobertura pintada não muda",
                    {"50%", "75%", "100%"}, shown);
    profile.vegetation = kPlantShare[static_cast<std::size_t>(shown)];

    // Only the heading depends on hdr; the rows below it can be edited either way.
    if (hdr) {
        list.Section("Imagem", "HDR, 16 bits por canal", tk::TextMuted);
    } else {
        list.Section("Imagem", "Esta placa desenha em 8 bits: sem curva", tk::Warning);
    }
    // A value that is not a number steps from 0 rather than staying stuck.
    // The profile file keeps only half steps, so a value between them steps
    // onto the next half step rather than by half an EV from itself: the
    // profile it leaves can still be saved.
    static constexpr std::array<float, 13> kExposures = {
        -3.0f, -2.5f, -2.0f, -1.5f, -1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f};
    // Needed because comparisons with a value that is not a number are false, which would disable
    // both buttons. As for half steps, from 0.25 plus gives 0.5 and minus gives 0.
    const float ev = std::isfinite(o.exposure) ? o.exposure : 0.0f;
    if (const int d = list.Stepper("Exposição", "Clareia ou escurece a imagem inteira",
                                   Exposure(o.exposure), ev > -3.0f, ev < 3.0f)) {
        o.exposure = Step(kExposures, ev, d);
        changed = true;
    }

    shown = o.toneOperator == 1 ? 1 : (o.toneOperator == 2 ? 2 : 0);
    changed |= list.Choice("Tom",
                           "ACES tem mais contraste e segura os claros; AgX abre os médios e leva "
                           "o claro ao branco sem mudar o matiz (a do Blender). Num mapa de luz "
                           "física vale a curva do mapa",
                           {"Neutro", "ACES", "AgX"}, shown);
    o.toneOperator = shown;

    // Checked against the range because the stored number serves directly as the option index.
    shown = o.bloom >= 1 && o.bloom <= 3 ? o.bloom : 0;
    changed |= list.Choice("Bloom", "O que passa do branco brilha em volta",
                           {"Desligado", "Leve", "Médio", "Forte"}, shown);
    o.bloom = shown;
    return changed;
}

// The footer's left side: where the profile is written, or that it is not.
void SaveTarget(const UI& ui, const std::filesystem::path& file, bool kept, float x, float y,
                float width) {
    // Empty for an empty path and for one that ends in a separator; that case is tested first,
    // ahead of whether the file was kept.
    const std::string name = core::Utf8Of(file.filename());
    // Starts as a warning, and only the branch for the editor's own file calms it. A project file
    // stays a warning because the game reads it too.
    int icon = kIconWarning;
    Color iconColour = tk::Warning, textColour = tk::Warning;
    std::string text;
    if (name.empty()) {
        text = "(nenhum arquivo)";
    } else if (kept) {
        text = (name == kEditorFile ? "maps/" + name : name) + " não pôde ser lido";
    } else if (name == kEditorFile) {
        icon = kIconFile;
        iconColour = tk::TextMuted;
        textColour = tk::TextSecondary;
        text = "maps/editor.graphics.settings (só o editor)";
    } else {
        text = name + " do projeto, que o jogo também lê";
    }
    const float textX = x + 20.0f, textWidth = std::max(0.0f, width - 20.0f);
    ui.Icon(icon, x + 7.0f, y + kFooter / 2.0f, 13.0f, iconColour);
    ui.Label(kept ? "Aplicado só nesta sessão, sem gravar:" : "Aplicado na hora e gravado em",
             textX, y + 10.0f, textWidth, 18.0f, 12.0f, tk::TextMuted);
    ui.Label(text, textX, y + 28.0f, textWidth, 18.0f, 12.0f, textColour);
    // The tip gives the full path, since the line itself shows little more than the name.
    ui.Tip(core::Utf8Of(file), textX, y + 10.0f, textWidth, 36.0f);
}

}  // namespace

// Rounds to the given decimals and leaves the decimal point as printed. Text beyond 63 characters
// is cut, not overrun.
std::string Number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Records where a control was drawn, in the pixel rectangle that R returns, under a name and an
// index.
void Note(const UI& ui, std::string_view name, int index, float x, float y, float width,
          float height) {
    const Rectangle r = ui.R(x, y, width, height);
    // Written as a negation so that a width that is not a number is dropped along with zero and
    // negative ones.
    if (!(r.width > 0.0f)) return;
    // A control cut by the top or bottom of the scroll area gets no anchor, so a lookup returns
    // only points on controls shown at their full height.
    if (ui.clipping && (r.y < ui.clip.y || r.y + r.height > ui.clip.y + ui.clip.height)) return;
    Memory().anchors.push_back(ControlAnchor{std::string(name), index, r, 0});
}

// Gives the centre of the first anchor with that name and index from the last drawing, or -1, -1
// when there is none, as for a row scrolled out of view.
Vector2 GraphicsPanelControl(std::string_view name, int index) {
    for (const ControlAnchor& a : Memory().anchors) {
        if (a.name == name && a.index == index) {
            return Vector2{a.rect.x + a.rect.width / 2.0f, a.rect.y + a.rect.height / 2.0f};
        }
    }
    return Vector2{-1.0f, -1.0f};
}

// Draws one frame and returns true when the profile was changed in it. The caller owns the
// profile, open and scroll and passes them again on the next frame; open is only ever set to false
// here.
bool GraphicsPanel(const UI& ui, core::QualityProfile& profile, bool& open, float& scroll, bool hdr,
                   const std::filesystem::path& file, bool fileKept) {
    DialogMemory& memory = Memory();
    memory.anchors.clear();
    // A dialog that went undrawn for a while is a new opening; so is one drawn
    // through an interface whose frames were counted afresh.
    const std::uint64_t frame = FrameNumber(ui);
    // Drawn at frame 100, the dialog is the same opening at 101 but a new one at 103 or at 5.
    // Taking the snapshot before any control runs keeps the first edit out of it.
    if (!memory.snapshotTaken || frame > memory.drawnFrame + 1 || frame < memory.drawnFrame) {
        memory.snapshot = profile;
        memory.snapshotTaken = true;
        memory.changedSinceOpening = false;
    }
    memory.drawnFrame = frame;

    const Vector2 canvas = tk::CanvasSize(ui);
    // Leaves 32 units of the canvas free: a canvas 900 high gives a dialog of 868, and one above
    // 1088 stops at 1056.
    tk::Dialog d =
        tk::BeginDialog(ui, "Renderização", kWidth, std::min(canvas.y - 32.0f, kTallest), kFooter);
    const UI& u = d.ui;
    const Rectangle box = d.frame;

    // A press outside the dialog dismisses it before anything in it can react.
    const Rectangle pixels = u.R(box.x, box.y, box.width, box.height);
    const Vector2 mouse = u.Mouse();
    const bool over = mouse.x >= pixels.x && mouse.x < pixels.x + pixels.width &&
                      mouse.y >= pixels.y && mouse.y < pixels.y + pixels.height;
    // A press that something else has already taken does not dismiss the dialog.
    if (!over && core::platform::ApplicationInput().MouseButtonPressed(0) && !u.LeftTaken()) {
        open = false;
        memory.snapshotTaken = false;
        // This early return has to end the dialog itself, as the end of the function does. It
        // returns false because no control has touched the profile yet.
        tk::EndDialog(d, true);
        return false;
    }

    const float closeX = box.x + box.width - 8.0f - 28.0f, closeY = box.y + 8.0f;
    if (tk::IconButton(u, kIconClose, closeX, closeY, 28.0f, 28.0f, "Fechar · F8 ou Esc", false,
                       true, 16.0f)) {
        // Only marks the closing; the rest is still drawn, so an edit made in this frame is still
        // returned.
        open = false;
    }
    Note(u, "Fechar X", 0, closeX, closeY, 28.0f, 28.0f);

    const float left = box.x + kMargin;
    const float contentWidth = std::max(0.0f, box.width - 2.0f * kMargin);
    const float control = left + kLabelColumn;
    const float controlWidth = std::max(0.0f, contentWidth - kLabelColumn);
    bool changed = false;

    // The level row.
    const float top = box.y + 56.0f;
    const core::QualityLevel matching = profile.Matching();
    const bool custom = matching == core::QualityLevel::personalizado;
    u.Label("Perfil", left, top, kLabelWidth, 20.0f, 13.0f, tk::Text, 0, true);
    if (custom) {
        u.Label("Personalizado: os ajustes abaixo não casam com nenhum perfil", left, top + 20.0f,
                kLabelWidth, 18.0f, 12.0f, tk::Warning);
    } else {
        u.Label("O mundo é o mesmo nos três; muda o desenho e o streaming", left, top + 20.0f,
                kLabelWidth, 18.0f, 12.0f, tk::TextMuted);
    }
    // -1 leaves all three segments unselected. The casts in both directions rely on the level
    // values 0 to 2 following the order of the labels.
    int level = custom ? -1 : static_cast<int>(matching);
    if (tk::Segmented(u.Scoped("Perfil"), {"Desempenho", "Equilibrado", "Qualidade"}, level,
                      control, top + 4.0f, controlWidth, 28.0f)) {
        // The look of the image is the person's own, whatever the level.
        const core::GraphicsOptions look = profile.options;
        profile = core::QualityProfile::For(static_cast<core::QualityLevel>(level));
        profile.options.exposure = look.exposure;
        profile.options.toneOperator = look.toneOperator;
        profile.options.bloom = look.bloom;
        changed = true;
    }
    const float segment = (controlWidth - 2.0f) / 3.0f;
    for (int i = 0; i < 3; ++i) {
        Note(u, "Perfil", i, control + 1.0f + static_cast<float>(i) * segment, top + 5.0f, segment,
             26.0f);
    }
    u.Box(box.x + 1.0f, top + 52.0f, box.width - 2.0f, 1.0f / u.scale, tk::Seam);

    // The settings list, scrolled between the level row and the footer.
    const float listX = box.x + 1.0f, listWidth = std::max(0.0f, box.width - 2.0f);
    const float listY = top + 53.0f;
    const float footerY = box.y + box.height - kFooter;
    const float listHeight = std::max(0.0f, footerY - listY);
    // The height is given before the rows are drawn, so the offset can be limited in this frame;
    // the measured height follows in EndScroll.
    tk::ScrollState state{scroll, kListHeight};
    UI inner = tk::BeginScroll(u, state, listX, listY, listWidth, listHeight);
    SettingsList list(inner, left, contentWidth, listY);
    changed |= Rows(list, profile, hdr);
    tk::EndScroll(inner, u, state, listX, listY, listWidth, listHeight, list.Height());
    // Hands the offset back to the caller, which keeps it between frames.
    scroll = state.scrollTop;

    // The footer.
    const float buttonY = footerY + (kFooter - 28.0f) / 2.0f;
    const float closeButtonX = box.x + box.width - kMargin - 96.0f;
    const float undoX = closeButtonX - 8.0f - 160.0f;
    SaveTarget(u, file, fileKept, left, footerY, undoX - 12.0f - left);
    tk::ButtonStyle undoStyle;
    undoStyle.icon = kIconUndo;
    // Counts this frame's edits as well, so undo is enabled in the frame of the first change.
    undoStyle.enabled = memory.changedSinceOpening || changed;
    if (tk::Button(u, "Desfazer alterações", undoX, buttonY, 160.0f, 28.0f, undoStyle,
                   "Volta às opções de quando este diálogo abriu")) {
        // Runs after the list, so an edit from the same frame is undone too. The snapshot is kept,
        // so later edits can be undone to the same point.
        profile = memory.snapshot;
        changed = true;
        memory.changedSinceOpening = false;
    } else {
        memory.changedSinceOpening = memory.changedSinceOpening || changed;
    }
    Note(u, "Desfazer alterações", 0, undoX, buttonY, 160.0f, 28.0f);
    tk::ButtonStyle closeStyle;
    closeStyle.kind = 1;
    if (tk::Button(u, "Fechar", closeButtonX, buttonY, 96.0f, 28.0f, closeStyle,
                   "F8 ou Esc também fecham")) {
        open = false;
    }
    Note(u, "Fechar", 0, closeButtonX, buttonY, 96.0f, 28.0f);

    // Covers both close buttons here and an open flag that was already false on entry.
    if (!open) memory.snapshotTaken = false;
    // A hand edit turns the level to personalizado; an edit back to a level's
    // values selects that level again.
    if (changed) profile.level = profile.Matching();
    tk::EndDialog(d, !open);
    return changed;
}

}  // namespace quorin::editor
