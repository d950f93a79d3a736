/*
 * Resolves a pair of words, an input source and a code name, to a numeric input binding by linear
 * search in constant tables. The source word selects both the table and the source value, and the
 * code name is then matched exactly within that table. Keys have one extra rule, since single
 * letters and digits are computed instead of listed. The listing function walks the same tables,
 * so a name added to one of them is accepted and shown at once.
 */
#include "core/script/script_input_bindings.h"

#include <span>

#include "core/script/source.h"

namespace quorin::core {

namespace {

struct CodeName {
    std::string_view name;
    int code;
};

// The order of each table is the order in which the names are listed to the
// script's author.
constexpr CodeName kKeys[] = {
    {"ESPACO", 32},
    {"ENTER", 257},
    {"ESC", 256},
    {"TAB", 258},
    {"BACKSPACE", 259},
    {"DELETE", 261},
    {"INSERT", 260},
    {"HOME", 268},
    {"END", 269},
    {"PAGE_UP", 266},
    {"PAGE_DOWN", 267},
    {"SHIFT", 340},
    {"SHIFT_DIREITO", 344},
    {"CTRL", 341},
    {"CTRL_DIREITO", 345},
    {"ALT", 342},
    {"ALT_DIREITO", 346},
    {"SETA_ESQUERDA", 263},
    {"SETA_DIREITA", 262},
    {"SETA_CIMA", 265},
    {"SETA_BAIXO", 264},
    {"F1", 290},
    {"F2", 291},
    {"F3", 292},
    {"F4", 293},
    {"F5", 294},
    {"F6", 295},
    {"F7", 296},
    {"F8", 297},
    {"F9", 298},
    {"F10", 299},
    {"F11", 300},
    {"F12", 301},
};

constexpr CodeName kMouseButtons[] = {{"ESQUERDO", 0}, {"DIREITO", 1}, {"MEIO", 2}};

// Both triggers appear here and in the axis table under the same names with other codes:
// GATILHO_ESQUERDO is 10 as a button and 4 as an axis. The source word decides which one is meant.
constexpr CodeName kGamepadButtons[] = {
    {"BOTAO_BAIXO", 7},
    {"BOTAO_DIREITA", 6},
    {"BOTAO_CIMA", 5},
    {"BOTAO_ESQUERDA", 8},
    {"DIRECIONAL_CIMA", 1},
    {"DIRECIONAL_DIREITA", 2},
    {"DIRECIONAL_BAIXO", 3},
    {"DIRECIONAL_ESQUERDA", 4},
    {"OMBRO_ESQUERDO", 9},
    {"OMBRO_DIREITO", 11},
    {"GATILHO_ESQUERDO", 10},
    {"GATILHO_DIREITO", 12},
    {"SELECIONAR", 13},
    {"CENTRO", 14},
    {"MENU", 15},
    {"ANALOGICO_ESQUERDO", 16},
    {"ANALOGICO_DIREITO", 17},
};

constexpr CodeName kGamepadAxes[] = {
    {"ESQUERDO_X", 0}, {"ESQUERDO_Y", 1},       {"DIREITO_X", 2},
    {"DIREITO_Y", 3},  {"GATILHO_ESQUERDO", 4}, {"GATILHO_DIREITO", 5},
};

// The table of a source word (accents folded, case kept), or an empty span.
std::span<const CodeName> TableFor(std::string_view sourceWord, InputBinding::Source& source) {
    // Folding lets an accented spelling match, but case still counts, so "Tecla" is no source.
    const std::string folded = script::FoldName(sourceWord);
    if (folded == "tecla") {
        source = InputBinding::Source::Key;
        return kKeys;
    }
    if (folded == "mouse") {
        source = InputBinding::Source::MouseButton;
        return kMouseButtons;
    }
    if (folded == "controle") {
        source = InputBinding::Source::GamepadButton;
        return kGamepadButtons;
    }
    if (folded == "eixo_controle") {
        source = InputBinding::Source::GamepadAxis;
        return kGamepadAxes;
    }
    // No real table is empty, so callers can take an empty span to mean an unknown word; `source`
    // is then left as it was.
    return {};
}

// A single upper-case letter or digit names its own key.
bool SingleCharacterKey(std::string_view name) {
    return name.size() == 1 &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'));
}

}  // namespace

bool ScriptBinding(const script::Binding& declared, InputBinding& out, std::string& message) {
    // Just a starting value: it is read only after TableFor has found a table and set it.
    InputBinding::Source source = InputBinding::Source::Key;
    const std::span<const CodeName> table = TableFor(declared.source, source);
    if (table.empty()) {
        message = "\"" + declared.source +
                  "\" nao e uma fonte de entrada; as fontes sao \"tecla\", \"mouse\", "
                  "\"controle\" e \"eixo_controle\"";
        return false;
    }
    // Applied to any source, so a key or button declared negative gets -1 as well.
    const float scale = declared.negative ? -1.0f : 1.0f;
    for (const CodeName& entry : table) {
        if (entry.name == declared.name) {
            out = InputBinding{source, entry.code, 0, scale};
            return true;
        }
    }
    // Tried after the table and for keys alone, so "mouse A" still fails.
    if (source == InputBinding::Source::Key && SingleCharacterKey(declared.name)) {
        // The code is the character's own value: "A" gives 65 and "7" gives 55.
        out = InputBinding{source, static_cast<unsigned char>(declared.name[0]), 0, scale};
        return true;
    }
    message = "\"" + declared.name + "\" nao e um codigo de \"" + declared.source + "\"";
    return false;
}

std::string ScriptBindingNames(std::string_view sourceWord) {
    InputBinding::Source source = InputBinding::Source::Key;
    const std::span<const CodeName> table = TableFor(sourceWord, source);
    std::string names;
    if (table.empty()) return names;
    if (source == InputBinding::Source::Key) names = "A..Z 0..9";
    for (const CodeName& entry : table) {
        // The blank goes before a name only when text precedes it, so "mouse" gives "ESQUERDO
        // DIREITO MEIO" with no blank at either end.
        if (!names.empty()) names += ' ';
        names += entry.name;
    }
    return names;
}

}  // namespace quorin::core
