// The operating-system-free half of program launch.

#include "core/platform/program_launch.h"

#include <system_error>

#include "core/platform/command_line.h"

namespace quorin::core {
namespace {

bool IsRegularFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::status(p, ec));
}

}  // namespace

std::filesystem::path ProgramFile(const std::filesystem::path& program) {
    if (IsRegularFile(program)) return program;
    const std::string text = program.string();
    if (text.size() > 4) {
        const std::string tail = text.substr(text.size() - 4);
        if (tail == ".exe" || tail == ".EXE") {
            std::filesystem::path bare(text.substr(0, text.size() - 4));
            if (IsRegularFile(bare)) return bare;
        }
    }
    return program;
}

bool LaunchProgram(const std::filesystem::path& program, std::string_view arguments,
                   const std::filesystem::path& workingFolder) {
    return LaunchProgram(program, SplitWindowsArguments(arguments), workingFolder);
}

}  // namespace quorin::core
