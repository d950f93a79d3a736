// The operating-system-free part of the runtime child: its argument list.

#include "core/platform/play_process.h"

#include <system_error>

namespace quorin::core {

std::vector<std::string> PlayMapArguments(const std::filesystem::path& map, bool hidden,
                                          const std::vector<std::string>& extra) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(map, ec);
    if (ec) absolute = map;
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

}  // namespace quorin::core
