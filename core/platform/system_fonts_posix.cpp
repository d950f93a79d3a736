// Linux side of the system fonts: fontconfig's own matcher names the file.

#include "core/platform/program_launch.h"
#include "core/platform/system_fonts.h"

namespace quorin::core {

std::string SystemFontPath(SystemFont font) {
    const platform::SystemFontChoice* choice = platform::SystemFontChoiceOf(font);
    if (!choice) return std::string();
    const ProgramRun run = RunProgram("fc-match", {"--format=%{file}", choice->pattern}, 4096);
    const std::string matched =
        run.started && run.exitCode == 0 && !run.outputCut ? run.output : "";
    return platform::ChooseSystemFontFile(matched, choice->fallback);
}

}  // namespace quorin::core
