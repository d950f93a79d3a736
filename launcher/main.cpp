// quorin_launcher: picks a project and starts the engine's tools on it.

#include "core/platform/file_size_limit.h"
#include "launcher/launcher.h"

int main(int argc, char** argv) {
    quorin::core::platform::KeepRunningPastTheFileSizeLimit();
    const quorin::editor::launcher::FirstMapFunction firstMap =
        [](const std::filesystem::path& map, const std::string& name, std::string& error) {
            return quorin::editor::launcher::WriteFirstMap(map, name, error);
        };
    return quorin::editor::launcher::RunLauncher(argc, argv, firstMap);
}
