#pragma once
// Turns the default bindings that scripts declare for their actions ("tecla
// ESPACO", "eixo_controle ESQUERDO_X negativo") into bindings of the input
// service, through fixed Portuguese names of keys, buttons and axes.

#include <string>
#include <string_view>

#include "core/platform/input_service.h"
#include "core/script/ast.h"

namespace quorin::core {

// True with `out` filled, or false with a Portuguese message (no accents, like
// the other script diagnostics) and `out` untouched. Gamepad sources always
// address gamepad 0; "negativo" gives the scale -1.
bool ScriptBinding(const script::Binding& declared, InputBinding& out, std::string& message);
// The valid code names of a source word, separated by single blanks; empty
// when the word is no source. For "tecla" the text starts with "A..Z 0..9".
std::string ScriptBindingNames(std::string_view sourceWord);

}  // namespace quorin::core
