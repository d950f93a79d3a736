#pragma once
// The script progress file: the variables of a program's "progresso" block by
// name, with their values in a tagged text notation, so that a later game
// (with the same program or a newer one) can take them back.

#include <string>
#include <vector>

#include "core/script/vm.h"

namespace quorin::core {

// The whole file content, LF line ends.
std::string WriteScriptProgress(const script::Vm& machine);

// False when the text is not a progress text (nothing changed). Otherwise
// true, every value that fits put into the machine's progress variables and
// one message appended per value refused.
bool ReadScriptProgress(const std::string& text, script::Vm& machine,
                        std::vector<std::string>& messages);

// On disk every line end is CR LF, inside text values too; the reader sees LF.
std::string ProgressTextToDisk(const std::string& text);
std::string ProgressTextFromDisk(const std::string& bytes);

}  // namespace quorin::core
