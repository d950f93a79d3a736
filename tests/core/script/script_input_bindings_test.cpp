/*
 * Checks how an input binding declared in a script, made of a source word, a code name and a sign,
 * becomes an InputBinding the engine can use. ScriptBinding does the conversion, returning false
 * with a message when the source or name is unknown, and ScriptBindingNames lists the names a
 * source accepts. The first tests pin the name tables, the refusals and the listings. The last one
 * carries converted bindings through InputService with a virtual gamepad, to show that the sign
 * behaves properly on an axis that rests at -1.
 */
#include "core/script/script_input_bindings.h"

#include <gtest/gtest.h>

#include <string>

#include "core/platform/input_service.h"
#include "core/platform/virtual_input_device.h"

using quorin::core::InputBinding;
using quorin::core::InputService;
using quorin::core::ScriptBinding;
using quorin::core::ScriptBindingNames;
using quorin::core::platform::VirtualInputDevice;
using quorin::core::script::Binding;

namespace {

using Source = InputBinding::Source;

// The strings are taken by value and moved in, so callers can pass literals. negative defaults to
// false, which leaves the scale at 1.
Binding Declared(std::string source, std::string name, bool negative = false) {
    Binding binding;
    binding.source = std::move(source);
    binding.name = std::move(name);
    binding.negative = negative;
    return binding;
}

}  // namespace

TEST(ScriptInputBindings, EveryTableNameGivesItsCode) {
    // The source word selects the table, so one name can have two codes: GATILHO_ESQUERDO is 10 as
    // a button and 4 as an axis. Letters and digits map to their ASCII values, such as W to 87,
    // and function keys are consecutive, so F10 is 290 + 9 = 299.
    const struct {
        const char* source;
        const char* name;
        Source kind;
        int code;
    } cases[] = {
        {"tecla", "ESPACO", Source::Key, 32},
        {"tecla", "ENTER", Source::Key, 257},
        {"tecla", "ESC", Source::Key, 256},
        {"tecla", "TAB", Source::Key, 258},
        {"tecla", "BACKSPACE", Source::Key, 259},
        {"tecla", "DELETE", Source::Key, 261},
        {"tecla", "INSERT", Source::Key, 260},
        {"tecla", "HOME", Source::Key, 268},
        {"tecla", "END", Source::Key, 269},
        {"tecla", "PAGE_UP", Source::Key, 266},
        {"tecla", "PAGE_DOWN", Source::Key, 267},
        {"tecla", "SHIFT", Source::Key, 340},
        {"tecla", "SHIFT_DIREITO", Source::Key, 344},
        {"tecla", "CTRL", Source::Key, 341},
        {"tecla", "CTRL_DIREITO", Source::Key, 345},
        {"tecla", "ALT", Source::Key, 342},
        {"tecla", "ALT_DIREITO", Source::Key, 346},
        {"tecla", "SETA_ESQUERDA", Source::Key, 263},
        {"tecla", "SETA_DIREITA", Source::Key, 262},
        {"tecla", "SETA_CIMA", Source::Key, 265},
        {"tecla", "SETA_BAIXO", Source::Key, 264},
        {"tecla", "F1", Source::Key, 290},
        {"tecla", "F10", Source::Key, 299},
        {"tecla", "F12", Source::Key, 301},
        {"tecla", "W", Source::Key, 87},
        {"tecla", "A", Source::Key, 65},
        {"tecla", "Z", Source::Key, 90},
        {"tecla", "0", Source::Key, 48},
        {"tecla", "9", Source::Key, 57},
        {"mouse", "ESQUERDO", Source::MouseButton, 0},
        {"mouse", "DIREITO", Source::MouseButton, 1},
        {"mouse", "MEIO", Source::MouseButton, 2},
        {"controle", "BOTAO_BAIXO", Source::GamepadButton, 7},
        {"controle", "BOTAO_DIREITA", Source::GamepadButton, 6},
        {"controle", "BOTAO_CIMA", Source::GamepadButton, 5},
        {"controle", "BOTAO_ESQUERDA", Source::GamepadButton, 8},
        {"controle", "DIRECIONAL_CIMA", Source::GamepadButton, 1},
        {"controle", "DIRECIONAL_DIREITA", Source::GamepadButton, 2},
        {"controle", "DIRECIONAL_BAIXO", Source::GamepadButton, 3},
        {"controle", "DIRECIONAL_ESQUERDA", Source::GamepadButton, 4},
        {"controle", "OMBRO_ESQUERDO", Source::GamepadButton, 9},
        {"controle", "OMBRO_DIREITO", Source::GamepadButton, 11},
        {"controle", "GATILHO_ESQUERDO", Source::GamepadButton, 10},
        {"controle", "GATILHO_DIREITO", Source::GamepadButton, 12},
        {"controle", "SELECIONAR", Source::GamepadButton, 13},
        {"controle", "CENTRO", Source::GamepadButton, 14},
        {"controle", "MENU", Source::GamepadButton, 15},
        {"controle", "ANALOGICO_ESQUERDO", Source::GamepadButton, 16},
        {"controle", "ANALOGICO_DIREITO", Source::GamepadButton, 17},
        {"eixo_controle", "ESQUERDO_X", Source::GamepadAxis, 0},
        {"eixo_controle", "ESQUERDO_Y", Source::GamepadAxis, 1},
        {"eixo_controle", "DIREITO_X", Source::GamepadAxis, 2},
        {"eixo_controle", "DIREITO_Y", Source::GamepadAxis, 3},
        {"eixo_controle", "GATILHO_ESQUERDO", Source::GamepadAxis, 4},
        {"eixo_controle", "GATILHO_DIREITO", Source::GamepadAxis, 5},
        // Accents on the source word are folded away.
        {"t\xC3\xA9"
         "cl\xC3\xA1",
         "ESPACO", Source::Key, 32},
        {"c\xC3\xB4ntr\xC3\xB3l\xC3\xA9", "MENU", Source::GamepadButton, 15},
    };
    for (const auto& c : cases) {
        // The sign must affect nothing but the scale, so each name is converted both ways and
        // checked against the same code.
        for (bool negative : {false, true}) {
            // Code -5, gamepad 3 and scale 9 match no expected result, so a field that
            // ScriptBinding forgot to write would show up below.
            InputBinding out{Source::MouseButton, -5, 3, 9.0f};
            std::string message;
            ASSERT_TRUE(ScriptBinding(Declared(c.source, c.name, negative), out, message))
                << c.source << " " << c.name << ": " << message;
            EXPECT_EQ(out.source, c.kind) << c.name;
            EXPECT_EQ(out.code, c.code) << c.name;
            EXPECT_EQ(out.gamepad, 0) << c.name;
            EXPECT_EQ(out.scale, negative ? -1.0f : 1.0f) << c.name;
            // Success must leave the message untouched, so callers can tell from it that nothing
            // was refused.
            EXPECT_TRUE(message.empty());
        }
    }
}

TEST(ScriptInputBindings, UnknownNamesAndSourcesAreRefusedWithTheirMessage) {
    // Names are matched exactly: lower case, an accent, an empty string or two letters are all
    // refused. Accents are folded in the source word alone, and its case still matters, so "Tecla"
    // fails even with the valid name W. A name from another source's table is refused too, as F12
    // is for "controle".
    const struct {
        const char* source;
        const char* name;
        const char* message;
    } cases[] = {
        {"tecla", "w", "\"w\" nao e um codigo de \"tecla\""},
        {"tecla", "espaco", "\"espaco\" nao e um codigo de \"tecla\""},
        {"tecla", "ESPAÇO", "\"ESPAÇO\" nao e um codigo de \"tecla\""},
        {"tecla", "F13", "\"F13\" nao e um codigo de \"tecla\""},
        {"tecla", "", "\"\" nao e um codigo de \"tecla\""},
        {"tecla", "AB", "\"AB\" nao e um codigo de \"tecla\""},
        {"controle", "F12", "\"F12\" nao e um codigo de \"controle\""},
        {"mouse", "A", "\"A\" nao e um codigo de \"mouse\""},
        {"eixo_controle", "BOTAO_BAIXO", "\"BOTAO_BAIXO\" nao e um codigo de \"eixo_controle\""},
        {"Tecla", "W",
         "\"Tecla\" nao e uma fonte de entrada; as fontes sao \"tecla\", \"mouse\", "
         "\"controle\" e \"eixo_controle\""},
        {"eixo", "ESQUERDO_X",
         "\"eixo\" nao e uma fonte de entrada; as fontes sao \"tecla\", \"mouse\", "
         "\"controle\" e \"eixo_controle\""},
    };
    for (const auto& c : cases) {
        // A refusal must not leave a half-written binding, so the output starts with recognisable
        // values and is compared whole against this copy.
        const InputBinding before{Source::MouseButton, -5, 3, 9.0f};
        InputBinding out = before;
        std::string message;
        EXPECT_FALSE(ScriptBinding(Declared(c.source, c.name), out, message)) << c.name;
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(out, before);
    }
}

TEST(ScriptInputBindings, NamesOfEachSource) {
    // The names come separated by single spaces, in a fixed order that the comparison pins along
    // with the spelling.
    EXPECT_EQ(ScriptBindingNames("mouse"), "ESQUERDO DIREITO MEIO");
    EXPECT_EQ(ScriptBindingNames("eixo_controle"),
              "ESQUERDO_X ESQUERDO_Y DIREITO_X DIREITO_Y GATILHO_ESQUERDO GATILHO_DIREITO");
    EXPECT_EQ(ScriptBindingNames("controle"),
              "BOTAO_BAIXO BOTAO_DIREITA BOTAO_CIMA BOTAO_ESQUERDA DIRECIONAL_CIMA "
              "DIRECIONAL_DIREITA DIRECIONAL_BAIXO DIRECIONAL_ESQUERDA OMBRO_ESQUERDO "
              "OMBRO_DIREITO GATILHO_ESQUERDO GATILHO_DIREITO SELECIONAR CENTRO MENU "
              "ANALOGICO_ESQUERDO ANALOGICO_DIREITO");
    // Letters and digits are shortened to ranges, while the function keys are written out one by
    // one.
    EXPECT_EQ(ScriptBindingNames("tecla"),
              "A..Z 0..9 ESPACO ENTER ESC TAB BACKSPACE DELETE INSERT HOME END PAGE_UP "
              "PAGE_DOWN SHIFT SHIFT_DIREITO CTRL CTRL_DIREITO ALT ALT_DIREITO SETA_ESQUERDA "
              "SETA_DIREITA SETA_CIMA SETA_BAIXO F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12");
    // The literal is split because a hex escape takes in as many hex digits as follow, and the c
    // of "cla" is one. The nine characters compared are the two ranges, 4 + 1 + 4, enough to show
    // that the accented word reached the key table.
    EXPECT_EQ(ScriptBindingNames("t\xC3\xA9"
                                 "cla")
                  .substr(0, 9),
              "A..Z 0..9");
    // An unknown source gives an empty list, and "teclado" shows that starting with a known word
    // is not enough.
    EXPECT_EQ(ScriptBindingNames("teclado"), "");
    EXPECT_EQ(ScriptBindingNames(""), "");
}

TEST(ScriptInputBindings, TriggerAxisBindingsFollowTheTriggersRestingPosition) {
    InputBinding trigger;
    InputBinding restingTrigger;
    std::string message;
    ASSERT_TRUE(ScriptBinding(Declared("eixo_controle", "GATILHO_DIREITO"), trigger, message));
    // Both bindings read the same axis and differ in sign alone. The conversions are asserted
    // because the rest of the test would otherwise run on default bindings.
    ASSERT_TRUE(
        ScriptBinding(Declared("eixo_controle", "GATILHO_DIREITO", true), restingTrigger, message));
    InputService service;
    service.Bind("acelerar", trigger);
    service.Bind("solto", restingTrigger);
    VirtualInputDevice device;
    // Converted bindings have gamepad 0, so this is the pad that has to be connected.
    device.ConnectGamepad(0, true);

    // State takes just the action name, so the device is sampled here and Update has to run before
    // states are read. The raw -1 times scale 1 is negative and must read as 0, while times scale
    // -1 it gives 1, a fully held action.
    service.Update(device);  // at rest, -1
    EXPECT_EQ(service.State("acelerar").value, 0.0f);
    EXPECT_TRUE(service.State("solto").down);
    EXPECT_EQ(service.State("solto").value, 1.0f);

    // Axis 5 is the code that GATILHO_DIREITO converts to.
    device.SetGamepadAxis(0, 5, 0.2f);  // within the dead zone
    service.Update(device);
    EXPECT_FALSE(service.State("acelerar").down);
    device.SetGamepadAxis(0, 5, 0.3f);
    service.Update(device);
    // pressed marks the change from up to down, so it relies on the previous Update, at 0.2,
    // having left the action up.
    EXPECT_TRUE(service.State("acelerar").pressed);
    // With scale -1 the reading of 0.3 becomes -0.3, which must count as released.
    EXPECT_FALSE(service.State("solto").down);
}
