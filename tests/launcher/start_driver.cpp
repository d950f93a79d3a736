// Runs the launcher's start-up as the process does and reports where it
// ended: the direct opening's exit code, or the line "janela" and exit code
// 10 where the window would open. Tests may point the update check at their
// own loopback site through QUORIN_TEST_SITE and QUORIN_TEST_CA.

#include <cstdio>
#include <cstdlib>

#include "core/platform/command_line.h"
#include "launcher/launcher.h"

using namespace quorin::editor::launcher;

int main(int argc, char** argv) {
    StartHooks hooks;
    const char* site = std::getenv("QUORIN_TEST_SITE");
    const char* ca = std::getenv("QUORIN_TEST_CA");
    if (site != nullptr && ca != nullptr) {
        const std::string siteText = site, caFile = ca;
        hooks.prepare_updates = [siteText, caFile](UpdateService& updates) {
            updates.site = siteText;
            updates.fetch = [caFile](const std::string& address, std::string& body,
                                     std::uint64_t cap, const quorin::core::DownloadProgress& p,
                                     std::string& error) {
                quorin::core::DownloadLimits limits;
                limits.ca_file = caFile;
                return quorin::core::DownloadBytes(address, body, cap, p, error, limits);
            };
        };
    }
    LauncherStart start = StartLauncher(quorin::core::Arguments(argc, argv), WriteFirstMap, hooks);
    if (start.exit_code >= 0) return start.exit_code;
    const UpdateStatus status = start.updates->Status();
    std::printf("janela %d %d\n", static_cast<int>(status.stage), static_cast<int>(status.kind));
    std::fflush(stdout);
    return 10;
}
