// quorin_launcher with its update service pointed at a test's loopback site:
// QUORIN_TEST_SITE is the site's base address and QUORIN_TEST_CA the
// authority that signed it. Without both it is the launcher as shipped.

#include <cstdlib>
#include <string>

#include "launcher/launcher.h"
#include "launcher/web_download.h"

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
    return RunLauncher(argc, argv, WriteFirstMap, hooks);
}
