#pragma once
// The built-in functions of the script language, run by Vm::CallNativeAt.

#include "core/script/bytecode.h"

namespace quorin::core::script {

// The native's script name ("escreva", "lista.adicionar"); "?" for any other number.
const char* NativeName(Native native);

}  // namespace quorin::core::script
