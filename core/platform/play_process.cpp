// The operating-system-free part of the runtime child: its argument list and
// the checks before a start.

#include "core/platform/play_process.h"

#include <system_error>

#include "core/platform/program_launch.h"

namespace quorin::core {

std::vector<std::string> PlayMapArguments(const std::filesystem::path& map, bool hidden,
                                          const std::vector<std::string>& extra) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(map, ec);
    // When the path cannot be made absolute, it is passed on as given instead of failing the run.
    if (ec) absolute = map;
    // Copying the char8_t units one by one into char keeps the argument UTF-8 whatever the
    // system's narrow encoding is.
    const std::u8string text = absolute.u8string();
    std::vector<std::string> arguments{"--mapa", std::string(text.begin(), text.end())};
    if (hidden) arguments.insert(arguments.end(), {"--oculta", "--quadros", "90"});
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

bool PlayProcess::Start(const std::filesystem::path& executable, const std::filesystem::path& map,
                        std::string& message, bool hidden, const std::vector<std::string>& extra) {
    return Start(executable, PlayMapArguments(map, hidden, extra), message, hidden);
}

std::filesystem::path PlayProcess::StartableProgram(const std::filesystem::path& executable,
                                                    std::string& message) {
    // Running() does more than look: it also collects a child that has ended and clears its
    // tracking, so a finished run does not block the next start.
    if (Running()) {
        message = "Um teste já está aberto. Feche-o ou use Parar teste.";
        return {};
    }
    const std::filesystem::path file = ProgramFile(executable);
    std::error_code ec;
    // With an error_code the query does not throw; a missing file, an unreadable location and a
    // folder all end in this refusal.
    if (!std::filesystem::is_regular_file(std::filesystem::status(file, ec))) {
        message = "Executável do jogo ausente. Execute Compilar.cmd.";
        return {};
    }
    return file;
}

}  // namespace quorin::core
